#include "core/VectorDecoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using ZEVO::Core::DecimalSyntax;
using ZEVO::Core::DecimalWindow;
using ZEVO::Core::DecimalWindowSize;

constexpr DecimalSyntax Blanks{};                 // blanks separate, a minus leads
constexpr DecimalSyntax SampleText{true, true};   // commas and quotes too, a plus leads as well

bool Separates(char c, DecimalSyntax syntax)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || (syntax.commasAndQuotes && (c == ',' || c == '"'));
}

// The rule read plainly: the window's tokens from its first on, each an optional sign and one to
// four digits with a separator after it inside the window; their values, and where the last ends.
struct Numbers {
    std::vector<std::int16_t> values;
    unsigned reach = 0;
};

Numbers ReadPlainly(std::string_view window, DecimalSyntax syntax)
{
    Numbers numbers;
    std::size_t at = 0;
    while (true) {
        while (at < window.size() && Separates(window[at], syntax))
            ++at;
        std::size_t end = at;
        while (end < window.size() && !Separates(window[end], syntax))
            ++end;
        if (at == window.size() || end == window.size())
            return numbers;
        const std::string_view token = window.substr(at, end - at);
        const bool sign = token[0] == '-' || (syntax.plus && token[0] == '+');
        const std::string_view digits = token.substr(sign ? 1 : 0);
        if (digits.empty() || digits.size() > 4 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return numbers;
        int value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        numbers.values.push_back(static_cast<std::int16_t>(token[0] == '-' ? -value : value));
        numbers.reach = static_cast<unsigned>(end);
        at = end;
    }
}

// The window as the module reads it: the first DecimalWindowSize bytes of text (padded with
// blanks), with bytes that must not matter after them.
Numbers ReadAtOnce(const std::string& text, DecimalSyntax syntax)
{
    std::string window = text.substr(0, DecimalWindowSize);
    window.resize(DecimalWindowSize, ' ');
    window.append(16, '7');
    const ZEVO::Core::ShortNumbers found =
        ZEVO::Core::FindShortNumbers(ZEVO::Core::ClassifyDecimalWindow(window.data(), syntax));
    std::int16_t out[ZEVO::Core::ShortNumbersRoom];
    Numbers numbers;
    const unsigned count = ZEVO::Core::DecodeShortNumbers(window.data(), found, out);
    EXPECT_EQ(count, found.count);
    numbers.values.assign(out, out + std::min(count, ZEVO::Core::ShortNumbersRoom));
    numbers.reach = found.reach;
    return numbers;
}

void ExpectSameReading(const std::string& text, DecimalSyntax syntax, const std::string& what)
{
    std::string window = text.substr(0, DecimalWindowSize);
    window.resize(DecimalWindowSize, ' ');
    const Numbers plain = ReadPlainly(window, syntax);
    const Numbers atOnce = ReadAtOnce(text, syntax);
    EXPECT_EQ(atOnce.values, plain.values) << what << " in [" << window << "]";
    EXPECT_EQ(atOnce.reach, plain.reach) << what << " in [" << window << "]";
}

} // namespace

// Every byte value is sorted as the syntax says, wherever it stands in the window.
TEST(VectorDecoding, EveryByteIsSortedAsTheSyntaxSays)
{
    for (const DecimalSyntax syntax : {Blanks, SampleText, DecimalSyntax{true, false}, DecimalSyntax{false, true}}) {
        for (unsigned first = 0; first < 256; first += DecimalWindowSize) {
            std::string window(DecimalWindowSize, ' ');
            for (unsigned i = 0; i < DecimalWindowSize; ++i)
                window[i] = static_cast<char>((first + i * 37) % 256); // every value once per 256, scattered
            const DecimalWindow classes = ZEVO::Core::ClassifyDecimalWindow(window.data(), syntax);
            for (unsigned i = 0; i < DecimalWindowSize; ++i) {
                const char c = window[i];
                const auto at = [&](std::uint64_t bits) { return ((bits >> i) & 1u) != 0; };
                SCOPED_TRACE(testing::Message() << "byte " << static_cast<int>(static_cast<unsigned char>(c)) << " at "
                                                << i << ", commas " << syntax.commasAndQuotes << ", plus " << syntax.plus);
                EXPECT_EQ(at(classes.separators), Separates(c, syntax));
                EXPECT_EQ(at(classes.digits), c >= '0' && c <= '9');
                EXPECT_EQ(at(classes.minus), c == '-');
                EXPECT_EQ(at(classes.plus), syntax.plus && c == '+');
            }
        }
    }
}

// Each kind of token, good or not, at every place of the window: across the 16-byte steps the
// decoder works in, at the window's end, after a run of good numbers and before one.
TEST(VectorDecoding, TokensAtEveryPlaceReadAsTheRuleSays)
{
    const char* const tokens[] = {
        "0", "7", "42", "-42", "+42", "999", "-999", "9999", "-9999", "0000", "-0000", "+0001", "-0",
        // Too long, signs out of place, no digits, other bytes.
        "10000", "-10000", "+99999", "123456789", "-", "+", "--1", "+-1", "-+1", "1-", "1+", "12a", "a1",
        "1.5", ".5", "\"3\"", ",5,", "5\r\n6", "7,\"8\"", "\x80" "1", "1\xff",
    };
    for (const DecimalSyntax syntax : {Blanks, SampleText}) {
        for (const char* token : tokens) {
            for (unsigned at = 0; at < DecimalWindowSize; ++at) {
                const std::string what = std::string("token [") + token + "] at " + std::to_string(at);
                // Alone after blanks, then between good numbers that fill the rest of the window.
                ExpectSameReading(std::string(at, ' ') + token + " ", syntax, what);
                std::string between;
                while (between.size() + 3 <= at)
                    between += "-5 ";
                between.resize(at, ' ');
                between += token;
                while (between.size() < DecimalWindowSize + 8)
                    between += " 31";
                ExpectSameReading(between, syntax, what + " between numbers");
            }
        }
    }
}

// Windows of random numbers, signs and separators, mostly good and now and then broken, read as
// the rule says: many numbers to a window, runs of separators, numbers cut by the window's end.
TEST(VectorDecoding, RandomWindowsReadAsTheRuleSays)
{
    std::mt19937 random(62);
    const char* const separators[] = {" ", " ", "\t", "\n", "\r\n", ",", "\"", ", "};
    const char* const odd[] = {"-", "+", "x", ".", "--", "12345"};
    for (int round = 0; round < 20000; ++round) {
        const DecimalSyntax syntax = round % 2 ? SampleText : Blanks;
        std::string text;
        while (text.size() < DecimalWindowSize + 8) {
            const unsigned kind = random() % 16;
            if (kind == 0) {
                text += odd[random() % std::size(odd)];
            } else {
                if (kind <= 3)
                    text += kind == 1 ? "-" : kind == 2 ? "+" : "";
                for (unsigned d = 1 + random() % 4; d > 0; --d)
                    text += static_cast<char>('0' + random() % 10);
            }
            text += separators[random() % (syntax.commasAndQuotes ? std::size(separators) : 5)];
        }
        ExpectSameReading(text, syntax, "round " + std::to_string(round));
        if (HasFailure())
            break;
    }
}

// The most numbers a window holds, one-digit numbers with single blanks, all negative: every lane
// of every step is an end.
TEST(VectorDecoding, AWindowFullOfNumbersReadsEveryOne)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += std::string(i % 2 ? "-" : "") + static_cast<char>('0' + i % 10) + " ";
    ExpectSameReading(text, Blanks, "negative and whole numbers");
    std::string digits;
    for (int i = 0; i < 40; ++i)
        digits += static_cast<char>('0' + (i * 7) % 10) + std::string(",");
    ExpectSameReading(digits, SampleText, "one digit and a comma");
    EXPECT_EQ(ReadAtOnce(digits, SampleText).values.size(), DecimalWindowSize / 2) << "the last one's comma is the last byte";
}

// A build of the plain roads offers no vector units, so that every caller takes its plain road
// there; a wider unit is offered only with the narrower ones it builds on.
TEST(VectorDecoding, VectorUnitsAreConsistent)
{
    const ZEVO::Core::VectorUnits& units = ZEVO::Core::VectorUnits::OfProcessor();
#if defined(ZEVO_PLAIN_DECODING)
    EXPECT_FALSE(units.shuffles || units.avx2 || units.avx512f || units.x86_64_v4);
#endif
    EXPECT_TRUE(!units.x86_64_v4 || units.avx512f);
    EXPECT_TRUE(!(units.avx512f || units.avx2) || units.shuffles);
}
