#pragma once

#include "Lib-PluginSystem/CPluginRegistry.h"

#include <boost/signals2/signal.hpp>

#include <list>
#include <memory>
#include <string>

namespace ZEVO::PluginSystem {

class CInputFileManager;
class CScoreManager;

// The process-wide kernel: the plugin registry and its logger, the input-file manager (one reader
// per format) and the score manager. Input plugins receive it in their RegisterPlugin export and use
// only the inline GetLogger and GetInputFileManager.
class CKernel
{
public:
    // The single kernel, created on the first call and destroyed at process exit.
    static CKernel* Instance();

    CKernel(const CKernel&) = delete;
    CKernel& operator=(const CKernel&) = delete;

    // Loads every plugin file listed under path (a folder, or a single file). extension (".so",
    // letter case ignored) filters the files; null tries every file. Failures of single files are
    // logged at WARNING and skipped; when the listing holds exactly one file its failure is thrown
    // as std::runtime_error. A relative path is taken under the program's folder. A library file
    // that does not exist fails like any single file ("Could not load '%s': %s"); a missing folder
    // is logged at WARNING and loads nothing.
    void LoadPlugins(const std::string& path, const char* extension, bool recursive);
    void LoadPlugins(const char* path, const char* extension, bool recursive);

    // Appends the key (path) of every loaded plugin in key order; names is not cleared first.
    void GetPluginNames(std::list<std::string>& names) const;

    // The texts of a loaded plugin's exports; an unknown name throws std::runtime_error
    // "Plugin '%s' not loaded".
    const char* GetPluginVersion(const std::string& name) const;
    const char* GetPluginName(const std::string& name) const;
    const char* GetPluginInfo(const std::string& name) const;
    const char* GetPluginAuthor(const std::string& name) const;

    ZEVO::Logging::CLogger* GetLogger() { return &m_Registry->Logger; }
    CInputFileManager* GetInputFileManager() { return m_InputFileManager.get(); }
    CScoreManager* GetScoreManager() { return m_ScoreManager.get(); }

    // Raised with the plugin's path after each successful registration.
    boost::signals2::signal<void(const std::string&)> PluginLoaded;

private:
    CKernel();
    ~CKernel();

    const CPlugin& FindPlugin(const std::string& name) const;
    void Log(int level, int line, const std::string& message);

    // Destroyed in reverse order: readers (plugin code) go before the libraries that hold them.
    std::unique_ptr<CPluginRegistry> m_Registry;
    std::unique_ptr<CInputFileManager> m_InputFileManager;
    std::unique_ptr<CScoreManager> m_ScoreManager;
};

} // namespace ZEVO::PluginSystem
