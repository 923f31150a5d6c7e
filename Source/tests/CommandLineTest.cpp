/*
 * Checks the command line functions directly, without an application object or a window. Accepted
 * lines are turned into one text by Describe and compared with a table, while refused lines are
 * compared by their error text. The early question whether a clean-up is wanted has a table of its
 * own, because it looks at the raw arguments and not at a parsed line. The usage text is checked
 * for its caption and the order of its options. The tests share no state, so they can run in any
 * order.
 */
#include "Source/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

using Suite::CCommandLine;
using Suite::ParseCommandLineArguments;

namespace {

// The parsed line as one text, so a table can state it.
std::string Describe(const CCommandLine& line)
{
    // The order of the text is fixed here and does not follow the arguments: "-k -r" is described
    // as "recurse keep ". Inputs stand in brackets, so "b folder" is seen to be one input and not
    // two.
    std::string text;
    const auto flag = [&](bool on, const char* name) {
        if (on)
            text += std::string(name) + " ";
    };
    flag(line.help, "help");
    flag(line.score, "score");
    flag(line.validation, "validation");
    flag(line.recurse, "recurse");
    flag(line.keep, "keep");
    flag(line.clean, "clean");
    // These two are optional values, written only when given, so an option left out differs from
    // one with an empty or zero value.
    if (line.statefile)
        text += "statefile=" + *line.statefile + " ";
    if (line.expandTree)
        text += "ExpandTree=" + std::to_string(*line.expandTree) + " ";
    for (const std::string& input : line.inputs)
        text += "[" + input + "] ";
    return text;
}

} // namespace

TEST(CommandLine, OptionsAndInputsAreRecognisedInEveryForm)
{
    // The table covers short flags joined in one argument (-kr), long names cut to a clear
    // beginning (--rec, --cl), values attached or apart (-e2, -e 2), and options that follow an
    // input. An argument that merely contains an option's name stays an input.
    const std::vector<std::tuple<std::vector<std::string>, std::string>> cases = {
        {std::vector<std::string>{}, ""},
        {{"-h"}, "help "},
        {{"--help"}, "help "},
        {{"--keep", "a.xml"}, "keep [a.xml] "},
        {{"-k", "-r", "studies/"}, "recurse keep [studies/] "},
        {{"-kr", "studies/"}, "recurse keep [studies/] "},
        {{"--rec", "studies/"}, "recurse [studies/] "},
        {{"-e", "2"}, "ExpandTree=2 "},
        {{"-e2"}, "ExpandTree=2 "},
        {{"--ExpandTree=3"}, "ExpandTree=3 "},
        {{"-f", "out.ssf", "a.xml", "b folder"}, "statefile=out.ssf [a.xml] [b folder] "},
        {{"--statefile", "out.ssf", "-s", "-v", "x"}, "score validation statefile=out.ssf [x] "},
        {{"--clean"}, "clean "},
        {{"--cl"}, "clean "},
        {{"my--clean.xml"}, "[my--clean.xml] "},
        {{"a.xml", "--keep", "b.xml"}, "keep [a.xml] [b.xml] "},
    };
    for (const auto& [arguments, expected] : cases) {
        // The joined arguments serve only to name the failing case.
        std::string joined;
        for (const std::string& argument : arguments)
            joined += argument + " ";
        std::string error;
        const std::optional<CCommandLine> line = ParseCommandLineArguments(arguments, error);
        ASSERT_TRUE(line.has_value()) << joined << error;
        EXPECT_EQ(Describe(*line), expected) << joined;
        EXPECT_EQ(error, "") << joined;
    }
}

TEST(CommandLine, ParseErrorsCarryTheParsersText)
{
    // A bad value is reported under the option's long name even when the short one was typed, as
    // "-e abc" shows.
    const std::vector<std::tuple<std::vector<std::string>, std::string>> cases = {
        {{"--bogus"}, "unrecognised option '--bogus'"},
        {{"-x"}, "unrecognised option '-x'"},
        {{"-e", "abc"}, "the argument ('abc') for option '--ExpandTree' is invalid"},
        {{"--statefile"}, "the required argument for option '--statefile' is missing"},
    };
    for (const auto& [arguments, expected] : cases) {
        std::string error;
        EXPECT_FALSE(ParseCommandLineArguments(arguments, error).has_value()) << arguments[0] << " was accepted";
        EXPECT_EQ(error, "Option parsing error: " + expected);
    }
}

TEST(CommandLine, OnlyAnExactArgumentAsksForTheCleanUp)
{
    // Only a whole argument counts, wherever it stands in the line: a path that contains the word,
    // or a longer option such as --cleanup, must not start a clean-up.
    const std::vector<std::tuple<std::vector<std::string>, bool>> cases = {
        {{"--clean"}, true},
        {{"a.xml", "--clean"}, true},
        {{"my--clean.xml"}, false},
        {{"/data/--clean/"}, false},
        {{"--cleanup"}, false},
        {std::vector<std::string>{}, false},
    };
    for (const auto& [arguments, asks] : cases)
        EXPECT_EQ(Suite::AsksForClean(arguments), asks) << (arguments.empty() ? "" : arguments[0]);
}

TEST(CommandLine, UsageListsTheOptionsInOrderUnderItsCaption)
{
    const std::string usage = Suite::CommandLineUsage();
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the usage begins with this text.
    EXPECT_EQ(usage.rfind("Usage: QUORVANESuite [options] DataFolder\n"
                          "\tExample: QUORVANESuite EcgRepository/\n"
                          "\tAvailable options:\n",
                          0),
              0u)
        << usage;
    // Each option must be found strictly after the one before. As find returns the first
    // occurrence, an option's name may not turn up earlier in the help of another one.
    std::size_t last = 0;
    for (const char* option : {"--help", "--score", "--validation", "--statefile", "--recurse",
                               "--keep", "--ExpandTree", "--clean", "--input-file-or-folder"}) {
        const std::size_t at = usage.find(option);
        ASSERT_NE(at, std::string::npos) << option;
        EXPECT_GT(at, last) << option;
        last = at;
    }
    EXPECT_NE(usage.find("Expand tree to specified level"), std::string::npos);
}
