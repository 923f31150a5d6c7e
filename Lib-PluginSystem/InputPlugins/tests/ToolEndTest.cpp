// A tool that opened files of a reader through the kernel returns from its main, and the process
// ends as it should: the readers' statics, the document pool and the kernel go, in that order.

#include "Lib-PluginSystem/InputPlugins/tests/EveryReaderFiles.h"
#include "core/CChildProcess.h"
#include "core/TempFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One file of every reader x its header pass, a whole read and a refusal: the tool returns 0, its
// lines say that each file reached the state of its row, and nothing reaches standard error (a
// crash of the C library's allocator says so there).
TEST(ToolEnd, ReturningAfterAnyReadersFileWasOpenedLoadedOrRefusedExitsCleanly)
{
    ZEVO::Core::CTempFolder folder;
    const std::vector<ZEVO::InputPlugins::Tests::ReaderFiles> readers =
        ZEVO::InputPlugins::Tests::WriteEveryReaderFiles(folder.Path());
    ASSERT_EQ(readers.size(), 8u);
    struct State
    {
        const char* name;
        const char* mode;
        std::string ZEVO::InputPlugins::Tests::ReaderFiles::*file;
        const char* line;
    };
    const std::vector<State> states{
        {"header only", "header", &ZEVO::InputPlugins::Tests::ReaderFiles::header, "opened\n"},
        {"loaded", "loaded", &ZEVO::InputPlugins::Tests::ReaderFiles::loaded, "loaded\n"},
        {"refused", "loaded", &ZEVO::InputPlugins::Tests::ReaderFiles::refused, "refused\n"},
    };
    for (const auto& reader : readers) {
        for (const State& state : states) {
            SCOPED_TRACE(reader.format + ", " + state.name);
            ZEVO::Core::CChildProcess tool({OPEN_THROUGH_KERNEL_PROGRAM, TEST_RUN_PLUGIN_DIR, state.mode, reader.*state.file});
            tool.Start();
            // The limit only ends a tool that hangs.
            if (!tool.Wait(60000)) {
                tool.Kill();
                ADD_FAILURE() << "the tool did not end";
                continue;
            }
            EXPECT_FALSE(tool.EndedBySignal()) << tool.StandardError();
            EXPECT_EQ(tool.ExitCode(), 0) << tool.StandardError();
            EXPECT_EQ(tool.StandardOutput(), state.line);
            EXPECT_EQ(tool.StandardError(), "");
        }
    }
}

} // namespace
