#include "core/CAtomicFile.h"

#include "core/TempFiles.h"
#include "core/tests/PlatformTestSupport.h"
#include "core/tests/SyncRecorder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

using namespace ZEVO::Core;

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned ModeOf(const std::string& path)
{
    struct stat info{};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

TEST(CAtomicFile, ModeFollowsTheAccessAlsoWhenReplacingAFileOfAnotherMode)
{
    CTempFolder folder("kerrin-atomic");
    const ZEVO::Testing::CScopedUmask mask(027);
    struct Case
    {
        FileAccess access;
        unsigned mode;
    };
    for (const Case& c : {Case{FileAccess::Private, 0600u}, Case{FileAccess::Shared, 0640u}}) {
        for (const bool existed : {false, true}) {
            const std::string path = folder.File("file.txt");
            std::filesystem::remove(path);
            if (existed) {
                std::ofstream(path) << "old";
                std::filesystem::permissions(path, std::filesystem::perms::all);
            }
            ReplaceFileContent(path, "new content", c.access);
            EXPECT_EQ(Read(path), "new content");
            EXPECT_EQ(ModeOf(path), c.mode) << "existed " << existed;
        }
    }
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"file.txt"});
}

TEST(CAtomicFile, TargetStaysUntilCommitAndAnUncommittedFileLeavesNothingBehind)
{
    CTempFolder folder("kerrin-atomic");
    const std::string path = folder.File("settings.txt");
    std::ofstream(path) << "old";
    {
        CAtomicFile file(path, FileAccess::Private);
        EXPECT_EQ(std::filesystem::path(file.GetTemporaryPath()).parent_path().string(), folder.Path());
        std::ofstream(file.GetTemporaryPath()) << "half";
        EXPECT_EQ(Read(path), "old");
    }
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"settings.txt"});

    CAtomicFile file(path, FileAccess::Private);
    std::ofstream(file.GetTemporaryPath()) << "whole";
    file.Commit();
    EXPECT_TRUE(file.GetTemporaryPath().empty());
    EXPECT_EQ(Read(path), "whole");
    EXPECT_THROW(file.Commit(), std::runtime_error);
}

TEST(CAtomicFile, FailuresGiveTheSystemsReasonAndKeepTheOldFile)
{
    CTempFolder folder("kerrin-atomic");
    try {
        CAtomicFile file(folder.File("no/such/folder.txt"), FileAccess::Private);
        FAIL() << "made a file in a missing folder";
    } catch (const std::system_error& error) {
        EXPECT_STREQ(error.what(), "No such file or directory");
    }

    // The rename fails when the target is a folder that holds something.
    const std::string target = folder.File("busy");
    std::filesystem::create_directories(target + "/inside");
    try {
        ReplaceFileContent(target, "text");
        FAIL() << "replaced a folder";
    } catch (const std::system_error& error) {
        EXPECT_STREQ(error.what(), "Is a directory");
    }
    EXPECT_TRUE(std::filesystem::is_directory(target + "/inside"));
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"busy"});
}

TEST(CAtomicFile, CommitSyncsTheContentAndThenTheFolderThatHoldsTheNewName)
{
    CTempFolder folder("kerrin-atomic");
    const std::string path = folder.File("settings.txt");
    const ZEVO::Testing::CSyncRecorder recorder;
    ReplaceFileContent(path, "new content");
    const std::vector<std::string> synced = recorder.Synced();
    const std::string where = std::filesystem::canonical(folder.Path()).string();
    ASSERT_EQ(synced.size(), 2u);
    // The temporary file, before its rename.
    EXPECT_EQ(std::filesystem::path(synced[0]).parent_path().string(), where);
    EXPECT_NE(std::filesystem::path(synced[0]).filename(), "settings.txt");
    EXPECT_EQ(synced[1], where);
}
