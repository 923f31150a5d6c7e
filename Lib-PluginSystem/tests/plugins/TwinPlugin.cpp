#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/tests/CFakeReader.h"
#include "Lib-PluginSystem/tests/plugins/TestPluginExports.h"

// Built twice (TWIN_EXTENSION "twa" and "twb"): two plugins whose readers share the format "Twin".
ZEVO_TEST_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& kernel)
{
    ZEVO::PluginSystem::CInputFileManager* manager = kernel.GetInputFileManager();
    if (manager->GetRevision() != "1.10")
        return false;
    manager->RegisterManager(new CFakeReader("Twin", TWIN_EXTENSION));
    return true;
}

ZEVO_TEST_PLUGIN_TEXTS("$Revision: 1.1 $", "Twin " TWIN_EXTENSION, "Reads the Twin format", "Kernel tests")
