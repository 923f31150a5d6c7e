#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/tests/plugins/TestPluginExports.h"

// Registers with a kernel of the expected revision and brings no reader.
ZEVO_TEST_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& kernel)
{
    return kernel.GetInputFileManager()->GetRevision() == "1.10";
}

ZEVO_TEST_PLUGIN_TEXTS("$Revision: 1.4 $", "Good test plugin", "Registers and does nothing else",
                       "Kernel tests")
