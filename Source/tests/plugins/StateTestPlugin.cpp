#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/tests/CFakeReader.h"
#include "Lib-PluginSystem/tests/plugins/TestPluginExports.h"

// The reader of the state-file tests: small "*.sst" text files of the fake reader's format.
ZEVO_TEST_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& kernel)
{
    ZEVO::PluginSystem::CInputFileManager* manager = kernel.GetInputFileManager();
    if (manager->GetRevision() != "1.10")
        return false;
    manager->RegisterManager(new CFakeReader("StateTest", "sst"));
    return true;
}

ZEVO_TEST_PLUGIN_TEXTS("$Revision: 1.1 $", "State test reader", "Reads the StateTest format", "Shell tests")
