// The numbers the tools' command lines take, by one rule for every tool and option, checked on the
// programs themselves.
#include "tools/common/CommandLineNumbers.h"

#include "core/CChildProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One option of one tool that takes a number, and a value it takes; before: what the line gives
// first (a text signal's rate, so that ecgbeats loads no plugins).
struct NumberOption {
    const char* program;
    const char* tool;
    const char* option;
    std::string value;
    std::vector<std::string> before;
};

// How a number may be written: the value as it is given, and as it is changed.
struct Spelling {
    const char* name;
    std::string (*spell)(const std::string& value);
    bool taken;
};

} // namespace

// Every tool takes a number written as a C program writes it, and nothing around it: a stray blank
// (a shell's quoting), a plus sign or a base prefix makes the whole argument refused with the
// option's own message, never a value read from part of it. The option after it shows whether the
// value was taken: an unknown option is refused next, and nothing is read or written.
TEST(ToolCommandLines, TakeEveryNumberByOneRule)
{
    const std::vector<NumberOption> options = {
        {ECGSYNTH_PROGRAM, "ecgsynth", "--leads", "12", {}},
        {ECGSYNTH_PROGRAM, "ecgsynth", "--seconds", "5", {}},
        {ECGSYNTH_PROGRAM, "ecgsynth", "--rate", "500", {}},
        {ECGSYNTH_PROGRAM, "ecgsynth", "--heart-rate", "72", {}},
        {ECGBEATS_PROGRAM, "ecgbeats", "--rate", "500", {}},
        {ECGBEATS_PROGRAM, "ecgbeats", "--units-per-mv", "200", {"--rate", "500"}},
        {ECGBEATS_PROGRAM, "ecgbeats", "--zero", "100", {"--rate", "500"}},
    };
    const std::vector<Spelling> spellings = {
        {"as it is", [](const std::string& v) { return v; }, true},
        {"with a leading zero", [](const std::string& v) { return "0" + v; }, true},
        {"with a blank before", [](const std::string& v) { return " " + v; }, false},
        {"with a blank after", [](const std::string& v) { return v + " "; }, false},
        {"with a tab before", [](const std::string& v) { return "\t" + v; }, false},
        {"with a line end after", [](const std::string& v) { return v + "\n"; }, false},
        {"with a plus sign", [](const std::string& v) { return "+" + v; }, false},
        {"with a plus sign and a blank", [](const std::string& v) { return " +" + v; }, false},
        {"with a base prefix", [](const std::string& v) { return "0x" + v; }, false},
        {"followed by a unit", [](const std::string& v) { return v + "Hz"; }, false},
        {"empty", [](const std::string&) { return std::string(); }, false},
    };
    for (const NumberOption& o : options) {
        for (const Spelling& s : spellings) {
            const std::string value = s.spell(o.value);
            SCOPED_TRACE(std::string(o.tool) + " " + o.option + " " + s.name);
            std::string out, err;
            std::vector<std::string> line{o.program};
            line.insert(line.end(), o.before.begin(), o.before.end());
            line.insert(line.end(), {o.option, value, "--bogus", "out.xml"});
            const int code = ZEVO::Core::CChildProcess::Run(line, out, err);
            EXPECT_EQ(code, 2);
            EXPECT_EQ(out, "");
            const std::string refusedTheValue = std::string(o.tool) + ": " + o.option + " ";
            const std::string refusedTheNext = std::string(o.tool) + ": unknown option '--bogus'\n";
            if (s.taken) {
                EXPECT_EQ(err.substr(0, refusedTheNext.size()), refusedTheNext);
            } else {
                EXPECT_EQ(err.substr(0, refusedTheValue.size()), refusedTheValue);
                EXPECT_NE(err.find("not '" + value + "'"), std::string::npos) << err;
            }
        }
    }
}

// The rule itself, where the programs' ranges would hide it: the sign, fractions and exponents, the
// limits of the types, and what is no finite number.
TEST(ReadCommandLineNumber, ReadsTheWholeArgumentOrNothing)
{
    using ZEVO::Tools::ReadCommandLineNumber;
    const struct {
        std::string argument;
        bool whole;
        bool asDouble;
        double value;
    } cases[] = {
        {"0", true, true, 0.0},
        {"-5", true, true, -5.0},
        {"2147483647", true, true, 2147483647.0},
        {"-2147483648", true, true, -2147483648.0},
        {"2147483648", false, true, 2147483648.0},
        {"0.5", false, true, 0.5},
        {".5", false, true, 0.5},
        {"2e3", false, true, 2000.0},
        {"1e999", false, false, 0.0},
        {"nan", false, false, 0.0},
        {"inf", false, false, 0.0},
        {"-", false, false, 0.0},
        {"5 ", false, false, 0.0},
        {"+5", false, false, 0.0},
        {"0x10", false, false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.argument + "'");
        int whole = 7;
        EXPECT_EQ(ReadCommandLineNumber(c.argument, whole), c.whole);
        EXPECT_EQ(whole, c.whole ? static_cast<int>(c.value) : 7);
        double number = 7.0;
        EXPECT_EQ(ReadCommandLineNumber(c.argument, number), c.asDouble);
        EXPECT_EQ(number, c.asDouble ? c.value : 7.0);
    }
}
