// The five entry points of Xorlan.so; everything else lives in the reader library. The XML
// parser is started by the model library this plugin links.
#include "Lib-PluginSystem/InputPlugins/Frame/PluginFrame.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanModule.h"

ZEVO_INPUT_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& kernel)
{
    return ZEVO::InputPlugins::RegisterInputPlugin<ZEVO::Xorlan::CXorlanECGManager>(
        kernel, "ZEVXXMLECGManager Registration", ZEVO::Xorlan::XorlanSource,
        ZEVO::InputPlugins::ELoggerTaken::FirstStep);
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginVersion()
{
    return "$Revision: 1.18 $";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginName()
{
    return "ZEVO XML plugin";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginInfo()
{
    return "This is the ZEVO XML reader";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginAuthor()
{
    return "Zevo";
}
