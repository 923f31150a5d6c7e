#pragma once

// The cases of a save over an existing file, as an editor saves, for every writer of the suite:
// who may read the file (its permission bits, owner and group) stays as it was; a new file takes
// the writer's own mode under the creation mask. The cases hold for a saver who is the superuser
// and for one who is not: a case that needs what this saver cannot set up (another group to
// belong to, another user's file) is named as skipped, never passed on a refusal.
#include "core/TempFiles.h"
#include "core/tests/MemoryLimitedRun.h"
#include "core/tests/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ZEVO::Testing {

// The permission bits (set-ID bits included), owner and group of the file at path, links followed.
struct FileAccessSeen
{
    unsigned mode = 0;
    long long owner = -1;
    long long group = -1;

    friend bool operator==(const FileAccessSeen&, const FileAccessSeen&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const FileAccessSeen& seen)
{
    return out << "mode 0" << std::oct << seen.mode << std::dec << ", owner " << seen.owner << ", group "
               << seen.group;
}

// A mode as it is written: "0640".
inline std::string Octal(unsigned mode)
{
    std::ostringstream text;
    text << '0' << std::oct << mode;
    return text.str();
}

inline FileAccessSeen AccessOf(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return {static_cast<unsigned>(info.st_mode & 07777), static_cast<long long>(info.st_uid),
            static_cast<long long>(info.st_gid)};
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

// Saves over the table of existing files and into new files under several creation masks, and
// checks what each save leaves. newFilesArePrivate: the writer makes new files 0600 (settings, state
// and options files); otherwise 0666 less the creation mask (documents, PDFs).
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
        // Makes what stands at folder/saved before the save (nothing for a new file); false when
        // this saver cannot make it.
        std::function<bool(const std::string& folder)> make;
        unsigned umask;
        // What folder/saved (through its link) is after the save.
        FileAccessSeen expected;
    };
    const std::string& saved = name;
    const auto file = [&saved](unsigned mode, std::optional<uid_t> owner = std::nullopt,
                               std::optional<gid_t> group = std::nullopt) {
        return [=](const std::string& folder) {
            std::ofstream(folder + "/" + saved) << "the old content";
            return SetAccess(folder + "/" + saved, mode, owner, group);
        };
    };
    const long long other = otherGroup ? static_cast<long long>(*otherGroup) : -1;
    std::vector<Case> cases = {
        {"0600 file", file(0600), 022, {0600, me, myGroup}},
        {"0640 file", file(0640), 022, {0640, me, myGroup}},
        {"0644 file", file(0644), 077, {0644, me, myGroup}},
        {"0664 file of another group of the saver",
         [&](const std::string& folder) { return otherGroup && file(0664, std::nullopt, otherGroup)(folder); }, 022,
         {0664, me, other}},
        {"0664 file in a set-group-ID folder of another group",
         [&](const std::string& folder) {
             if (!otherGroup || !SetAccess(folder, 02775, std::nullopt, otherGroup))
                 return false;
             std::ofstream(folder + "/" + saved) << "the old content";
             return SetAccess(folder + "/" + saved, 0664);
         },
         077, {0664, me, other}},
        {"0640 file through a chain of links into another folder",
         [&](const std::string& folder) {
             fs::create_directory(folder + "/elsewhere");
             std::ofstream(folder + "/elsewhere/real") << "the old content";
             fs::create_symlink("real", folder + "/elsewhere/second");
             fs::create_symlink("elsewhere/second", folder + "/" + saved);
             return SetAccess(folder + "/elsewhere/real", 0640);
         },
         022, {0640, me, myGroup}},
        {"set-user-ID 04755 file", file(04755), 022, {0755, me, myGroup}},
        {"0640 file of another user and group",
         [&](const std::string& folder) { return superuser && file(0640, uid_t{65534}, otherGroup)(folder); }, 022,
         {0640, 65534, other}},
    };
    for (const unsigned mask : {022u, 027u, 077u, 002u})
        cases.push_back({"new file under the creation mask " + Octal(mask),
                         [](const std::string&) { return true; }, mask,
                         {newFilesArePrivate ? 0600u : (0666u & ~mask), me, myGroup}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Core::CTempFolder folder("saved-access");
        const std::string path = folder.File(saved);
        if (!c.make(folder.Path())) {
            std::cout << "[  SKIPPED ] " << c.name << ": this saver cannot make the old file\n";
            continue;
        }
        const std::vector<std::string> namesBefore = NamesIn(folder.Path());
        const bool wasLink = fs::is_symlink(path);
        {
            const CScopedUmask umask(c.umask);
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

// A saver who may not give the new file the old file's owner or group (an ordinary user saving,
// through a folder everyone may write, a file of the superuser's): the file becomes the saver's,
// and the saver's group gets no more than everyone else had. Run by the superuser, the save runs
// in a child that is user and group 65534 and nothing more; an ordinary user cannot set this up.
inline void ExpectASaverWhoMayNotKeepTheGroupGivesItNoMore(const SaveFunction& save)
{
    if (::geteuid() != 0) {
        std::cout << "[  SKIPPED ] only the superuser can make a file the saver may not give its group\n";
        return;
    }
    struct Case
    {
        unsigned oldMode;
        unsigned newMode;
    };
    for (const Case& c : {Case{0660, 0600}, Case{0664, 0644}, Case{0640, 0600}, Case{0600, 0600}}) {
        SCOPED_TRACE("old mode " + Octal(c.oldMode));
        const Core::CTempFolder folder("saved-access");
        const std::string path = folder.File("saved");
        std::ofstream(path) << "the old content";
        ASSERT_TRUE(SetAccess(path, c.oldMode, uid_t{0}, gid_t{0}));
        ASSERT_TRUE(SetAccess(folder.Path(), 0777));
        const std::string result = RunInChild(
            [] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                    _exit(4);
            },
            [&]() -> std::string {
                if (::access(folder.Path().c_str(), W_OK | X_OK) != 0)
                    return "unreachable";
                save(path);
                return "saved";
            });
        if (result == "unreachable") {
            std::cout << "[  SKIPPED ] the temporary folder's parents are closed to user 65534\n";
            return;
        }
        ASSERT_EQ(result, "saved");
        EXPECT_EQ(AccessOf(path), (FileAccessSeen{c.newMode, 65534, 65534}));
        EXPECT_EQ(NamesIn(folder.Path()), std::vector<std::string>{"saved"});
    }
}

} // namespace ZEVO::Testing
