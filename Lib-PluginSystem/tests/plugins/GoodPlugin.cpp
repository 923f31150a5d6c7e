#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/tests/plugins/TestPluginExports.h"

ZEVO_TEST_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& /*kernel*/)
{
    return true;
}

ZEVO_TEST_PLUGIN_TEXTS("$Revision: 1.4 $", "Good test plugin", "Registers and does nothing else",
                       "Kernel tests")
