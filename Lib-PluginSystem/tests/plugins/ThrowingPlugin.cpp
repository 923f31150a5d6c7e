#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/tests/plugins/TestPluginExports.h"

#include <stdexcept>

// Its registration fails with an exception that is not a std::runtime_error.
ZEVO_TEST_PLUGIN_EXPORT bool RegisterPlugin(ZEVO::PluginSystem::CKernel& /*kernel*/)
{
    throw std::logic_error("broken registration");
}

ZEVO_TEST_PLUGIN_TEXTS("$Revision: 1.3 $", "Throwing", "Throws while registering", "Kernel tests")
