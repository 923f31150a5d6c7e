#pragma once

// A benchmark's scratch folder, in the temporary folder, that goes with everything in it however
// the benchmark ends: by its own end, by a termination request (Ctrl+C, kill, a closed terminal),
// by an abort or a crash, or by an end that runs no destructors. Benchmarks write hundreds of
// megabytes to gigabytes there, and a run stopped halfway must not leave them behind.
//
// The folder's removal cannot be left to the benchmark alone: a signal ends it wherever it is,
// and a signal handler may not walk a folder (opendir and the like allocate). So a small watcher
// process is started beside the folder: it waits on a pipe whose only writing end the benchmark
// holds, sees the end of that pipe when the benchmark's process has ended in any way at all, and
// then removes the folder. It runs in a session of its own and ignores the termination signals,
// so that Ctrl+C, which the terminal sends to the benchmark's whole process group, and a closed
// terminal do not end it before its work is done.
#include "core/TempFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

extern char** environ;

namespace BenchScratch {

class CScratchFolder
{
public:
    // A new folder prefix + "XXXXXX" in the temporary folder (see ZEVO::Core::CreateTempFolder) and
    // its watcher. Throws std::runtime_error with the reason when either cannot be made; no folder
    // is left then.
    explicit CScratchFolder(const std::string& prefix)
        : m_path(ZEVO::Core::CreateTempFolder(prefix))
        , m_owner(getpid())
    {
        try {
            StartWatcher();
        } catch (...) {
            RemoveFolder();
            throw;
        }
    }

    // Removes the folder, then lets the watcher go and waits for it: a benchmark that ends leaves
    // no process behind. In a child forked from the benchmark (which holds a copy of this object)
    // it does nothing: the folder is the benchmark's.
    ~CScratchFolder()
    {
        if (getpid() != m_owner)
            return;
        RemoveFolder();
        close(m_watch);
        int status = 0;
        while (waitpid(m_watcher, &status, 0) < 0 && errno == EINTR) {
        }
    }

    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // Path() + "/" + name.
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    // What the watcher runs, with the folder as $1 and the pipe as its standard input: it reads
    // until the pipe ends (nothing is ever written to it), then removes the folder.
    static constexpr const char* WatcherScript =
        "trap '' HUP INT QUIT TERM; while read -r line; do :; done; exec rm -rf -- \"$1\"";

    void RemoveFolder() const
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    [[noreturn]] void Fail(const std::string& what, int error) const
    {
        throw std::runtime_error("Cannot watch the scratch folder " + m_path + ": " + what + ": " +
                                 std::strerror(error));
    }

    void StartWatcher()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            Fail("no pipe", errno);
        // Both ends above the standard streams, so that the watcher's standard input is the
        // pipe's reading end wherever the pipe was made (a program started with a standard
        // stream closed gets the pipe there).
        const int readEnd = fcntl(ends[0], F_DUPFD_CLOEXEC, 3);
        const int writeEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, 3);
        const int dupError = errno;
        close(ends[0]);
        close(ends[1]);
        if (readEnd < 0 || writeEnd < 0) {
            if (readEnd >= 0)
                close(readEnd);
            if (writeEnd >= 0)
                close(writeEnd);
            Fail("no pipe", dupError);
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, readEnd, STDIN_FILENO);
        // The benchmark's output stays its own: a reader of it (a terminal's pipe, ctest) sees its
        // end when the benchmark ends, not when the watcher does.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
        std::string shell = "sh", option = "-c", script = WatcherScript, name = "scratch-watcher";
        std::string folder = m_path;
        char* arguments[] = {shell.data(), option.data(), script.data(), name.data(), folder.data(), nullptr};
        const int spawned = posix_spawn(&m_watcher, "/bin/sh", &actions, &attributes, arguments, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(readEnd);
        if (spawned != 0) {
            close(writeEnd);
            Fail("no watcher process", spawned);
        }
        m_watch = writeEnd;
    }

    std::string m_path;
    pid_t m_owner;
    pid_t m_watcher = -1;
    // The pipe's writing end: the watcher sees the pipe end when the last copy of it closes.
    int m_watch = -1;
};

} // namespace BenchScratch
