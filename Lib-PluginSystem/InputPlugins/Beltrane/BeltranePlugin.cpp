// The five entry points of Beltrane.so; everything else lives in the reader library.
#include "Lib-PluginSystem/InputPlugins/Beltrane/CBeltraneECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginFrame.h"

// The reader parses no XML: the parser is neither started nor stopped here. The registration
// line goes to the debug trace, and the kernel's logger is taken once the reader is registered.
ZEVO_INPUT_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& kernel)
{
    return ZEVO::InputPlugins::RegisterInputPlugin<ZEVO::Beltrane::CBeltraneECGManager>(
        kernel, "CBeltraneECGManager Registration", nullptr, ZEVO::InputPlugins::ELoggerTaken::LastStep);
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginVersion()
{
    return "$Revision: 1.21 $";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginName()
{
    return "Beltrane plugin";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginInfo()
{
    return "This is a reader for ISHNE format ECGs";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginAuthor()
{
    return "Zevo";
}
