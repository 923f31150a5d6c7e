#include "tools/ecgbeats/EcgBeats.h"

#include "core/TempFiles.h"
#include "ecgmodel/CECG.h"
#include "tools/ecgsynth/AecgSynthesizer.h"
#include "tools/tests/ProgramAnswers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

using ZEVO::Tools::PrintBeats;
using ZEVO::Tools::RunEcgBeats;

namespace {

struct Outcome {
    int code;
    std::string out, err;
};

Outcome Beats(const std::vector<std::string>& arguments)
{
    std::ostringstream out, err;
    const int code = RunEcgBeats(arguments, out, err);
    return {code, out.str(), err.str()};
}

std::vector<long> BeatIndexes(const std::string& out)
{
    std::vector<long> indexes;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        long index = 0;
        char lead[16] = {};
        if (std::sscanf(line.c_str(), "BEAT %ld %15s", &index, lead) == 2 && std::string(lead) == "all")
            indexes.push_back(index);
    }
    return indexes;
}

// The program as a user runs it: it loads the plugins of its run folder itself.
Outcome RunProgram(const std::vector<std::string>& arguments)
{
    const ZEVO::Core::CTempFolder folder("ecgbeats-test");
    std::string command = ECGBEATS_PROGRAM;
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " 2>" + folder.File("err");
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, "", "popen failed"};
    std::string out;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = pclose(pipe);
    std::ifstream err(folder.File("err"));
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out,
            std::string(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>())};
}

} // namespace

// Five minutes of MIT-BIH record 208: physiological RR intervals except in the two stretches of
// artefact (about 96-99 s and 207-215 s).
TEST(EcgBeats, PrintsTheBeatsOfARawTextSignal)
{
    const Outcome run = Beats({"--rate", "360", "--units-per-mv", "200", "--zero", "1024",
                           std::string(SHARED_DATA_DIR) + "/mitdb208-excerpt-360hz.txt"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<long> beats = BeatIndexes(run.out);
    EXPECT_EQ(beats.size(), 510u);
    EXPECT_NE(run.out.find("# 510 beats at 360 Hz\n"), std::string::npos);
    for (std::size_t i = 1; i < beats.size(); ++i) {
        const double t = beats[i] / 360.0, rr = (beats[i] - beats[i - 1]) / 360.0;
        if ((t > 96 && t < 99.5) || (t > 207 && t < 215))
            continue;
        EXPECT_GT(rr, 0.25) << t;
        EXPECT_LT(rr, 2.0) << t;
    }
}

TEST(EcgBeats, PrintsTheBeatsOfAFileThroughThePoolAndRefusesBadInput)
{
    const Outcome program = RunProgram({std::string(SHARED_DATA_DIR) + "/hl7-example-aecg.xml"});
    EXPECT_EQ(program.code, 0) << program.out << program.err;
    // Ten seconds of a regular sinus rhythm at about 72 per minute.
    EXPECT_EQ(BeatIndexes(program.out).size(), 12u) << program.out;

    const struct {
        std::vector<std::string> arguments;
        int code;
        const char* message;
    } cases[] = {
        {{}, 2, "usage: ecgbeats FILE"},
        {{"--rate", "0", "x.txt"}, 2, "--rate needs a sample rate of 1 to 65535 Hz"},
        {{"--rate", "360", "--zero"}, 2, "--zero needs a whole number"},
        {{"--rate", "360", "--bogus", "x.txt"}, 2, "unknown option '--bogus'"},
        {{"--rate", "360", std::string(TEST_DATA_DIR) + "/missing.txt"}, 1, "Cannot open"},
        {{"--rate", "360", std::string(TEST_DATA_DIR) + "/not_a_number.txt"}, 1, "not_a_number.txt:3: not a whole number: abc"},
        {{"--rate", "360", "--zero", "-1024", std::string(TEST_DATA_DIR) + "/beyond_16_bits.txt"}, 1,
         "beyond_16_bits.txt:3: value beyond 16 bits after the zero"},
    };
    for (const auto& c : cases) {
        const Outcome run = Beats(c.arguments);
        EXPECT_EQ(run.code, c.code) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Each refused line says what was wrong, naming the option and the value it was given, and the
// usage; --help anywhere answers with the help alone.
TEST(EcgBeats, AnswersEachCommandLine)
{
    const std::string usage = "usage: ecgbeats FILE\n"
                              "       ecgbeats --rate HZ --units-per-mv UNITS --zero VALUE FILE.txt\n";
    const std::string help = Beats({"--help"}).out;
    EXPECT_EQ(help.substr(0, usage.size()), usage);
    const std::string rate = "ecgbeats: --rate needs a sample rate of 1 to 65535 Hz";
    const std::string missing = "/no/such/folder/recording.xml";
    const ZEVO::Tools::ProgramAnswer answers[] = {
        {{"--help"}, help, "", 0},
        {{"--rate", "abc", "x.txt", "-h"}, help, "", 0},
        {{"--bogus", "--help"}, help, "", 0},
        {{}, "", "ecgbeats: no FILE\n" + usage, 2},
        {{"--rate", "abc", "x.txt"}, "", rate + ", not 'abc'\n" + usage, 2},
        {{"--rate", "0", "x.txt"}, "", rate + ", not '0'\n" + usage, 2},
        {{"x.txt", "--rate"}, "", rate + "\n" + usage, 2},
        {{"--units-per-mv", "200", "x.txt"}, "",
         "ecgbeats: --rate is missing: a signal given as text needs its sample rate\n" + usage, 2},
        {{"--rate", "360", "--units-per-mv", "0", "x.txt"}, "", "ecgbeats: --units-per-mv needs 1 to 65535, not '0'\n" + usage, 2},
        {{"--rate", "360", "--zero", "1.5", "x.txt"}, "", "ecgbeats: --zero needs a whole number, not '1.5'\n" + usage, 2},
        {{"--rate", "360", "--units-per-mv", "200"}, "", "ecgbeats: no FILE\n" + usage, 2},
        {{"--bogus", "x.txt"}, "", "ecgbeats: unknown option '--bogus'\n" + usage, 2},
        {{"a.txt", "b.txt"}, "", "ecgbeats: one FILE only, not 'a.txt' and 'b.txt'\n" + usage, 2},
        {{missing}, "", "ecgbeats: Path '" + missing + "' does not exist.\n", 1},
    };
    ZEVO::Tools::ExpectAnswers(ECGBEATS_PROGRAM, answers);
}

// --help says what the tool prints and names each option of the usage with what it does and its
// default; the defaults it states are the ones the tool uses.
TEST(EcgBeats, HelpListsEachOptionWithItsMeaningAndDefault)
{
    const Outcome asked = Beats({"--help"});
    ASSERT_EQ(asked.code, 0);
    const std::string& help = asked.out;
    EXPECT_NE(help.find("BEAT <sample index> all"), std::string::npos) << help;
    const std::string usage = help.substr(0, help.find("\n", help.find("\n") + 1));
    std::vector<std::string> stated;
    for (std::size_t at = usage.find(" --"); at != std::string::npos; at = usage.find(" --", at + 1)) {
        const std::string option = usage.substr(at + 1, usage.find(' ', at + 1) - at - 1);
        SCOPED_TRACE(option);
        const std::string text = ZEVO::Tools::OptionHelp(help, option);
        EXPECT_GT(text.size(), option.size() + 30) << "what " << option << " does:\n" << help;
        const std::size_t defaultAt = text.find("(default ");
        if (option == "--rate") {
            EXPECT_NE(text.find("no default"), std::string::npos) << text;
            continue;
        }
        ASSERT_NE(defaultAt, std::string::npos) << text;
        stated.push_back(option);
        stated.push_back(text.substr(defaultAt + 9, text.find(')', defaultAt) - defaultAt - 9));
    }
    EXPECT_EQ(stated.size(), 4u) << help;
    EXPECT_NE(help.find("\n  -h, --help "), std::string::npos);

    const std::string signal = std::string(SHARED_DATA_DIR) + "/mitdb208-excerpt-360hz.txt";
    std::vector<std::string> given{"--rate", "360"};
    given.insert(given.end(), stated.begin(), stated.end());
    given.push_back(signal);
    const Outcome withDefaults = Beats(given);
    const Outcome without = Beats({"--rate", "360", signal});
    EXPECT_EQ(without.code, 0);
    EXPECT_EQ(withDefaults.out, without.out);
    EXPECT_EQ(withDefaults.code, without.code);
}

// The progress of the shape comparison comes from the comparison itself, row by row, on its own
// stream: what the beats print stays as it was. Work below the threshold (here all of it, as the
// tool runs) says nothing.
TEST(EcgBeats, ShowsTheProgressOfALongComparisonApartFromTheBeats)
{
    const std::string signal = std::string(SHARED_DATA_DIR) + "/mitdb208-excerpt-360hz.txt";
    const Outcome run = Beats({"--rate", "360", "--units-per-mv", "200", "--zero", "1024", signal});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::size_t beats = BeatIndexes(run.out).size();

    ZEVO::CECG ecg;
    ZEVO::Tools::ReadTextSignal(signal, 360, 200, 1024, ecg);
    std::ostringstream out, err;
    ASSERT_TRUE(PrintBeats(ecg, out, ZEVO::Tools::ShapeProgressLines(err, "test: ", 1)));
    EXPECT_EQ(out.str(), run.out);
    // One lead: a line as it starts, then one at each tenth of its pairs, the last at all of them.
    // This excerpt needs the detector's second pass (on low-passed leads), whose beats are those
    // printed; in each pass a few beats' comparisons come out even and are compared again with
    // every window.
    struct Round {
        std::vector<unsigned long long> percents;
        unsigned long long compared = 0, pairs = 0;
    };
    Round rounds[4]; // first pass, its beats again, second pass, its beats again
    std::size_t last = 0;
    std::istringstream lines(err.str());
    for (std::string line; std::getline(lines, line);) {
        const std::string secondPass = "second pass, on leads low-passed at 30 Hz: ";
        const std::string again = "comparing again the shapes of the beats that came out even";
        std::size_t round = 0;
        if (line.find(secondPass) != std::string::npos) {
            line.erase(line.find(secondPass), secondPass.size());
            round += 2;
        }
        if (line.find(again) != std::string::npos) {
            line.replace(line.find(again), again.size(), "comparing the shapes of the beats");
            round += 1;
        }
        EXPECT_GE(round, last) << "in order";
        last = round;
        unsigned long long percent = 0;
        ASSERT_EQ(std::sscanf(line.c_str(),
                              "ecgbeats: test: comparing the shapes of the beats, lead 1 of 1: %llu%% (%llu of %llu pairs)",
                              &percent, &rounds[round].compared, &rounds[round].pairs),
                  3)
            << line;
        EXPECT_EQ(percent, rounds[round].compared * 100 / rounds[round].pairs) << line;
        rounds[round].percents.push_back(percent);
    }
    for (const Round& round : rounds) {
        ASSERT_FALSE(round.percents.empty()) << err.str();
        EXPECT_TRUE(std::is_sorted(round.percents.begin(), round.percents.end())) << err.str();
        EXPECT_EQ(round.compared, round.pairs) << err.str();
    }
    EXPECT_EQ(rounds[2].percents.size(), 11u) << err.str();
    EXPECT_LT(rounds[2].percents.front(), 10u);
    // Every pair of the windows of the beats (all but those too near either end), each with itself.
    std::size_t windows = 0;
    for (std::size_t n = beats - 2; n <= beats; ++n)
        if (rounds[2].pairs == n * (n + 1) / 2)
            windows = n;
    ASSERT_NE(windows, 0u) << rounds[2].pairs << " pairs of " << beats << " beats";
    EXPECT_EQ(rounds[3].pairs % windows, 0u) << rounds[3].pairs;
}

// The detector gives up after its second pass; the one comment line then says what ended it, and
// nothing else is printed.
TEST(EcgBeats, SaysWhichResultOfTheDetectorLeftNoBeats)
{
    const ZEVO::Core::CTempFolder folder("ecgbeats-test");
    {
        std::ofstream flat(folder.File("flat.txt"));
        flat << "# two seconds of a flat line at 500 Hz\n";
        for (int s = 0; s < 1000; ++s)
            flat << "0\n";
    }
    for (const double heartRate : {25.0, 160.0}) {
        ZEVO::Tools::SynthOptions options;
        options.leadCount = 1;
        options.seconds = 20.0;
        options.heartRate = heartRate;
        options.annotations = options.median = false;
        std::ofstream file(folder.File("rate" + std::to_string(int(heartRate)) + ".xml"), std::ios::binary);
        ZEVO::Tools::WriteSyntheticAecg(options, file);
    }
    const struct {
        std::vector<std::string> arguments;
        const char* out;
    } cases[] = {
        {{"--rate", "500", folder.File("flat.txt")}, "# no beats found\n"},
        // A regular rhythm whose beats all are found, too slow or too fast.
        {{folder.File("rate25.xml")}, "# ECG 1\n# no beats: the heart rate of 24.9 per minute is outside 30 to 150\n"},
        {{folder.File("rate160.xml")}, "# ECG 1\n# no beats: the heart rate of 160.4 per minute is outside 30 to 150\n"},
        // The first ten seconds of a real Holter recording: a regular rhythm of 9 beats, but each
        // lead puts its QRS positions where its own largest deviation lies, up to 60 ms from the
        // others', so the centre of each beat's cluster lies elsewhere in the complex from beat to
        // beat, the beats' windows do not line up, and no beat's correlations reach 0.8, in either
        // pass.
        {{std::string(ISHNE_EXCERPT)},
         "# ECG 1\n# no beats: the heart rate is undefined, no two successive beats of the 9 found have a "
         "normal shape\n"},
    };
    for (const auto& c : cases) {
        const Outcome run = RunProgram(c.arguments);
        EXPECT_EQ(run.code, 1) << c.arguments.back();
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
    }

    // Leads of unequal lengths, which no reader hands out.
    ZEVO::CECG ecg;
    for (const std::size_t length : {5000u, 4999u}) {
        auto* lead = ecg.AddChannel(ZEVO::CLeadID(ZEVO::LeadSpecification::UNKNOWN, ""), 200, 500, 0);
        lead->m_samples.assign(length, 0);
        for (std::size_t s = 0; s + 1 < length; s += 7)
            lead->m_samples[s] = 400;
    }
    std::ostringstream out;
    EXPECT_FALSE(PrintBeats(ecg, out));
    EXPECT_EQ(out.str(), "# the leads are not in synch: no beats\n");
}
