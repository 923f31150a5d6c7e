#include "xli/Mirtel.h"
#include "xli/tests/XliTestEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint16_t> Wide(const std::string& text)
{
    return std::vector<uint16_t>(text.begin(), text.end());
}

// Runs the three classic decoders on one text; all must agree. Returns the result and the bytes
// written (the buffer starts filled with 0xAA so untouched bytes show).
struct ClassicRun {
    int result;
    std::vector<unsigned char> bytes;
};

ClassicRun RunClassic(const std::string& text, int count)
{
    std::vector<unsigned char> narrow(64, 0xAA), wide(64, 0xAA), bstr(64, 0xAA);
    const int r1 = PhilipsDecode64_char_8(text.data(), narrow.data(), count);
    const std::vector<uint16_t> w = Wide(text);
    const int r2 = PhilipsDecode64_TCHAR(w.data(), wide.data(), count);
    EXPECT_EQ(r1, r2) << text;
    EXPECT_EQ(narrow, wide) << text;
    if (count == static_cast<int>(text.size())) {
        const int r3 = PhilipsDecode64_CComBSTR(MirtelAllocBSTR(w.data(), static_cast<uint32_t>(w.size())), bstr.data());
        EXPECT_EQ(r1, r3) << text;
        EXPECT_EQ(narrow, bstr) << text;
    }
    return {r1, narrow};
}

std::vector<unsigned char> Filled(std::initializer_list<unsigned char> head, std::size_t size = 64)
{
    std::vector<unsigned char> out(size, 0xAA);
    std::copy(head.begin(), head.end(), out.begin());
    return out;
}

TEST(PhilipsDecode64, ClassicDecodersFollowTheirGroupRules)
{
    struct Case {
        const char* name;
        std::string text;
        int count;
        int result;
        std::vector<unsigned char> bytes;
    };
    const std::vector<Case> cases = {
        {"three letters", "QUJD", 4, 1, Filled({'A', 'B', 'C'})},
        {"line breaks inside a group", "Q\r\nU\nJ\rD", 8, 1, Filled({'A', 'B', 'C'})},
        {"two groups", "QUJDREVG", 8, 3, Filled({'A', 'B', 'C', 'D', 'E', 'F'})},
        // "QQ==" writes three bytes (the last two from the value 64 of "=") but counts one.
        {"padding still writes", "QQ==", 4, 0, Filled({'A', 0x00, 0x40})},
        {"padding counts off", "QUI=", 4, 1, Filled({'A', 'B', 64})},
        {"count 0", "QUJD", 0, 0, Filled({})},
        {"count below 0", "QUJD", -5, 0, Filled({})},
        {"count cuts a group", "QUJDREVG", 6, 2, Filled({'A', 'B', 'C', 'D'})},
        {"count ends in line breaks", "QUJD\r\n", 6, 1, Filled({'A', 'B', 'C'})},
        // A character outside the alphabet decodes as all bits set instead of being refused.
        {"foreign character", "Q*JD", 4, 1, Filled({0x43, 0xF2, 0x43})},
    };
    for (const Case& c : cases) {
        const ClassicRun run = RunClassic(c.text, c.count);
        EXPECT_EQ(run.result, c.result) << c.name;
        EXPECT_EQ(run.bytes, c.bytes) << c.name;
    }
}

TEST(PhilipsDecode64, CComBSTRFreesTheCallersStringAndEmptyOneGivesZero)
{
    // Freeing twice would stop the test under the address sanitizer; here the call owns the text.
    unsigned char out[4] = {1, 2, 3, 4};
    EXPECT_EQ(PhilipsDecode64_CComBSTR(MirtelAllocBSTR(nullptr, 0), out), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(PhilipsDecode64_CComBSTR(nullptr, out), 0);
}

TEST(PhilipsDecode64Checked, DecodesAndRefusesAsATable)
{
    struct Case {
        const char* name;
        std::string text;
        long long result;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"plain", "QUJD", 3, "ABC"},
        {"XML white space anywhere", " \tQU\r\n JD\n  REVG \n", 6, "ABCDEF"},
        {"one padding", "QUI=", 2, "AB"},
        {"two padding", "QQ==", 1, "A"},
        {"unpadded tail of three", "QUJDQUI", 5, "ABCAB"},
        {"unpadded tail of two", "QUJDQQ", 4, "ABCA"},
        {"only white space", " \r\n", 0, ""},
        {"foreign character", "QU*D", MIRTEL_ERROR_FORMAT, ""},
        {"character above 8 bits is foreign too", "QUJ\xC3\xA9", MIRTEL_ERROR_FORMAT, ""},
        {"padding in the middle", "QQ==QUJD", MIRTEL_ERROR_FORMAT, ""},
        {"padding too early", "Q===", MIRTEL_ERROR_FORMAT, ""},
        {"data after padding in a group", "QQ=A", MIRTEL_ERROR_FORMAT, ""},
        {"lone last character", "QUJDQ", MIRTEL_ERROR_FORMAT, ""},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> out(16, 0xAA);
        const long long result = PhilipsDecode64Checked_char_8(c.text.data(), c.text.size(), out.data(), out.size());
        EXPECT_EQ(result, c.result) << c.name;
        if (result >= 0) {
            EXPECT_EQ(std::string(out.begin(), out.begin() + result), c.bytes) << c.name;
        }
        const std::vector<uint16_t> w = Wide(c.text);
        std::vector<unsigned char> wide(16, 0xAA);
        EXPECT_EQ(PhilipsDecode64Checked_TCHAR(w.data(), w.size(), wide.data(), wide.size()), c.result) << c.name;
    }
}

TEST(PhilipsDecode64Checked, NeverWritesPastTheCapacity)
{
    const std::string text = "QUJDREVG"; // six bytes
    for (std::size_t capacity = 0; capacity <= 7; ++capacity) {
        std::vector<unsigned char> out(capacity + 4, 0xAA);
        const long long result = PhilipsDecode64Checked_char_8(text.data(), text.size(), out.data(), capacity);
        EXPECT_EQ(result, capacity >= 6 ? 6 : MIRTEL_ERROR_CAPACITY) << capacity;
        for (std::size_t k = capacity; k < out.size(); ++k)
            EXPECT_EQ(out[k], 0xAA) << "capacity " << capacity << " byte " << k;
    }
    // A wide character beyond 8 bits with a matching low byte is still foreign.
    const std::vector<uint16_t> w = {'Q', 'U', 'J', 0x144};
    unsigned char out[3];
    EXPECT_EQ(PhilipsDecode64Checked_TCHAR(w.data(), w.size(), out, sizeof out), MIRTEL_ERROR_FORMAT);
    EXPECT_EQ(PhilipsDecode64Checked_char_8(nullptr, 4, out, sizeof out), MIRTEL_ERROR_ARGUMENT);
    EXPECT_EQ(PhilipsDecode64Checked_char_8(nullptr, 0, nullptr, 0), 0);
}

TEST(PhilipsDecode64Checked, RoundTripsRandomBytesOfEveryTailLength)
{
    std::mt19937 random(7);
    for (std::size_t size = 0; size < 40; ++size) {
        std::vector<std::uint8_t> bytes(size);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        const std::string text = XliTest::Base64(bytes, 76);
        std::vector<unsigned char> out(PhilipsDecode64MaxBytes(text.size()));
        const long long result = PhilipsDecode64Checked_char_8(text.data(), text.size(), out.data(), out.size());
        ASSERT_EQ(result, static_cast<long long>(size));
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + result), bytes);
        const std::vector<uint16_t> w = Wide(text);
        std::vector<unsigned char> viaBstr(out.size());
        EXPECT_EQ(PhilipsDecode64Checked_CComBSTR(MirtelAllocBSTR(w.data(), static_cast<uint32_t>(w.size())),
                                                  viaBstr.data(), viaBstr.size()),
                  result);
        EXPECT_EQ(viaBstr, out);
    }
}

} // namespace

// A text handed in pieces decodes as the whole text does, wherever the pieces are cut: a group,
// its padding or the white space inside it split between pieces, an error in a later piece than
// the padding that causes it, and the same bytes and error codes as the whole decode.
TEST(PhilipsDecode64CheckedPieces, DecodeAsTheWholeTextWhereverThePiecesAreCut)
{
    const std::vector<std::string> texts = {
        "", " \r\n", "QUJD", " \tQU\r\n JD\n  REVG \n", "QUI=", "QQ==", "QUJDQUI", "QUJDQQ", "QUI= ", "QQ=\n=",
        "QU*D", "QUJ\xC3\xA9", "QQ==QUJD", "QQ== \n A", "Q===", "QQ=A", "QUJDQ", "QUJDQ \n", "=", "QUI=\n=",
        "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=",
    };
    const auto whole = [](const std::string& text, std::vector<unsigned char>& out) {
        out.assign(PhilipsDecode64MaxBytes(text.size()), 0xAA);
        const long long result = PhilipsDecode64Checked_char_8(text.data(), text.size(), out.data(), out.size());
        out.resize(result < 0 ? 0 : static_cast<std::size_t>(result));
        return result;
    };
    // The pieces end after each of the cuts, in order; the room is what the whole text may need.
    const auto pieces = [](const std::string& text, const std::vector<std::size_t>& cuts, std::vector<unsigned char>& out) {
        const std::size_t room = PhilipsDecode64MaxBytes(text.size());
        out.assign(room, 0xAA);
        MirtelBase64Pieces state{};
        std::size_t filled = 0, from = 0;
        long long result = 0;
        for (const std::size_t cut : cuts) {
            const long long written = PhilipsDecode64CheckedPiece(&state, text.data() + from, cut - from,
                                                                  out.data() + filled, room - filled);
            from = cut;
            if (written < 0)
                result = written;
            else
                filled += static_cast<std::size_t>(written);
        }
        const long long last = PhilipsDecode64CheckedEnd(&state, out.data() + filled, room - filled);
        if (result == 0)
            result = last < 0 ? last : static_cast<long long>(filled) + last;
        EXPECT_EQ(result < 0 ? result : 0, last < 0 ? last : 0) << "the end answers the text's error";
        out.resize(result < 0 ? 0 : static_cast<std::size_t>(result));
        return result;
    };
    for (const std::string& text : texts) {
        std::vector<unsigned char> expected, got;
        const long long result = whole(text, expected);
        // Every cut in two, then every character a piece of its own.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            EXPECT_EQ(pieces(text, {cut, text.size()}, got), result) << "'" << text << "' cut at " << cut;
            EXPECT_EQ(got, expected) << "'" << text << "' cut at " << cut;
        }
        std::vector<std::size_t> single;
        for (std::size_t end = 1; end <= text.size(); ++end)
            single.push_back(end);
        EXPECT_EQ(pieces(text, single, got), result) << "'" << text << "' a character at a time";
        EXPECT_EQ(got, expected) << "'" << text << "' a character at a time";
    }
}

TEST(PhilipsDecode64CheckedPieces, KeepTheCapacityAndArgumentErrors)
{
    MirtelBase64Pieces state{};
    unsigned char out[8];
    EXPECT_EQ(PhilipsDecode64CheckedPiece(&state, "QUJD", 4, out, 2), MIRTEL_ERROR_CAPACITY);
    EXPECT_EQ(PhilipsDecode64CheckedPiece(&state, "QUJD", 4, out, sizeof out), MIRTEL_ERROR_CAPACITY);
    EXPECT_EQ(PhilipsDecode64CheckedEnd(&state, out, sizeof out), MIRTEL_ERROR_CAPACITY);
    // The last group's bytes need their room too.
    MirtelBase64Pieces tail{};
    EXPECT_EQ(PhilipsDecode64CheckedPiece(&tail, "QUI", 3, out, sizeof out), 0);
    EXPECT_EQ(PhilipsDecode64CheckedEnd(&tail, out, 1), MIRTEL_ERROR_CAPACITY);
    MirtelBase64Pieces empty{};
    EXPECT_EQ(PhilipsDecode64CheckedPiece(&empty, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(PhilipsDecode64CheckedPiece(&empty, nullptr, 4, out, sizeof out), MIRTEL_ERROR_ARGUMENT);
    EXPECT_EQ(PhilipsDecode64CheckedPiece(nullptr, "QUJD", 4, out, sizeof out), MIRTEL_ERROR_ARGUMENT);
    EXPECT_EQ(PhilipsDecode64CheckedEnd(nullptr, out, sizeof out), MIRTEL_ERROR_ARGUMENT);
}

namespace {

// The checked rules read plainly, for ample room: the text without XML white space, its data
// characters all of the alphabet, "=" only after them, padding a last group of two or three data
// characters at most to four, and the data's 6-bit values as bytes.
long long PlainCheckedDecode(const std::string& text, std::string& bytes)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string kept;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            kept += c;
    const std::size_t data = std::min(kept.find('='), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (i < data ? alphabet.find(kept[i]) == std::string::npos : kept[i] != '=')
            return MIRTEL_ERROR_FORMAT;
    const std::size_t tail = data % 4, padding = kept.size() - data;
    if (tail == 1 || (padding > 0 && (tail == 0 || padding > 4 - tail)))
        return MIRTEL_ERROR_FORMAT;
    bytes.clear();
    unsigned bits = 0, held = 0;
    for (std::size_t i = 0; i < data; ++i) {
        bits = (bits << 6) | static_cast<unsigned>(alphabet.find(kept[i]));
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    return static_cast<long long>(bytes.size());
}

// Texts of alphabet characters, white space, padding and a foreign character, mostly data.
std::vector<std::string> MixedTexts()
{
    std::mt19937 random(11);
    const std::string common = "AQgw09+/zZ", rare = " \n\t\r=*";
    std::vector<std::string> texts;
    for (int n = 0; n < 3000; ++n) {
        std::string text;
        const std::size_t length = random() % 40;
        for (std::size_t i = 0; i < length; ++i)
            text += random() % 5 ? common[random() % common.size()] : rare[random() % rare.size()];
        // Most end in a well-formed last group, padded or not.
        if (random() % 2)
            text += std::string(random() % 3, 'Q') + std::string(random() % 3, '=');
        texts.push_back(text);
    }
    return texts;
}

} // namespace

// The whole-text decoder, which takes whole groups at once where it can, gives what the plain
// reading of the rules gives, and what the text handed one character at a time gives (a road that
// never takes a group at once) at every room: the same result, and the same bytes written up to a
// fault or the room's end.
TEST(PhilipsDecode64Checked, DecodesAsThePlainRulesAndCharacterByCharacter)
{
    for (const std::string& text : MixedTexts()) {
        const std::size_t most = PhilipsDecode64MaxBytes(text.size());
        std::string plain;
        const long long expected = PlainCheckedDecode(text, plain);
        std::vector<unsigned char> out(most + 4, 0xAA);
        const long long result = PhilipsDecode64Checked_char_8(text.data(), text.size(), out.data(), most);
        ASSERT_EQ(result, expected) << "'" << text << "'";
        if (result >= 0) {
            ASSERT_EQ(std::string(out.begin(), out.begin() + result), plain) << "'" << text << "'";
        }
        for (std::size_t room = 0; room <= most; ++room) {
            std::vector<unsigned char> whole(most + 4, 0xAA), single(most + 4, 0xAA);
            const long long fast = PhilipsDecode64Checked_char_8(text.data(), text.size(), whole.data(), room);
            MirtelBase64Pieces state{};
            std::size_t filled = 0;
            long long slow = 0;
            for (std::size_t i = 0; i < text.size() && slow >= 0; ++i) {
                slow = PhilipsDecode64CheckedPiece(&state, text.data() + i, 1, single.data() + filled, room - filled);
                if (slow > 0)
                    filled += static_cast<std::size_t>(slow);
            }
            if (slow >= 0) {
                slow = PhilipsDecode64CheckedEnd(&state, single.data() + filled, room - filled);
                if (slow >= 0)
                    slow += static_cast<long long>(filled);
            }
            ASSERT_EQ(fast, slow) << "'" << text << "' room " << room;
            ASSERT_EQ(whole, single) << "'" << text << "' room " << room;
        }
    }
}
