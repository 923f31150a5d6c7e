// The plugins of the run folder, loaded once for every test of this executable, as the suite loads
// them at its start.

#include "Lib-PluginSystem/CKernel.h"

#include <gtest/gtest.h>

namespace {

class RunFolderPlugins : public ::testing::Environment
{
public:
    void SetUp() override { ZEVO::PluginSystem::CKernel::Instance()->LoadPlugins(TEST_RUN_PLUGIN_DIR, ".so", false); }
};

const auto* const g_runFolderPlugins = ::testing::AddGlobalTestEnvironment(new RunFolderPlugins);

} // namespace
