#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ZEVO::Core {

// A child program started with an argument vector (never through a shell),
// standard input from /dev/null, standard output and standard error caught in
// pipes that are read while the child runs, so a child that writes much to
// either never blocks. The child starts with every signal's default action and
// none blocked, whatever this process ignores or blocks. Destroying a running
// child kills it.
class CChildProcess
{
public:
    // arguments[0] is the program: a path, or a bare name looked up in PATH.
    explicit CChildProcess(std::vector<std::string> arguments);
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    ~CChildProcess();

    // Set in the child's environment only (before Start).
    void SetEnvironmentVariable(const std::string& name, const std::string& value);

    // Throws std::runtime_error "Cannot start <program>: <reason>" when the
    // program cannot be started (also when it does not exist).
    void Start();

    // Reads both pipes until the child has ended or timeoutMs milliseconds have
    // passed (a negative time-out waits for ever). True when the child has ended.
    bool Wait(int timeoutMs = -1);

    bool IsRunning() const { return m_pid > 0 && !m_ended; }

    // Kills a running child (SIGKILL) and waits for it.
    void Kill();

    // After the end: the exit status (0 to 255), or 128 + the signal's number
    // when a signal ended the child.
    int ExitCode() const { return m_exitCode; }
    bool EndedBySignal() const { return m_endedBySignal; }

    const std::string& StandardOutput() const { return m_output; }
    const std::string& StandardError() const { return m_error; }

    // Starts the program, waits for its end and answers its exit code.
    static int Run(const std::vector<std::string>& arguments, std::string& output, std::string& error);

private:
    bool ReadPipes(int timeoutMs);
    bool Reap(bool block);
    void ClosePipes();

    std::vector<std::string> m_arguments;
    std::map<std::string, std::string> m_environment;
    pid_t m_pid = -1;
    int m_outputPipe = -1;
    int m_errorPipe = -1;
    bool m_ended = false;
    int m_exitCode = -1;
    bool m_endedBySignal = false;
    std::string m_output;
    std::string m_error;
};

} // namespace ZEVO::Core
