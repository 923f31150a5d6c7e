#include "core/VectorDecoding.h"
#include "core/tests/VectorRoads.h"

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

class VectorDecodingOnEachRoad : public ZEVO::Core::Testing::OnEachVectorRoad
{
};

} // namespace

// Every byte value is sorted as the syntax says, wherever it stands in the window.
TEST_P(VectorDecodingOnEachRoad, EveryByteIsSortedAsTheSyntaxSays)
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
TEST_P(VectorDecodingOnEachRoad, TokensAtEveryPlaceReadAsTheRuleSays)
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
TEST_P(VectorDecodingOnEachRoad, RandomWindowsReadAsTheRuleSays)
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
TEST_P(VectorDecodingOnEachRoad, AWindowFullOfNumbersReadsEveryOne)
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

// Every UTF-16 character whose low byte is one of the kinds, or that is one, is sorted as the
// syntax says wherever it stands: only the ASCII ones are of a kind.
TEST_P(VectorDecodingOnEachRoad, EveryCharacterIsSortedAsTheSyntaxSays)
{
    std::vector<char16_t> characters;
    for (unsigned c = 0; c < 0x80; ++c)
        characters.push_back(static_cast<char16_t>(c));
    for (const unsigned high : {0x01u, 0x20u, 0x30u, 0x7Fu, 0x80u, 0xD8u, 0xDCu, 0xFFu})
        for (const char low : {' ', '\t', '\n', '\r', ',', '"', '0', '5', '9', '-', '+', '/', ':'})
            characters.push_back(static_cast<char16_t>(high << 8 | static_cast<unsigned char>(low)));
    for (const unsigned c : {0x80u, 0xA0u, 0xFF10u, 0xFF0Du, 0xFFFFu, 0x3000u})
        characters.push_back(static_cast<char16_t>(c));
    for (const DecimalSyntax syntax : {Blanks, SampleText, DecimalSyntax{true, false}, DecimalSyntax{false, true}}) {
        for (std::size_t first = 0; first < characters.size(); first += 7) {
            std::u16string window(DecimalWindowSize + 8, u'x');
            for (unsigned i = 0; i < DecimalWindowSize; ++i)
                window[i] = characters[(first + i * 37) % characters.size()];
            const DecimalWindow classes = ZEVO::Core::ClassifyDecimalWindow(window.data(), syntax);
            for (unsigned i = 0; i < DecimalWindowSize; ++i) {
                const char16_t c = window[i];
                const bool ascii = c < 0x80;
                const char a = static_cast<char>(c);
                const auto at = [&](std::uint64_t bits) { return ((bits >> i) & 1u) != 0; };
                SCOPED_TRACE(testing::Message() << "character " << static_cast<unsigned>(c) << " at " << i << ", commas "
                                                << syntax.commasAndQuotes << ", plus " << syntax.plus);
                EXPECT_EQ(at(classes.separators), ascii && Separates(a, syntax));
                EXPECT_EQ(at(classes.digits), ascii && a >= '0' && a <= '9');
                EXPECT_EQ(at(classes.minus), c == u'-');
                EXPECT_EQ(at(classes.plus), syntax.plus && c == u'+');
            }
        }
    }
}

// The value of every count of digits, each digit at each place, with bytes after them that must
// not matter, as the digits read one at a time give it.
TEST(VectorDecoding, DigitsValuesAreThoseOfTheDigitsOneByOne)
{
    std::mt19937 random(8);
    for (unsigned count = 1; count <= 8; ++count) {
        for (int round = 0; round < 4000; ++round) {
            std::string text;
            std::uint32_t expected = 0;
            for (unsigned i = 0; i < count; ++i) {
                // All nines and all zeros first, then at random.
                const int digit = round == 0 ? 9 : round == 1 ? 0 : static_cast<int>(random() % 10);
                text += static_cast<char>('0' + digit);
                expected = expected * 10 + static_cast<std::uint32_t>(digit);
            }
            const char after[] = {' ', '-', '9', '\xff', '\0', '"'};
            while (text.size() < 8)
                text += after[random() % std::size(after)];
            ASSERT_EQ(ZEVO::Core::DigitsValue(text.data(), count), expected) << "[" << text << "]";
            if (count <= 5) {
                std::u16string wide(text.begin(), text.end());
                for (std::size_t i = count; i < wide.size(); ++i)
                    wide[i] = static_cast<char16_t>(random());
                ASSERT_EQ(ZEVO::Core::DigitsValue(wide.data(), count), static_cast<std::int32_t>(expected))
                    << "UTF-16 [" << text.substr(0, count) << "]";
            }
        }
    }
}

// A wider unit is offered only with the narrower ones it builds on.
TEST(VectorDecoding, VectorUnitsAreConsistent)
{
    const ZEVO::Core::VectorUnits& units = ZEVO::Core::VectorUnits::OfProcessor();
    EXPECT_TRUE(!units.x86_64_v4 || units.avx512f);
    EXPECT_TRUE(!units.avx512f || units.avx2);
    EXPECT_TRUE(!units.avx2 || units.shuffles);
    EXPECT_TRUE(!units.shuffles || units.sse2);
#if defined(__x86_64__)
    EXPECT_TRUE(units.sse2) << "every x86-64 processor has SSE2";
#endif
}

// The units taken while a ScopedVectorUnits lives are those asked as far as the processor has
// them; they end with it, an inner one giving back the outer one's.
TEST(VectorDecoding, ScopedUnitsTakeOnlyWhatTheProcessorHas)
{
    using ZEVO::Core::VectorUnits;
    const VectorUnits processor = VectorUnits::OfProcessor();
    {
        const ZEVO::Core::ScopedVectorUnits narrow(VectorUnits{.sse2 = true});
        EXPECT_EQ(narrow.Complete(), processor.sse2);
        EXPECT_EQ(VectorUnits::OfProcessor().sse2, processor.sse2);
        EXPECT_FALSE(VectorUnits::OfProcessor().shuffles || VectorUnits::OfProcessor().avx2 ||
                     VectorUnits::OfProcessor().avx512f || VectorUnits::OfProcessor().x86_64_v4);
        {
            const ZEVO::Core::ScopedVectorUnits none(VectorUnits{});
            EXPECT_TRUE(none.Complete());
            EXPECT_FALSE(VectorUnits::OfProcessor().sse2);
        }
        EXPECT_EQ(VectorUnits::OfProcessor().sse2, processor.sse2);
        const VectorUnits all{true, true, true, true, true};
        const ZEVO::Core::ScopedVectorUnits wide(all);
        EXPECT_EQ(wide.Complete(), all.Within(processor));
        EXPECT_TRUE(VectorUnits::OfProcessor().Within(processor) && processor.Within(VectorUnits::OfProcessor()));
    }
    EXPECT_TRUE(VectorUnits::OfProcessor().Within(processor) && processor.Within(VectorUnits::OfProcessor()));
}

RUN_ON_EACH_VECTOR_ROAD(VectorDecodingOnEachRoad);
