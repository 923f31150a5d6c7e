#pragma once

// The few system calls tests make to set up what the code under test meets (named pipes, a
// creation mask, a look at the loaded libraries), kept in core like every other call to the system.
#include <dlfcn.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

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

// The bytes this process has read through read calls so far (files, pipes and the like), as the
// system counts them; 0 where the system does not say.
inline unsigned long long BytesReadByThisProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    unsigned long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// Whether this process runs as the superuser, whom no file mode keeps from writing.
inline bool IsSuperuser()
{
    return ::geteuid() == 0;
}

// The unprivileged user and group that BecomeUnprivileged turns a process into.
constexpr unsigned UnprivilegedId = 65534;

// Makes this process (a child about to run the program under test) user and group 65534 and no
// other group; ends it with status 4 when that fails.
inline void BecomeUnprivileged()
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(UnprivilegedId) != 0 || ::setuid(UnprivilegedId) != 0)
        _exit(4);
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
