#include "core/CAtomicFile.h"

#include "core/CAtomicFile_p.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace ZEVO::Core {

namespace {

// The process's file-creation mask, read without changing it (umask() can only be read by setting
// it, which would race with other threads creating files). When it cannot be read, no one but the
// owner may write.
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0)
            continue;
        const char* first = line.data() + 6;
        const char* last = line.data() + line.size();
        while (first != last && (*first == ' ' || *first == '\t'))
            ++first;
        unsigned mask = 0;
        const auto [end, error] = std::from_chars(first, last, mask, 8);
        if (error == std::errc() && end != first && mask <= 0777)
            return static_cast<mode_t>(mask);
        break;
    }
    return 022;
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void ThrowReason(int reason)
{
    throw std::system_error(reason, std::generic_category());
}

// The kinds of file that are never replaced by a written one and have no reason of the system's
// own; a folder gives the system's EISDIR.
// Replaced: what stands at the path is no longer the file that was checked when it was to be
// written in place.
enum class NotAFile { NamedPipe = 1, Device, Socket, Other, Replaced };

class NotAFileCategory final : public std::error_category
{
public:
    const char* name() const noexcept override { return "not a regular file"; }
    std::string message(int kind) const override
    {
        switch (static_cast<NotAFile>(kind)) {
        case NotAFile::NamedPipe:
            return "Is a named pipe, not a regular file";
        case NotAFile::Device:
            return "Is a device, not a regular file";
        case NotAFile::Socket:
            return "Is a socket, not a regular file";
        case NotAFile::Other:
            break;
        case NotAFile::Replaced:
            return "Was replaced by another file while it was saved";
        }
        return "Is not a regular file";
    }
};

// Throws unless the file of this status may be replaced by a written one.
void CheckReplaceable(const struct stat& info)
{
    if (S_ISREG(info.st_mode))
        return;
    if (S_ISDIR(info.st_mode))
        ThrowReason(EISDIR);
    static const NotAFileCategory category;
    NotAFile kind = NotAFile::Other;
    if (S_ISFIFO(info.st_mode))
        kind = NotAFile::NamedPipe;
    else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        kind = NotAFile::Device;
    else if (S_ISSOCK(info.st_mode))
        kind = NotAFile::Socket;
    throw std::system_error(static_cast<int>(kind), category);
}

// Links followed before a chain counts as a loop, as the system counts them.
constexpr int MaxLinks = 40;

// The file a write to path means: path when it is a regular file or nothing, the end of its chain
// of symbolic links (also one that does not exist yet) when it is a link. Throws for anything else.
std::string FileToWrite(const std::string& path)
{
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat info{};
        if (lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT)
                return current; // a new file; a missing folder fails when the file is made
            ThrowReason(errno);
        }
        if (!S_ISLNK(info.st_mode)) {
            CheckReplaceable(info);
            return current;
        }
        if (links == MaxLinks)
            ThrowReason(ELOOP);
        std::string named(PATH_MAX + 1, '\0');
        const ssize_t length = readlink(current.c_str(), named.data(), named.size());
        if (length < 0)
            ThrowReason(errno);
        if (static_cast<std::size_t>(length) == named.size())
            ThrowReason(ENAMETOOLONG);
        named.resize(static_cast<std::size_t>(length));
        if (named.empty())
            ThrowReason(ENOENT);
        // A relative link names a file from the link's own folder.
        current = named.front() == '/' ? named : FolderOf(current) + "/" + named;
    }
}

// Throws unless the saver may write the existing file at path, as opening it for writing would
// decide: with the effective user and groups, the file's ACL, a read-only mount or an immutable
// file counted. The superuser writes what the system lets them. A file gone meanwhile is a new one.
void CheckWritable(const std::string& path)
{
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        ThrowReason(errno);
}

struct AclRelease
{
    void operator()(acl_t acl) const { acl_free(acl); }
};
using AclHolder = std::unique_ptr<std::remove_pointer_t<acl_t>, AclRelease>;

// The entry of one of the ACL's own classes (owner, owning group, mask, others); null when it has none.
acl_entry_t EntryOf(acl_t acl, acl_tag_t tag)
{
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t entryTag = ACL_UNDEFINED_TAG;
        if (acl_get_tag_type(entry, &entryTag) == 0 && entryTag == tag)
            return entry;
    }
    return nullptr;
}

// An entry's read, write and execute permissions as the three bits of a mode's class.
mode_t BitsOf(acl_entry_t entry)
{
    acl_permset_t permissions = nullptr;
    if (!entry || acl_get_permset(entry, &permissions) != 0)
        return 0;
    return (acl_get_perm(permissions, ACL_READ) == 1 ? 4 : 0) | (acl_get_perm(permissions, ACL_WRITE) == 1 ? 2 : 0)
        | (acl_get_perm(permissions, ACL_EXECUTE) == 1 ? 1 : 0);
}

void SetBits(acl_entry_t entry, mode_t bits)
{
    acl_permset_t permissions = nullptr;
    if (!entry || acl_get_permset(entry, &permissions) != 0)
        return;
    acl_clear_perms(permissions);
    if (bits & 4)
        acl_add_perm(permissions, ACL_READ);
    if (bits & 2)
        acl_add_perm(permissions, ACL_WRITE);
    if (bits & 1)
        acl_add_perm(permissions, ACL_EXECUTE);
    acl_set_permset(entry, permissions);
}

// Gives the open file the access ACL acl. Its mode comes first and gives nobody more than the ACL
// does: where the file system takes no ACL for the file, the mode stands, with the group bits what
// the owning group was allowed, not the mask that the group bits of an ACL's mode show. Answers 0
// or the reason the mode was not set.
int GiveAcl(int fd, acl_t acl)
{
    const acl_entry_t group = EntryOf(acl, ACL_GROUP_OBJ);
    const mode_t others = BitsOf(EntryOf(acl, ACL_OTHER));
    const acl_entry_t mask = EntryOf(acl, ACL_MASK);
    const mode_t groupBits = BitsOf(group) & (mask ? BitsOf(mask) : 07);
    const mode_t mode = (BitsOf(EntryOf(acl, ACL_USER_OBJ)) << 6) | (groupBits << 3) | others;
    if (fchmod(fd, mode) != 0)
        return errno;
    acl_set_fd(fd, acl);
    return 0;
}

// Gives the new file who may use the old file at path: its access ACL (named users and groups, the
// mask) where the file system keeps ACLs, its permission bits (oldMode) where it has none. Where
// the ACL cannot be read, the named users and groups lose their entries. Answers 0 or the reason
// the mode was not set.
int GiveAccessOf(int fd, const std::string& path, mode_t oldMode)
{
    const AclHolder acl(acl_get_file(path.c_str(), ACL_TYPE_ACCESS));
    if (!acl) {
        mode_t mode = oldMode;
        if (errno != ENOTSUP)
            mode &= ~mode_t{070}; // an ACL unknown: the group bits may be a mask
        return fchmod(fd, mode) == 0 ? 0 : errno;
    }
    return GiveAcl(fd, acl.get());
}

// The access ACL the system gives a file made with mode in a folder whose default ACL is
// folderDefault: that ACL, with the owner's entry, the mask (the owning group's entry where there
// is no mask) and everyone else's entry limited to the mode's classes; the creation mask plays no
// part. Null when it cannot be made.
AclHolder InheritedAcl(acl_t folderDefault, mode_t mode)
{
    AclHolder acl(acl_dup(folderDefault));
    if (!acl)
        return acl;
    const auto limit = [](acl_entry_t entry, mode_t bits) {
        if (entry)
            SetBits(entry, BitsOf(entry) & bits);
    };
    limit(EntryOf(acl.get(), ACL_USER_OBJ), (mode >> 6) & 07);
    const acl_entry_t mask = EntryOf(acl.get(), ACL_MASK);
    limit(mask ? mask : EntryOf(acl.get(), ACL_GROUP_OBJ), (mode >> 3) & 07);
    limit(EntryOf(acl.get(), ACL_OTHER), mode & 07);
    return acl;
}

// Gives the open new file at path the access a new file of this access gets. A shared file gets
// what the system gives a file made with mode 0666 in its folder: the folder's default ACL where it
// has one, newMode (0666 less the creation mask) where it has none. A private file is its owner's
// alone (newMode 0600): the entries of the folder's default ACL that the temporary file took (held
// to nothing by its mask) go, so no later change of its group bits opens it to them. Answers 0 or
// the reason the mode was not set.
int GiveNewFileAccess(int fd, const std::string& path, FileAccess access, mode_t newMode)
{
    if (access == FileAccess::Shared) {
        const AclHolder folderDefault(acl_get_file(FolderOf(path).c_str(), ACL_TYPE_DEFAULT));
        if (folderDefault && acl_entries(folderDefault.get()) > 0) {
            if (const AclHolder acl = InheritedAcl(folderDefault.get(), 0666))
                return GiveAcl(fd, acl.get());
        }
    }
    if (fchmod(fd, newMode) != 0)
        return errno;
    // Where the file system keeps no ACLs, the mode just set is all there is.
    if (const AclHolder own{acl_from_mode(newMode)})
        acl_set_fd(fd, own.get());
    return 0;
}

// Gives the open new file the access of the file it replaces (old, at path): its owner, group,
// permission bits and ACL. Sets inPlace, and gives nothing, when the new file cannot keep the old
// one's owner or group. Answers 0 or the reason it failed.
int KeepAccessOf(int fd, const std::string& path, const struct stat& old, bool& inPlace)
{
    struct stat made{};
    if (fstat(fd, &made) != 0)
        return errno;
    // The owner is kept by a saver who may (the superuser); any owner may give the file a group
    // they belong to.
    if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && fchown(fd, old.st_uid, old.st_gid) != 0) {
        inPlace = true;
        return 0;
    }
    // The permission bits only: a set-user-ID or set-group-ID bit is never given to new content,
    // as writing a file clears it.
    return GiveAccessOf(fd, path, old.st_mode & 0777);
}

} // namespace

CAtomicFile::AccessSource CAtomicFile::SourceOf(const struct ::stat* old)
{
    CAtomicFile::AccessSource source;
    if (!old)
        return source;
    source.exists = true;
    source.device = static_cast<unsigned long long>(old->st_dev);
    source.inode = static_cast<unsigned long long>(old->st_ino);
    source.mode = static_cast<unsigned>(old->st_mode);
    source.owner = static_cast<long long>(old->st_uid);
    source.group = static_cast<long long>(old->st_gid);
    source.changedSeconds = static_cast<long long>(old->st_ctim.tv_sec);
    source.changedNanoseconds = static_cast<long long>(old->st_ctim.tv_nsec);
    return source;
}

namespace {

// Writes all of content into the open file from its first byte. Answers 0 or the reason it
// stopped; written (when given) counts the bytes that reached the file.
int WriteFromStart(int fd, const std::string& content, std::size_t* written = nullptr)
{
    std::size_t done = 0;
    int reason = 0;
    while (done < content.size()) {
        const ssize_t wrote = pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            reason = wrote < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    if (written)
        *written = done;
    return reason;
}

// Closes a descriptor when it goes.
struct DescriptorCloser
{
    int fd;
    ~DescriptorCloser()
    {
        if (fd >= 0)
            close(fd);
    }
};

// Syncs the folder that holds path, so a name made or renamed there survives a crash. A folder its
// user may write but not read (a drop folder, 0333) cannot be opened for a sync of its own: there
// the whole file system of the open file fileInIt, which lies in that folder, is synced, which puts
// the folder's names on disk too. Answers 0 or the reason.
int SyncFolderOf(const std::string& path, int fileInIt)
{
    const DescriptorCloser folder{open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.fd < 0 && errno == EACCES)
        return syncfs(fileInIt) == 0 ? 0 : errno;
    if (folder.fd < 0)
        return errno;
    // EINVAL: a file system that has nothing to sync for folders.
    return fsync(folder.fd) == 0 || errno == EINVAL ? 0 : errno;
}

// Throws ENOSPC unless the file system of the open file has room for it to grow from its size now
// to length bytes, where room cannot be reserved. A file system that gives no figures is written
// all the same.
void CheckRoomToGrow(int fd, const struct stat& now, off_t length)
{
    struct statvfs room{};
    if (fstatvfs(fd, &room) != 0 || room.f_frsize == 0 || room.f_blocks == 0)
        return;
    const unsigned long long needed = AtomicFile::BlocksToWriteInPlace(
        room.f_frsize, static_cast<unsigned long long>(now.st_size), static_cast<unsigned long long>(now.st_blocks),
        static_cast<unsigned long long>(length));
    if (needed > static_cast<unsigned long long>(room.f_bavail))
        ThrowReason(ENOSPC);
}

// Writes the content of the open temporary file (fd, at temporary) over the existing file old at
// path, in place: the file keeps its inode, owner, group, mode and ACL. Until the file's first byte
// changes, a failure throws std::system_error and leaves it as it was: by then the content is read
// whole, the temporary file and its name are synced, and room for the content is reserved or
// found free. A failure after that throws CPartlyWrittenError: the temporary file is then the one
// whole copy of the new content and stays.
void WriteInPlace(int fd, const std::string& temporary, const std::string& path, const struct stat& old,
                  bool contentSynced)
{
    struct stat made{};
    if (fstat(fd, &made) != 0)
        ThrowReason(errno);
    std::string content(static_cast<std::size_t>(made.st_size), '\0');
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t got = pread(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            ThrowReason(got < 0 ? errno : EIO);
        done += static_cast<std::size_t>(got);
    }
    if (!contentSynced && fsync(fd) != 0)
        ThrowReason(errno);
    if (const int reason = SyncFolderOf(temporary, fd); reason != 0)
        ThrowReason(reason);
    // Not through a link or into a pipe put in the file's place since it was checked.
    const DescriptorCloser file{open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0)
        ThrowReason(errno);
    struct stat now{};
    if (fstat(file.fd, &now) != 0)
        ThrowReason(errno);
    if (now.st_dev != old.st_dev || now.st_ino != old.st_ino) {
        static const NotAFileCategory category;
        throw std::system_error(static_cast<int>(NotAFile::Replaced), category);
    }
    const auto length = static_cast<off_t>(content.size());
    if (length > now.st_size && fallocate(file.fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0) {
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
            ThrowReason(errno);
        CheckRoomToGrow(file.fd, now, length); // a file system that cannot reserve room
    }
    std::size_t written = 0;
    int reason = WriteFromStart(file.fd, content, &written);
    if (reason != 0 && written == 0)
        ThrowReason(reason);
    if (reason == 0 && (ftruncate(file.fd, length) != 0 || fsync(file.fd) != 0))
        reason = errno;
    if (reason != 0)
        throw CPartlyWrittenError(reason, temporary);
}

} // namespace

unsigned long long AtomicFile::MapBlocksOf(unsigned long long dataBlocks, unsigned long long blockSize)
{
    constexpr unsigned long long InInode = 12;
    if (dataBlocks <= InInode)
        return 0;
    const unsigned long long perMap = std::max<unsigned long long>(blockSize / 4, 2);
    unsigned long long rest = dataBlocks - InInode;
    unsigned long long maps = 0;
    // reach: the data blocks one level of this depth maps, perMap to the power of depth.
    unsigned long long reach = perMap;
    for (unsigned long long depth = 1; rest > 0; ++depth) {
        const unsigned long long mapped = std::min(rest, reach);
        // A level of depth d takes, for each k from 1 to d, a map block for every perMap^k of its
        // data blocks begun (k = d: the one block at its top).
        unsigned long long under = 1;
        for (unsigned long long k = 1; k <= depth; ++k) {
            under = under > mapped / perMap ? mapped : under * perMap;
            maps += (mapped + under - 1) / under;
        }
        rest -= mapped;
        reach = reach > rest / perMap ? rest : reach * perMap;
    }
    return maps;
}

unsigned long long AtomicFile::BlocksToWriteInPlace(unsigned long long blockSize, unsigned long long size,
                                                    unsigned long long sectors, unsigned long long length)
{
    const unsigned long long wanted = length / blockSize + (length % blockSize != 0);
    const unsigned long long spanned = size / blockSize + (size % blockSize != 0);
    // Data blocks the file surely holds: its sectors less a whole map for its size and a block of
    // extended attributes, and of those, the ones that may lie beyond the new content's end do not
    // count. Sectors so many they cannot be true credit nothing.
    const unsigned long long held = sectors <= ~0ULL / 512 ? sectors * 512 / blockSize : 0;
    const unsigned long long notData = MapBlocksOf(spanned, blockSize) + 1;
    const unsigned long long data = held > notData ? held - notData : 0;
    const unsigned long long beyond = spanned > wanted ? spanned - wanted : 0;
    const unsigned long long credited =
        std::min({wanted, size / blockSize, data > beyond ? data - beyond : 0ULL});
    return wanted + MapBlocksOf(wanted, blockSize) - credited;
}

CPartlyWrittenError::CPartlyWrittenError(int reason, std::string keptPath)
    : std::system_error(reason, std::generic_category())
    , m_keptPath(std::move(keptPath))
    , m_text(std::system_error::what() + std::string("; the file is partly written, its new content is whole in ")
             + m_keptPath)
{
}

CAtomicFile::CAtomicFile(std::string target, FileAccess access)
    : m_target(std::move(target))
    , m_written(FileToWrite(m_target))
    , m_temporary(m_written + ".XXXXXX")
    , m_access(access)
    , m_newMode(access == FileAccess::Shared ? (0666 & ~CurrentUmask()) : 0600)
{
    // An existing file the saver may not write is refused before anything is made.
    CheckWritable(m_written);
    // mkstemp makes the file 0600: no one else reads the content before it is whole.
    const int fd = mkstemp(m_temporary.data());
    if (fd < 0) {
        const int reason = errno;
        m_temporary.clear();
        ThrowReason(reason);
    }
    close(fd);
}

CAtomicFile::~CAtomicFile()
{
    Discard();
}

void CAtomicFile::Commit()
{
    if (m_temporary.empty())
        throw std::runtime_error("the file was already replaced or discarded");
    // The descriptor Write kept, or the temporary file as the caller wrote it through its path.
    int fd = m_fd;
    m_fd = -1;
    if (fd < 0)
        fd = open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
    int reason = fd >= 0 ? 0 : errno;
    // What stands at the path now decides: the file to keep the access of, nothing, or something
    // put in the file's place since it was chosen, which is not replaced either.
    struct stat old{};
    bool replacing = false;
    if (reason == 0) {
        if (lstat(m_written.c_str(), &old) == 0) {
            replacing = true;
            try {
                CheckReplaceable(old);
                CheckWritable(m_written);
            } catch (const std::system_error&) {
                close(fd);
                Discard();
                throw;
            }
        } else if (errno != ENOENT) {
            reason = errno;
        }
    }
    // Write put the content on disk with the access for what stood at the path then; where that
    // changed since, or the caller wrote the file, the access is given now and synced with it.
    bool inPlace = false;
    bool synced = false;
    if (reason == 0) {
        if (m_contentSynced && m_accessGivenFor && *m_accessGivenFor == SourceOf(replacing ? &old : nullptr)) {
            inPlace = m_givenInPlace;
            synced = true;
        } else {
            reason = replacing ? KeepAccessOf(fd, m_written, old, inPlace)
                               : GiveNewFileAccess(fd, m_written, m_access, static_cast<mode_t>(m_newMode));
        }
    }
    if (reason == 0 && inPlace) {
        try {
            WriteInPlace(fd, m_temporary, m_written, old, synced);
        } catch (const CPartlyWrittenError&) {
            close(fd);
            m_temporary.clear(); // the one whole copy of the new content
            throw;
        } catch (...) { // also no memory for the content
            close(fd);
            Discard();
            throw;
        }
        close(fd);
        Discard();
        return;
    }
    // The content and who may read it reach the disk before the rename makes it the file.
    if (reason == 0 && !synced && fsync(fd) != 0)
        reason = errno;
    if (reason == 0 && std::rename(m_temporary.c_str(), m_written.c_str()) != 0)
        reason = errno;
    if (reason != 0) {
        if (fd >= 0)
            close(fd);
        Discard();
        ThrowReason(reason);
    }
    m_temporary.clear();
    // The rename itself is on disk only once the folder that holds the name is.
    const int unsynced = SyncFolderOf(m_written, fd);
    close(fd);
    if (unsynced != 0)
        ThrowReason(unsynced);
}

void CAtomicFile::Discard()
{
    CloseTemporary();
    if (m_temporary.empty())
        return;
    unlink(m_temporary.c_str());
    m_temporary.clear();
}

void CAtomicFile::CloseTemporary()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

void CAtomicFile::Write(const std::string& content)
{
    if (m_temporary.empty())
        throw std::runtime_error("the file was already replaced or discarded");
    // Kept open for Commit: once given the access of a write-only file, it could not be opened again.
    if (m_fd < 0) {
        m_fd = open(m_temporary.c_str(), O_RDWR | O_CLOEXEC);
        if (m_fd < 0)
            ThrowReason(errno);
    }
    m_contentSynced = false;
    m_accessGivenFor.reset();
    int reason = WriteFromStart(m_fd, content);
    if (reason == 0 && ftruncate(m_fd, static_cast<off_t>(content.size())) != 0)
        reason = errno;
    // The content is whole: it gets who may read it before the sync, so that after a crash the file
    // the rename made has the access of the file it replaced. Where that cannot be given now (or
    // what stands at the path is not a file to replace), Commit gives it or refuses as it would.
    if (reason == 0) {
        struct stat old{};
        const bool exists = lstat(m_written.c_str(), &old) == 0;
        if (exists ? S_ISREG(old.st_mode) : errno == ENOENT) {
            bool inPlace = false;
            const int unset = exists ? KeepAccessOf(m_fd, m_written, old, inPlace)
                                     : GiveNewFileAccess(m_fd, m_written, m_access, static_cast<mode_t>(m_newMode));
            if (unset == 0) {
                m_accessGivenFor = SourceOf(exists ? &old : nullptr);
                m_givenInPlace = inPlace;
            }
        }
    }
    if (reason == 0 && fsync(m_fd) != 0)
        reason = errno;
    if (reason != 0) {
        m_accessGivenFor.reset();
        ThrowReason(reason);
    }
    m_contentSynced = true;
}

void ReplaceFileContent(const std::string& path, const std::string& content, FileAccess access)
{
    CAtomicFile file(path, access);
    file.Write(content);
    file.Commit();
}

} // namespace ZEVO::Core
