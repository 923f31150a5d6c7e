#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class CStrictSaxHandler;

// Parsing the maker's XML files and the number forms they use.
namespace ZEVO::Xorlan {

class CXorlanSampleFilter;

// Parses the file with the secure reader and the handler, its bytes through samples when given
// (the handler's own). Nothing when the file read to its end, or to where finished answered true
// (asked after each piece of markup); otherwise the reason, in the form "Error during parsing:
// '<path>'\n Exception message is:\n<message>\n" (outOfMemoryText when memory ran out). Only
// regular files are parsed: a pipe or a device would block. CSamplesLost passes to the caller.
std::optional<std::string> ParseXorlanFile(const std::string& path, CStrictSaxHandler& handler,
                                           const char* outOfMemoryText, CXorlanSampleFilter* samples = nullptr,
                                           const std::function<bool()>& finished = {});

// A whole decimal text in the signed 16-bit range (an optional sign, digits, nothing else).
std::optional<std::int16_t> ToInt16(std::string_view text);

// The leading number of the text as the C library reads it, 0 when there is none; numbers too
// large for 32 bits give 0 as well. Independent of the process locale.
std::int32_t LeadingInt(std::string_view text);
double LeadingDouble(std::string_view text);

} // namespace ZEVO::Xorlan
