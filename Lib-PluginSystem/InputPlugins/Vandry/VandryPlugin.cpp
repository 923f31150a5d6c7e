// The five entry points of Vandry.so; everything else lives in the reader library.
#include "Lib-PluginSystem/InputPlugins/Frame/PluginFrame.h"
#include "Lib-PluginSystem/InputPlugins/Frame/XmlParserLifetime.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/CPhilipsSierraECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/VandryModule.h"

namespace {
// Constructed when the module is loaded and destroyed when it is unloaded, so it outlives every
// call of the entry points below.
const ZEVO::InputPlugins::CXmlParserLifetime g_xmlParser;
}

// The manager class is the template argument, and the helper's result goes back to the host
// unchanged.
ZEVO_INPUT_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& kernel)
{
    return ZEVO::InputPlugins::RegisterInputPlugin<ZEVO::Vandry::CPhilipsSierraECGManager>(
        kernel, "VandryECGManager Registration", ZEVO::Vandry::VandryReaderSource,
        ZEVO::InputPlugins::ELoggerTaken::FirstStep);
}

// Like the three functions below, returns a string literal: the pointer stays good while the
// module is loaded, and the caller must not free it.
ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginVersion()
{
    return "$Revision: 1.22 $";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginName()
{
    return "Philips Sierra XML plugin";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginInfo()
{
    return "This is the reader for Philips Sierra XML.";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginAuthor()
{
    return "Zevo";
}
