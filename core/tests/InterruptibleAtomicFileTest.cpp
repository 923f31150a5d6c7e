#include "core/CInterruptibleAtomicFile.h"

#include "core/TempFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

using ZEVO::Core::CInterruptibleAtomicFile;
using ZEVO::Core::FileAccess;

namespace InterruptibleAtomicFileTest {

void Unused(int) {}

auto HandlerOf(int signal)
{
    struct sigaction current{};
    sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t FilesIn(const std::string& folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

// The signals' handlers are the process's while a file is written: each signal gets back the
// action it had (a handler of the program's own, an ignored hang-up) however the object ends, and
// a second one at a time is refused. What a process ended by a signal leaves is tested on ecgsynth.
TEST(CInterruptibleAtomicFile, GivesTheSignalsBackTheActionsTheyHad)
{
    const ZEVO::Core::CTempFolder folder("interruptible");
    struct sigaction own{};
    own.sa_handler = Unused;
    sigemptyset(&own.sa_mask);
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction formerInterrupt{}, formerHangUp{};
    sigaction(SIGINT, &own, &formerInterrupt);
    sigaction(SIGHUP, &ignore, &formerHangUp);

    {
        CInterruptibleAtomicFile file(folder.File("kept.txt"), FileAccess::Private);
        EXPECT_NE(HandlerOf(SIGINT), &Unused);
        EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN) << "a hang-up the program ignores stays ignored";
        EXPECT_THROW(CInterruptibleAtomicFile(folder.File("second.txt"), FileAccess::Private), std::logic_error);
        std::ofstream(file.GetTemporaryPath()) << "new content";
        file.Commit();
        EXPECT_TRUE(file.GetTemporaryPath().empty());
    }
    EXPECT_EQ(HandlerOf(SIGINT), &Unused);
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
    EXPECT_EQ(Contents(folder.File("kept.txt")), "new content");

    EXPECT_THROW(CInterruptibleAtomicFile(folder.File("no/such/folder/file.txt"), FileAccess::Private),
                 std::system_error);
    EXPECT_EQ(HandlerOf(SIGINT), &Unused);
    {
        // Not committed: the file stays as it was and nothing is left beside it.
        CInterruptibleAtomicFile again(folder.File("kept.txt"), FileAccess::Private);
        std::ofstream(again.GetTemporaryPath()) << "dropped";
    }
    EXPECT_EQ(HandlerOf(SIGINT), &Unused);
    EXPECT_EQ(Contents(folder.File("kept.txt")), "new content");
    EXPECT_EQ(FilesIn(folder.Path()), 1u);

    sigaction(SIGINT, &formerInterrupt, nullptr);
    sigaction(SIGHUP, &formerHangUp, nullptr);
}

} // namespace InterruptibleAtomicFileTest
