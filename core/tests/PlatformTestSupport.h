#pragma once

// The few system calls tests make to set up what the code under test meets (named pipes, a
// creation mask, a look at the loaded libraries), kept in core like every other call to the system.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ZEVO::Testing {

// Makes a named pipe (mode 0600) at path; false when there is one or anything else in the way.
inline bool MakeNamedPipe(const std::string& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

// Sends signal (SIGTERM, SIGINT, ...) to the process; false when it could not be sent.
inline bool SendSignal(long long processId, int signal)
{
    return ::kill(static_cast<pid_t>(processId), signal) == 0;
}

// True when the library at path is loaded in this process; asking does not load it.
inline bool IsLibraryLoaded(const std::string& path)
{
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library)
        ::dlclose(library);
    return library != nullptr;
}

// The bytes read through read calls so far (files, pipes and the like) as the system counts them in
// the io file given (of a process or of one thread); 0 where the system does not say.
inline unsigned long long BytesReadAsCountedIn(const char* ioFile)
{
    std::ifstream io(ioFile);
    std::string key;
    unsigned long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// The bytes this process has read so far (BytesReadAsCountedIn).
inline unsigned long long BytesReadByThisProcess()
{
    return BytesReadAsCountedIn("/proc/self/io");
}

// The bytes the calling thread has read so far (BytesReadAsCountedIn).
inline unsigned long long BytesReadByThisThread()
{
    return BytesReadAsCountedIn("/proc/thread-self/io");
}

// Bytes of this process's memory that lie in RAM now (the resident set); 0 where the system does
// not say.
inline std::uint64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    if (!(statm >> size >> resident))
        return 0;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Writes text over the file at path from its first byte, in place (the same file, the same size),
// and puts the file's access and modification times back as they were, as `touch -r` or `cp -p`
// leave a file. The system keeps the time of a file's last change in ticks of its clock (a few
// milliseconds), so the write waits until the file's last change is more than a tick behind.
// False when the text is of another size or anything fails.
inline bool RewriteKeepingTimes(const std::string& path, const std::string& text)
{
    struct stat before{};
    if (::stat(path.c_str(), &before) != 0 || before.st_size != static_cast<off_t>(text.size()))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool written = ::pwrite(descriptor, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(descriptor) == 0;
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    struct stat after{};
    return written && closed && ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 && ::stat(path.c_str(), &after) == 0 &&
           after.st_ino == before.st_ino && after.st_size == before.st_size &&
           after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

// A mapping of this process's memory, as its memory map gives it.
struct MappedRange {
    std::uintptr_t begin = 0, end = 0;
    bool largePagesAdvised = false; // "hg" among its flags
    std::size_t largePageBytes = 0; // of its anonymous memory
};

// The mappings of this process that overlap [begin, end).
inline std::vector<MappedRange> MappingsOver(const void* begin, const void* end)
{
    const auto from = reinterpret_cast<std::uintptr_t>(begin), to = reinterpret_cast<std::uintptr_t>(end);
    std::vector<MappedRange> mappings;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool overlaps = false;
    while (std::getline(smaps, line)) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        const std::size_t dash = first.find('-');
        if (dash != std::string::npos && first.back() != ':') {
            MappedRange range;
            range.begin = std::stoull(first.substr(0, dash), nullptr, 16);
            range.end = std::stoull(first.substr(dash + 1), nullptr, 16);
            overlaps = range.begin < to && from < range.end;
            if (overlaps)
                mappings.push_back(range);
        } else if (overlaps && first == "AnonHugePages:") {
            std::size_t kilobytes = 0;
            fields >> kilobytes;
            mappings.back().largePageBytes = kilobytes * 1024;
        } else if (overlaps && first == "VmFlags:") {
            for (std::string flag; fields >> flag;)
                mappings.back().largePagesAdvised = mappings.back().largePagesAdvised || flag == "hg";
        }
    }
    return mappings;
}

// The system's setting for large pages, its mode in brackets ("always [madvise] never").
inline std::string LargePageModes()
{
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(enabled, modes);
    return modes;
}

// Whether the system gives large pages where they are advised.
inline bool LargePagesOffered()
{
    const std::string modes = LargePageModes();
    return modes.find("[always]") != std::string::npos || modes.find("[madvise]") != std::string::npos;
}

// Whether the system gives large pages to memory nobody advised, too: one fault then maps 512 pages.
inline bool LargePagesAlways()
{
    return LargePageModes().find("[always]") != std::string::npos;
}

// Whether this process runs as the superuser, whom no file mode keeps from writing.
inline bool IsSuperuser()
{
    return ::geteuid() == 0;
}

// The unprivileged user and group that BecomeUnprivileged turns a process into.
constexpr unsigned UnprivilegedId = 65534;

// Makes this process (a child about to run the program under test) the user and group given, in
// the other groups given and no more; ends it with status 4 when that fails.
inline void BecomeUser(unsigned user, unsigned group, const std::vector<gid_t>& otherGroups = {})
{
    if (::setgroups(otherGroups.size(), otherGroups.data()) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
        _exit(4);
}

// Makes this process (a child about to run the program under test) user and group 65534 and no
// other group; ends it with status 4 when that fails.
inline void BecomeUnprivileged()
{
    BecomeUser(UnprivilegedId, UnprivilegedId);
}

// Gives the file or folder at path to the unprivileged user and group; false when that fails.
inline bool GiveToUnprivileged(const std::string& path)
{
    return ::chown(path.c_str(), UnprivilegedId, UnprivilegedId) == 0;
}

// Whether this process may do what mode asks (R_OK, W_OK, X_OK) with the file at path.
inline bool MayAccess(const std::string& path, int mode)
{
    return ::access(path.c_str(), mode) == 0;
}

// Sets the process's file creation mask for one scope.
class CScopedUmask
{
public:
    explicit CScopedUmask(unsigned mask) : m_previous(::umask(static_cast<mode_t>(mask))) {}
    ~CScopedUmask() { ::umask(m_previous); }
    CScopedUmask(const CScopedUmask&) = delete;
    CScopedUmask& operator=(const CScopedUmask&) = delete;

private:
    mode_t m_previous;
};

} // namespace ZEVO::Testing
