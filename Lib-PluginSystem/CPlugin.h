#pragma once

#include <functional>
#include <string>

namespace ZEVO::PluginSystem {

class CKernel;

// One loaded input-plugin library with its five bound exports. Always held by std::shared_ptr;
// the library is unloaded when the last owner lets go.
class CPlugin
{
public:
    // Loads the library at path (absolute) and binds RegisterPlugin, GetPluginVersion,
    // GetPluginName, GetPluginInfo and GetPluginAuthor. Throws std::runtime_error
    // "Could not load '%s': %s" when the library cannot be loaded and "'%s' is not a valid plugin"
    // (after unloading it again) when an export is missing.
    explicit CPlugin(const char* path);
    ~CPlugin();
    CPlugin(const CPlugin&) = delete;
    CPlugin& operator=(const CPlugin&) = delete;

    const std::string& GetPath() const { return m_Path; }

    std::function<bool(CKernel&)> RegisterPlugin;
    std::function<const char*()> GetPluginVersion;
    std::function<const char*()> GetPluginName;
    std::function<const char*()> GetPluginInfo;
    std::function<const char*()> GetPluginAuthor;

private:
    std::string m_Path;
    // 1 once every export was bound.
    int m_LoadCount = 0;
    void* m_Handle = nullptr;
};

} // namespace ZEVO::PluginSystem
