// The five entry points of Kulvane.so; everything else lives in the reader library.
#include "Lib-PluginSystem/InputPlugins/Frame/PluginFrame.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/CKulvaneECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneContainer.h"

ZEVO_INPUT_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& kernel)
{
    // The template argument is the manager type that recognises a container and makes its
    // document; the outcome of the registration goes back to the caller unchanged.
    return ZEVO::InputPlugins::RegisterInputPlugin<ZEVO::Kulvane::CKulvaneECGManager>(
        kernel, "KulvaneECGManager Registration", ZEVO::Kulvane::KulvaneReaderSource,
        ZEVO::InputPlugins::ELoggerTaken::FirstStep);
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginVersion()
{
    // A string literal lives as long as the library stays loaded, so the caller may read the
    // pointer until then and must not free it.
    return "$Revision: 1.15 $";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginName()
{
    return "Zevo Binary plugin";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginInfo()
{
    return "This is a reader for Zevo Binary V2.1 format ECGs";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginAuthor()
{
    return "Zevo";
}
