#include "core/CAtomicFile.h"

#include "core/CAtomicFile_p.h"
#include "core/CSerializer.h"
#include "core/TempFiles.h"
#include "core/tests/FileSystemSeam.h"
#include "core/tests/LoopFileSystem.h"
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
// saving 96 KiB of 'N'. Or contents of the sizes given, in a folder given.
struct InPlaceSave
{
    static constexpr gid_t lab = 2002;
    CTempFolder own{"kerrin-in-place"};
    std::string where = own.Path();
    std::string path = where + "/state.ssf";
    std::string oldContent = std::string(std::size_t{64} << 10, 'O');
    std::string newContent = std::string(std::size_t{96} << 10, 'N');

    InPlaceSave() = default;
    InPlaceSave(std::size_t oldBytes, std::size_t newBytes, const std::string& folder = {})
        : where(folder.empty() ? own.Path() : folder)
        , path(where + "/state.ssf")
        , oldContent(oldBytes, 'O')
        , newContent(newBytes, 'N')
    {
    }

    // Answers why it cannot be made, or nothing. Made again, the file holds the old content anew.
    std::string Make()
    {
        if (!ZEVO::Testing::IsSuperuser())
            return "only the superuser can make another user's file and a group to share it";
        if (!ZEVO::Testing::SetAccess(where, 02775, uid_t{0}, lab))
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
        std::vector<std::string> names = FolderNames(where);
        names.erase(std::remove(names.begin(), names.end(), "state.ssf"), names.end());
        return names;
    }

    // Saves the new content as the saver, in a child: "saved", or "refused: " and the reason.
    std::string SaveAsTheSaver(const ZEVO::Testing::CFileSystemSeam::Faults* faults = nullptr) const
    {
        return ZEVO::Testing::RunInChild(&InPlaceSave::BecomeTheSaver, [&] {
            std::optional<ZEVO::Testing::CFileSystemSeam> seam;
            if (faults)
                seam.emplace(path, *faults);
            try {
                ReplaceFileContent(path, newContent);
                return std::string("saved");
            } catch (const std::exception& error) {
                return std::string("refused: ") + error.what();
            }
        });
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
    using Faults = ZEVO::Testing::CFileSystemSeam::Faults;
    const auto failingAfter = [](std::size_t bytes) {
        Faults faults;
        faults.failAfter = bytes;
        return faults;
    };
    const auto withFree = [](unsigned long long bytes) {
        Faults faults;
        faults.freeBytes = bytes;
        return faults;
    };
    const std::size_t size = std::size_t{96} << 10;
    const std::vector<Case> cases = {
        {"the write fails at once", failingAfter(0), Outcome::Refused},
        {"the write fails after half", failingAfter(size / 2), Outcome::PartlyWritten, size / 2},
        {"the write fails before the last byte", failingAfter(size - 1), Outcome::PartlyWritten,
         size - 1},
        {"too little room for the growth", withFree(16u << 10), Outcome::Refused},
        {"room for the growth", withFree(1u << 20), Outcome::Saved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InPlaceSave save;
        if (const std::string whyNot = save.Make(); !whyNot.empty())
            GTEST_SKIP() << whyNot;
        const unsigned long long inode = ZEVO::Testing::FileAt(save.path).inode;
        const std::string result = save.SaveAsTheSaver(&c.faults);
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
            const std::string kept = others.empty() ? std::string() : save.where + "/" + others.front();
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

// A save over another user's file on a file system that cannot reserve room starts only where
// what it writes fits, block maps included, and is refused with the file untouched where it does
// not. On ext2, 1 MiB in 1 KiB blocks holds 2,058 sectors (1,024 blocks of data, 5 of maps) and
// growing it to 1.5 MiB takes 514 blocks more (512 of data, 2 of maps); in 4 KiB blocks it holds
// 2,056 sectors (256 and 1) and takes 128 more. Where fewer are free the save cannot fit; with the
// old file's maps and one block more it is made. The sectors are what the file system says the
// old file holds: a block of extended attributes counts among them, a file with holes holds fewer.
TEST(CAtomicFile, AWriteInPlaceStartsOnlyWhereItFitsBlockMapsIncluded)
{
    struct Case
    {
        const char* name;
        unsigned long blockSize;
        long long sectors;
        unsigned long long freeBlocks;
        bool saved;
    };
    const std::vector<Case> cases = {
        {"1 KiB blocks, one block short of the growth", 1024, 2058, 513, false},
        {"1 KiB blocks, the growth, the old maps and one block", 1024, 2058, 520, true},
        {"1 KiB blocks and a block of extended attributes, one block short", 1024, 2060, 513, false},
        {"1 KiB blocks, holes alone, one block short of all 1,543", 1024, 0, 1542, false},
        {"1 KiB blocks, holes alone, all 1,543", 1024, 0, 1543, true},
        {"4 KiB blocks, one block short of the growth", 4096, 2056, 127, false},
        {"4 KiB blocks, the growth, the old map and one block", 4096, 2056, 130, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InPlaceSave save(std::size_t{1} << 20, std::size_t{3} << 19);
        if (const std::string whyNot = save.Make(); !whyNot.empty())
            GTEST_SKIP() << whyNot;
        ZEVO::Testing::CFileSystemSeam::Faults faults;
        faults.freeBytes = c.freeBlocks * c.blockSize;
        faults.blockSize = c.blockSize;
        faults.sectors = c.sectors;
        const std::string result = save.SaveAsTheSaver(&faults);
        EXPECT_EQ(result, c.saved ? "saved" : "refused: No space left on device");
        EXPECT_TRUE(Read(save.path) == (c.saved ? save.newContent : save.oldContent))
            << "the file holds one whole version, " << (c.saved ? "the new" : "the old");
        EXPECT_EQ(save.Others(), std::vector<std::string>{}) << "nothing is left beside the file";
    }
}

// The room checked before a write in place covers every block it takes on ext2 however large the
// file, and asks for at most the old file's maps and one block more (a whole map for its size and
// one block more where it has holes). Each row's sectors and growth were counted by hand on ext2's
// layout (12 blocks from the inode, then one, two and three levels of maps of blockSize / 4
// numbers) and seen on a real file system of that block size.
TEST(CAtomicFile, TheRoomCheckedForAWriteInPlaceCoversEveryBlockMap)
{
    constexpr unsigned long long KiB = 1024, MiB = KiB * KiB, GiB = MiB * KiB;
    struct Case
    {
        const char* name;
        unsigned long long blockSize;
        unsigned long long size;
        unsigned long long sectors;
        unsigned long long length;
        // The blocks ext2 takes at most while the content is written, and the most the check may
        // ask beyond them.
        unsigned long long growth;
        unsigned long long slack;
    };
    const std::vector<Case> cases = {
        {"new, 12 blocks from the inode", KiB, 0, 0, 12 * KiB, 12, 1},
        {"new, the first block of the first map", KiB, 0, 0, 13 * KiB, 14, 1},
        {"new, the first map full", KiB, 0, 0, 268 * KiB, 269, 1},
        {"new, the first block of the map of maps", KiB, 0, 0, 269 * KiB, 272, 1},
        {"new, the map of maps full", KiB, 0, 0, 65'804 * KiB, 66'062, 1},
        {"new, the first block of the third level", KiB, 0, 0, 65'805 * KiB, 66'066, 1},
        {"1 MiB to 1.5 MiB in 1 KiB blocks", KiB, MiB, 2'058, 3 * MiB / 2, 514, 6},
        {"1 MiB to 1.5 MiB in 4 KiB blocks", 4 * KiB, MiB, 2'056, 3 * MiB / 2, 128, 2},
        {"1 GiB to 1 GiB and 1 MiB in 1 KiB blocks", KiB, GiB, 2'105'378, GiB + MiB, 1'029, 4'114},
        {"1 GiB to 1 GiB and 100 bytes in 1 KiB blocks", KiB, GiB, 2'105'378, GiB + 100, 1, 4'114},
        {"1 GiB to 1 GiB and 1 MiB in 4 KiB blocks", 4 * KiB, GiB, 2'099'208, GiB + MiB, 257, 258},
        {"1 GiB of holes alone to 1 GiB and 1 MiB in 1 KiB blocks", KiB, GiB, 0, GiB + MiB, 1'053'718, 4'114},
        // The file holds its second MiB alone (1,024 blocks and 6 of maps); the first 1.5 MiB of
        // the new content fill the first MiB (1,024 blocks and 3 of maps) before it is shortened.
        {"2 MiB holding its second MiB alone to 1.5 MiB in 1 KiB blocks", KiB, 2 * MiB, 2'060, 3 * MiB / 2, 1'027,
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned long long counted = AtomicFile::BlocksToWriteInPlace(c.blockSize, c.size, c.sectors, c.length);
        EXPECT_GE(counted, c.growth);
        EXPECT_LE(counted, c.growth + c.slack);
    }
}

namespace {

// Fills the file system of root (as the superuser, in root/filler) until exactly free blocks are
// free for an ordinary user; false when it cannot.
bool FillUntilFree(const ZEVO::Testing::CLoopFileSystem& system, unsigned long long blockSize, unsigned long long free)
{
    const std::string filler = system.Root() + "/filler";
    std::filesystem::remove_all(filler);
    std::filesystem::create_directory(filler);
    // One large file up to a few blocks above the mark (its maps take some of its own), then files
    // of one block each.
    const unsigned long long now = system.FreeBlocks();
    if (now < free)
        return false;
    if (now > free + 64)
        std::ofstream(filler + "/large", std::ios::binary) << std::string((now - free - 64) * blockSize, 'F');
    for (int small = 0; system.FreeBlocks() > free; ++small)
        std::ofstream(filler + "/" + std::to_string(small), std::ios::binary) << std::string(blockSize, 'F');
    return system.FreeBlocks() == free;
}

} // namespace

// On a real ext2 file system, as uid 65534 in the file's group saving 1.5 MiB in place over
// another user's 1 MiB file, with the free space swept block by block around what the save takes
// (the temporary file, then the file's growth, block maps included): every save is made whole or
// refused with the file untouched, never started and cut short; where the file system has room
// for it, with the old file's maps and one block more, it is made.
TEST(CAtomicFile, AWriteInPlaceOnExt2IsMadeWholeOrNotStarted)
{
    for (const unsigned blockSize : {1024u, 4096u}) {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize) + " bytes");
        ZEVO::Testing::CLoopFileSystem system;
        if (const std::string whyNot = system.Make(8u << 20, blockSize); !whyNot.empty())
            GTEST_SKIP() << whyNot;
        const std::string shared = system.Root() + "/shared";
        std::filesystem::create_directory(shared);
        InPlaceSave save(std::size_t{1} << 20, std::size_t{3} << 19, shared);
        if (const std::string whyNot = save.Make(); !whyNot.empty())
            GTEST_SKIP() << whyNot;
        // What the save takes, seen on a save with room to spare: the new file's blocks twice (the
        // temporary file and the file grown to it) less what the old file held.
        const auto blocksOf = [blockSize](const std::string& path) {
            struct stat info{};
            return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned long long>(info.st_blocks) * 512 / blockSize
                                                    : 0;
        };
        const unsigned long long oldBlocks = blocksOf(save.path);
        ASSERT_EQ(save.SaveAsTheSaver(), "saved");
        const unsigned long long newBlocks = blocksOf(save.path);
        const unsigned long long taken = 2 * newBlocks - oldBlocks;
        const unsigned long long oldMaps = oldBlocks - save.oldContent.size() / blockSize;
        const unsigned long long enough = taken + oldMaps + 1;
        std::string seen;
        for (unsigned long long free = taken - 4; free <= enough + 1; ++free) {
            for (const std::string& name : save.Others())
                std::filesystem::remove(save.where + "/" + name);
            ASSERT_EQ(save.Make(), "");
            ASSERT_TRUE(FillUntilFree(system, blockSize, free)) << free << " blocks free";
            const std::string result = save.SaveAsTheSaver();
            const std::string content = Read(save.path);
            const std::vector<std::string> others = save.Others();
            seen += std::to_string(free) + " free: " + result + "\n";
            SCOPED_TRACE(std::to_string(free) + " blocks free, " + std::to_string(taken) + " taken: " + result);
            if (result == "saved") {
                EXPECT_TRUE(content == save.newContent) << "the new content is whole in the file";
            } else {
                EXPECT_EQ(result, "refused: No space left on device");
                EXPECT_TRUE(content == save.oldContent) << "the old content is whole in the file";
            }
            EXPECT_EQ(others, std::vector<std::string>{}) << "nothing is left beside the file";
            if (free >= enough) {
                EXPECT_EQ(result, "saved");
            }
        }
        std::cout << "On ext2 in blocks of " << blockSize << " bytes the save takes " << taken << " blocks:\n" << seen;
    }
}

// A drop folder (0333: its user may write and enter it, not list it) takes a save as any other
// folder does: no failure is reported, the file holds the new content, nothing is left beside it,
// and the name reaches the disk all the same, through a sync of the whole file system where the
// folder cannot be opened for a sync of its own; a file written in place there has the temporary
// file's name on disk before its first byte changes. The saver is an ordinary user (where the test
// runs as the superuser, a child that is user 65534 in the group lab).
TEST(CAtomicFile, ASaveIntoAFolderItsUserMayNotListIsMadeAndItsNameSynced)
{
    constexpr gid_t lab = 2002;
    enum class Old { None, Own, OtherUsers };
    struct Case
    {
        const char* name;
        Old old;
    };
    const std::vector<Case> cases = {
        {"a new file", Old::None},
        {"the saver's own file", Old::Own},
        {"another user's file, written in place", Old::OtherUsers},
    };
    const bool superuser = ZEVO::Testing::IsSuperuser();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder root("kerrin-drop");
        const std::string folder = root.File("drop");
        const std::string path = folder + "/state.ssf";
        std::filesystem::create_directory(folder);
        if (c.old == Old::OtherUsers) {
            if (!superuser) {
                std::cout << "[  SKIPPED ] " << c.name << ": only the superuser can make another user's file\n";
                continue;
            }
            ASSERT_EQ(ZEVO::Testing::MakeOldFile(path, 0660, uid_t{2001}, lab), "");
        } else if (c.old == Old::Own) {
            const auto saver = superuser ? std::optional<unsigned>(ZEVO::Testing::UnprivilegedId) : std::nullopt;
            ASSERT_EQ(ZEVO::Testing::MakeOldFile(path, 0600, saver, saver), "");
        }
        if (superuser) {
            ASSERT_TRUE(ZEVO::Testing::SetAccess(root.Path(), 0711));
            ASSERT_TRUE(ZEVO::Testing::SetAccess(folder, 0333, uid_t{ZEVO::Testing::UnprivilegedId}, lab));
        } else {
            ASSERT_TRUE(ZEVO::Testing::SetAccess(folder, 0333));
        }
        const auto save = [&path] {
            const ZEVO::Testing::CSyncRecorder recorder;
            try {
                ReplaceFileContent(path, "new content");
            } catch (const std::exception& error) {
                return std::string("refused: ") + error.what();
            }
            std::string text = "saved";
            for (const std::string& name : recorder.Synced())
                text += "\n" + name;
            return text;
        };
        const auto becomeTheSaver = [] {
            ZEVO::Testing::BecomeUser(ZEVO::Testing::UnprivilegedId, ZEVO::Testing::UnprivilegedId, {lab});
        };
        const std::string result = superuser ? ZEVO::Testing::RunInChild(becomeTheSaver, save) : save();
        ASSERT_TRUE(ZEVO::Testing::SetAccess(folder, 0700));
        EXPECT_EQ(Read(path), "new content");
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"state.ssf"});
        const std::string file = std::filesystem::canonical(path).string();
        if (result.rfind("saved\n", 0) != 0) {
            ADD_FAILURE() << result;
            continue;
        }
        const std::string temporary = result.substr(6, result.find('\n', 6) - 6);
        EXPECT_EQ(temporary.rfind(file + ".", 0), 0u) << result;
        if (c.old == Old::OtherUsers) {
            EXPECT_EQ(result, "saved\n" + temporary + "\nfile system of " + temporary + "\n" + file);
        } else {
            EXPECT_EQ(result, "saved\n" + temporary + "\nfile system of " + file);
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
        ZEVO::Testing::CFileSystemSeam::Faults faults;
        faults.failAfter = save.newContent.size() / 2;
        faults.atLimit = [&] {
            std::string names;
            for (const std::string& name : recorder.Synced())
                names += name + "\n";
            (void)!::write(channel[1], names.data(), names.size());
            ::close(channel[1]);
            for (;;)
                ::pause();
        };
        const ZEVO::Testing::CFileSystemSeam seam(save.path, faults);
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
    const std::string kept = std::filesystem::canonical(save.where + "/" + others.front()).string();
    EXPECT_EQ(Read(kept), save.newContent);
    EXPECT_EQ(Read(save.path), save.newContent.substr(0, save.newContent.size() / 2) + save.oldContent.substr(save.newContent.size() / 2));
    EXPECT_EQ(synced, kept + "\n" + std::filesystem::canonical(save.where).string() + "\n");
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

// Write puts the content on disk together with who may read it, and Commit then only renames: the
// temporary file written has the mode, owner, group and ACL the file will have, so a crash right
// after the rename leaves the new file with the old one's access, never with the temporary file's.
// Where what stands at the path changed since Write, Commit gives the access anew and syncs again.
TEST(CAtomicFile, WriteGivesTheTemporaryFileItsAccessBeforeTheSync)
{
    namespace T = ZEVO::Testing;
    const std::optional<gid_t> otherGroup = T::OtherGroupOfTheSaver();
    const bool superuser = ::geteuid() == 0;
    struct Case
    {
        const char* name;
        FileAccess access;
        // Makes the old file at path, or nothing for a new file; answers why it could not.
        std::function<std::string(const std::string& path)> make;
    };
    const std::vector<Case> cases = {
        {"0640 file", FileAccess::Private, [](const std::string& path) { return T::MakeOldFile(path, 0640); }},
        {"0664 file of another group of the saver", FileAccess::Private,
         [&](const std::string& path) {
             return otherGroup ? T::MakeOldFile(path, 0664, std::nullopt, otherGroup)
                               : std::string("the saver belongs to no other group");
         }},
        {"0644 file of another user, saved by the superuser", FileAccess::Shared,
         [&](const std::string& path) {
             return superuser ? T::MakeOldFile(path, 0644, uid_t{65534}, otherGroup)
                              : std::string("only the superuser can make a file of another user");
         }},
        {"file shared with one named user", FileAccess::Private,
         [](const std::string& path) {
             return T::MakeOldFile(path, 0600, std::nullopt, std::nullopt, "u::rw,u:1234:r,g::r,m::r,o::-");
         }},
        {"new shared file", FileAccess::Shared, [](const std::string&) { return std::string(); }},
    };
    const T::CScopedUmask umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder folder("kerrin-atomic");
        const std::string path = folder.File("saved.txt");
        if (const std::string whyNot = c.make(path); !whyNot.empty()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << whyNot << "\n";
            continue;
        }
        const bool existed = std::filesystem::exists(path);
        const T::FileAccessSeen expected = existed ? T::AccessOf(path) : T::AccessOfANewFileIn(folder.Path());
        CAtomicFile file(path, c.access);
        const T::CSyncRecorder recorder;
        file.Write("new content");
        EXPECT_EQ(T::AccessOf(file.GetTemporaryPath()), expected) << "the temporary file as Write synced it";
        EXPECT_EQ(recorder.Synced().size(), 1u);
        file.Commit();
        EXPECT_EQ(recorder.Synced().size(), 2u) << "Commit syncs the folder alone";
        EXPECT_EQ(T::AccessOf(path), expected);
        EXPECT_EQ(Read(path), "new content");
        EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"saved.txt"});
    }

    // The old file's mode changed between Write and Commit: the new file has the mode it has now,
    // synced before the rename.
    CTempFolder folder("kerrin-atomic");
    const std::string path = folder.File("saved.txt");
    ASSERT_EQ(T::MakeOldFile(path, 0600), "");
    CAtomicFile file(path, FileAccess::Private);
    file.Write("new content");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const T::CSyncRecorder recorder;
    file.Commit();
    EXPECT_EQ(T::AccessOf(path).mode, 0640u);
    const std::vector<std::string> synced = recorder.Synced();
    ASSERT_EQ(synced.size(), 2u);
    EXPECT_NE(std::filesystem::path(synced[0]).filename(), "saved.txt") << "the temporary file, before its rename";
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
