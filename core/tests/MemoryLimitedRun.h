#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

namespace ZEVO::Testing {

// Lets this process map at most bytes of address space from now on (a child's set-up calls it
// before the child runs its program). Address sanitizer builds reserve terabytes of shadow memory
// when a program starts; there no limit is set, or a program started under it could not run at all.
inline void LimitAddressSpace([[maybe_unused]] std::size_t bytes)
{
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit bound{bytes, bytes};
    setrlimit(RLIMIT_AS, &bound);
#endif
}

// Whether LimitAddressSpace bounds anything in this build; where it does not, a test that needs a
// bound sets a memory budget of the same size instead.
inline constexpr bool AddressSpaceCanBeLimited =
#if defined(__SANITIZE_ADDRESS__)
    false;
#else
    true;
#endif

// A field of /proc/self/status given in kB ("VmSize": the address space mapped now, "VmPeak": the
// most mapped at once so far; a forked child's peak starts at what its parent mapped), in bytes;
// 0 where the system does not say.
inline std::size_t AddressSpaceBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return static_cast<std::size_t>(std::stoull(line.substr(key.size()))) * 1024;
    return 0;
}

// Runs work in a forked child prepared by setUp (which runs first in the child), and returns the
// text work returned. A child that ends otherwise (out of memory, an escaped exception, a signal,
// more than timeoutSeconds) gives a text that starts with "child ", so a test that expects an error
// sees what went wrong.
inline std::string RunInChild(const std::function<void()>& setUp, const std::function<std::string()>& work,
                              unsigned timeoutSeconds = 60)
{
    int channel[2];
    if (pipe(channel) != 0)
        return "child not started: no pipe";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return "child not started: no fork";
    if (child == 0) {
        close(channel[0]);
        setUp();
        alarm(timeoutSeconds);
        std::string text;
        int status = 0;
        try {
            text = work();
        } catch (const std::exception& e) {
            text = std::string("child threw: ") + e.what();
            status = 3;
        } catch (...) {
            text = "child threw";
            status = 3;
        }
        for (std::size_t written = 0; written < text.size();) {
            const ssize_t n = write(channel[1], text.data() + written, text.size() - written);
            if (n <= 0)
                break;
            written += static_cast<std::size_t>(n);
        }
        _exit(status);
    }
    close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status))
        return "child ended by signal " + std::to_string(WTERMSIG(status)) + " after: " + text;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        return text;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child exited with " + std::to_string(WEXITSTATUS(status)) + " after: " + text;
    return text;
}

// Runs work as RunInChild does, in a child whose address space may grow by at most extraBytes
// beyond what the test process already maps. Address sanitizer builds set no limit (see
// LimitAddressSpace).
inline std::string RunUnderMemoryLimit(std::size_t extraBytes, const std::function<std::string()>& work,
                                       unsigned timeoutSeconds = 60)
{
    std::size_t mappedPages = 0;
    std::ifstream("/proc/self/statm") >> mappedPages;
    const std::size_t limit = mappedPages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + extraBytes;
    return RunInChild([limit] { LimitAddressSpace(limit); }, work, timeoutSeconds);
}

// Lets this process write files of at most bytes from now on, as a full disk would: a write past
// the bound fails with EFBIG instead of raising SIGXFSZ. (A child's set-up calls it before the
// child runs its program; the bound and the ignored signal pass to the program.)
inline void LimitFileSize(std::size_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit bound{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &bound);
}

// Runs work as RunInChild does, in a child that may write files of at most bytes.
inline std::string RunUnderFileSizeLimit(std::size_t bytes, const std::function<std::string()>& work,
                                         unsigned timeoutSeconds = 60)
{
    return RunInChild([bytes] { LimitFileSize(bytes); }, work, timeoutSeconds);
}

} // namespace ZEVO::Testing
