/*
 * Checks the debug trace by capturing standard error. Text streamed into DebugTrace is collected
 * per thread until DebugTraceEndl completes the line, while OutputDebugText writes at once; with
 * ZEVO_DEBUG unset both are dropped.
 */
#include "core/DebugTrace.h"
#include "core/tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace ZEVO::Core;

TEST(DebugTrace, LinesReachStandardErrorOnlyWhenZevoDebugIsSet)
{
    {
        CScopedEnv debug("ZEVO_DEBUG", std::string("1"));
        testing::internal::CaptureStderr();
        DebugTrace() << "Opened " << 3 << " files";
        // The direct text comes out first because the line begun above is still waiting for its
        // end.
        OutputDebugText("direct\n");
        DebugTrace() << DebugTraceEndl;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "direct\nOpened 3 files\n");
    }
    CScopedEnv debug("ZEVO_DEBUG", std::nullopt);
    testing::internal::CaptureStderr();
    DebugTrace() << "dropped" << DebugTraceEndl;
    OutputDebugText("dropped too\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(DebugTrace, EachThreadCompletesItsOwnLines)
{
    CScopedEnv debug("ZEVO_DEBUG", std::string("1"));
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    // Each line is streamed in several pieces, so a buffer shared between the threads would mix
    // them.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                DebugTrace() << "thread " << t << " line " << i << " end" << DebugTraceEndl;
        });
    for (auto& thread : threads)
        thread.join();
    const std::string output = testing::internal::GetCapturedStderr();
    std::istringstream lines(output);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 4), " end") << line;
    }
    // Four threads with 200 lines each; a lost or split line would change the count.
    EXPECT_EQ(count, 800);
}
