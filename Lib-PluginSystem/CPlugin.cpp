#include "Lib-PluginSystem/CPlugin.h"

#include "core/SharedLibrary.h"

#include <stdexcept>

namespace ZEVO::PluginSystem {

namespace {

using RegisterFunction = bool (*)(CKernel&);
using TextFunction = const char* (*)();

template <class Function>
bool Bind(void* handle, const char* exportName, std::function<std::remove_pointer_t<Function>>& target)
{
    void* address = ZEVO::Core::FindLibrarySymbol(handle, exportName);
    if (!address)
        return false;
    target = reinterpret_cast<Function>(address);
    return true;
}

} // namespace

CPlugin::CPlugin(const char* path)
    : m_Path(path ? path : "")
{
    std::string reason;
    m_Handle = ZEVO::Core::OpenSharedLibrary(m_Path, reason);
    if (!m_Handle)
        throw std::runtime_error("Could not load '" + m_Path + "': " + reason);

    // Looked up in this order; the first missing export ends the lookup.
    const bool complete = Bind<RegisterFunction>(m_Handle, "RegisterPlugin", RegisterPlugin) &&
                          Bind<TextFunction>(m_Handle, "GetPluginVersion", GetPluginVersion) &&
                          Bind<TextFunction>(m_Handle, "GetPluginName", GetPluginName) &&
                          Bind<TextFunction>(m_Handle, "GetPluginInfo", GetPluginInfo) &&
                          Bind<TextFunction>(m_Handle, "GetPluginAuthor", GetPluginAuthor);
    if (!complete) {
        RegisterPlugin = nullptr;
        GetPluginVersion = nullptr;
        GetPluginName = nullptr;
        GetPluginInfo = nullptr;
        GetPluginAuthor = nullptr;
        ZEVO::Core::CloseSharedLibrary(m_Handle);
        m_Handle = nullptr;
        throw std::runtime_error("'" + m_Path + "' is not a valid plugin");
    }
    m_LoadCount = 1;
}

CPlugin::~CPlugin()
{
    // The bound functions point into the library: drop them before it goes.
    RegisterPlugin = nullptr;
    GetPluginVersion = nullptr;
    GetPluginName = nullptr;
    GetPluginInfo = nullptr;
    GetPluginAuthor = nullptr;
    if (--m_LoadCount <= 0 && m_Handle)
        ZEVO::Core::CloseSharedLibrary(m_Handle);
}

} // namespace ZEVO::PluginSystem
