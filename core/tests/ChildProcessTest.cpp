/*
 * Runs CChildProcess against a small helper program whose first argument selects what it does, and
 * checks what comes back: exit code, both output streams and errors at the start. Child builds the
 * command line; a test then either calls Run, which does the whole job, or goes through Start and
 * Wait to look at the child in between. Further tests fix what a child may inherit: its own
 * environment, no extra descriptors, no ignored or blocked signals.
 */
#include "core/CChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

using ZEVO::Core::CChildProcess;

namespace {
std::vector<std::string> Child(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), CHILD_PROGRAM);
    return arguments;
}
} // namespace

TEST(CChildProcess, ReportsTheExitCode)
{
    // 255 is the largest code that an exit status can carry, as it has eight bits.
    for (int code : {0, 1, 42, 255}) {
        std::string output, error;
        EXPECT_EQ(CChildProcess::Run(Child({"exit", std::to_string(code)}), output, error), code);
    }
    CChildProcess killed(Child({"kill"}));
    killed.Start();
    ASSERT_TRUE(killed.Wait());
    EXPECT_TRUE(killed.EndedBySignal());
    // The child kills itself with SIGKILL, number 9, so the code is 137, as a shell would report
    // it.
    EXPECT_EQ(killed.ExitCode(), 128 + 9);
}

TEST(CChildProcess, PassesArgumentsUnchanged)
{
    // Quotes, blanks, an empty string and shell characters would all change if the arguments were
    // joined into one line or passed through a shell.
    const std::vector<std::string> arguments = {"two words", "\"quoted\"", "it's", "", "back\\slash", "$HOME",
                                                "*", "; rm -rf x", "a\tb", "--x=\"y z\""};
    std::vector<std::string> call = {"args"};
    call.insert(call.end(), arguments.begin(), arguments.end());
    std::string output, error;
    ASSERT_EQ(CChildProcess::Run(Child(call), output, error), 0) << error;
    std::string expected;
    for (const auto& argument : arguments)
        expected += "<" + argument + ">\n";
    EXPECT_EQ(output, expected);
}

TEST(CChildProcess, DrainsLargeOutputOnBothStreamsWithoutDeadlock)
{
    // The size is a multiple of the 4096 bytes that the child writes at a time, 2048 rounds per
    // stream; otherwise the last block would make the output longer than asked for.
    const long size = 8L * 1024 * 1024;
    CChildProcess child(Child({"flood", std::to_string(size)}));
    child.Start();
    ASSERT_TRUE(child.Wait(60000)) << "the child blocked on a full pipe";
    EXPECT_EQ(child.ExitCode(), 3);
    EXPECT_EQ(child.StandardError().size(), static_cast<size_t>(size));
    EXPECT_EQ(child.StandardOutput().size(), static_cast<size_t>(size));
    EXPECT_EQ(child.StandardError().find_first_not_of('e'), std::string::npos);
}

TEST(CChildProcess, WaitTimesOutAndKillEndsTheChild)
{
    CChildProcess child(Child({"sleep", "10000"}));
    child.Start();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(child.Wait(100));
    // The child sleeps for ten seconds, so staying under five shows that Wait returned on its
    // timeout and not because the child ended.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(child.IsRunning());
    child.Kill();
    EXPECT_FALSE(child.IsRunning());
    EXPECT_TRUE(child.EndedBySignal());
}

TEST(CChildProcess, DestroyingARunningChildThatCannotBeWaitedForDoesNotThrow)
{
    // With SIGCHLD ignored the system reaps the child itself, so waiting for it fails.
    struct sigaction ignore{};
    struct sigaction previous{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &previous), 0);
    {
        // The inner block makes the destructor run while SIGCHLD is still ignored.
        CChildProcess child(Child({"sleep", "10000"}));
        child.Start();
        EXPECT_TRUE(child.IsRunning());
    }
    sigaction(SIGCHLD, &previous, nullptr);
}

TEST(CChildProcess, ChildGetsItsOwnEnvironmentNoStdinAndNoInheritedDescriptors)
{
    // A descriptor opened this way survives exec unless the child's side is closed on purpose. The
    // child counts its descriptors from 3 upwards and must print 0.
    const int leaked = open("/dev/null", O_RDONLY); // without O_CLOEXEC
    ASSERT_GE(leaked, 0);
    CChildProcess env(Child({"env", "ZEVO_CHILD_TEST"}));
    env.SetEnvironmentVariable("ZEVO_CHILD_TEST", "value with spaces");
    env.Start();
    env.Wait();
    EXPECT_EQ(env.StandardOutput(), "value with spaces");
    // The variable was set for the child alone and must not show up in this process.
    EXPECT_EQ(getenv("ZEVO_CHILD_TEST"), nullptr);

    std::string output, error;
    EXPECT_EQ(CChildProcess::Run(Child({"descriptors"}), output, error), 0);
    EXPECT_EQ(output, "0");
    // The child returns 0 if its first read meets the end of input at once.
    EXPECT_EQ(CChildProcess::Run(Child({"stdin"}), output, error), 0);
    close(leaked);
}

// A child starts as from a fresh shell, whatever this process does with its signals: one ignored
// here (SIGHUP under nohup, SIGPIPE) is not ignored there, and none is blocked.
TEST(CChildProcess, ChildStartsWithEverySignalsDefaultActionAndNoneBlocked)
{
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction formerHangUp{}, formerPipe{};
    // Ignored signals stay ignored across exec, unlike handlers, and the signal mask is inherited
    // too, so both have to be reset for the child.
    sigaction(SIGHUP, &ignore, &formerHangUp);
    sigaction(SIGPIPE, &ignore, &formerPipe);
    sigset_t blocked, formerMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigaddset(&blocked, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &blocked, &formerMask);

    std::string output, error;
    const int code = CChildProcess::Run(Child({"signals"}), output, error);

    // The former state is put back before the checks, so that the tests that follow do not run
    // with these signals ignored or blocked.
    pthread_sigmask(SIG_SETMASK, &formerMask, nullptr);
    sigaction(SIGHUP, &formerHangUp, nullptr);
    sigaction(SIGPIPE, &formerPipe, nullptr);
    EXPECT_EQ(code, 0) << error;
    // The kernel lists the blocked signals first.
    EXPECT_EQ(output, "blocked:\nignored:\n");
}

TEST(CChildProcess, FailsToStartAMissingProgram)
{
    CChildProcess missing({"/no/such/program", "x"});
    try {
        missing.Start();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // The failure has to reach the caller as an exception from Start with the system's reason,
        // not as an exit code of the child.
        EXPECT_STREQ(error.what(), "Cannot start /no/such/program: No such file or directory");
    }
    CChildProcess unknownName({"zevo-no-such-program-on-path"});
    EXPECT_THROW(unknownName.Start(), std::runtime_error);
    EXPECT_THROW(CChildProcess({}).Start(), std::runtime_error);
}
