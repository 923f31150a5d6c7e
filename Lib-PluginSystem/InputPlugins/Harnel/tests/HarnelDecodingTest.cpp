#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelDecoding.h"
#include "core/tests/UserLocale.h"
#include "core/tests/VectorRoads.h"

#include <boost/lexical_cast/bad_lexical_cast.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace ZEVO::Harnel;

namespace {

class HarnelDecodingOnEachRoad : public ZEVO::Core::Testing::OnEachVectorRoad
{
};

} // namespace

TEST(HarnelDecoding, ParsesOnlyWholeFiniteNumbers)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"0.002", true, 0.002}, {"2E-3", true, 0.002}, {".002", true, 0.002}, {"-5", true, -5.0},
        {"+7", true, 7.0},      {"1.5e2", true, 150.0}, {"", false, 0},      {" 1", false, 0},
        {"1 ", false, 0},       {"12abc", false, 0},    {"inf", false, 0},   {"nan", false, 0},
        {"-", false, 0},        {"+", false, 0},        {"1e999", false, 0}, {"--1", false, 0},
    };
    for (const auto& c : cases) {
        double value = -1.0;
        EXPECT_EQ(ParseNumber(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
    EXPECT_THROW(ToNumber("x"), boost::bad_lexical_cast);
}

TEST(HarnelDecoding, IncrementGivesRateRoundedForShortFractions)
{
    struct Case {
        double seconds;
        const char* text;
        int rate;
    };
    const Case cases[] = {
        {0.002, "0.002", 500},
        {0.002, "2", 500},          // 2 ms: no fraction, no rounding
        {0.00133, "0.00133", 750},  // 752 rounded down to 750
        {0.0013, "0.0013", 770},    // 769 rounded up
        {0.001953125, "0.001953125", 512}, // long fraction: exact rate kept
        {0.002, "2E-3", 500},
        {0.002, ".002", 500},
        {0.004, "0.004", 250},
        {1.0 / 1000.0, "0.001", 1000},
        {0.00134, "0.00134", 745}, // 746 rounds down to 745
    };
    for (const auto& c : cases) {
        const auto rate = SampleRateFromIncrement(c.seconds, c.text);
        ASSERT_TRUE(rate.has_value()) << c.text;
        EXPECT_EQ(*rate, c.rate) << c.text;
    }
    // 2E-3 and .002 have one piece only and are not rounded: visible with a rate off a multiple of 5.
    EXPECT_EQ(*SampleRateFromIncrement(0.00133, ".00133"), 752);
}

TEST(HarnelDecoding, IncrementOfZeroOrBelowIsRefused)
{
    for (double seconds : {0.0, -0.002, std::nan(""), double(INFINITY), 1e-300})
        EXPECT_FALSE(SampleRateFromIncrement(seconds, "0").has_value()) << seconds;
}

TEST(HarnelDecoding, ScaleGivesResolutionAndFactor)
{
    struct Case {
        double mv;
        std::uint32_t resolution;
        double factor;
    };
    const Case cases[] = {
        {0.001, 1000, 1},  {0.005, 200, 1},  {0.0025, 400, 1}, {0.003, 333, 1},
        {0.0005, 200, 10}, // 0.5 uV
        {0.00001, 1000, 100}, {1.0, 1, 1}, {5.0, 0, 1},
    };
    for (const auto& c : cases) {
        const auto decoding = DecodeScale(c.mv);
        ASSERT_TRUE(decoding.has_value()) << c.mv;
        EXPECT_EQ(decoding->resolution, c.resolution) << c.mv;
        EXPECT_DOUBLE_EQ(decoding->factor, c.factor) << c.mv;
    }
    for (double mv : {0.0, -0.005, std::nan(""), -double(INFINITY), double(INFINITY)})
        EXPECT_FALSE(DecodeScale(mv).has_value()) << mv;
}

TEST_P(HarnelDecodingOnEachRoad, DigitsBecomeSamples)
{
    const std::int16_t marker = -32768;
    std::vector<std::int16_t> samples;
    std::vector<std::string> bad;
    const auto report = AppendDigits("10 -5\t\\NA\n7\r\n 1 x 2 2.9 -2.9", 1.0, marker, samples,
                                     [&](const std::string& piece) { bad.push_back(piece); });
    EXPECT_EQ(samples, (std::vector<std::int16_t>{10, -5, marker, 7, 1, marker, 2, 2, -2}));
    EXPECT_EQ(bad, std::vector<std::string>{"x"});
    EXPECT_EQ(report.samples, 9u);
    EXPECT_EQ(report.missing, 1u);
    EXPECT_EQ(report.unreadable, 1u);
    EXPECT_EQ(report.clamped, 0u);
}

TEST(HarnelDecoding, FactorDividesAndRoundsDigits)
{
    std::vector<std::int16_t> samples;
    AppendDigits("15 -15 4 -4 6", 10.0, -32768, samples, {});
    // 15/10 + 0.5 = 2.0 -> 2; -15/10 + 0.5 = -1.0 -> -1; 0.9 -> 0; 0.1 -> 0; 1.1 -> 1
    EXPECT_EQ(samples, (std::vector<std::int16_t>{2, -1, 0, 0, 1}));
}

TEST_P(HarnelDecodingOnEachRoad, DigitsOutsideSixteenBitsAreClampedNeverWrappedOrMissing)
{
    std::vector<std::int16_t> samples;
    const auto report = AppendDigits("32767 32768 -32767 -32768 -40000 70000 1e12 -1e12", 1.0, -32768, samples, {});
    EXPECT_EQ(samples, (std::vector<std::int16_t>{32767, 32767, -32767, -32767, -32767, 32767, 32767, -32767}));
    EXPECT_EQ(report.clamped, 6u);
    EXPECT_EQ(report.missing, 0u);
}

// A piece that is no number keeps its place as a missing sample; a number too large even for a
// double is clamped like any other, one too small is 0.
TEST_P(HarnelDecodingOnEachRoad, UnreadableAndHugeDigitsKeepTheirPlaces)
{
    const std::int16_t marker = -32768;
    const std::string huge(400, '9');
    std::vector<std::int16_t> samples;
    std::vector<std::string> bad;
    const auto report = AppendDigits("1 abc 2 1e999 -1e999 " + huge + " -" + huge + " 1e-999 nan inf 3", 1.0, marker,
                                     samples, [&](const std::string& piece) { bad.push_back(piece); });
    EXPECT_EQ(samples, (std::vector<std::int16_t>{1, marker, 2, 32767, -32767, 32767, -32767, 0, marker, marker, 3}));
    EXPECT_EQ(bad, (std::vector<std::string>{"abc", "nan", "inf"}));
    EXPECT_EQ(report.clamped, 4u);
    EXPECT_EQ(report.unreadable, 3u);
    samples.clear();
    AppendDigits("1e999 -1e999", 10.0, marker, samples, {});
    EXPECT_EQ(samples, (std::vector<std::int16_t>{32767, -32767})) << "with a factor alike";
}

// Digits beyond a double's range, with a fraction or a long run of digits on either side of the
// point, are clamped by their size and sign whatever the locale's decimal point.
TEST(HarnelDecoding, DigitsBeyondADoubleAreClampedInEveryLocale)
{
    const std::string longDigits(30, '7');
    const std::pair<std::string, std::int16_t> cases[] = {
        {"1.5e400", 32767},        {"-2.5e400", -32767},       {"1.5e-400", 0},
        {"+1.5E+400", 32767},      {".5e309", 32767},          {"0.05e310", 32767},
        {"-0.0001e-321", 0},       {"10.5e-330", 0},           {"000.00001e-330", 0},
        {longDigits + ".5e290", 32767}, {"0." + longDigits + "e-330", 0}, {"-1e99999999999999999999", -32767},
        {"1e-99999999999999999999", 0},
    };
    for (const char* name : ZEVO::Core::Testing::UserLocales) {
        SCOPED_TRACE(name);
        const ZEVO::Core::Testing::CUserLocale locale(name);
        ASSERT_TRUE(locale.IsSet()) << "the locale is not installed";
        for (const auto& [text, sample] : cases) {
            std::vector<std::int16_t> samples;
            std::vector<std::string> bad;
            const auto report = AppendDigits(text, 1.0, -32768, samples,
                                             [&](const std::string& piece) { bad.push_back(piece); });
            EXPECT_EQ(samples, std::vector<std::int16_t>{sample}) << text;
            EXPECT_EQ(report.clamped, sample != 0 ? 1u : 0u) << text;
            EXPECT_TRUE(bad.empty()) << text;
        }
    }
}

// Long runs of mixed pieces, decoded from UTF-8 and from UTF-16 in one text and cut anywhere,
// give the samples each piece gives on its own: the road of the common whole numbers and the
// road of everything else agree wherever a piece stands in the text.
TEST_P(HarnelDecodingOnEachRoad, DigitsCutAnywhereGiveWhatEachPieceGives)
{
    const std::int16_t marker = -32768;
    enum class Kind { Number, Missing, Bad };
    struct PieceCase {
        std::string text;
        Kind kind;
        double value;
    };
    const std::string longDigits(70, '7');
    const std::vector<PieceCase> table = {
        {"0", Kind::Number, 0},         {"7", Kind::Number, 7},           {"-7", Kind::Number, -7},
        {"42", Kind::Number, 42},       {"-815", Kind::Number, -815},     {"1234", Kind::Number, 1234},
        {"-9999", Kind::Number, -9999}, {"32767", Kind::Number, 32767},   {"-32767", Kind::Number, -32767},
        {"32768", Kind::Number, 32768}, {"-99999", Kind::Number, -99999}, {"00012", Kind::Number, 12},
        {"-0", Kind::Number, 0},        {"123456", Kind::Number, 123456}, {"-987654321", Kind::Number, -987654321},
        {"+5", Kind::Number, 5},        {"2.5", Kind::Number, 2.5},       {"-2.5", Kind::Number, -2.5},
        {"1e3", Kind::Number, 1000},    {".5", Kind::Number, 0.5},        {longDigits, Kind::Number, 7.777e69},
        {"\\NA", Kind::Missing, 0},     {"-", Kind::Bad, 0},              {"--5", Kind::Bad, 0},
        {"5-", Kind::Bad, 0},           {"12a", Kind::Bad, 0},            {"abc", Kind::Bad, 0},
        {"1\xC3\xA9", Kind::Bad, 0},    {std::string(70, 'x'), Kind::Bad, 0}, {"2\xF0\x9F\x92\x93", Kind::Bad, 0},
    };
    const std::vector<std::string> blanks = {" ", " ", " ", "  ", "\t", "\n", "\r\n", " \n  "};
    std::mt19937 random(13);
    std::string text;
    std::vector<const PieceCase*> order;
    // More samples than the room a decoder sets aside at first.
    for (int i = 0; i < 20000; ++i) {
        // Mostly short whole numbers, as in a real lead, with every other kind among them.
        const std::size_t pick = random() % 3 == 0 ? random() % table.size() : random() % 10;
        order.push_back(&table[pick]);
        text += (i == 0 ? std::string() : blanks[random() % blanks.size()]) + table[pick].text;
    }
    std::u16string wide;
    for (std::size_t i = 0; i < text.size();) {
        // The test text is ASCII but for one two-byte character and one outside the basic plane.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == 0xC3) {
            wide.push_back(static_cast<char16_t>(((byte & 0x1F) << 6) | (text[i + 1] & 0x3F)));
            i += 2;
        } else if (byte == 0xF0) {
            wide += u"\U0001F493";
            i += 4;
        } else {
            wide.push_back(static_cast<char16_t>(byte));
            ++i;
        }
    }

    for (const double factor : {1.0, 10.0}) {
        std::vector<std::int16_t> expected;
        std::vector<std::string> expectedBad;
        DigitsReport expectedReport;
        for (const PieceCase* piece : order) {
            if (piece->kind == Kind::Number) {
                bool clamped = false;
                expected.push_back(DigitToSample(piece->value, factor, clamped));
                expectedReport.clamped += clamped;
            } else {
                expected.push_back(marker);
                (piece->kind == Kind::Missing ? expectedReport.missing : expectedReport.unreadable) += 1;
                if (piece->kind == Kind::Bad)
                    expectedBad.push_back(piece->text);
            }
        }

        std::vector<std::int16_t> samples;
        std::vector<std::string> bad;
        const auto report = AppendDigits(text, factor, marker, samples, [&](const std::string& p) { bad.push_back(p); });
        EXPECT_EQ(samples, expected) << "UTF-8, factor " << factor;
        EXPECT_EQ(bad, expectedBad);
        EXPECT_EQ(report.samples, expected.size());
        EXPECT_EQ(report.missing, expectedReport.missing);
        EXPECT_EQ(report.unreadable, expectedReport.unreadable);
        EXPECT_EQ(report.clamped, expectedReport.clamped);

        for (const std::size_t chunk : {wide.size(), std::size_t{1}, std::size_t{7}, std::size_t{71}, std::size_t{72},
                                        std::size_t{73}, std::size_t{1000}}) {
            std::vector<std::string> wideBad;
            CDigitsDecoder decoder(factor, marker, [&](const std::string& p) { wideBad.push_back(p); });
            // No bound, the bound the text gives, and one the samples pass.
            if (chunk % 3 == 1)
                decoder.Reserve(wide.size() / 2 + 1);
            else if (chunk % 3 == 2)
                decoder.Reserve(expected.size() - 100);
            for (std::size_t at = 0; at < wide.size(); at += chunk)
                decoder.Append(wide.data() + at, std::min(chunk, wide.size() - at));
            decoder.Finish();
            const DigitsReport wideReport = decoder.Report();
            std::vector<std::int16_t> wideSamples{1, 2};
            decoder.MoveTo(wideSamples);
            ASSERT_EQ(wideSamples.size(), expected.size() + 2) << "UTF-16 in chunks of " << chunk;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), wideSamples.begin() + 2))
                << "UTF-16 in chunks of " << chunk << ", factor " << factor;
            EXPECT_EQ(wideBad, expectedBad) << "chunks of " << chunk;
            EXPECT_EQ(wideReport.clamped, expectedReport.clamped);
            EXPECT_EQ(wideReport.unreadable, expectedReport.unreadable);
        }
    }
}

// Text of mostly short whole numbers, as a real lead holds, read in 8-bit chunks cut at random:
// whole windows of them are read at once, and whatever breaks such a window (a long or odd
// piece, a sign out of place, a piece cut by the chunk's end) still gives what that piece gives
// on its own, in its place.
TEST_P(HarnelDecodingOnEachRoad, ShortNumbersInRandomChunksGiveWhatEachPieceGives)
{
    const std::int16_t marker = -32768;
    const std::vector<std::string> odd = {"12345", "-12345", "00000", "99999", "123456789", "+5", "-+5", "2.5", "-.5",
                                          "1e3", "\\NA", "-", "--5", "5-", "1-2", "12a", "x", "-0x"};
    const std::vector<std::string> blanks = {" ", " ", " ", " ", " ", "  ", "\t", "\n", "\r\n", " \n\t  ", "   \r"};
    std::mt19937 random(1313);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> pieces;
        std::string text;
        // A few odd pieces in some rounds, none in others; runs of zeros as in a flat lead.
        const unsigned oddChance = round % 4 == 0 ? 0 : 50 + random() % 400;
        const std::size_t count = 200 + random() % 3000;
        for (std::size_t i = 0; i < count; ++i) {
            std::string piece;
            if (oddChance && random() % oddChance == 0) {
                piece = odd[random() % odd.size()];
            } else if (random() % 4 == 0) {
                piece = "0";
            } else {
                if (random() % 2)
                    piece = "-";
                const unsigned digits = 1 + random() % 4;
                for (unsigned d = 0; d < digits; ++d)
                    piece += static_cast<char>('0' + random() % 10);
            }
            pieces.push_back(piece);
            if (i > 0)
                text += random() % 3 ? std::string(" ") : blanks[random() % blanks.size()];
            text += piece;
        }
        if (round % 2)
            text += blanks[random() % blanks.size()];

        for (const double factor : {1.0, 10.0}) {
            std::vector<std::int16_t> expected;
            std::vector<std::string> expectedBad;
            DigitsReport expectedReport;
            for (const std::string& piece : pieces) {
                const DigitsReport one = AppendDigits(piece, factor, marker, expected,
                                                      [&](const std::string& bad) { expectedBad.push_back(bad); });
                expectedReport.missing += one.missing;
                expectedReport.unreadable += one.unreadable;
                expectedReport.clamped += one.clamped;
            }

            std::vector<std::string> bad;
            CDigitsDecoder decoder(factor, marker, [&](const std::string& piece) { bad.push_back(piece); });
            if (round % 3)
                decoder.Reserve(text.size() / 2 + 1);
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t cuts[] = {1, 2, 63, 64, 65, 71, 72, 73, 1 + random() % 200, 1 + random() % 5000};
                const std::size_t chunk = std::min(cuts[random() % std::size(cuts)], text.size() - at);
                // Each chunk in its own buffer, so that nothing past it can be read unnoticed.
                const std::string part = text.substr(at, chunk);
                decoder.Append(part.data(), part.size());
                at += chunk;
            }
            decoder.Finish();
            const DigitsReport report = decoder.Report();
            std::vector<std::int16_t> samples;
            decoder.MoveTo(samples);
            ASSERT_EQ(samples, expected) << "round " << round << ", factor " << factor;
            EXPECT_EQ(bad, expectedBad);
            EXPECT_EQ(report.samples, expected.size());
            EXPECT_EQ(report.missing, expectedReport.missing);
            EXPECT_EQ(report.unreadable, expectedReport.unreadable);
            EXPECT_EQ(report.clamped, expectedReport.clamped);
        }
    }
}

// Room for a likely count of several MB is made ready on a second thread while the samples come:
// the samples are the same whether the lead ends before the likely count, at it, or passes it
// (the room then moves while being made ready) or passes the bound too; and room the samples did
// not fill, a likely count far beyond them or the last doubling, is given back when they end.
TEST(HarnelDecoding, SamplesAreTheSameWhateverTheLikelyCount)
{
    std::string text;
    std::vector<std::int16_t> expected;
    for (int i = 0; i < 3000000; ++i) {
        expected.push_back(static_cast<std::int16_t>(i % 2001 - 1000));
        text += std::to_string(expected.back()) + ' ';
    }
    struct Case {
        std::size_t bound;
        std::size_t likely;
    };
    for (const Case c : {Case{text.size(), 3000000}, Case{text.size(), 5000000}, Case{text.size(), 2500000},
                         Case{2600000, 2500000}, Case{text.size(), 40000000}, Case{text.size(), 0}}) {
        CDigitsDecoder decoder(1.0, -32768);
        decoder.Reserve(c.bound, c.likely);
        for (std::size_t at = 0; at < text.size(); at += 65536)
            decoder.Append(text.data() + at, std::min<std::size_t>(65536, text.size() - at));
        decoder.Finish();
        std::vector<std::int16_t> samples;
        decoder.MoveTo(samples);
        EXPECT_TRUE(samples == expected) << "likely " << c.likely << ", bound " << c.bound;
        EXPECT_LE(samples.capacity(), samples.size() + samples.size() / 8) << "likely " << c.likely;
    }
}

// A resting lead (10 s at 500 Hz) and a representative beat are far shorter than the room set
// aside at first: what they leave of it goes back, so that thousands of short recordings loaded
// together take no more than their samples.
TEST(HarnelDecoding, ShortLeadsKeepNoRoomTheyDidNotFill)
{
    struct Case {
        std::size_t count;
        std::size_t likely;
    };
    for (const Case c : {Case{5000, 5000}, Case{5000, 0}, Case{600, 0}, Case{1, 0}, Case{15000, 15000}}) {
        std::string text;
        for (std::size_t i = 0; i < c.count; ++i)
            text += std::to_string(static_cast<int>(i % 301) - 150) + ' ';
        CDigitsDecoder decoder(1.0, -32768);
        decoder.Reserve(text.size(), c.likely);
        decoder.Append(text.data(), text.size());
        decoder.Finish();
        std::vector<std::int16_t> samples;
        decoder.MoveTo(samples);
        ASSERT_EQ(samples.size(), c.count);
        EXPECT_LE(samples.capacity(), samples.size() + samples.size() / 8)
            << c.count << " samples, likely " << c.likely;
    }
}

TEST(HarnelDecoding, StartOffsetIsRangeChecked)
{
    EXPECT_EQ(StartOffsetInSamples(500, 0.0), 0);
    EXPECT_EQ(StartOffsetInSamples(500, 1.5), 750);
    EXPECT_EQ(StartOffsetInSamples(500, -0.0031), -1);
    EXPECT_EQ(StartOffsetInSamples(500, 4294968.0), std::nullopt);
    EXPECT_EQ(StartOffsetInSamples(500, -1e300), std::nullopt);
    EXPECT_EQ(StartOffsetInSamples(500, std::nan("")), std::nullopt);
}

TEST(HarnelDecoding, RRFromHeartRate)
{
    EXPECT_FLOAT_EQ(*RRFromHeartRate(75.0), 800.0f);
    EXPECT_NEAR(*RRFromHeartRate(72.0), 833.333f, 0.001f);
    EXPECT_FLOAT_EQ(*RRFromHeartRate(60.9), 1000.0f) << "the rate is truncated first";
    EXPECT_FALSE(RRFromHeartRate(0.0));
    EXPECT_FALSE(RRFromHeartRate(0.7)) << "truncates to 0";
    EXPECT_FALSE(RRFromHeartRate(-60.0));
    EXPECT_FALSE(RRFromHeartRate(std::nan("")));
}

RUN_ON_EACH_VECTOR_ROAD(HarnelDecodingOnEachRoad);
