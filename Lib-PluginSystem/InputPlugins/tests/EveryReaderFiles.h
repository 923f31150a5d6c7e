#pragma once

#include <string>
#include <vector>

// One small file of every reader's format in each state a study folder can leave it in, for the
// tests of how the suite and its tools end.
namespace ZEVO::InputPlugins::Tests {

struct ReaderFiles
{
    std::string format; // the reader's format name
    std::string header; // read only as far as its header
    std::string loaded; // read whole
    std::string refused; // the reader's file cut short, which opening or loading refuses
};

// Writes the three files of every reader into folder (named after the reader and the state) and
// answers their paths, one entry per reader.
std::vector<ReaderFiles> WriteEveryReaderFiles(const std::string& folder);

} // namespace ZEVO::InputPlugins::Tests
