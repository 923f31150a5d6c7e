#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/tests/CFakeReader.h"
#include "Lib-PluginSystem/tests/plugins/TestPluginExports.h"

// Built twice: the formats "Alpha" (*.alp) and "Beta" (*.bet), from two plugins that report one name.
ZEVO_TEST_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& kernel)
{
    ZEVO::PluginSystem::CInputFileManager* manager = kernel.GetInputFileManager();
    if (manager->GetRevision() != "1.10")
        return false;
    manager->RegisterManager(new CFakeReader(FORMAT_NAME, FORMAT_EXTENSION));
    return true;
}

#ifdef FORMAT_WITH_KEYWORD
#define FORMAT_VERSION "$Revision: 1.7 $"
#else
#define FORMAT_VERSION "2.0"
#endif

ZEVO_TEST_PLUGIN_TEXTS(FORMAT_VERSION, "Format test plugin", "Reads the " FORMAT_NAME " format", FORMAT_NAME " makers")
