#include "Lib-PluginSystem/InputPlugins/Harnel/CStampOffsets.h"

#include <gtest/gtest.h>

#include <string>

using ZEVO::Harnel::CStampOffsets;

// The stamps an annotation set holds, in the order they are read (so that the minute kept from
// one stamp meets the next, valid or not): every stamp taken gives the microseconds that the
// general reading gives, and the common form is taken exactly where DecodeDate's plain road
// takes it; the rest (fields out of range, other forms, zones) is left to DecodeDate.
TEST(CStampOffsets, GivesWhatDecodeDateGivesForTheCommonFormOnly)
{
    const struct
    {
        const char* text;
        bool taken;
    } stamps[] = {
        {"20261214090001.156", true},
        {"20261214090001.158", true},
        {"202612140900a1.158", false}, // the minute kept, then no digit in the seconds
        {"2026121409000:.158", false},
        {"20261214090001.1/8", false}, // or in the fraction
        {"20261214090002.158", true},  // the minute kept still holds after them
        {"20261214090059.999", true},
        {"20261214090060.000", false}, // a second past 59: the general reading decides
        {"20261214090059.000", true},  // the same minute after a refused stamp
        {"20261214090200", true},
        {"20261214090200.", true},
        {"20261214090200.5", true},
        {"20261214090200.123456", true},
        {"20261214090200.1234567", false},
        {"20261214085959.000", true}, // before the start: negative
        {"20261214096000.000", false},
        {"20261214096000.000", false},
        {"20261214240000.000", false},
        {"20260230120000.000", false},
        {"20240229120000.000", true},
        {"20230229120000.000", false},
        {"13991231235959.000", false},
        {"99991231235959.999999", true},
        {"20261214090001,156", false},
        {"20261214090001.15a", false},
        {"2026121409000a.156", false},
        {"20261214090001.156+0100", false},
        {"20261214090001.156-0000", false},
        {"20261214090001.156 ", false},
        {" 20261214090001.15", false},
        {"2026121409", false},
        {"202612140900", false},
        {"", false},
        {"20261214090001.156", true},
    };
    for (const char* startText : {"20261214090000.000", "20240229235959.999999", "20261214090001"}) {
        SCOPED_TRACE(startText);
        const CFdaDateTime start(startText);
        ASSERT_TRUE(start.IsValid());
        CStampOffsets offsets(start);
        for (const auto& stamp : stamps) {
            SCOPED_TRACE(stamp.text);
            const auto microseconds = offsets.Microseconds(stamp.text);
            ASSERT_EQ(microseconds.has_value(), stamp.taken);
            if (!microseconds)
                continue;
            CFdaDateTime time;
            time.DecodeDate(std::string(stamp.text));
            EXPECT_EQ(*microseconds, (time - start).total_microseconds());
            EXPECT_EQ(CFdaDateTime::DecodePlain(stamp.text).has_value(), true);
        }
    }
}
