#pragma once

#include <string>

namespace ZEVO::Core {

// Base64 of RFC 4648 (alphabet A-Z a-z 0-9 + /, "=" padding).
class CBase64
{
public:
    // out := the bytes that text encodes. White space (blank, tab, CR, LF) is
    // skipped anywhere; the final "=" padding may be left out. Answers false
    // (out empty) for any other character, for "=" before the end, for text
    // after the padding, for a final group of a single character and for a
    // negative length or a null text of non-zero length.
    static bool decode(const unsigned char* text, int length, std::string& out);
};

} // namespace ZEVO::Core
