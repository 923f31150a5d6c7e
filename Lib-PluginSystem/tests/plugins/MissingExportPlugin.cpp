#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/tests/plugins/TestPluginExports.h"

// Exports four of the five entry points: GetPluginAuthor is missing.
ZEVO_TEST_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& /*kernel*/)
{
    return true;
}
ZEVO_TEST_PLUGIN_EXPORT const char* GetPluginVersion() { return "$Revision: 1.1 $"; }
ZEVO_TEST_PLUGIN_EXPORT const char* GetPluginName() { return "Incomplete"; }
ZEVO_TEST_PLUGIN_EXPORT const char* GetPluginInfo() { return "No author export"; }
