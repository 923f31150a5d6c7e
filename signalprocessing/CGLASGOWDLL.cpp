#include "signalprocessing/CGLASGOWDLL.h"

#include "core/CKeyReader.h"
#include "core/DebugTrace.h"
#include "core/Folders.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

namespace ZEVO::Fiducials {

namespace {

std::string LastLoaderError()
{
    const char* error = dlerror();
    return error ? error : "unknown error";
}

// A failure to load is a warning for whoever watches the debug output, and the caller's error.
[[noreturn]] void Fail(const std::string& text)
{
    Core::OutputDebugText("Warning: " + text + "\n");
    throw std::runtime_error(text);
}

} // namespace

CGLASGOWDLL::CGLASGOWDLL()
    : m_path(DefaultPath())
{
    Load();
}

CGLASGOWDLL::CGLASGOWDLL(const std::string& path)
    : m_path(path)
{
    Load();
}

CGLASGOWDLL::~CGLASGOWDLL()
{
    if (m_hModule)
        dlclose(m_hModule);
}

std::string CGLASGOWDLL::DefaultPath()
{
    return OutsidePath("GlasgowLibrary", "mgrilib.so");
}

std::string CGLASGOWDLL::OutsidePath(const std::string& setting, const std::string& fileName)
{
    try {
        unsigned long type = 0;
        const std::string path =
            Core::CKeyReader(Core::HKEY_CURRENT_USER, "Software\\Zevo\\Ondralis").QueryValue(setting, type);
        if (type == Core::REG_SZ && !path.empty())
            return path;
    } catch (const std::exception&) {
        // No setting: the program's folder.
    }
    std::string folder;
    Core::GetModuleDir(nullptr, folder);
    return folder + "/" + fileName;
}

std::string CGLASGOWDLL::GetFolder() const
{
    const std::size_t slash = m_path.rfind('/');
    return slash == 0 ? "/" : m_path.substr(0, slash);
}

void CGLASGOWDLL::Load()
{
    // Never a bare name or a relative path: those would be looked up in folders the user does not control.
    if (m_path.empty() || m_path[0] != '/')
        Fail("Could not load '" + m_path + "': not an absolute path");
    dlerror();
    m_hModule = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_hModule)
        Fail("Could not load '" + m_path + "': " + LastLoaderError());

    const auto entry = [this](const char* name) {
        dlerror();
        void* address = dlsym(m_hModule, name);
        if (!address) {
            const std::string reason = LastLoaderError();
            dlclose(m_hModule);
            m_hModule = nullptr;
            Fail("Could not load one of the required functions from '" + m_path + "': " + reason);
        }
        return address;
    };
    m_pGRIScaleLeadDatad = reinterpret_cast<Glasgow::ScaleLeadDataFunction>(entry("GRIScaleLeadDatad"));
    m_pGRINoisyLeadCheckd = reinterpret_cast<Glasgow::NoisyLeadCheckFunction>(entry("GRINoisyLeadCheckd"));
    m_pGriAnalysed = reinterpret_cast<Glasgow::AnalyseFunction>(entry("GriAnalysed"));
    m_pGriVersiond = reinterpret_cast<Glasgow::VersionFunction>(entry("GriVersiond"));
    m_pGRIEnhanceLSBd = reinterpret_cast<Glasgow::EnhanceLSBFunction>(entry("GRIEnhanceLSBd"));
    // The C runtime the library allocates from: its own `free` when it brings one, else the one it links.
    m_free = reinterpret_cast<Glasgow::FreeFunction>(dlsym(m_hModule, "free"));
}

void CGLASGOWDLL::Release(void* memory) const
{
    if (!memory)
        return;
    if (m_free)
        m_free(memory);
    else
        std::free(memory);
}

} // namespace ZEVO::Fiducials
