// ecgsynth as a user runs it: the real program as a child, with the signals' default actions.
#include "core/CChildProcess.h"
#include "core/TempFiles.h"
#include "tools/tests/ProgramAnswers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string Kept = "a recording the user keeps\n";

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The biggest file in folder other than name, in bytes; -1 when there is none.
long long OtherFileSize(const std::string& folder, const std::string& name)
{
    long long biggest = -1;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename() == name)
            continue;
        const auto size = entry.file_size(error);
        if (!error)
            biggest = std::max(biggest, static_cast<long long>(size));
    }
    return biggest;
}

// ecgsynth started as a shell starts it from a terminal: every signal the test touches has its
// default action, whatever this process has; output and errors go to files of logs; the file
// size limit is fileSizeLimit bytes when above 0; no core file is written.
pid_t Start(const std::vector<std::string>& arguments, const std::string& logs, rlim_t fileSizeLimit = 0)
{
    std::vector<std::string> line{ECGSYNTH_PROGRAM};
    line.insert(line.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : line)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string out = logs + "/stdout", err = logs + "/stderr";
    const pid_t child = fork();
    if (child != 0)
        return child;
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXFSZ})
        std::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (fileSizeLimit > 0) {
        const rlimit bound{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &bound);
    }
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFd < 0 || errFd < 0 || dup2(outFd, STDOUT_FILENO) < 0 || dup2(errFd, STDERR_FILENO) < 0)
        _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
}

// Waits up to a minute for the child's end; its wait status, or -1 after it was killed for
// taking longer.
int WaitForEnd(pid_t child)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

std::string Described(int status)
{
    if (status == -1)
        return "still running after a minute";
    if (WIFSIGNALED(status))
        return std::string("ended by ") + strsignal(WTERMSIG(status));
    return "exit code " + std::to_string(WEXITSTATUS(status));
}

} // namespace

// A day-long recording stopped a moment into its write, as Ctrl+C, Ctrl+\, kill or a closed
// terminal stop it: the program ends by that signal, and the folder holds what it held before, the
// old file as it was or no file at all.
TEST(EcgSynthProgram, ASignalThatEndsAWriteLeavesNoTemporaryFile)
{
    const struct {
        int signal;
        bool existing;
    } cases[] = {{SIGINT, true}, {SIGQUIT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGINT, false}, {SIGQUIT, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.existing ? ", over a file" : ", a new file"));
        const ZEVO::Core::CTempFolder logs("ecgsynth-logs");
        const ZEVO::Core::CTempFolder folder("ecgsynth-out");
        const std::string target = folder.File("day.xml");
        if (c.existing)
            std::ofstream(target) << Kept;
        const pid_t child = Start({"--seconds", "86400", target}, logs.Path());
        ASSERT_GT(child, 0);
        // A megabyte of the recording written: the program is well inside its write.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        pid_t ended = 0;
        while (OtherFileSize(folder.Path(), "day.xml") < (1 << 20) && std::chrono::steady_clock::now() < deadline &&
               (ended = waitpid(child, &status, WNOHANG)) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(ended, 0) << "ecgsynth ended before it was stopped: " << Described(status) << ", "
                            << Contents(logs.File("stderr"));
        kill(child, c.signal);
        status = WaitForEnd(child);

        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << Described(status);
        EXPECT_EQ(Names(folder.Path()), c.existing ? std::vector<std::string>{"day.xml"} : std::vector<std::string>{});
        if (c.existing) {
            EXPECT_EQ(Contents(target), Kept);
        }
        EXPECT_EQ(Contents(logs.File("stderr")), "");
    }
}

// The file size limit passed half-way through the write: the program ends by SIGXFSZ (exit status
// 153 in a shell), as a program the limit stops ends, and the old file stays without a temporary
// file beside it.
TEST(EcgSynthProgram, AWritePastTheFileSizeLimitLeavesNoTemporaryFile)
{
    const ZEVO::Core::CTempFolder logs("ecgsynth-logs");
    const ZEVO::Core::CTempFolder folder("ecgsynth-out");
    const std::string target = folder.File("existing.xml");
    std::ofstream(target) << Kept;
    const int status = WaitForEnd(Start({target}, logs.Path(), 16 * 1024));

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << Described(status);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"existing.xml"});
    EXPECT_EQ(Contents(target), Kept);
}

// Command lines refused, or answered with the help, before any file is touched.
TEST(EcgSynthProgram, AnswersEachCommandLine)
{
    const std::string usage = "usage: ecgsynth [--leads 1|12] [--seconds S] [--rate HZ] [--heart-rate BPM] "
                              "[--no-annotations] [--no-median] OUTPUT\n";
    std::string help, err;
    ASSERT_EQ(ZEVO::Core::CChildProcess::Run({ECGSYNTH_PROGRAM, "--help"}, help, err), 0);
    EXPECT_EQ(help.substr(0, usage.size()), usage);
    const ZEVO::Tools::ProgramAnswer answers[] = {
        {{"-h"}, help, "", 0},
        {{"--leads", "1", "--help"}, help, "", 0},
        {{"out.xml", "-h"}, help, "", 0},
        {{"--bogus", "--help"}, help, "", 0},
        {{}, "", "ecgsynth: no OUTPUT\n" + usage, 2},
        {{"--bogus", "out.xml"}, "", "ecgsynth: unknown option '--bogus'\n" + usage, 2},
        {{"--leads", "1"}, "", "ecgsynth: no OUTPUT\n" + usage, 2},
        {{"--rate", "abc", "out.xml"}, "", "ecgsynth: --rate takes a whole number of 1 to 1000 Hz, not 'abc'\n", 2},
        {{"out.xml", "--seconds"}, "", "ecgsynth: --seconds needs a value\n", 2},
    };
    ZEVO::Tools::ExpectAnswers(ECGSYNTH_PROGRAM, answers);
}

// --help names every option of the usage line with what it does, and the defaults it states are the
// ones the program uses: a recording made with them given is the one made without them.
TEST(EcgSynthProgram, HelpListsEachOptionWithItsMeaningAndDefault)
{
    std::string help, err;
    ASSERT_EQ(ZEVO::Core::CChildProcess::Run({ECGSYNTH_PROGRAM, "--help"}, help, err), 0);
    const std::string usage = help.substr(0, help.find('\n'));
    std::vector<std::string> stated;
    for (std::size_t at = usage.find("[--"); at != std::string::npos; at = usage.find("[--", at + 1)) {
        const std::size_t end = usage.find_first_of(" ]", at);
        const std::string option = usage.substr(at + 1, end - at - 1);
        SCOPED_TRACE(option);
        const std::string text = ZEVO::Tools::OptionHelp(help, option);
        EXPECT_GT(text.size(), option.size() + 30) << "what " << option << " does:\n" << help;
        const std::size_t defaultAt = text.find("(default");
        ASSERT_NE(defaultAt, std::string::npos) << text;
        if (usage[end] == ' ') {
            stated.push_back(option);
            stated.push_back(text.substr(defaultAt + 9, text.find(')', defaultAt) - defaultAt - 9));
        }
    }
    EXPECT_EQ(stated.size(), 8u) << "the four options that take a value";
    EXPECT_NE(help.find("\n  -h, --help "), std::string::npos);

    const ZEVO::Core::CTempFolder folder("ecgsynth-defaults");
    std::vector<std::string> given{ECGSYNTH_PROGRAM};
    given.insert(given.end(), stated.begin(), stated.end());
    given.push_back(folder.File("given.xml"));
    std::string out;
    ASSERT_EQ(ZEVO::Core::CChildProcess::Run(given, out, err), 0) << err;
    ASSERT_EQ(ZEVO::Core::CChildProcess::Run({ECGSYNTH_PROGRAM, folder.File("default.xml")}, out, err), 0) << err;
    EXPECT_TRUE(Contents(folder.File("given.xml")) == Contents(folder.File("default.xml")));
    EXPECT_GT(Contents(folder.File("default.xml")).size(), 1000u);
}
