/*
 * Checks command-line programs by running them and comparing results with non-fatal expectations,
 * so one mismatch does not stop later answers.
 */
#include "tools/tests/ProgramAnswers.h"

#include "core/CChildProcess.h"

#include <gtest/gtest.h>

namespace ZEVO::Tools {

void ExpectAnswers(const std::string& program, std::span<const ProgramAnswer> answers)
{
    for (const ProgramAnswer& answer : answers) {
        // The quotes serve only the failure trace; the child gets the bare arguments.
        std::string line = program;
        for (const std::string& argument : answer.arguments)
            line += " '" + argument + "'";
        SCOPED_TRACE(line);
        std::vector<std::string> arguments{program};
        arguments.insert(arguments.end(), answer.arguments.begin(), answer.arguments.end());
        std::string out, err;
        const int code = Core::CChildProcess::Run(arguments, out, err);
        EXPECT_EQ(out, answer.out);
        EXPECT_EQ(err, answer.err);
        EXPECT_EQ(code, answer.code);
    }
}

std::string OptionHelp(const std::string& help, const std::string& option)
{
    // The trailing blank keeps "--out" from matching "--output".
    const std::size_t line = help.find("\n  " + option + " ");
    if (line == std::string::npos)
        return {};
    // After the last option the inner find gives npos, and substr cuts the huge count at the
    // help's end.
    return help.substr(line + 1, help.find("\n  -", line + 1) - line - 1);
}

} // namespace ZEVO::Tools
