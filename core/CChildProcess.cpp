/*
 * Runs one child program per object: Start spawns it with two pipes, Wait drains them through
 * ReadPipes and then collects the exit status through Reap, which also takes the last output and
 * closes the pipes. A positive m_pid means started and m_ended means reaped; the process number
 * must not be used after that, as the system may give it to another process. The state has no
 * lock, so calls from several threads need one outside.
 */
#include "core/CChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ZEVO::Core {

namespace {

using Clock = std::chrono::steady_clock;

// posix_spawn's objects, released on every path out of Start.
struct SpawnSetup
{
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// Gives poll its time-out: -1 waits for ever, 0 means the deadline has passed. Less than a whole
// millisecond left is cut to 0 as well.
int RemainingMs(const std::optional<Clock::time_point>& deadline)
{
    if (!deadline)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

CChildProcess::CChildProcess(std::vector<std::string> arguments)
    : m_arguments(std::move(arguments))
{
}

CChildProcess::~CChildProcess()
{
    // A child that cannot be waited for (reaped elsewhere) is simply left: a
    // destructor must not throw.
    try {
        if (IsRunning())
            Kill();
    } catch (const std::exception&) {
    }
    // Reap closes the pipes after a normal end; this covers a wait that threw.
    ClosePipes();
}

void CChildProcess::SetEnvironmentVariable(const std::string& name, const std::string& value)
{
    m_environment[name] = value;
}

void CChildProcess::Start()
{
    if (m_arguments.empty() || m_arguments.front().empty())
        throw std::runtime_error("Cannot start a program: no program given");
    // m_pid stays set after the child's end, so an object cannot be started again.
    if (m_pid > 0)
        throw std::runtime_error("Cannot start " + m_arguments.front() + ": it was started already");
    const std::string& program = m_arguments.front();

    int output[2];
    int error[2];
    // O_CLOEXEC keeps the pipe ends out of programs that other threads start meanwhile. The copies
    // dup2 makes in the child lose the flag and so survive exec.
    if (pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("Cannot start " + program + ": " + std::strerror(errno));
    if (pipe2(error, O_CLOEXEC) != 0) {
        // Saved first, as close may change errno.
        const int reason = errno;
        close(output[0]);
        close(output[1]);
        throw std::runtime_error("Cannot start " + program + ": " + std::strerror(reason));
    }

    SpawnSetup setup;
    // The child carries these out in the order they are added: the pipe ends must be copied to 1
    // and 2 before the descriptors from 3 up are closed.
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, error[1], STDERR_FILENO);
    // The child inherits no other descriptor of this process.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // A child starts as from a fresh shell whatever this process has set: every signal with its
    // default action (one ignored here, SIGHUP under nohup or SIGPIPE, would stay ignored across
    // exec) and none blocked.
    sigset_t every;
    sigfillset(&every);
    posix_spawnattr_setsigdefault(&setup.attributes, &every);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    // Without these flags the two signal sets above would be ignored.
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    for (auto& argument : m_arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    // An inherited variable gives way to one set for the child: with A=1 here and A=2 set, the
    // child gets A=2 alone.
    for (char** variable = environ; variable && *variable; ++variable) {
        const std::string entry = *variable;
        if (!m_environment.count(entry.substr(0, entry.find('='))))
            environment.push_back(entry);
    }
    for (const auto& [name, value] : m_environment)
        environment.push_back(name + "=" + value);
    // The pointers are taken once the list is complete, since a growing vector moves its strings.
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const bool searchPath = program.find('/') == std::string::npos;
    const int failed = searchPath ? posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                                 argv.data(), envp.data())
                                  : posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes,
                                                argv.data(), envp.data());
    // The write ends must be closed here, or this process would itself keep the pipes open and
    // ReadPipes would never see their end.
    close(output[1]);
    close(error[1]);
    // posix_spawn answers the error number itself instead of setting errno.
    if (failed != 0) {
        close(output[0]);
        close(error[0]);
        throw std::runtime_error("Cannot start " + program + ": " + std::strerror(failed));
    }
    m_pid = pid;
    m_outputPipe = output[0];
    m_errorPipe = error[0];
}

bool CChildProcess::Wait(int timeoutMs)
{
    if (m_pid <= 0)
        return false;
    if (m_ended)
        return true;
    // One deadline covers both stages, reading the pipes and waiting for the exit. If time runs
    // out while reading, the child may still have ended, with a process it started holding the
    // pipes open, so Reap is asked once more.
    std::optional<Clock::time_point> deadline;
    if (timeoutMs >= 0)
        deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    // Both pipes end when the child (and whatever inherited them) has ended.
    if (!ReadPipes(RemainingMs(deadline)))
        return Reap(false);
    if (!deadline)
        return Reap(true);
    // A child can close its outputs and run on. waitpid has no time-out, so it is asked every 5 ms
    // until the deadline.
    while (!Reap(false)) {
        if (RemainingMs(deadline) == 0)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// True when both pipes have reached their end.
bool CChildProcess::ReadPipes(int timeoutMs)
{
    const std::optional<Clock::time_point> deadline =
        timeoutMs < 0 ? std::nullopt : std::optional(Clock::now() + std::chrono::milliseconds(timeoutMs));
    char buffer[65536];
    while (m_outputPipe >= 0 || m_errorPipe >= 0) {
        // poll passes over a negative descriptor and reports nothing for it, so a closed pipe can
        // keep its place.
        pollfd fds[2] = {{m_outputPipe, POLLIN, 0}, {m_errorPipe, POLLIN, 0}};
        // With a time-out of 0 this still answers while data is ready, so ReadPipes(0) takes all
        // that is buffered and then stops.
        const int ready = poll(fds, 2, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw std::runtime_error(std::string("Cannot read from a child program: ") + std::strerror(errno));
        if (ready == 0)
            return false;
        int* pipes[2] = {&m_outputPipe, &m_errorPipe};
        std::string* texts[2] = {&m_output, &m_error};
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too: a pipe that is empty and has no writer left reports that alone,
            // and the read then finds the end. A pipe with no event is not read, as the read would
            // block.
            if (*pipes[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = read(*pipes[i], buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // The end of the pipe and a read error both close it; an interrupted read is tried
                // again in the next round.
                close(*pipes[i]);
                *pipes[i] = -1;
            }
        }
    }
    return true;
}

bool CChildProcess::Reap(bool block)
{
    int status = 0;
    pid_t done;
    do {
        done = waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    // With WNOHANG, 0 means that the child is still running.
    if (done == 0)
        return false;
    if (done < 0)
        throw std::runtime_error(std::string("Cannot wait for a child program: ") + std::strerror(errno));
    // Set before the pipes are read, so that an exception there cannot lead to a second wait for
    // the same process.
    m_ended = true;
    m_endedBySignal = WIFSIGNALED(status);
    // A child ended by SIGKILL (9) gives 137.
    m_exitCode = m_endedBySignal ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    // Whatever is still buffered in the pipes belongs to the output.
    ReadPipes(0);
    // A process the child left behind may still hold the pipes; what it writes from now on is not
    // caught.
    ClosePipes();
    return true;
}

void CChildProcess::Kill()
{
    if (!IsRunning())
        return;
    kill(m_pid, SIGKILL);
    // SIGKILL cannot be caught, so this wait is short as a rule; it also keeps the child from
    // staying a zombie.
    Reap(true);
}

void CChildProcess::ClosePipes()
{
    for (int* pipe : {&m_outputPipe, &m_errorPipe}) {
        if (*pipe >= 0)
            close(*pipe);
        *pipe = -1;
    }
}

int CChildProcess::Run(const std::vector<std::string>& arguments, std::string& output, std::string& error)
{
    CChildProcess child(arguments);
    child.Start();
    child.Wait();
    // Reached only after the child's end: when Start throws, output and error keep what they held.
    output = child.StandardOutput();
    error = child.StandardError();
    return child.ExitCode();
}

} // namespace ZEVO::Core
