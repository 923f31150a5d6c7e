/*
 * Turns the argument list into a plain struct with the Boost program options parser. One option
 * table serves both the usage text and the parsing, so the two cannot drift apart. Parser
 * exceptions are caught here and become an error text and an empty result, while the test for a
 * clean start reads the raw arguments without the parser.
 */
#include "Source/CommandLine.h"

#include <boost/program_options.hpp>

#include <algorithm>
#include <sstream>

namespace po = boost::program_options;

namespace Suite {

namespace {

// ParseOrThrow looks values up by the long names, in exactly this spelling, so a renamed option
// must be changed there too. Entries without a value type are plain switches.
po::options_description Options()
{
    po::options_description options(
        "Usage: QUORVANESuite [options] DataFolder\n\tExample: QUORVANESuite EcgRepository/\n\t"
        "Available options",
        80);
    options.add_options()
        ("help,h", "produce help message")
        ("score,s", "execute scoring")
        ("validation,v", "execute validation")
        ("statefile,f", po::value<std::string>(), "Save a state file")
        ("recurse,r", "Activate recursion in the input folder")
        ("keep,k", "Keep the previous loaded file. I.e. Do not close them")
        ("ExpandTree,e", po::value<int>(), "Expand tree to specified level")
        ("clean", "Clean the configuration files and reset all to deafult")
        ("input-file-or-folder", po::value<std::vector<std::string>>(), "input file or folder");
    return options;
}

// Throws std::exception with the parser's text.
CCommandLine ParseOrThrow(const std::vector<std::string>& arguments)
{
    po::positional_options_description positional;
    // The -1 lets any number of free arguments go to this option. For example, "-e 2 -r a b" gives
    // expandTree 2, recurse true and the inputs a and b.
    positional.add("input-file-or-folder", -1);
    po::variables_map values;
    // The parser and its result refer to the temporary option table by address, so parsing and
    // storing have to stay in one statement.
    po::store(po::command_line_parser(arguments).options(Options()).positional(positional).run(),
              values);
    po::notify(values);

    CCommandLine line;
    line.help = values.count("help") != 0;
    line.score = values.count("score") != 0;
    line.validation = values.count("validation") != 0;
    // Reading the value of an absent option would throw, hence the count test; without the option
    // the optional stays empty.
    if (values.count("statefile") != 0)
        line.statefile = values["statefile"].as<std::string>();
    line.recurse = values.count("recurse") != 0;
    line.keep = values.count("keep") != 0;
    if (values.count("ExpandTree") != 0)
        line.expandTree = values["ExpandTree"].as<int>();
    line.clean = values.count("clean") != 0;
    if (values.count("input-file-or-folder") != 0)
        line.inputs = values["input-file-or-folder"].as<std::vector<std::string>>();
    return line;
}

} // namespace

std::string CommandLineUsage()
{
    std::ostringstream text;
    text << Options();
    return text.str();
}

// The error text is assigned only on failure; after a success it still holds whatever the caller
// had in it.
std::optional<CCommandLine> ParseCommandLineArguments(const std::vector<std::string>& arguments,
                                                      std::string& error)
{
    try {
        return ParseOrThrow(arguments);
    } catch (const std::exception& failure) {
        error = std::string("Option parsing error: ") + failure.what();
    } catch (...) {
        error = "Unknown option parsing exception";
    }
    return std::nullopt;
}

// Needs no successful parse, so it also answers for arguments the parser would reject. An
// abbreviation such as "--cle" sets the parsed clean flag but does not match here.
bool AsksForClean(const std::vector<std::string>& arguments)
{
    return std::find(arguments.begin(), arguments.end(), "--clean") != arguments.end();
}

} // namespace Suite
