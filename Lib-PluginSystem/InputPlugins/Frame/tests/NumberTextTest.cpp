/*
 * Tables of texts and expected results pin down two ways of reading a number: the whole-text
 * readers give nullopt unless the entire text is one number, while the leading readers skip white
 * space in front and ignore what follows.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace ZEVO::InputPlugins;

TEST(NumberText, WholeIntTakesOnlyACompleteInteger)
{
    // 2147483647 is the largest 32-bit int, so the refused 2147483648 shows that overflow gives
    // nullopt instead of wrapping.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"500", 500}, {"-3", -3}, {"+12", 12}, {"0", 0}, {"2147483647", 2147483647},
        {"", std::nullopt}, {"500.0", std::nullopt}, {" 500", std::nullopt}, {"500 ", std::nullopt},
        {"5e2", std::nullopt}, {"+", std::nullopt}, {"+-1", std::nullopt}, {"--1", std::nullopt},
        {"2147483648", std::nullopt}, {"0x10", std::nullopt}, {"abc", std::nullopt},
    };
    // The quotes in the message make an empty text or a stray space visible.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(WholeInt(text), expected) << '"' << text << '"';
}

TEST(NumberText, WholeDoubleIgnoresTheLocale)
{
    // A locale with a decimal comma must not change what a file's number means.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"499.5", 499.5}, {"-0.25", -0.25}, {"+1e3", 1000.0}, {"800", 800.0},
        {"499,5", std::nullopt}, {"", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt},
        {"1e999", std::nullopt}, {"12ms", std::nullopt}, {" 1", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(WholeDouble(text), expected) << '"' << text << '"';
    // The locale belongs to the whole process, so it is put back for the tests that run later.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(NumberText, LeadingNumbersReadAsTheCLibraryDoes)
{
    // Reading stops at the first character that cannot continue an integer, so "4.88" gives 4; "-
    // 3" gives nothing because the sign must touch its digits.
    const std::pair<const char*, std::optional<int>> ints[] = {
        {"4.88", 4}, {"  12ms", 12}, {"+7", 7}, {"-3x", -3}, {"\n500", 500},
        {"", std::nullopt}, {"ms", std::nullopt}, {"- 3", std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const auto& [text, expected] : ints)
        EXPECT_EQ(LeadingInt(text), expected) << '"' << text << '"';
    // In "1e2x" the exponent still belongs to the number, which gives 100 and leaves only the x.
    const std::pair<const char*, std::optional<double>> doubles[] = {
        {"499.5Hz", 499.5}, {" 0.04", 0.04}, {"1e2x", 100.0}, {"", std::nullopt}, {"Hz", std::nullopt},
        {"inf", std::nullopt},
    };
    for (const auto& [text, expected] : doubles)
        EXPECT_EQ(LeadingDouble(text), expected) << '"' << text << '"';
}
