// The five entry points of Corthane.so; everything else lives in the reader library.
#include "Lib-PluginSystem/InputPlugins/Frame/PluginFrame.h"
#include "Lib-PluginSystem/InputPlugins/Frame/XmlParserLifetime.h"
#include "Lib-PluginSystem/InputPlugins/Corthane/CCorthaneECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Corthane/CorthaneModule.h"

namespace {
// Constructed while the library loads and destroyed when it is unloaded, so it exists before
// RegisterPlugin can be called and outlives that call.
const ZEVO::InputPlugins::CXmlParserLifetime g_xmlParser;
}

// The manager goes in as a type, not an object; the result of the shared registration is passed on
// unchanged.
ZEVO_INPUT_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& kernel)
{
    return ZEVO::InputPlugins::RegisterInputPlugin<ZEVO::Corthane::CCorthaneECGManager>(
        kernel, "CCorthaneECGManager Registration", ZEVO::Corthane::CorthaneReaderSource,
        ZEVO::InputPlugins::ELoggerTaken::FirstStep);
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginVersion()
{
    // A string literal, valid for as long as the library stays loaded; the caller must not free
    // it.
    return "$Revision: 1.25 $";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginName()
{
    return "GE CardioSoft XML plugin";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginInfo()
{
    return "This is the GE CardioSoft XML reader.";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginAuthor()
{
    return "Zevo";
}
