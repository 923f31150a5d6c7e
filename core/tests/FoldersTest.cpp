/*
 * Checks folder lookup, environment reads and temporary files against the real file system and
 * process environment. Tests that depend on a variable set it through a CScopedEnv for their own
 * duration. Where it points into a CTempFolder, the folder is declared first, so the variable's
 * object is destroyed before the folder it names.
 */
#include "core/Environment.h"
#include "core/Folders.h"
#include "core/TempFiles.h"
#include "core/tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

using namespace ZEVO::Core;

namespace {
std::string ProgramFolder()
{
    // The link /proc/self/exe leads to the running binary, so the result depends neither on the
    // working directory nor on how the program was started.
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}
} // namespace

TEST(Folders, ModuleDirOfTheProgramAndOfALoadedLibrary)
{
    // Starts non-empty to show that the call replaces the string instead of appending to it.
    std::string folder = "old";
    GetModuleDir(nullptr, folder);
    EXPECT_EQ(folder, ProgramFolder());

    // The library lands in the run folder beside the tests.
    GetModuleDir("libkerrin.so", folder);
    // ProgramFolder() has its links resolved, so the loader's path is resolved too before
    // comparing.
    EXPECT_EQ(std::filesystem::canonical(folder).string(), ProgramFolder());
    EXPECT_NE(folder.back(), '/');

    std::string ofAddress;
    GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetEnvVar), ofAddress);
    EXPECT_EQ(std::filesystem::canonical(ofAddress).string(), ProgramFolder());

    EXPECT_THROW(GetModuleDir("NotLoaded.so", folder), std::runtime_error);
}

TEST(Folders, ConfigFolderLiesUnderXdgConfigHomeAndIsPrivate)
{
    CTempFolder home("kerrin-config");
    CScopedEnv xdg("XDG_CONFIG_HOME", home.Path());
    std::string folder;
    GetAllUsersConfigDir(folder, "Zevo/Quorvane_Suite/");
    // The trailing slash of the requested subfolder is kept, whereas GetModuleDir returns none.
    EXPECT_EQ(folder, home.Path() + "/Zevo/Quorvane_Suite/");
    struct stat info{};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits; 0700 leaves access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Folders, ConfigFolderFallsBackToHomeDotConfig)
{
    CTempFolder home("kerrin-home");
    // Unset, so that a value from the calling session cannot decide the path.
    CScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    CScopedEnv homeVar("HOME", home.Path());
    std::string folder;
    GetAllUsersConfigDir(folder, "Zevo/App/");
    EXPECT_EQ(folder, home.Path() + "/.config/Zevo/App/");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(Environment, ReadsSetAndUnsetVariables)
{
    CScopedEnv set("KERRIN_TEST_VAR", std::string("a value=with equals"));
    CScopedEnv unset("KERRIN_TEST_UNSET", std::nullopt);
    std::string value = "old";
    EXPECT_TRUE(GetEnvVar("KERRIN_TEST_VAR", value));
    EXPECT_EQ(value, "a value=with equals");
    EXPECT_FALSE(GetEnvVar("KERRIN_TEST_UNSET", value));
    // A failed read empties the string, so no earlier value survives.
    EXPECT_EQ(value, "");
}

TEST(TempFiles, FilesAndFoldersArePrivateAndNew)
{
    CTempFolder tmp("kerrin-tmp");
    CScopedEnv tmpdir("TMPDIR", tmp.Path());
    EXPECT_EQ(GetTempDir(), tmp.Path());

    const std::string first = CreateTempFile("ZEV", ".xml");
    const std::string second = CreateTempFile("ZEV", ".xml");
    EXPECT_NE(first, second);
    EXPECT_EQ(std::filesystem::path(first).parent_path().string(), tmp.Path());
    EXPECT_EQ(std::filesystem::path(first).extension().string(), ".xml");
    // Searching back from position 0 can match only there: 0 means the name starts with the
    // prefix.
    EXPECT_EQ(std::filesystem::path(first).filename().string().rfind("ZEV", 0), 0u);
    struct stat info{};
    ASSERT_EQ(stat(first.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);

    const std::string folder = CreateTempFolder("job");
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    EXPECT_THROW(CreateTempFile("../escape"), std::runtime_error);
}

TEST(TempFiles, TempDirFallsBackToTmp)
{
    CScopedEnv tmpdir("TMPDIR", std::string("/no/such/folder"));
    EXPECT_EQ(GetTempDir(), "/tmp");
}

TEST(TempFiles, TempFolderIsRemovedWithItsContent)
{
    std::string path;
    {
        CTempFolder folder("kerrin-gone");
        path = folder.Path();
        std::filesystem::create_directory(folder.File("sub"));
        // The unnamed stream closes at the end of this statement, before the folder goes.
        std::ofstream(folder.File("sub/file.txt")) << "x";
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}
