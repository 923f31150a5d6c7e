// Every test runs in a process of its own with an application that has started up in a
// private configuration and runtime folder, with the plugins of the build.
#include "Source/tests/ShellTestApp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
CShellTestApp* g_app = nullptr;
}

CShellTestApp& TestApp()
{
    return *g_app;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The build lists the tests (gtest_discover_tests): that needs no application, whose start
    // would only fill the build's output with the platform's warnings.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    char config[] = "/tmp/zevo-shell-configXXXXXX";
    char runtime[] = "/tmp/zevo-shell-runtimeXXXXXX";
    if (mkdtemp(config) == nullptr || mkdtemp(runtime) == nullptr)
        return 1;
    setenv("XDG_CONFIG_HOME", config, 1);
    setenv("XDG_RUNTIME_DIR", runtime, 1);

    int appArgc = 1;
    char name[] = "QuorvaneSuite";
    char* appArgv[] = {name, nullptr};
    int result = 0;
    {
        CShellTestApp app(appArgc, appArgv);
        g_app = &app;
        if (!app.InitInstance())
            return 1;
        result = RUN_ALL_TESTS();
        app.ExitInstance();
        // The pages, which the bus owns, save their settings as the application goes: the
        // folders stay until then.
    }
    g_app = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
    std::filesystem::remove_all(runtime, ignored);
    return result;
}
