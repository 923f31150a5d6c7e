/*
 * Binds a shared library at run time: finds its absolute path, opens it, resolves five entry
 * points into function pointers and closes it on destruction. Every constructor ends in Load,
 * which either leaves the handle and all five pointers set or throws, so a finished object is
 * ready to call. Copies open the library again from the same path instead of sharing a handle.
 * Memory the library hands out goes back through Release, which must run while the object still
 * exists.
 */
#include "signalprocessing/CGLASGOWDLL.h"

#include "core/CKeyReader.h"
#include "core/DebugTrace.h"
#include "core/Folders.h"
#include "core/SharedLibrary.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace ZEVO::Fiducials {

namespace {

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

CGLASGOWDLL::CGLASGOWDLL(const CGLASGOWDLL& other)
    : m_path(other.m_path)
{
    Load();
}

CGLASGOWDLL& CGLASGOWDLL::operator=(const CGLASGOWDLL& other)
{
    if (this != &other) {
        // Loading the copy may throw, and at this point nothing here has changed yet. After the
        // swaps the copy holds the former handle, and its destructor closes it.
        CGLASGOWDLL copy(other);
        std::swap(m_hModule, copy.m_hModule);
        std::swap(m_pGRIScaleLeadDatad, copy.m_pGRIScaleLeadDatad);
        std::swap(m_pGRINoisyLeadCheckd, copy.m_pGRINoisyLeadCheckd);
        std::swap(m_pGriAnalysed, copy.m_pGriAnalysed);
        std::swap(m_pGriVersiond, copy.m_pGriVersiond);
        std::swap(m_pGRIEnhanceLSBd, copy.m_pGRIEnhanceLSBd);
        std::swap(m_path, copy.m_path);
        std::swap(m_free, copy.m_free);
    }
    return *this;
}

CGLASGOWDLL::~CGLASGOWDLL()
{
    Core::CloseSharedLibrary(m_hModule);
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
        // A value of another type or an empty text counts as no setting, and the program's folder
        // is used.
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
    // Load accepts only paths that begin with a slash, so one is found here. "/a/b.so" gives "/a",
    // and "/b.so" gives "/" rather than an empty text.
    const std::size_t slash = m_path.rfind('/');
    return slash == 0 ? "/" : m_path.substr(0, slash);
}

void CGLASGOWDLL::Load()
{
    // Never a bare name or a relative path: those would be looked up in folders the user does not control.
    if (m_path.empty() || m_path[0] != '/')
        Fail("Could not load '" + m_path + "': not an absolute path");
    std::string reason;
    m_hModule = Core::OpenSharedLibrary(m_path, reason);
    if (!m_hModule)
        Fail("Could not load '" + m_path + "': " + reason);

    const auto entry = [this](const char* name) {
        std::string reason;
        void* address = Core::FindLibrarySymbol(m_hModule, name, &reason);
        if (!address) {
            // A constructor that throws gets no destructor call, so the handle has to be closed
            // here before Fail.
            Core::CloseSharedLibrary(m_hModule);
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
    m_free = reinterpret_cast<Glasgow::FreeFunction>(Core::FindLibrarySymbol(m_hModule, "free"));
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
