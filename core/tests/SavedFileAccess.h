#pragma once

// The cases of a save over an existing file, as an editor saves, for every writer of the suite:
// who may read the file (its permission bits, access ACL, owner and group) stays as it was, also
// where it is another user's; a new file gets what its folder gives any new file (the folder's
// default ACL, or the creation mask), or is its owner's alone for a private writer; a file the
// saver may not write is refused and stays as it was; while a shared file is written nobody else
// reads a part, and a save cut short leaves the old file. The cases hold for a saver who is the
// superuser and for one who is not: a case that needs what this saver cannot set up (another group
// to belong to, another user's file, a file system with ACLs) is named as skipped with the reason,
// never passed on a refusal.
#include "core/TempFiles.h"
#include "core/tests/MemoryLimitedRun.h"
#include "core/tests/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ZEVO::Testing {

// The permission bits (set-ID bits included), owner, group and access ACL of the file at path,
// links followed.
struct FileAccessSeen
{
    FileAccessSeen() = default;
    FileAccessSeen(unsigned mode, long long owner, long long group, std::string acl = {})
        : mode(mode), owner(owner), group(group), acl(std::move(acl))
    {
    }

    unsigned mode = 0;
    long long owner = -1;
    long long group = -1;
    // The ACL's entries in short form with numeric ids ("u::rw-,u:1234:r--,g::r--,m::r--,o::---")
    // where it holds more than the mode; empty where it does not.
    std::string acl;

    friend bool operator==(const FileAccessSeen&, const FileAccessSeen&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const FileAccessSeen& seen)
{
    out << "mode 0" << std::oct << seen.mode << std::dec << ", owner " << seen.owner << ", group " << seen.group;
    return seen.acl.empty() ? out : out << ", ACL " << seen.acl;
}

// A mode as it is written: "0640".
inline std::string Octal(unsigned mode)
{
    std::ostringstream text;
    text << '0' << std::oct << mode;
    return text.str();
}

// The access ACL of the file at path as FileAccessSeen shows it.
inline std::string AclOf(const std::string& path)
{
    const acl_t acl = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
    if (!acl)
        return {};
    std::string text;
    if (::acl_equiv_mode(acl, nullptr) == 1) {
        char* const entries = ::acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS);
        if (entries) {
            text = entries;
            ::acl_free(entries);
        }
    }
    ::acl_free(acl);
    return text;
}

inline FileAccessSeen AccessOf(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {static_cast<unsigned>(info.st_mode & 07777), static_cast<long long>(info.st_uid),
            static_cast<long long>(info.st_gid), AclOf(path)};
}

// Gives the file at path the access ACL of entries ("u::rw,u:1234:r,g::r,m::r,o::-"), or the folder
// at path the default ACL (type ACL_TYPE_DEFAULT) that its new files take. Answers why it could
// not (a file system that keeps no ACLs), or nothing.
inline std::string SetAcl(const std::string& path, const std::string& entries, acl_type_t type = ACL_TYPE_ACCESS)
{
    const acl_t acl = ::acl_from_text(entries.c_str());
    if (!acl)
        return "the ACL " + entries + " cannot be read";
    const bool set = ::acl_set_file(path.c_str(), type, acl) == 0;
    const int reason = errno;
    ::acl_free(acl);
    if (set)
        return {};
    if (reason == ENOTSUP)
        return "the file system of " + path + " keeps no ACLs (setfacl refuses there too)";
    return "the ACL cannot be set: " + std::string(std::strerror(reason));
}

// What the system gives a new file made with mode 0666 under the creation mask now in force in
// folder (its default ACL, or the mask): a file made there and removed again.
inline FileAccessSeen AccessOfANewFileIn(const std::string& folder)
{
    const std::string probe = folder + "/.new-file-probe";
    const int made = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made < 0)
        return {};
    ::close(made);
    FileAccessSeen seen = AccessOf(probe);
    ::unlink(probe.c_str());
    return seen;
}

// A group other than the saver's own that the saver may give a file: one they belong to, or any
// for the superuser. None when the saver belongs to no other group.
inline std::optional<gid_t> OtherGroupOfTheSaver()
{
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    if (!groups.empty() && ::getgroups(static_cast<int>(groups.size()), groups.data()) < 0)
        groups.clear();
    for (const gid_t group : groups)
        if (group != ::getegid())
            return group;
    if (::geteuid() == 0)
        return ::getegid() == 65534 ? gid_t{100} : gid_t{65534};
    return std::nullopt;
}

inline bool SetAccess(const std::string& path, unsigned mode, std::optional<uid_t> owner = std::nullopt,
                      std::optional<gid_t> group = std::nullopt)
{
    if ((owner || group) && ::chown(path.c_str(), owner ? *owner : static_cast<uid_t>(-1),
                                    group ? *group : static_cast<gid_t>(-1)) != 0)
        return false;
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

// Writes the old file at path with the given mode, owner, group and access ACL (none when empty).
// Answers why this saver could not make it, or nothing.
inline std::string MakeOldFile(const std::string& path, unsigned mode, std::optional<uid_t> owner = std::nullopt,
                               std::optional<gid_t> group = std::nullopt, const std::string& acl = {})
{
    std::ofstream(path) << "the old content";
    if (!SetAccess(path, mode, owner, group))
        return "this saver cannot give the old file its owner, group or mode";
    return acl.empty() ? std::string() : SetAcl(path, acl);
}

// What a refused save must leave as it was: the content, the file itself and who may use it.
struct FileSeen
{
    std::string content;
    unsigned long long inode = 0;
    FileAccessSeen access;

    friend bool operator==(const FileSeen&, const FileSeen&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const FileSeen& seen)
{
    // A writer's long or binary content (a state file, a PDF) shows as its size.
    const bool shown = seen.content.size() <= 40
        && std::all_of(seen.content.begin(), seen.content.end(), [](char c) { return c >= ' ' && c <= '~'; });
    if (shown)
        out << '"' << seen.content << '"';
    else
        out << seen.content.size() << " bytes";
    return out << ", inode " << seen.inode << ", " << seen.access;
}

inline FileSeen FileAt(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    std::ifstream in(path, std::ios::binary);
    return {{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()},
            static_cast<unsigned long long>(info.st_ino), AccessOf(path)};
}

// Writes a file through the writer under test; throws or fails the test when it cannot.
using SaveFunction = std::function<void(const std::string& path)>;

inline std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs save(path) as an ordinary user: the test's own, or, where the test runs as the superuser, a
// child that is user and group 65534, in otherGroups and no more. Answers "saved", "refused: " and
// the text of the writer's failure, or "unreachable" when that user cannot write into folder (its
// parents are closed to them).
inline std::string SaveAsAnOrdinaryUser(const SaveFunction& save, const std::string& folder, const std::string& path,
                                        const std::vector<gid_t>& otherGroups = {})
{
    const auto attempt = [&]() -> std::string {
        if (::access(folder.c_str(), W_OK | X_OK) != 0)
            return "unreachable";
        try {
            save(path);
            return "saved";
        } catch (const std::exception& error) {
            return std::string("refused: ") + error.what();
        }
    };
    if (::geteuid() != 0)
        return attempt();
    return RunInChild([&otherGroups] { BecomeUser(UnprivilegedId, UnprivilegedId, otherGroups); }, attempt);
}

// Saves over the table of existing files and into new files under several creation masks and
// default ACLs of their folder, and checks what each save leaves. newFilesArePrivate: the writer
// makes new files 0600 with no ACL entries (settings, state and options files); otherwise what the
// system gives a file made with mode 0666 in that folder (documents, PDFs): the folder's default ACL
// where it has one, 0666 less the creation mask where it has none.
// name: the file's name, for a writer that wants its extension.
inline void ExpectSavesKeepTheFileAccess(const SaveFunction& save, bool newFilesArePrivate,
                                         const std::string& name = "saved")
{
    namespace fs = std::filesystem;
    const std::optional<gid_t> otherGroup = OtherGroupOfTheSaver();
    const bool superuser = ::geteuid() == 0;
    const long long me = static_cast<long long>(::geteuid());
    const long long myGroup = static_cast<long long>(::getegid());
    struct Case
    {
        std::string name;
        // Makes what stands at folder/saved before the save (nothing for a new file); answers why
        // this saver cannot make it, or nothing.
        std::function<std::string(const std::string& folder)> make;
        unsigned umask;
        // What folder/saved (through its link) is after the save.
        FileAccessSeen expected;
        // A new file of a writer of shared files: what the system gives a file made with mode 0666
        // in the folder, which the row's expectation states.
        bool likeAnyNewFile = false;
    };
    const std::string& saved = name;
    const auto file = [&saved](unsigned mode, std::optional<uid_t> owner = std::nullopt,
                               std::optional<gid_t> group = std::nullopt, const std::string& acl = {}) {
        return [=](const std::string& folder) { return MakeOldFile(folder + "/" + saved, mode, owner, group, acl); };
    };
    const std::string noOtherGroup = "the saver belongs to no other group";
    const long long other = otherGroup ? static_cast<long long>(*otherGroup) : -1;
    std::vector<Case> cases = {
        {"0600 file", file(0600), 022, {0600, me, myGroup}},
        {"0640 file", file(0640), 022, {0640, me, myGroup}},
        {"0644 file", file(0644), 077, {0644, me, myGroup}},
        {"0664 file of another group of the saver",
         [&](const std::string& folder) {
             return otherGroup ? file(0664, std::nullopt, otherGroup)(folder) : noOtherGroup;
         },
         022, {0664, me, other}},
        {"0664 file in a set-group-ID folder of another group",
         [&](const std::string& folder) {
             if (!otherGroup)
                 return noOtherGroup;
             if (!SetAccess(folder, 02775, std::nullopt, otherGroup))
                 return std::string("this saver cannot give the folder the group");
             return file(0664)(folder);
         },
         077, {0664, me, other}},
        {"0640 file through a chain of links into another folder",
         [&](const std::string& folder) {
             fs::create_directory(folder + "/elsewhere");
             fs::create_symlink("real", folder + "/elsewhere/second");
             fs::create_symlink("elsewhere/second", folder + "/" + saved);
             return MakeOldFile(folder + "/elsewhere/real", 0640);
         },
         022, {0640, me, myGroup}},
        {"set-user-ID 04755 file", file(04755), 022, {0755, me, myGroup}},
        {"0640 file of another user and group",
         [&](const std::string& folder) {
             if (!superuser)
                 return std::string("only the superuser can make a file of another user");
             return otherGroup ? file(0640, uid_t{65534}, otherGroup)(folder) : noOtherGroup;
         },
         022, {0640, 65534, other}},
        // The superuser may write whatever the system lets them: a read-only file stays read-only.
        {"0444 file saved by the superuser",
         [&](const std::string& folder) {
             return superuser ? file(0444)(folder) : std::string("only the superuser may write a 0444 file");
         },
         022, {0444, me, myGroup}},
        {"file shared with one named user", file(0600, std::nullopt, std::nullopt, "u::rw,u:1234:r,g::r,m::r,o::-"),
         022, {0640, me, myGroup, "u::rw-,u:1234:r--,g::r--,m::r--,o::---"}},
        // The group bits of such a file's mode are the ACL's mask: rw here, which its group never had.
        {"file a named user may write and its group may not",
         file(0600, std::nullopt, std::nullopt, "u::rw,u:1234:rw,g::-,m::rw,o::-"), 022,
         {0660, me, myGroup, "u::rw-,u:1234:rw-,g::---,m::rw-,o::---"}},
        {"file whose mask allows less than its entries",
         file(0600, std::nullopt, std::nullopt, "u::rw,u:1234:rw,g::rw,g:4321:rw,m::r,o::-"), 077,
         {0640, me, myGroup, "u::rw-,u:1234:rw-,g::rw-,g:4321:rw-,m::r--,o::---"}},
    };
    for (const unsigned mask : {022u, 027u, 077u, 002u})
        cases.push_back({"new file under the creation mask " + Octal(mask),
                         [](const std::string&) { return std::string(); }, mask,
                         {newFilesArePrivate ? 0600u : (0666u & ~mask), me, myGroup}});
    // A folder's default ACL decides what a new file there gets, and the creation mask then plays no
    // part: a patient's document in a folder shared with one colleague is theirs and nobody else's.
    const auto defaultAcl = [](const std::string& entries) {
        return [entries](const std::string& folder) { return SetAcl(folder, entries, ACL_TYPE_DEFAULT); };
    };
    const FileAccessSeen privateFile{0600, me, myGroup};
    cases.push_back({"new file in a folder whose default ACL gives a named user rw and no one else anything",
                     defaultAcl("u::rwx,u:1234:rw,g::-,m::rwx,o::-"), 022,
                     newFilesArePrivate ? privateFile
                                        : FileAccessSeen{0660, me, myGroup, "u::rw-,u:1234:rw-,g::---,m::rw-,o::---"},
                     !newFilesArePrivate});
    cases.push_back({"new file in a folder whose default ACL lets everyone read",
                     defaultAcl("u::rwx,u:1234:rw,g::rx,m::rwx,o::r"), 077,
                     newFilesArePrivate ? privateFile
                                        : FileAccessSeen{0664, me, myGroup, "u::rw-,u:1234:rw-,g::r-x,m::rw-,o::r--"},
                     !newFilesArePrivate});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Core::CTempFolder folder("saved-access");
        const std::string path = folder.File(saved);
        if (const std::string whyNot = c.make(folder.Path()); !whyNot.empty()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << whyNot << "\n";
            continue;
        }
        const std::vector<std::string> namesBefore = NamesIn(folder.Path());
        const bool wasLink = fs::is_symlink(path);
        {
            const CScopedUmask umask(c.umask);
            if (c.likeAnyNewFile) {
                EXPECT_EQ(AccessOfANewFileIn(folder.Path()), c.expected) << "what the system gives a new file there";
            }
            ASSERT_NO_THROW(save(path));
        }
        EXPECT_EQ(AccessOf(path), c.expected);
        EXPECT_EQ(fs::is_symlink(path), wasLink) << "a link stays a link";
        std::vector<std::string> namesAfter = NamesIn(folder.Path());
        if (namesBefore.empty())
            EXPECT_EQ(namesAfter, std::vector<std::string>{saved}) << "no temporary file is left";
        else
            EXPECT_EQ(namesAfter, namesBefore) << "no temporary file is left";
    }
}

// A saver who may write their own file but not give a new file the old file's group (an ordinary
// user saving their file of the superuser's group, in a folder everyone may write): the file is
// written in place and keeps its inode, group, mode and ACL, as a save never narrows who may read
// it; it holds the whole new content and nothing is left beside it. Run by the superuser, the save
// runs in a child that is user and group 65534 and nothing more; an ordinary user cannot set this
// up.
inline void ExpectASaverWhoMayNotGiveTheGroupWritesInPlace(const SaveFunction& save)
{
    if (::geteuid() != 0) {
        std::cout << "[  SKIPPED ] only the superuser can make a file the saver may not give its group\n";
        return;
    }
    struct Case
    {
        std::string name;
        uid_t owner;
        unsigned oldMode;
        std::string acl;
        FileAccessSeen expected;
    };
    const std::vector<Case> cases = {
        {"0660 file", 65534, 0660, "", {0660, 65534, 0}},
        {"0664 file", 65534, 0664, "", {0664, 65534, 0}},
        {"0640 file", 65534, 0640, "", {0640, 65534, 0}},
        {"0600 file", 65534, 0600, "", {0600, 65534, 0}},
        {"file shared with its group and a named user", 65534, 0600, "u::rw,u:1234:r,g::rw,m::rw,o::-",
         {0660, 65534, 0, "u::rw-,u:1234:r--,g::rw-,m::rw-,o::---"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Core::CTempFolder folder("saved-access");
        const std::string path = folder.File("saved");
        ASSERT_TRUE(SetAccess(folder.Path(), 0777));
        if (const std::string whyNot = MakeOldFile(path, c.oldMode, c.owner, gid_t{0}, c.acl); !whyNot.empty()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << whyNot << "\n";
            continue;
        }
        const FileSeen before = FileAt(path);
        const std::string result = SaveAsAnOrdinaryUser(save, folder.Path(), path);
        if (result == "unreachable") {
            std::cout << "[  SKIPPED ] the temporary folder's parents are closed to user 65534\n";
            return;
        }
        ASSERT_EQ(result, "saved");
        const FileSeen after = FileAt(path);
        EXPECT_EQ(after.access, c.expected);
        EXPECT_EQ(after.inode, before.inode) << "written in place";
        EXPECT_EQ(after.content.find("the old content"), std::string::npos);
        EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"saved"});
    }
}

// A save never takes a file from its owner. Another user's file that the saver may write (one of a
// group the saver shares in a set-group-ID folder, one whose ACL lets them) cannot become a new file
// of the saver's: it is written in place and keeps its inode, owner, group, mode and ACL, holds the
// whole new content and no byte of the old, and its owner still reads it. The saver's own file in
// that folder is still replaced by a new file; a file the group may not write is refused with the
// writer's own text (refusal, as for "Permission denied") and stays as it was. Run by the
// superuser: the saver is a child that is user 65534 in the group lab as well, the owner a user
// in none of the file's groups. name: the file's name, for a writer that wants its extension.
inline void ExpectASaveNeverTakesAFileFromItsOwner(const SaveFunction& save,
                                                   const std::function<std::string(const std::string& path)>& refusal,
                                                   const std::string& name = "saved")
{
    if (::geteuid() != 0) {
        std::cout << "[  SKIPPED ] only the superuser can make another user's file and a group to share it\n";
        return;
    }
    constexpr uid_t owner = 2001;
    constexpr gid_t lab = 2002;
    constexpr uid_t saver = UnprivilegedId;
    enum class Outcome { WrittenInPlace, Replaced, Refused };
    struct Case
    {
        std::string name;
        // The folder's mode; it belongs to the superuser and the group lab.
        unsigned folderMode;
        uid_t owner;
        gid_t group;
        unsigned mode;
        std::string acl;
        Outcome outcome;
        // Who may use the file after a save that was not refused.
        FileAccessSeen expected;
    };
    const std::vector<Case> cases = {
        {"0660 file of a user outside the group, in a 02775 folder of the group", 02775, owner, lab, 0660, "",
         Outcome::WrittenInPlace, {0660, owner, lab}},
        {"0660 file of a user outside the group that its ACL shares with a named user", 02775, owner, lab, 0600,
         "u::rw,u:1234:r,g::rw,m::rw,o::-", Outcome::WrittenInPlace,
         {0660, owner, lab, "u::rw-,u:1234:r--,g::rw-,m::rw-,o::---"}},
        {"file of the superuser that its ACL lets the saver write", 0777, 0, 0, 0600,
         "u::rw,u:65534:rw,g::r,m::rw,o::r", Outcome::WrittenInPlace,
         {0664, 0, 0, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--"}},
        {"0660 file of the saver in a 02775 folder of the group", 02775, saver, lab, 0660, "", Outcome::Replaced,
         {0660, saver, lab}},
        {"0640 file of a user outside the group, which the group may not write", 02775, owner, lab, 0640, "",
         Outcome::Refused, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Core::CTempFolder folder("owned-save");
        const std::string path = folder.File(name);
        ASSERT_TRUE(SetAccess(folder.Path(), c.folderMode, uid_t{0}, lab));
        if (const std::string whyNot = MakeOldFile(path, c.mode, c.owner, c.group, c.acl); !whyNot.empty()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << whyNot << "\n";
            continue;
        }
        // Longer than anything a writer saves, so an old tail left behind shows.
        std::ofstream(path, std::ios::app) << std::string(std::size_t{1} << 18, '#');
        const FileSeen before = FileAt(path);
        const std::string result = SaveAsAnOrdinaryUser(save, folder.Path(), path, {lab});
        if (result == "unreachable") {
            std::cout << "[  SKIPPED ] the temporary folder's parents are closed to user 65534\n";
            return;
        }
        if (c.outcome == Outcome::Refused) {
            EXPECT_EQ(result, "refused: " + refusal(path));
            EXPECT_EQ(FileAt(path), before);
            EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{name}) << "nothing is left beside the file";
            continue;
        }
        ASSERT_EQ(result, "saved");
        const FileSeen after = FileAt(path);
        EXPECT_EQ(after.access, c.expected);
        if (c.outcome == Outcome::WrittenInPlace) {
            EXPECT_EQ(after.inode, before.inode) << "the owner's own file holds the new content";
        } else {
            EXPECT_NE(after.inode, before.inode) << "the saver's own file is replaced in one step";
        }
        // The whole content: as long as the same save makes a new file, nothing of the old.
        const std::string reference = folder.File("reference-" + name);
        ASSERT_EQ(SaveAsAnOrdinaryUser(save, folder.Path(), reference, {lab}), "saved");
        EXPECT_EQ(after.content.size(), FileAt(reference).content.size());
        ::unlink(reference.c_str());
        EXPECT_EQ(after.content.find("the old content"), std::string::npos);
        EXPECT_EQ(after.content.find("####"), std::string::npos);
        EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{name}) << "no temporary file is left";
        if (c.owner != 0 && c.owner != saver) {
            const std::string read = RunInChild([] { BecomeUser(owner, owner); }, [&path] {
                std::ifstream in(path, std::ios::binary);
                return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())
                          : std::string("unreadable");
            });
            EXPECT_TRUE(read == after.content) << "the owner reads their file";
        }
    }
}

// A save onto an existing file that the saver may not write, as opening it for writing would
// decide (the file's mode, owner and ACL counted), is refused with the writer's own text, and the
// file stays as it was: its content, the file itself and who may use it; nothing is left beside
// it. The folder is one everyone may write, so the saver could put a new file in its place. Run by
// the superuser, the saves run in a child that is user and group 65534 and nothing more.
// refusal: the writer's text for a refusal of path for "Permission denied".
// name: the file's name, for a writer that wants its extension.
inline void ExpectSavesOntoAFileTheSaverMayNotWriteAreRefused(
    const SaveFunction& save, const std::function<std::string(const std::string& path)>& refusal,
    const std::string& name = "saved")
{
    const bool superuser = ::geteuid() == 0;
    const uid_t saver = superuser ? uid_t{65534} : ::geteuid();
    const std::string named = "u:" + std::to_string(saver);
    struct Case
    {
        std::string name;
        // The old file's owner: the saver or another user (the superuser).
        bool ofTheSaver;
        unsigned mode;
        std::string acl;
    };
    const std::vector<Case> cases = {
        {"0444 file of the saver", true, 0444, ""},
        {"0644 file of another user", false, 0644, ""},
        {"file of another user whose ACL lets the saver read", false, 0644, "u::rw," + named + ":r,g::r,m::r,o::r"},
        {"file of another user whose ACL mask takes the saver's write", false, 0644,
         "u::rw," + named + ":rw,g::r,m::r,o::r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.ofTheSaver && !superuser) {
            std::cout << "[  SKIPPED ] " << c.name << ": only the superuser can make a file of another user\n";
            continue;
        }
        const Core::CTempFolder folder("refused-save");
        const std::string path = folder.File(name);
        ASSERT_TRUE(SetAccess(folder.Path(), 0777));
        const std::optional<uid_t> owner = !c.ofTheSaver ? std::optional<uid_t>(0)
            : superuser                                ? std::optional<uid_t>(saver)
                                                       : std::nullopt;
        const std::optional<gid_t> group = superuser ? std::optional<gid_t>(c.ofTheSaver ? 65534 : 0) : std::nullopt;
        if (const std::string whyNot = MakeOldFile(path, c.mode, owner, group, c.acl); !whyNot.empty()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << whyNot << "\n";
            continue;
        }
        const FileSeen before = FileAt(path);
        const std::string result = SaveAsAnOrdinaryUser(save, folder.Path(), path);
        if (result == "unreachable") {
            std::cout << "[  SKIPPED ] the temporary folder's parents are closed to user 65534\n";
            return;
        }
        EXPECT_EQ(result, "refused: " + refusal(path));
        EXPECT_EQ(FileAt(path), before);
        EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{name}) << "nothing is left beside the file";
    }
}

// A writer that shows the test its folder while it writes: it calls midway() at least once after it
// began to write the content and before the content is whole.
using ObservedSaveFunction = std::function<void(const std::string& path, const std::function<void()>& midway)>;

// While a writer of shared files writes, nobody else reads a part: every file it has made in the
// folder (the file itself where it is new, a temporary file) is its writer's alone, 0600 (the
// entries of a default ACL it took count for nothing under that mask), also where the folder's
// default ACL or the creation mask gives new files to others; an old file stays as it was
// (content, inode, who may use it) until the new content is whole. Then the file has what a new
// file gets in its folder, or what the old file had, and nothing is left beside it.
// name: the file's name, for a writer that wants its extension.
inline void ExpectAFileIsItsWritersAloneUntilWhole(const ObservedSaveFunction& save, const std::string& name = "saved")
{
    struct Case
    {
        std::string name;
        unsigned umask;
        // The folder's default ACL; none where empty.
        std::string defaultAcl;
        // The old file's mode and access ACL; no old file where mode is 0.
        unsigned oldMode;
        std::string oldAcl;
    };
    const std::vector<Case> cases = {
        {"new file under the creation mask 022", 022, "", 0, ""},
        {"new file under the creation mask 002", 002, "", 0, ""},
        {"new file in a folder whose default ACL lets everyone read", 077, "u::rwx,g::rx,o::rx", 0, ""},
        {"new file in a folder whose default ACL shares it with a named user", 077,
         "u::rwx,u:1234:r,g::rx,m::rx,o::-", 0, ""},
        {"0644 file", 022, "", 0644, ""},
        {"file shared with one named user", 077, "", 0600, "u::rw,u:1234:r,g::r,m::r,o::-"},
    };
    const FileAccessSeen writersAlone{0600, static_cast<long long>(::geteuid()), static_cast<long long>(::getegid())};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Core::CTempFolder folder("written-privately");
        const std::string path = folder.File(name);
        std::string whyNot;
        if (!c.defaultAcl.empty())
            whyNot = SetAcl(folder.Path(), c.defaultAcl, ACL_TYPE_DEFAULT);
        if (whyNot.empty() && c.oldMode != 0)
            whyNot = MakeOldFile(path, c.oldMode, std::nullopt, std::nullopt, c.oldAcl);
        if (!whyNot.empty()) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << whyNot << "\n";
            continue;
        }
        const FileSeen before = FileAt(path);
        const CScopedUmask umask(c.umask);
        const FileAccessSeen expected = c.oldMode != 0 ? before.access : AccessOfANewFileIn(folder.Path());
        int looks = 0;
        const auto midway = [&] {
            ++looks;
            const std::vector<std::string> names = NamesIn(folder.Path());
            EXPECT_GT(names.size(), c.oldMode != 0 ? 1u : 0u) << "the content is written somewhere";
            for (const std::string& entry : names) {
                if (c.oldMode != 0 && entry == name) {
                    EXPECT_EQ(FileAt(path), before) << "the old file stays as it was until the content is whole";
                } else {
                    // Where the file took the folder's default ACL, the group bits are its mask, so
                    // 0600 withholds every named entry.
                    FileAccessSeen seen = AccessOf(folder.File(entry));
                    seen.acl.clear();
                    EXPECT_EQ(seen, writersAlone) << entry << " while it is written";
                }
            }
        };
        ASSERT_NO_THROW(save(path, midway));
        EXPECT_GT(looks, 0) << "the writer was seen while it wrote";
        EXPECT_EQ(AccessOf(path), expected);
        EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{name}) << "no temporary file is left";
    }
}

// A save cut short (the disk fills while the content is written; here the files the saver writes
// from bound() on may hold no more than bytes, less than the content) fails with the writer's own
// text and leaves the old file as it was (content, inode, who may use it), or no file where there
// was none, and nothing beside it. save calls bound() once, after what it writes before the content
// (its settings) and before the content. refusal: the writer's text for such a failure to write
// path. name: the file's name, for a writer that wants its extension.
inline void ExpectASaveCutShortKeepsTheOldFile(const ObservedSaveFunction& save,
                                               const std::function<std::string(const std::string& path)>& refusal,
                                               std::size_t bytes, const std::string& name = "saved")
{
    struct Case
    {
        std::string name;
        // The old file's mode and access ACL; no old file where mode is 0.
        unsigned oldMode;
        std::string oldAcl;
    };
    const std::vector<Case> cases = {
        {"new file", 0, ""},
        {"0644 file", 0644, ""},
        {"file shared with one named user", 0600, "u::rw,u:1234:r,g::r,m::r,o::-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Core::CTempFolder folder("cut-short");
        const std::string path = folder.File(name);
        if (c.oldMode != 0) {
            if (const std::string whyNot = MakeOldFile(path, c.oldMode, std::nullopt, std::nullopt, c.oldAcl);
                !whyNot.empty()) {
                std::cout << "[  SKIPPED ] " << c.name << ": " << whyNot << "\n";
                continue;
            }
        }
        const FileSeen before = FileAt(path);
        const std::vector<std::string> namesBefore = NamesIn(folder.Path());
        const std::string result = RunInChild([] {}, [&]() -> std::string {
            int bounds = 0;
            std::string outcome = "saved";
            try {
                save(path, [&bounds, bytes] {
                    ++bounds;
                    LimitFileSize(bytes);
                });
            } catch (const std::exception& error) {
                outcome = std::string("refused: ") + error.what();
            }
            return bounds == 1 ? outcome : outcome + " (bounded " + std::to_string(bounds) + " times)";
        });
        EXPECT_EQ(result, "refused: " + refusal(path));
        EXPECT_EQ(FileAt(path), before);
        EXPECT_EQ(NamesIn(folder.Path()), namesBefore) << "no temporary file is left";
    }
}

} // namespace ZEVO::Testing
