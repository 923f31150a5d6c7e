#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/tests/plugins/TestPluginExports.h"

// Its registration refuses, as a plugin does that finds a kernel of another revision.
ZEVO_TEST_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& /*kernel*/)
{
    return false;
}

ZEVO_TEST_PLUGIN_TEXTS("$Revision: 1.2 $", "Refusing", "Refuses to register", "Kernel tests")
