// A benchmark's scratch folder goes however the benchmark ends: stopped by a signal sent to it or
// to its whole process group (as Ctrl+C and a closed terminal send them), killed, or ended with or
// without its destructors. Each run is a program of its own with a temporary folder of the test's.
#include "core/TempFiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The deadlines only end a run that went wrong; a run that goes right takes a fraction of them.
constexpr auto FolderMadeWithin = std::chrono::seconds(120);
constexpr auto EndWithin = std::chrono::seconds(60);
constexpr auto FolderGoneWithin = std::chrono::seconds(60);

// Starts program with arguments in a process group of its own and temporaryFolder as its TMPDIR.
pid_t Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& temporaryFolder)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "TMPDIR=", 7) != 0)
            environment.emplace_back(*variable);
    environment.push_back("TMPDIR=" + temporaryFolder);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv, envp;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

// The folders of temporaryFolder whose names start with prefix and that hold a file.
bool HoldsAFolderWithAFile(const std::string& temporaryFolder, const std::string& prefix)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(temporaryFolder, error))
        if (entry.path().filename().string().rfind(prefix, 0) == 0
            && fs::recursive_directory_iterator(entry.path(), error) != fs::recursive_directory_iterator())
            return true;
    return false;
}

bool IsEmpty(const std::string& folder)
{
    std::error_code error;
    return fs::is_empty(folder, error) && !error;
}

// Whether the child ended within the deadline; its status is set then. A child that did not is
// killed with its group and reaped.
bool Ended(pid_t pid, int& status)
{
    const auto deadline = Clock::now() + EndWithin;
    while (Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

bool BecomesEmpty(const std::string& folder)
{
    const auto deadline = Clock::now() + FolderGoneWithin;
    while (!IsEmpty(folder) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return IsEmpty(folder);
}

// How a run ends: by a signal (to the program, or to its whole process group as a terminal sends
// Ctrl+C and a hang-up), or, with signal 0, by itself as the probe's argument says.
struct End {
    const char* how;
    int signal;
    bool toGroup;
    const char* what;
};

std::string Listing(const std::string& folder)
{
    std::string names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error))
        names += " " + entry.path().string();
    return names;
}

// Runs program until its scratch folder (prefix) holds a file, ends it as end says and expects
// the folder gone.
void ExpectNothingLeft(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& prefix, const End& end)
{
    SCOPED_TRACE(end.what);
    const ZEVO::Core::CTempFolder temporary("benchsupport_scratch_tests.");
    const pid_t pid = Start(program, arguments, temporary.Path());
    ASSERT_GT(pid, 0) << "cannot start " << program;
    int status = 0;
    if (end.signal != 0) {
        const auto deadline = Clock::now() + FolderMadeWithin;
        while (!HoldsAFolderWithAFile(temporary.Path(), prefix) && Clock::now() < deadline
               && waitpid(pid, &status, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!HoldsAFolderWithAFile(temporary.Path(), prefix)) {
            const bool ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) {
                kill(-pid, SIGKILL);
                waitpid(pid, &status, 0);
            }
            FAIL() << program << " made no scratch folder " << prefix << "* with a file "
                   << (ended ? "before it ended (status " + std::to_string(status) + ")" : std::string("in time"));
        }
        ASSERT_EQ(kill(end.toGroup ? -pid : pid, end.signal), 0);
    }
    ASSERT_TRUE(Ended(pid, status)) << program << " did not end in time";
    if (end.signal != 0) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == end.signal) << "status " << status;
    } else {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_TRUE(BecomesEmpty(temporary.Path())) << "left:" << Listing(temporary.Path());
}

} // namespace

TEST(BenchScratchFolder, GoesHoweverTheProgramEnds)
{
    const End ends[] = {
        {"wait", SIGTERM, false, "SIGTERM to the program"},
        {"wait", SIGINT, true, "Ctrl+C: SIGINT to its process group"},
        {"wait", SIGHUP, true, "a closed terminal: SIGHUP to its process group"},
        {"wait", SIGQUIT, true, "Ctrl+\\: SIGQUIT to its process group"},
        {"wait", SIGKILL, false, "SIGKILL to the program"},
        {"exit", 0, false, "the end of main"},
        {"abandon", 0, false, "an end that runs no destructors"},
    };
    for (const End& end : ends)
        ExpectNothingLeft(SCRATCH_PROBE_PROGRAM, {end.how}, "benchsupport_scratch_probe.", end);
}

// The HL7 open benchmark stopped while it writes its day-long recording.
TEST(BenchScratchFolder, AStoppedBenchmarkLeavesNothing)
{
    const std::vector<std::string> arguments{"--benchmark_filter=^BareSax2Pass/holter_1lead_24h/"};
    const End ends[] = {
        {"", SIGTERM, false, "SIGTERM to the benchmark"},
        {"", SIGINT, true, "Ctrl+C: SIGINT to its process group"},
    };
    for (const End& end : ends)
        ExpectNothingLeft(HARNEL_OPEN_BENCH_PROGRAM, arguments, "bench_harnel_open.", end);
}
