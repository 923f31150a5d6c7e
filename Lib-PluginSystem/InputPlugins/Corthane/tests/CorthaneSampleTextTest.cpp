#include "Lib-PluginSystem/InputPlugins/Corthane/CorthaneModule.h"
#include "core/tests/VectorRoads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace ZEVO;

namespace {

class CorthaneSampleTextOnEachRoad : public Core::Testing::OnEachVectorRoad
{
};

} // namespace

// Sample texts handed over in chunks cut anywhere read as the whole text does: short texts in tiny
// chunks, and long ones in chunks that hold many samples at once.
TEST_P(CorthaneSampleTextOnEachRoad, ChunksReadAsTheWholeText)
{
    std::mt19937 random(11);
    // Plain samples and separators first, then what ends a text or only parses whole.
    const char* const pieces[] = {"0",  "7", "12", "32767", "-32768", "-5", "+9", " ", ",", "\r\n", "\t", "\"",
                                  "-", "+", "32768", "0000000000000000000003", "+0000009", ".", "x"};
    const std::size_t kinds[] = {12, 16, std::size(pieces)};
    for (int round = 0; round < 30000; ++round) {
        const bool longText = round % 2 != 0;
        std::string text;
        const int length = static_cast<int>(random() % (longText ? 240 : 24));
        for (int i = 0; i < length; ++i) {
            text += pieces[random() % kinds[round % 3]];
            if (round % 3 == 0 && random() % 2)
                text += ",";
        }
        std::vector<std::int16_t> expected, samples;
        const bool whole = Corthane::ParseSampleText(expected, text);
        Corthane::CSampleTextParser parser;
        std::vector<std::int16_t> room;
        // Every other round the samples are taken a few at a time, as where they go has room for.
        const bool bounded = round % 4 >= 2;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t n = std::min<std::size_t>(random() % (longText ? 400 : 6), text.size() - at);
            if (bounded) {
                const char* p = text.data() + at;
                const char* const end = p + n;
                while (p < end && parser.Good()) {
                    const std::size_t most = 1 + random() % (longText ? 40 : 3);
                    room.resize(most);
                    const char* const before = p;
                    const std::size_t got = parser.TakeAtMost(p, end, room.data(), most);
                    ASSERT_LE(got, most) << text;
                    ASSERT_TRUE(p > before || got > 0 || !parser.Good()) << text;
                    samples.insert(samples.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(got));
                }
            } else {
                room.resize(Corthane::CSampleTextParser::Room(n));
                samples.insert(samples.end(), room.begin(),
                               room.begin() + static_cast<std::ptrdiff_t>(parser.Take(text.data() + at, n, room.data())));
            }
            at += n;
        }
        room.resize(1);
        samples.insert(samples.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(parser.End(room.data())));
        ASSERT_EQ(parser.Good(), whole) << text;
        ASSERT_EQ(samples, expected) << text;
    }
}

// Long texts of the samples real files hold, a sign and up to 5 digits between any separators, read
// as the whole text is wherever their tokens fall in the windows read many bytes at a time.
TEST_P(CorthaneSampleTextOnEachRoad, PlainSamplesAtEveryPlaceReadAsTheWholeText)
{
    std::mt19937 random(5);
    const char* const separators[] = {" ", ",", "\r", "\n", "\t", "\""};
    for (int round = 0; round < 200; ++round) {
        std::string text(static_cast<std::size_t>(round % 67), ' ');
        for (int i = 0; i < 2000; ++i) {
            const int digits = 1 + static_cast<int>(random() % (round % 2 ? 4 : 5));
            const int sign = static_cast<int>(random() % 3);
            text += sign == 0 ? "-" : sign == 1 ? "+" : "";
            for (int d = 0; d < digits; ++d)
                text += static_cast<char>('0' + random() % 10);
            for (int s = 1 + static_cast<int>(random() % 3); s > 0; --s)
                text += separators[random() % (round % 3 ? 2 : std::size(separators))];
        }
        std::vector<std::int16_t> expected;
        const bool whole = Corthane::ParseSampleText(expected, text);
        std::vector<std::int16_t> samples(Corthane::CSampleTextParser::Room(text.size()));
        Corthane::CSampleTextParser parser;
        std::size_t count = parser.Take(text.data(), text.size(), samples.data());
        count += parser.End(samples.data() + count);
        samples.resize(count);
        ASSERT_EQ(parser.Good(), whole) << round;
        ASSERT_EQ(samples, expected) << round;
    }
}

RUN_ON_EACH_VECTOR_ROAD(CorthaneSampleTextOnEachRoad);
