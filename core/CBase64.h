#pragma once

#include <cstddef>
#include <cstdint>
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

    // A text that arrives in pieces, decoded as decode() decodes it whole.
    class Decoder
    {
    public:
        // Room the bytes of a piece of this length may need.
        static constexpr std::size_t Room(std::size_t length) { return length / 4 * 3 + 3; }
        // Decodes the next piece into out (Room(length) bytes) and answers how many bytes it
        // wrote. Once the text cannot decode, nothing more is written.
        std::size_t Take(const unsigned char* text, std::size_t length, unsigned char* out);
        // Ends the text: its last bytes (at most two) go to out and written counts them. False
        // when the text does not decode.
        bool Finish(unsigned char* out, std::size_t& written);

    private:
        std::uint32_t m_group = 0;
        int m_inGroup = 0;
        int m_padding = 0;
        bool m_failed = false;
    };
};

} // namespace ZEVO::Core
