// The five entry points of Tolveen.so; everything else lives in the reader library.
#include "Lib-PluginSystem/InputPlugins/Frame/PluginFrame.h"
#include "Lib-PluginSystem/InputPlugins/Frame/XmlParserLifetime.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/CTolveenECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/TolveenModule.h"

namespace {
// Built while the library is being loaded and destroyed when it is unloaded, so its lifetime
// encloses the calls of the entry points below.
const ZEVO::InputPlugins::CXmlParserLifetime g_xmlParser;
}

ZEVO_INPUT_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& kernel)
{
    return ZEVO::InputPlugins::RegisterInputPlugin<ZEVO::Tolveen::CTolveenECGManager>(
        kernel, "TolveenECGManager Registration", ZEVO::Tolveen::TolveenReaderSource,
        ZEVO::InputPlugins::ELoggerTaken::FirstStep);
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginVersion()
{
    // A string literal lives as long as the library stays loaded, so the caller must neither free
    // the pointer nor use it after unloading.
    return "$Revision: 1.40 $";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginName()
{
    return "Mortara EScribe and HScribe XML plugin";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginInfo()
{
    return "This is the Mortara reader for EScribe and HScribe XMLs.";
}

ZEVO_INPUT_PLUGIN_EXPORT const char* GetPluginAuthor()
{
    return "Zevo";
}
