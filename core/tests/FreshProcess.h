#pragma once

#include "core/CChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ZEVO::Testing {

// For a test whose subject is process-wide state that cannot be reset (the plugin kernel keeps
// every plugin it loaded until the process ends): the test runs alone in a new copy of its
// program, so what tests before it left behind decides nothing, however the program is run.
//
//     if (!ZEVO::Testing::InFreshProcess())
//         return;
//
// True in the copy, which then runs the test's body. In the program itself, runs the copy with
// only this test, fails the test with the copy's output when the copy fails, and answers false.
inline bool InFreshProcess()
{
    const char* const Marker = "SUITE_FRESH_PROCESS_TEST";
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    if (const char* running = std::getenv(Marker); running && name == running)
        return true;
    ZEVO::Core::CChildProcess copy({"/proc/self/exe", "--gtest_filter=" + name});
    copy.SetEnvironmentVariable(Marker, name);
    copy.Start();
    if (!copy.Wait(5 * 60 * 1000)) {
        copy.Kill();
        ADD_FAILURE() << "the test did not end in its own process within 5 minutes:\n"
                      << copy.StandardOutput() << copy.StandardError();
        return false;
    }
    EXPECT_EQ(copy.ExitCode(), 0) << "the test failed in its own process:\n"
                                  << copy.StandardOutput() << copy.StandardError();
    // A filter that matched no test passes silently: make sure the copy ran this one.
    EXPECT_NE(copy.StandardOutput().find("[       OK ] " + name), std::string::npos)
        << "the test did not run in its own process:\n"
        << copy.StandardOutput() << copy.StandardError();
    return false;
}

} // namespace ZEVO::Testing
