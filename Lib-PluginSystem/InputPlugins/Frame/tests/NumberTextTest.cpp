#include "Lib-PluginSystem/InputPlugins/Frame/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace ZEVO::InputPlugins;

TEST(NumberText, WholeIntTakesOnlyACompleteInteger)
{
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"500", 500}, {"-3", -3}, {"+12", 12}, {"0", 0}, {"2147483647", 2147483647},
        {"", std::nullopt}, {"500.0", std::nullopt}, {" 500", std::nullopt}, {"500 ", std::nullopt},
        {"5e2", std::nullopt}, {"+", std::nullopt}, {"+-1", std::nullopt}, {"--1", std::nullopt},
        {"2147483648", std::nullopt}, {"0x10", std::nullopt}, {"abc", std::nullopt},
    };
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
    std::setlocale(LC_NUMERIC, "C");
}
