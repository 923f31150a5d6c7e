#include "Lib-PluginSystem/CKernel.h"

#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CScoreManager.h"
#include "core/Folders.h"
#include "core/ListDirectory.h"
#include "core/LogLevel.h"

#include <boost/filesystem/path.hpp>

#include <cctype>
#include <exception>
#include <filesystem>
#include <stdexcept>

namespace ZEVO::PluginSystem {

namespace {

const char* const kLogSource = ".\\src\\Kernel";

// The part of the last path element from its last "." on, dot included; empty without a dot.
std::string FileExtension(const boost::filesystem::path& file)
{
    const std::string leaf = file.filename().string();
    const auto dot = leaf.rfind('.');
    return dot == std::string::npos ? std::string() : leaf.substr(dot);
}

bool SameExtension(const std::string& a, const char* b)
{
    const std::string other(b);
    if (a.size() != other.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(other[i])))
            return false;
    return true;
}

} // namespace

CKernel* CKernel::Instance()
{
    static CKernel kernel;
    return &kernel;
}

CKernel::CKernel()
    : m_Registry(std::make_unique<CPluginRegistry>())
    , m_InputFileManager(std::make_unique<CInputFileManager>())
    , m_ScoreManager(std::make_unique<CScoreManager>())
{
}

CKernel::~CKernel()
{
    // Readers are released while the libraries holding their code are still loaded.
    m_ScoreManager.reset();
    m_InputFileManager.reset();
    m_Registry.reset();
}

void CKernel::Log(int level, int line, const std::string& message)
{
    m_Registry->Logger.Log(level, kLogSource, line, message);
}

void CKernel::LoadPlugins(const char* path, const char* extension, bool recursive)
{
    LoadPlugins(std::string(path ? path : ""), extension, recursive);
}

void CKernel::LoadPlugins(const std::string& path, const char* extension, bool recursive)
{
    // Plugins are opened by absolute path only, so the loader never searches for a bare name; a
    // relative path is taken under the program's folder, never under the working folder.
    std::filesystem::path absolute(path);
    if (!path.empty() && absolute.is_relative()) {
        std::string programFolder;
        ZEVO::Core::GetModuleDir(nullptr, programFolder);
        absolute = std::filesystem::path(programFolder) / absolute;
    }
    std::error_code error;
    std::list<boost::filesystem::path> files;
    if (path.empty() || !std::filesystem::exists(absolute, error)) {
        // A missing library asked for by name (no filter, or a name that carries the filter's
        // extension) is the one listed file, whose load error reaches the caller; a missing
        // folder only costs a warning.
        const boost::filesystem::path file(absolute.string());
        if (path.empty() || (extension && !SameExtension(FileExtension(file), extension))) {
            Log(ZEVO::Logging::WARNING, __LINE__, "Path '" + path + "' does not exist.");
            return;
        }
        files.push_back(file);
    } else {
        try {
            ZEVO::Core::ListDirectoryFull(absolute.string(), files, false, recursive);
        } catch (const std::runtime_error& e) {
            Log(ZEVO::Logging::WARNING, __LINE__, e.what());
            return;
        }
    }
    const bool singleFile = files.size() == 1;

    for (const boost::filesystem::path& file : files) {
        const std::string name = file.string();
        if (m_Registry->Plugins.count(name) != 0) {
            Log(ZEVO::Logging::INFO, __LINE__, name + " was already loaded.");
            continue;
        }
        if (extension && !SameExtension(FileExtension(file), extension))
            continue;

        try {
            std::string refusal;
            try {
                auto plugin = std::make_shared<CPlugin>(name.c_str());
                if (plugin->RegisterPlugin(*this)) {
                    m_Registry->Plugins.emplace(name, plugin);
                    PluginLoaded(name);
                    Log(ZEVO::Logging::INFO, __LINE__, name + " has been loaded.");
                    continue;
                }
                refusal = "Cannot load plugin " + name + ". Interface mismatch?\n";
            } catch (const std::runtime_error&) {
                throw;
            } catch (const std::exception& e) {
                // A plugin's own failure of another kind must not end the loading of the others.
                throw std::runtime_error(e.what());
            } catch (...) {
                throw std::runtime_error("Cannot load plugin " + name + ". Interface mismatch?\n");
            }
            Log(ZEVO::Logging::WARNING, __LINE__, refusal);
            if (singleFile)
                throw std::runtime_error(refusal);
        } catch (const std::runtime_error& e) {
            Log(ZEVO::Logging::WARNING, __LINE__, e.what());
            if (singleFile)
                throw;
        }
    }
}

void CKernel::GetPluginNames(std::list<std::string>& names) const
{
    for (const auto& entry : m_Registry->Plugins)
        names.push_back(entry.first);
}

const CPlugin& CKernel::FindPlugin(const std::string& name) const
{
    const auto found = m_Registry->Plugins.find(name);
    if (found == m_Registry->Plugins.end())
        throw std::runtime_error("Plugin '" + name + "' not loaded");
    return *found->second;
}

const char* CKernel::GetPluginVersion(const std::string& name) const
{
    return FindPlugin(name).GetPluginVersion();
}

const char* CKernel::GetPluginName(const std::string& name) const
{
    return FindPlugin(name).GetPluginName();
}

const char* CKernel::GetPluginInfo(const std::string& name) const
{
    return FindPlugin(name).GetPluginInfo();
}

const char* CKernel::GetPluginAuthor(const std::string& name) const
{
    return FindPlugin(name).GetPluginAuthor();
}

} // namespace ZEVO::PluginSystem
