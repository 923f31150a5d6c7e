#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Suite {

// What the program's command line asks for.
struct CCommandLine
{
    bool help = false;
    bool score = false;
    bool validation = false;
    std::optional<std::string> statefile;
    bool recurse = false;
    bool keep = false;
    std::optional<int> expandTree;
    bool clean = false;
    // Files and folders in command-line order.
    std::vector<std::string> inputs;
};

// The usage text: the caption, then one line per option.
std::string CommandLineUsage();

// Parses the arguments (without the program's name) in the usual style: long options after
// two dashes, also as an unambiguous prefix, short options after one dash, a value adjacent
// or in the next argument; every other argument is an input. Nothing for an undeclared option or
// a missing or invalid value, with error set to the line the program writes to the standard
// error stream for it ("Option parsing error: " and the parser's text, or "Unknown option parsing
// exception").
std::optional<CCommandLine> ParseCommandLineArguments(const std::vector<std::string>& arguments,
                                                      std::string& error);

// True when one argument is exactly "--clean": only then does start-up wipe the configuration
// (a file named "my--clean.xml" does not).
bool AsksForClean(const std::vector<std::string>& arguments);

} // namespace Suite
