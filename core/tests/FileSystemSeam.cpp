/*
 * Stands in for several C library functions in the test program so that one chosen file seems to
 * have a full disk, another block size or no support for reservations. Each replacement does its
 * work in a template shared with its 64-bit twin, which finds the real function through dlsym and
 * changes the request or the result if the descriptor belongs to the seam's file. A
 * CFileSystemSeam sets this up in its constructor and takes it down in its destructor. The state
 * is a single global behind a lock, so two seams must not exist at the same time.
 */
#include "core/tests/FileSystemSeam.h"

#include "core/tests/OpenInterposer.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace {

// Guards g_seam and what it points to. The callbacks run without it, because they may call the
// functions replaced here and a std::mutex cannot be locked twice by one thread.
std::mutex g_seamLock;
struct SeamState
{
    std::string path;
    ZEVO::Testing::CFileSystemSeam::Faults faults;
    // Bytes granted so far, whatever their offset: writing the same place twice counts twice.
    std::size_t written = 0;
    bool limitReached = false;
};
// Null while no seam is set; the calls then go through unchanged.
SeamState* g_seam = nullptr;

// Asks the kernel which path a descriptor stands for, and gives an empty string on failure.
// readlink adds no closing zero, so the string is built from the returned length.
std::string SeamPathOf(int descriptor)
{
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// Whether descriptor is the seam's file; the lock is held.
bool IsSeamFile(int descriptor)
{
    return g_seam && SeamPathOf(descriptor) == g_seam->path;
}

// RTLD_NEXT finds the definition that comes after this program's own; looking the name up in the
// usual way would lead back to the replacement.
template <typename Function>
Function SeamRealFunction(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// How many of count bytes a write into descriptor may put in; -1 (errno ENOSPC) where the bound
// is reached. atLimit is run without the lock.
ssize_t SeamWritable(int descriptor, std::size_t count)
{
    std::function<void()> atLimit;
    {
        const std::lock_guard<std::mutex> lock(g_seamLock);
        if (!IsSeamFile(descriptor) || !g_seam->faults.failAfter)
            return static_cast<ssize_t>(count);
        const std::size_t bound = *g_seam->faults.failAfter;
        // The write that meets the bound is shortened, as on a disk filling up: with a bound of
        // 10, 6 bytes written and 8 asked for, 4 are allowed. The next write is refused.
        if (g_seam->written < bound) {
            const std::size_t allowed = std::min(count, bound - g_seam->written);
            g_seam->written += allowed;
            return static_cast<ssize_t>(allowed);
        }
        // The flag makes atLimit run for the first refusal and not again.
        if (!g_seam->limitReached) {
            g_seam->limitReached = true;
            atLimit = g_seam->faults.atLimit;
        }
    }
    if (atLimit)
        atLimit();
    // Set after the callback, which may change errno itself.
    errno = ENOSPC;
    return -1;
}

template <typename Offset>
ssize_t SeamPwrite(const char* name, int descriptor, const void* buffer, std::size_t count, Offset offset)
{
    using Write = ssize_t (*)(int, const void*, std::size_t, Offset);
    // Looked up once per instantiation. Where off_t and off64_t are the same type, both names
    // share the function found first.
    static const auto real = SeamRealFunction<Write>(name);
    const ssize_t allowed = SeamWritable(descriptor, count);
    if (allowed < 0)
        return -1;
    if (allowed == 0 && count > 0) {
        errno = ENOSPC;
        return -1;
    }
    return real(descriptor, buffer, static_cast<std::size_t>(allowed), offset);
}

template <typename Offset>
int SeamFallocate(const char* name, int descriptor, int mode, Offset offset, Offset length)
{
    using Reserve = int (*)(int, int, Offset, Offset);
    static const auto real = SeamRealFunction<Reserve>(name);
    {
        const std::lock_guard<std::mutex> lock(g_seamLock);
        if (IsSeamFile(descriptor) && g_seam->faults.reservationUnsupported) {
            // The error that a file system without support for fallocate gives, so callers take
            // their fallback path.
            errno = EOPNOTSUPP;
            return -1;
        }
    }
    return real(descriptor, mode, offset, length);
}

template <typename Figures>
int SeamFstatvfs(const char* name, int descriptor, Figures* figures)
{
    using Look = int (*)(int, Figures*);
    static const auto real = SeamRealFunction<Look>(name);
    const int result = real(descriptor, figures);
    const std::lock_guard<std::mutex> lock(g_seamLock);
    if (result != 0 || !IsSeamFile(descriptor))
        return result;
    // The block size comes first because the free blocks are worked out from it: 10000 free bytes
    // in blocks of 4096 give 2, rounded down.
    if (g_seam->faults.blockSize)
        figures->f_frsize = figures->f_bsize = *g_seam->faults.blockSize;
    if (g_seam->faults.freeBytes && figures->f_frsize > 0)
        figures->f_bavail = *g_seam->faults.freeBytes / figures->f_frsize;
    return result;
}

template <typename Status>
int SeamFstat(const char* name, int descriptor, Status* status)
{
    using Look = int (*)(int, Status*);
    static const auto real = SeamRealFunction<Look>(name);
    const int result = real(descriptor, status);
    const std::lock_guard<std::mutex> lock(g_seamLock);
    // st_blocks counts units of 512 bytes, whatever the block size of the file system.
    if (result == 0 && IsSeamFile(descriptor) && g_seam->faults.sectors)
        status->st_blocks = *g_seam->faults.sectors;
    return result;
}

// Runs the seam's atOpen, without the lock, where the file just opened is the seam's.
void RunAtOpen(int descriptor)
{
    // The callback is copied under the lock and called after its release, so it may itself open or
    // write files.
    std::function<void()> atOpen;
    {
        const std::lock_guard<std::mutex> lock(g_seamLock);
        if (IsSeamFile(descriptor))
            atOpen = g_seam->faults.atOpen;
    }
    if (atOpen)
        atOpen();
}

} // namespace

// These take the place of the C library's functions in the whole test program.
extern "C" ssize_t pwrite(int descriptor, const void* buffer, size_t count, off_t offset)
{
    return SeamPwrite<off_t>("pwrite", descriptor, buffer, count, offset);
}

extern "C" ssize_t pwrite64(int descriptor, const void* buffer, size_t count, off64_t offset)
{
    return SeamPwrite<off64_t>("pwrite64", descriptor, buffer, count, offset);
}

extern "C" int fallocate(int descriptor, int mode, off_t offset, off_t length)
{
    return SeamFallocate<off_t>("fallocate", descriptor, mode, offset, length);
}

extern "C" int fallocate64(int descriptor, int mode, off64_t offset, off64_t length)
{
    return SeamFallocate<off64_t>("fallocate64", descriptor, mode, offset, length);
}

// The noexcept has to match the C library's own declaration of this function.
extern "C" int fstatvfs(int descriptor, struct statvfs* figures) noexcept
{
    return SeamFstatvfs("fstatvfs", descriptor, figures);
}

extern "C" int fstatvfs64(int descriptor, struct statvfs64* figures) noexcept
{
    return SeamFstatvfs("fstatvfs64", descriptor, figures);
}

extern "C" int fstat(int descriptor, struct stat* status) noexcept
{
    return SeamFstat("fstat", descriptor, status);
}

extern "C" int fstat64(int descriptor, struct stat64* status) noexcept
{
    return SeamFstat("fstat64", descriptor, status);
}

namespace ZEVO::Testing {

CFileSystemSeam::CFileSystemSeam(const std::string& path, Faults faults)
{
    // The path is resolved because it is compared with what /proc reports, which has no links in
    // it. If the file does not exist yet, realpath gives null and the path is used as it was
    // passed, so it should then be absolute and free of links.
    char* const resolved = ::realpath(path.c_str(), nullptr);
    const std::lock_guard<std::mutex> lock(g_seamLock);
    g_seam = new SeamState{resolved ? resolved : path, std::move(faults)};
    std::free(resolved);
    // The hook is set last, when the state it reads is in place.
    SetAfterOpen(&RunAtOpen);
}

CFileSystemSeam::~CFileSystemSeam()
{
    // The hook goes first. A call of RunAtOpen already under way waits for the lock and then finds
    // no seam.
    SetAfterOpen(nullptr);
    const std::lock_guard<std::mutex> lock(g_seamLock);
    delete g_seam;
    g_seam = nullptr;
}

} // namespace ZEVO::Testing
