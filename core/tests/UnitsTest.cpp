/*
 * Checks that a value is rescaled in place between prefixed forms of one base unit, and that a
 * refused call returns false and leaves the value alone.
 */
#include "core/Units.h"

#include <gtest/gtest.h>

using ZEVO::Core::ConvertOrderOfMagnitudes;

TEST(ConvertOrderOfMagnitudes, RescalesBetweenPrefixesOfOneBaseUnit)
{
    struct Case
    {
        double value;
        const char* from;
        const char* to;
        const char* base;
        double expected;
    };
    // The last row needs a two-letter prefix: 12 dam is 120 m, thus 12000 cm. In "ms" the m is a
    // prefix, in "dam" the base.
    const Case cases[] = {
        {5.0, "uV", "mV", "V", 0.005},
        {2.5, "mV", "uV", "V", 2500.0},
        {4.88, "uV", "mV", "V", 0.00488},
        {2.0, "ms", "s", "s", 0.002},
        {1.5, "s", "ms", "s", 1500.0},
        {3.0, "s", "s", "s", 3.0},
        {1.0, "kHz", "Hz", "Hz", 1000.0},
        {7.0, "\xC2\xB5V", "V", "V", 7e-6},
        {1.0, "nV", "MV", "V", 1e-15},
        {12.0, "dam", "cm", "m", 12000.0},
    };
    for (const Case& c : cases) {
        double value = c.value;
        EXPECT_TRUE(ConvertOrderOfMagnitudes(&value, c.from, c.to, c.base)) << c.from << "->" << c.to;
        // Compares exactly, so 4.88 uV must give the very double written 0.00488.
        EXPECT_EQ(value, c.expected) << c.from << "->" << c.to;
    }
}

TEST(ConvertOrderOfMagnitudes, RefusesUnitsOfAnotherBaseOrUnknownPrefixes)
{
    // Rows are from, to and base; case counts, so "UV" and "mv" are refused.
    const char* refused[][3] = {
        {"uV", "ms", "V"}, {"xV", "V", "V"}, {"UV", "V", "V"}, {"V", "mv", "V"},
        {"", "V", "V"},    {"mV", "V", "s"}, {"V", "V", ""},
    };
    for (const auto& units : refused) {
        double value = 42.0;
        EXPECT_FALSE(ConvertOrderOfMagnitudes(&value, units[0], units[1], units[2])) << units[0] << "->" << units[1];
        EXPECT_EQ(value, 42.0);
    }
    double value = 1.0;
    EXPECT_FALSE(ConvertOrderOfMagnitudes(&value, nullptr, "V", "V"));
    EXPECT_FALSE(ConvertOrderOfMagnitudes(nullptr, "V", "V", "V"));
}
