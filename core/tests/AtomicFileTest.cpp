#include "core/CAtomicFile.h"

#include "core/CSerializer.h"
#include "core/TempFiles.h"
#include "core/tests/FileSystemSeam.h"
#include "core/tests/MemoryLimitedRun.h"
#include "core/tests/PlatformTestSupport.h"
#include "core/tests/SavedFileAccess.h"
#include "core/tests/SyncRecorder.h"

#include <gtest/gtest.h>

#include <boost/serialization/string.hpp>

#include <dlfcn.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

using namespace ZEVO::Core;

namespace {

// Set while a test has the file system refuse every ACL given to an open file, as a file system
// whose room for extended attributes is full does.
std::atomic<bool> g_refuseAcls{false};

} // namespace

// Takes the place of libacl's acl_set_fd in the whole test program.
extern "C" int acl_set_fd(int descriptor, acl_t acl)
{
    using SetAcl = int (*)(int, acl_t);
    static const auto real = reinterpret_cast<SetAcl>(::dlsym(RTLD_NEXT, "acl_set_fd"));
    if (g_refuseAcls) {
        errno = ENOSPC;
        return -1;
    }
    return real(descriptor, acl);
}

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What is at path, links not followed: "file:<content>", "link:<where it points>", "folder",
// "pipe", "missing" or "other".
std::string Describe(const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::file_status status = fs::symlink_status(path);
    switch (status.type()) {
    case fs::file_type::regular:
        return "file:" + Read(path);
    case fs::file_type::symlink:
        return "link:" + fs::read_symlink(path).string();
    case fs::file_type::directory:
        return "folder";
    case fs::file_type::fifo:
        return "pipe";
    case fs::file_type::not_found:
        return "missing";
    default:
        return "other";
    }
}

} // namespace

// A save keeps who may read the file, as an editor's does: a patient's document of 0600 stays
// 0600, a state file shared with a group stays the group's, a file shared with one named user
// stays theirs. A file the saver may not write is refused and stays as it was. Written directly
// (documents, state and registry files) or through a serializer (options, scores).
TEST(CAtomicFile, ASaveKeepsWhoMayReadTheFile)
{
    const auto denied = [](const std::string&) { return std::string("Permission denied"); };
    struct Writer
    {
        const char* name;
        ZEVO::Testing::SaveFunction save;
        bool newFilesArePrivate;
        std::function<std::string(const std::string& path)> refusal;
    };
    const std::vector<Writer> writers = {
        {"private content", [](const std::string& path) { ReplaceFileContent(path, "new", FileAccess::Private); },
         true, denied},
        {"shared content", [](const std::string& path) { ReplaceFileContent(path, "new", FileAccess::Shared); },
         false, denied},
        {"serializer",
         [](const std::string& path) {
             CSerializer<TEXT_ARCHIVE> serializer(path);
             serializer.Serialize("Text", std::string("new"));
             serializer.Close();
         },
         true, [](const std::string& path) { return "Cannot open file '" + path + "': Permission denied"; }},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        ZEVO::Testing::ExpectSavesKeepTheFileAccess(writer.save, writer.newFilesArePrivate);
        ZEVO::Testing::ExpectASaverWhoMayNotGiveTheGroupWritesInPlace(writer.save);
        ZEVO::Testing::ExpectSavesOntoAFileTheSaverMayNotWriteAreRefused(writer.save, writer.refusal);
        ZEVO::Testing::ExpectASaveNeverTakesAFileFromItsOwner(writer.save, writer.refusal);
    }
}

// Where the new file cannot be given the old file's ACL, its mode gives nobody more than the ACL
// did: not the mask as the group's bits, nothing for the named users and groups.
TEST(CAtomicFile, WhereTheAclCannotBeGivenTheModeGivesNobodyMore)
{
    struct Case
    {
        const char* acl;
        unsigned mode;
    };
    const std::vector<Case> cases = {
        {"u::rw,u:1234:rw,g::-,m::rw,o::-", 0600},
        {"u::rw,g::r,g:4321:rw,m::rw,o::r", 0644},
        {"u::rwx,u:1234:rw,g::rw,m::r,o::-", 0740},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acl);
        CTempFolder folder("kerrin-atomic");
        const std::string path = folder.File("shared.txt");
        if (const std::string whyNot = ZEVO::Testing::MakeOldFile(path, 0600, std::nullopt, std::nullopt, c.acl);
            !whyNot.empty()) {
            std::cout << "[  SKIPPED ] " << whyNot << "\n";
            return;
        }
        g_refuseAcls = true;
        EXPECT_NO_THROW(ReplaceFileContent(path, "new"));
        g_refuseAcls = false;
        EXPECT_EQ(Read(path), "new");
        EXPECT_EQ(ZEVO::Testing::AccessOf(path),
                  (ZEVO::Testing::FileAccessSeen{c.mode, static_cast<long long>(::geteuid()),
                                                 static_cast<long long>(::getegid())}));
        EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"shared.txt"});
    }
}

// In a folder whose default ACL shares new files (a colleague may write them, everyone may read
// them), the content is its writer's alone until it is whole; once committed, a shared file gets
// what any new file there gets, whatever the creation mask.
TEST(CAtomicFile, ANewSharedFileStaysPrivateUntilWholeAndThenGetsWhatItsFolderGives)
{
    CTempFolder folder("kerrin-atomic");
    if (const std::string whyNot =
            ZEVO::Testing::SetAcl(folder.Path(), "u::rwx,u:1234:rw,g::rx,m::rwx,o::r", ACL_TYPE_DEFAULT);
        !whyNot.empty()) {
        GTEST_SKIP() << whyNot;
    }
    const ZEVO::Testing::CScopedUmask umask(077);
    const ZEVO::Testing::FileAccessSeen anyNewFile = ZEVO::Testing::AccessOfANewFileIn(folder.Path());
    CAtomicFile file(folder.File("report.xml"), FileAccess::Shared);
    std::ofstream(file.GetTemporaryPath()) << "half";
    // The mask holds the folder's named user to nothing.
    const ZEVO::Testing::FileAccessSeen whileWritten = ZEVO::Testing::AccessOf(file.GetTemporaryPath());
    EXPECT_EQ(whileWritten.mode, 0600u);
    EXPECT_TRUE(whileWritten.acl.empty() || whileWritten.acl.find("m::---") != std::string::npos) << whileWritten;
    file.Commit();
    EXPECT_EQ(ZEVO::Testing::AccessOf(folder.File("report.xml")), anyNewFile);
    EXPECT_EQ(anyNewFile.mode, 0664u);
}

// Another user's file written in place reaches the disk before the save ends, and the new content
// before the file's first byte changes: the temporary file, then the folder that holds its name,
// then the file itself, which holds the new content under its old name.
TEST(CAtomicFile, AFileWrittenInPlaceIsSynced)
{
    if (!ZEVO::Testing::IsSuperuser())
        GTEST_SKIP() << "only the superuser can make another user's file and a group to share it";
    constexpr gid_t lab = 2002;
    CTempFolder folder("kerrin-atomic");
    const std::string path = folder.File("state.ssf");
    ASSERT_TRUE(ZEVO::Testing::SetAccess(folder.Path(), 02775, uid_t{0}, lab));
    ASSERT_EQ(ZEVO::Testing::MakeOldFile(path, 0660, uid_t{2001}, lab), "");
    const std::string synced = ZEVO::Testing::RunInChild([] { ZEVO::Testing::BecomeUser(ZEVO::Testing::UnprivilegedId, ZEVO::Testing::UnprivilegedId, {lab}); }, [&path] {
        const ZEVO::Testing::CSyncRecorder recorder;
        ReplaceFileContent(path, "new content");
        std::string names;
        for (const std::string& name : recorder.Synced())
            names += name + "\n";
        return names;
    });
    const std::string where = std::filesystem::canonical(folder.Path()).string();
    const std::string temporary = synced.substr(0, synced.find('\n'));
    EXPECT_EQ(temporary.rfind(where + "/state.ssf.", 0), 0u) << synced;
    EXPECT_EQ(synced, temporary + "\n" + where + "\n" + std::filesystem::canonical(path).string() + "\n");
    EXPECT_EQ(Read(path), "new content");
}

namespace {

// Where a save over another user's file goes on: a folder of the group lab (02775), the file the
// owner's (2001, group lab, 0660), holding 64 KiB of 'O'; the saver user 65534 in the group lab,
// saving 96 KiB of 'N'.
struct InPlaceSave
{
    static constexpr gid_t lab = 2002;
    CTempFolder folder{"kerrin-in-place"};
    std::string path = folder.File("state.ssf");
    std::string oldContent = std::string(std::size_t{64} << 10, 'O');
    std::string newContent = std::string(std::size_t{96} << 10, 'N');

    // Answers why it cannot be made, or nothing.
    std::string Make()
    {
        if (!ZEVO::Testing::IsSuperuser())
            return "only the superuser can make another user's file and a group to share it";
        if (!ZEVO::Testing::SetAccess(folder.Path(), 02775, uid_t{0}, lab))
            return "the folder cannot be given the group";
        std::ofstream(path, std::ios::binary) << oldContent;
        if (!ZEVO::Testing::SetAccess(path, 0660, uid_t{2001}, lab))
            return "the file cannot be given its owner";
        return {};
    }

    static void BecomeTheSaver() { ZEVO::Testing::BecomeUser(ZEVO::Testing::UnprivilegedId, ZEVO::Testing::UnprivilegedId, {lab}); }

    // The names beside the file.
    std::vector<std::string> Others() const
    {
        std::vector<std::string> names = FolderNames(folder.Path());
        names.erase(std::remove(names.begin(), names.end(), "state.ssf"), names.end());
        return names;
    }
};

} // namespace

// A save over another user's file on a file system that cannot reserve room (ext2, NFSv3) never
// loses both versions: the file keeps the old content whole where the save fails before its first
// byte changes (no room for the growth, a write that fails at once); where the write fails later,
// the temporary file beside it keeps the new content whole and the error names it. Where the room
// is free, the save is made in place whole.
TEST(CAtomicFile, AWriteInPlaceThatFailsLeavesOneWholeVersionAndSaysWhere)
{
    enum class Outcome { Saved, Refused, PartlyWritten };
    struct Case
    {
        const char* name;
        ZEVO::Testing::CFileSystemSeam::Faults faults;
        Outcome outcome;
        // Bytes of the new content a partly written file holds (over the old).
        std::size_t written = 0;
    };
    const std::size_t size = std::size_t{96} << 10;
    const std::vector<Case> cases = {
        {"the write fails at once", {true, std::nullopt, 0, {}}, Outcome::Refused},
        {"the write fails after half", {true, std::nullopt, size / 2, {}}, Outcome::PartlyWritten, size / 2},
        {"the write fails before the last byte", {true, std::nullopt, size - 1, {}}, Outcome::PartlyWritten,
         size - 1},
        {"too little room for the growth", {true, 16u << 10, std::nullopt, {}}, Outcome::Refused},
        {"room for the growth", {true, 1u << 20, std::nullopt, {}}, Outcome::Saved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InPlaceSave save;
        if (const std::string whyNot = save.Make(); !whyNot.empty())
            GTEST_SKIP() << whyNot;
        const unsigned long long inode = ZEVO::Testing::FileAt(save.path).inode;
        const std::string result = ZEVO::Testing::RunInChild(&InPlaceSave::BecomeTheSaver, [&] {
            const ZEVO::Testing::CFileSystemSeam seam(save.path, c.faults);
            try {
                ReplaceFileContent(save.path, save.newContent);
                return std::string("saved");
            } catch (const std::exception& error) {
                return std::string("refused: ") + error.what();
            }
        });
        const std::vector<std::string> others = save.Others();
        switch (c.outcome) {
        case Outcome::Saved:
            EXPECT_EQ(result, "saved");
            EXPECT_EQ(Read(save.path), save.newContent);
            EXPECT_EQ(ZEVO::Testing::FileAt(save.path).inode, inode) << "written in place";
            EXPECT_EQ(others, std::vector<std::string>{}) << "nothing is left beside the file";
            break;
        case Outcome::Refused:
            EXPECT_EQ(result, "refused: No space left on device");
            EXPECT_EQ(Read(save.path), save.oldContent) << "the old content is whole in the file";
            EXPECT_EQ(others, std::vector<std::string>{}) << "nothing is left beside the file";
            break;
        case Outcome::PartlyWritten: {
            EXPECT_EQ(others.size(), 1u) << result << ": the temporary file stays";
            const std::string kept = others.empty() ? std::string() : save.folder.File(others.front());
            EXPECT_EQ(result,
                      "refused: No space left on device; the file is partly written, its new content is whole in "
                          + kept);
            EXPECT_EQ(Read(kept), save.newContent) << "the new content is whole beside the file";
            EXPECT_EQ(Read(save.path), save.newContent.substr(0, c.written)
                                           + save.oldContent.substr(std::min(c.written, save.oldContent.size())));
            break;
        }
        }
    }
}

// A saver killed while another user's file is written in place (here once half of it is) leaves
// the new content whole beside the file, synced with its name before the file's first byte changed.
TEST(CAtomicFile, ASaverKilledWhileWritingInPlaceLeavesTheNewContentWholeAndSynced)
{
    InPlaceSave save;
    if (const std::string whyNot = save.Make(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    std::fflush(nullptr);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        ::close(channel[0]);
        InPlaceSave::BecomeTheSaver();
        ::alarm(60);
        const ZEVO::Testing::CSyncRecorder recorder;
        // Once half the file is written: what was synced by then goes to the test, and the saver
        // waits to be killed.
        const ZEVO::Testing::CFileSystemSeam seam(save.path, {true, std::nullopt, save.newContent.size() / 2, [&] {
                                                      std::string names;
                                                      for (const std::string& name : recorder.Synced())
                                                          names += name + "\n";
                                                      (void)!::write(channel[1], names.data(), names.size());
                                                      ::close(channel[1]);
                                                      for (;;)
                                                          ::pause();
                                                  }});
        try {
            ReplaceFileContent(save.path, save.newContent);
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string synced;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        synced.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    ::kill(saver, SIGKILL);
    int status = 0;
    ::waitpid(saver, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saver was killed while it wrote";

    const std::vector<std::string> others = save.Others();
    ASSERT_EQ(others.size(), 1u) << "the temporary file stays";
    const std::string kept = std::filesystem::canonical(save.folder.File(others.front())).string();
    EXPECT_EQ(Read(kept), save.newContent);
    EXPECT_EQ(Read(save.path), save.newContent.substr(0, save.newContent.size() / 2) + save.oldContent.substr(save.newContent.size() / 2));
    EXPECT_EQ(synced, kept + "\n" + std::filesystem::canonical(save.folder.Path()).string() + "\n");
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

    // A folder is never replaced, one that holds something neither.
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

// The path a user gives is written as an editor saves it: through its links to the file they
// name, never in place of a folder, pipe or link.
TEST(CAtomicFile, WritesThroughLinksAndRefusesWhatIsNotAFile)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char* name;
        // Makes what stands at here/target (and whatever it leads to in elsewhere/).
        std::function<void(const std::string& here, const std::string& elsewhere)> make;
        // The error, or empty when the write succeeds.
        std::string error;
        // What here/target and elsewhere/real are afterwards.
        std::string target;
        std::string real;
    };
    const std::vector<Case> cases = {
        {"link to a file in another folder",
         [](const std::string& here, const std::string&) {
             fs::create_symlink("../elsewhere/real", here + "/target");
         },
         "", "link:../elsewhere/real", "file:new"},
        {"chain of links, relative then absolute",
         [](const std::string& here, const std::string& elsewhere) {
             fs::create_symlink("second", here + "/target");
             fs::create_symlink(elsewhere + "/real", here + "/second");
         },
         "", "link:second", "file:new"},
        {"link that leads nowhere makes its file",
         [](const std::string& here, const std::string&) {
             fs::remove(here + "/../elsewhere/real");
             fs::create_symlink("../elsewhere/real", here + "/target");
         },
         "", "link:../elsewhere/real", "file:new"},
        {"named pipe",
         [](const std::string& here, const std::string&) {
             ASSERT_TRUE(ZEVO::Testing::MakeNamedPipe(here + "/target"));
         },
         "Is a named pipe, not a regular file", "pipe", "file:old"},
        {"link to a named pipe",
         [](const std::string& here, const std::string& elsewhere) {
             fs::remove(elsewhere + "/real");
             ASSERT_TRUE(ZEVO::Testing::MakeNamedPipe(elsewhere + "/real"));
             fs::create_symlink(elsewhere + "/real", here + "/target");
         },
         "Is a named pipe, not a regular file", "link:" , "pipe"},
        {"empty folder",
         [](const std::string& here, const std::string&) { fs::create_directory(here + "/target"); },
         "Is a directory", "folder", "file:old"},
        {"link to a folder",
         [](const std::string& here, const std::string& elsewhere) {
             fs::remove(elsewhere + "/real");
             fs::create_directory(elsewhere + "/real");
             fs::create_symlink(elsewhere + "/real", here + "/target");
         },
         "Is a directory", "link:", "folder"},
        {"links in a loop",
         [](const std::string& here, const std::string&) {
             fs::create_symlink("target", here + "/other");
             fs::create_symlink("other", here + "/target");
         },
         "Too many levels of symbolic links", "link:other", "file:old"},
        {"link into a missing folder",
         [](const std::string& here, const std::string&) {
             fs::create_symlink("../no such folder/real", here + "/target");
         },
         "No such file or directory", "link:../no such folder/real", "file:old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder root("kerrin-atomic");
        const std::string here = root.File("here");
        const std::string elsewhere = root.File("elsewhere");
        fs::create_directory(here);
        fs::create_directory(elsewhere);
        std::ofstream(elsewhere + "/real") << "old";
        c.make(here, elsewhere);
        const std::vector<std::string> hereBefore = FolderNames(here);
        const std::vector<std::string> elsewhereBefore = FolderNames(elsewhere);
        const std::string targetBefore = Describe(here + "/target");

        std::string error;
        try {
            ReplaceFileContent(here + "/target", "new");
        } catch (const std::system_error& failure) {
            error = failure.what();
        }
        EXPECT_EQ(error, c.error);
        // A link's text stays as it was; the table names it only where it is not the case's own.
        const std::string target = Describe(here + "/target");
        if (c.target == "link:") {
            EXPECT_EQ(target, targetBefore);
        } else {
            EXPECT_EQ(target, c.target);
        }
        EXPECT_EQ(Describe(elsewhere + "/real"), c.real);
        // Nothing else was made or left in either folder: no temporary file, no file in a link's place.
        EXPECT_EQ(FolderNames(here), hereBefore);
        std::vector<std::string> elsewhereNow = FolderNames(elsewhere);
        if (c.error.empty() && std::find(elsewhereBefore.begin(), elsewhereBefore.end(), "real") == elsewhereBefore.end())
            elsewhereNow.erase(std::remove(elsewhereNow.begin(), elsewhereNow.end(), "real"), elsewhereNow.end());
        EXPECT_EQ(elsewhereNow, elsewhereBefore);
    }
}

TEST(CAtomicFile, TheTemporaryFileLiesBesideTheFileALinkNames)
{
    namespace fs = std::filesystem;
    CTempFolder root("kerrin-atomic");
    fs::create_directory(root.File("here"));
    fs::create_directory(root.File("elsewhere"));
    fs::create_symlink("../elsewhere/real", root.File("here/target"));
    CAtomicFile file(root.File("here/target"), FileAccess::Private);
    EXPECT_EQ(file.GetTargetPath(), root.File("here/target"));
    EXPECT_EQ(fs::path(file.GetWrittenPath()).filename(), "real");
    EXPECT_TRUE(fs::equivalent(fs::path(file.GetTemporaryPath()).parent_path(), root.File("elsewhere")));
    // A pipe put in the file's place before the commit is not replaced.
    ASSERT_TRUE(ZEVO::Testing::MakeNamedPipe(root.File("elsewhere/real")));
    try {
        file.Commit();
        FAIL() << "replaced a named pipe";
    } catch (const std::system_error& error) {
        EXPECT_STREQ(error.what(), "Is a named pipe, not a regular file");
    }
    EXPECT_EQ(Describe(root.File("elsewhere/real")), "pipe");
    EXPECT_EQ(FolderNames(root.File("elsewhere")), std::vector<std::string>{"real"});
}

// A write the file system refuses part-way (a full disk; here a bounded file size) leaves the
// old file and no temporary file, written directly or through a serializer (options, scores).
TEST(CAtomicFile, AWriteRefusedPartWayLeavesTheOldFileAndNoTemporaryFile)
{
    const std::string big(std::size_t{1} << 16, 'x');
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> writers = {
        {"content", [&](const std::string& path) { ReplaceFileContent(path, big); }},
        {"serializer",
         [&](const std::string& path) {
             CSerializer<TEXT_ARCHIVE> serializer(path);
             serializer.Serialize("Text", big);
             serializer.Close();
         }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        CTempFolder folder("kerrin-atomic");
        const std::string path = folder.File("Vireltra.txt");
        std::ofstream(path) << "the old settings";
        const std::string text = ZEVO::Testing::RunUnderFileSizeLimit(4096, [&] {
            try {
                write(path);
                return std::string("written");
            } catch (const std::exception& error) {
                return std::string("refused: ") + error.what();
            }
        });
        EXPECT_EQ(text.rfind("refused: ", 0), 0u) << text;
        if (std::string(name) == "content") {
            EXPECT_EQ(text, "refused: File too large");
        }
        EXPECT_EQ(Read(path), "the old settings");
        EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"Vireltra.txt"});
    }
}
