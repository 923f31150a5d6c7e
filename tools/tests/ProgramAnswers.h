#pragma once

#include <span>
#include <string>
#include <vector>

namespace ZEVO::Tools {

// What a tool answers to one command line: its standard output, standard error and exit code.
struct ProgramAnswer {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int code;
};

// Runs the program once for each answer's arguments, as a child of its own, and expects exactly
// that output, error text and exit code (a gtest failure names the line).
void ExpectAnswers(const std::string& program, std::span<const ProgramAnswer> answers);

// What a tool's --help says of one option: the line that starts with two blanks and the option, and
// the lines that carry it on up to the next option's; empty where the help has no such line.
std::string OptionHelp(const std::string& help, const std::string& option);

} // namespace ZEVO::Tools
