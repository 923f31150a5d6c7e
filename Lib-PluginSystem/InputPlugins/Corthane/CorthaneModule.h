#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZEVO::Corthane {

// The settings file applied to every document's header: Corthane.ini in the folder of the module
// that holds this code (Corthane.so, or a test program), unless another folder is set.
std::string GetCorthaneIniPath();
// Points the reader at another folder; an empty text goes back to the module's own.
void SetCorthaneFolder(const std::string& folder);

// Source label of the reader's records.
inline constexpr const char* CorthaneReaderSource = ".\\CorthaneReader";

// Sample texts are tokens between runs of blank, comma, carriage return, line feed, tab and
// double quote. Appends each token as a signed 16-bit sample; at the first token that is not a
// whole number in that range it stops and answers false, keeping the samples before it.
bool ParseSampleText(std::vector<std::int16_t>& samples, std::string_view text);
// Appends every token of the text unchanged; always true.
bool SplitLeadNames(std::vector<std::string>& names, std::string_view text);

} // namespace ZEVO::Corthane
