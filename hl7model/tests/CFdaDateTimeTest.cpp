/*
 * Checks CFdaDateTime and DecodeDuration against tables of texts and expected results. Texts are
 * decoded by position or with a format, then compared through their "%FDA" form or, where
 * microseconds matter, through m_DateTime. Failing input is tested both for its kind of exception
 * and for the state it leaves behind, which has to be not-a-date-time. The last test compares the
 * short way for plain digit texts with the general one over fixed and generated times.
 */
#include "hl7model/CFdaDateTime.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace pt = boost::posix_time;

namespace {

// Builds expected values with Boost's own parser from text such as "2002-11-22 09:10:03.5", so
// that they don't depend on the decoding under test.
pt::ptime At(const char* text)
{
    return pt::time_from_string(text);
}

struct PositionalCase
{
    const char* text;
    const char* expected;   // "%FDA" form of the value
};

} // namespace

// Decodes without a format: the place of each digit decides its field. Missing months and days
// become 1 and missing time fields 0, so "200211" is midnight on 1 November 2002.
TEST(CFdaDateTime, DecodesTimeStampsByPosition)
{
    // Fraction digits fill the microseconds from the left: "5" stands for 500000 and shows as
    // .500, while a seventh digit is dropped.
    const std::vector<PositionalCase> cases = {
        {"2002", "20020101000000.000"},
        {"20021", "20020101000000.000"},            // a fifth character alone is ignored
        {"200211", "20021101000000.000"},
        {"20021122", "20021122000000.000"},
        {"2002112209", "20021122090000.000"},
        {"200211220910", "20021122091000.000"},
        {"20021122091003", "20021122091003.000"},
        {"20021122091003.", "20021122091003.000"},
        {"20021122091003.5", "20021122091003.500"},   // the digits lead the microseconds
        {"20021122091003.123", "20021122091003.123"},
        {"20021122091003.123456", "20021122091003.123"},
        {"20021122091003,250", "20021122091003.250"}, // the separator is skipped as it is
        {"20021122091003.1234567", "20021122091003.123"},
        {"20000229", "20000229000000.000"},                   // a leap day, and the last moments of a year
        {"20041231235959.999", "20041231235959.999"},
        {"14000101000000", "14000101000000.000"},
        // Time-zone suffixes are checked and dropped: the wall-clock time stays.
        {"20021122091000-0500", "20021122091000.000"},
        {"20021122091000+0000", "20021122091000.000"},
        {"20021122091000.123+0100", "20021122091000.123"},
        {"200211220910+0130", "20021122091000.000"},
        {"2002+0100", "20020101000000.000"},
    };
    for (const PositionalCase& c : cases) {
        SCOPED_TRACE(c.text);
        CFdaDateTime value(c.text);
        EXPECT_TRUE(value.IsValid());
        EXPECT_EQ(value.Format("%FDA"), c.expected);
        // The std::string overload has to give the same value as the constructor taking a
        // character pointer.
        CFdaDateTime viaString;
        viaString.DecodeDate(std::string(c.text));
        EXPECT_EQ(viaString, value);
    }
}

// Compares the stored time itself, because "%FDA" shows milliseconds: 42 microseconds would appear
// there as .000 and a loss would go unnoticed.
TEST(CFdaDateTime, KeepsExactMicrosecondsOfFraction)
{
    EXPECT_EQ(CFdaDateTime("20021122091003.5").m_DateTime, At("2002-11-22 09:10:03.500000"));
    EXPECT_EQ(CFdaDateTime("20021122091003.000042").m_DateTime,
              At("2002-11-22 09:10:03.000042"));
    EXPECT_EQ(CFdaDateTime("20021122091003.123-0500").m_DateTime,
              At("2002-11-22 09:10:03.123000"));
}

TEST(CFdaDateTime, RejectsBadTimeStampsAndLeavesNotADateTime)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // The table below keeps pointers into this string, so it has to stay alive and unchanged while
    // the cases run.
    const std::string conversion = "bad lexical cast: source type value could not be "
                                   "interpreted as target";
    // The zone needs a sign and four digits within range: "-05" is too short, "+2500" has too many
    // hours and "-0560" too many minutes. In "2002-11-22" the first dash is already taken as the
    // start of a zone.
    const std::vector<Case> runtimeCases = {
        {"", "Datetime string too short"},
        {"200", "Datetime string too short"},
        {"2002ab22", conversion.c_str()},
        {"20021122x910", conversion.c_str()},
        {"20021122091003.12a", conversion.c_str()},
        {"20021122091000-05", "Invalid time zone in datetime string"},
        {"20021122091000-05000", "Invalid time zone in datetime string"},
        {"20021122091000+2500", "Invalid time zone in datetime string"},
        {"20021122091000-0560", "Invalid time zone in datetime string"},
        {"2002-11-22", "Invalid time zone in datetime string"},
    };
    for (const Case& c : runtimeCases) {
        SCOPED_TRACE(c.text);
        // Starts from a valid time, so the invalid state checked afterwards can only come from the
        // failed decoding.
        CFdaDateTime value(pt::ptime(At("2000-01-01 00:00:00")));
        try {
            value.DecodeDate(c.text);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
        EXPECT_FALSE(value.IsValid());
    }
    EXPECT_THROW(CFdaDateTime("ab"), std::runtime_error);

    // A date out of range is the date library's own error, not a runtime error.
    for (const char* text : {"20021322", "20020230", "13000101", "00000101"}) {
        SCOPED_TRACE(text);
        CFdaDateTime value(pt::ptime(At("2000-01-01 00:00:00")));
        // std::out_of_range is a logic error in the standard hierarchy, so a caller that catches
        // std::runtime_error alone misses it. The texts have a thirteenth month, a 30 February and
        // two years before 1400, where Boost's calendar begins.
        EXPECT_THROW(value.DecodeDate(text), std::out_of_range);
        EXPECT_FALSE(value.IsValid());
    }
}

// Decodes with an explicit format, where "%FDA" stands for the whole canonical time stamp and %F
// for a fraction that may be absent.
TEST(CFdaDateTime, DecodesWithFormats)
{
    struct Case
    {
        const char* value;
        const char* format;
        const char* expected;   // "%FDA" form, or nullptr for "Unable to decode date/time"
    };
    // Day 32 ends in the same runtime error as plain garbage, unlike decoding by position, where
    // the date library's out_of_range reaches the caller.
    const std::vector<Case> cases = {
        {"20021122091003.123", "%FDA", "20021122091003.123"},
        {"20021122091003", "%FDA", "20021122091003.000"},
        {"20021122", "%FDA", "20021122000000.000"},   // the input ends before the time fields
        {"20021122091000-0500", "%FDA", "20021122091000.000"},
        {"20021122091000.123+0100", "%FDA", "20021122091000.123"},
        {"22/11/2002", "%d/%m/%Y", "20021122000000.000"},
        {"2002-11-22 09:10:03", "%Y-%m-%d %H:%M:%S", "20021122091003.000"},
        {"05-Mar-2004 10:22:31", "%d-%b-%Y %H:%M:%S%F", "20040305102231.000"},
        {"05-Mar-2004 10:22:31.123", "%d-%b-%Y %H:%M:%S%F", "20040305102231.123"},
        {"garbage", "%d/%m/%Y", nullptr},
        {"32/11/2002", "%d/%m/%Y", nullptr},
        {"", "%FDA", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " with " + c.format);
        if (c.expected) {
            EXPECT_EQ(CFdaDateTime(c.value, c.format).Format("%FDA"), c.expected);
            // The overload taking two std::string arguments must agree with the one taking
            // character pointers.
            EXPECT_EQ(CFdaDateTime(std::string(c.value), std::string(c.format)).Format("%FDA"),
                      c.expected);
        } else {
            // Holds a valid time beforehand, so a decoder that failed without resetting the value
            // would be noticed.
            CFdaDateTime value(pt::ptime(At("2000-01-01 00:00:00")));
            try {
                value.DecodeDate(c.value, c.format);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "Unable to decode date/time");
            }
            EXPECT_FALSE(value.IsValid());
        }
    }
}

// A fraction is rounded to milliseconds, halves upward, before the fields are written, so that the
// carry can reach every field.
TEST(CFdaDateTime, FormatsWithRoundedMilliseconds)
{
    struct Case
    {
        const char* time;
        const char* format;
        const char* expected;
    };
    // With 123400 microseconds the result is .123, with 123500 it is .124. With 999600 the second
    // moves on, and on 31 December at 23:59:59 this carries into the next year. For a time without
    // a fraction %F writes nothing, while "%FDA" writes .000.
    const std::vector<Case> cases = {
        {"2002-11-22 09:10:03.123400", "%FDA", "20021122091003.123"},
        {"2002-11-22 09:10:03.123500", "%FDA", "20021122091003.124"},
        {"2002-11-22 09:10:03.999600", "%FDA", "20021122091004.000"},
        {"2002-12-31 23:59:59.999600", "%FDA", "20030101000000.000"},
        {"2002-11-22 09:10:03", "%FDA", "20021122091003.000"},
        {"2002-11-22 09:10:03", "%d-%b-%Y %H:%M:%S%F", "22-Nov-2002 09:10:03"},
        {"2002-11-22 09:10:03.123400", "%d-%b-%Y %H:%M:%S%F", "22-Nov-2002 09:10:03.123"},
        {"2002-11-22 09:10:03.999600", "%H:%M:%S%F", "09:10:04.000"},
        {"2002-11-22 09:10:03.123400", "%Y%m%d", "20021122"},
        {"2002-11-22 09:10:03.999600", "%H:%M:%S", "09:10:03"},   // no fraction, no rounding
        // The fraction directives need not stand at the end of the format.
        {"2002-11-22 09:10:03.123400", "%S.%f %d", "03.123 22"},
        {"2002-11-22 09:10:03.123400", "%FDA|%FDA", "20021122091003.123|20021122091003.123"},
        {"2004-03-05 10:22:31", "%d-%b-%Y", "05-Mar-2004"},
        {"2004-03-05 10:22:31", "100%% %Y", "100% 2004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.time) + " with " + c.format);
        const CFdaDateTime value(At(c.time));
        EXPECT_EQ(value.Format(c.format), c.expected);
        EXPECT_EQ(value.Format(c.format), c.expected);   // formatting leaves the value alone
        // Rounding has to work on a copy: the microseconds cut from the text must still be in the
        // value.
        EXPECT_EQ(value.m_DateTime, At(c.time));
    }
}

// These texts have whole milliseconds, so rounding changes nothing and each one must come back
// character for character, whether read with the format or by position.
TEST(CFdaDateTime, CanonicalTextRoundTrips)
{
    for (const char* text : {"20021122091003.123", "19991231235959.999", "20000229000000.000"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(CFdaDateTime(text, "%FDA").Format("%FDA"), text);
        EXPECT_EQ(CFdaDateTime(text).Format("%FDA"), text);
    }
}

// A default value and both infinities count as invalid, and formatting gives an empty text instead
// of Boost's names for special values.
TEST(CFdaDateTime, SpecialValuesAreInvalidAndHaveNoText)
{
    CFdaDateTime value;
    EXPECT_FALSE(value.IsValid());
    EXPECT_EQ(value.Format("%FDA"), "");
    EXPECT_EQ(CFdaDateTime(pt::ptime(pt::pos_infin)).Format("%Y"), "");
    EXPECT_FALSE(CFdaDateTime(pt::ptime(pt::neg_infin)).IsValid());

    value.SetToCurrentTime();
    EXPECT_TRUE(value.IsValid());
    value.clear();
    EXPECT_FALSE(value.IsValid());
}

TEST(CFdaDateTime, SetsDateTimeFromFields)
{
    CFdaDateTime value;
    value.SetDateTime(2004, 3, 5, 10, 22, 31, 123456);
    EXPECT_EQ(value.m_DateTime, At("2004-03-05 10:22:31.123456"));
    // There is no 30 February. The failed call must also discard the valid time set just before,
    // so that no stale value is taken for the new one.
    EXPECT_THROW(value.SetDateTime(2004, 2, 30, 0, 0, 0, 0), std::out_of_range);
    EXPECT_FALSE(value.IsValid());
}

TEST(CFdaDateTime, AssignsAndCopies)
{
    CFdaDateTime a(At("2004-03-05 10:22:31"));
    CFdaDateTime b;
    b = a;
    EXPECT_EQ(b, a);
    // Assignment to itself must keep the value.
    b = b;
    EXPECT_EQ(b, a);
    b = At("2005-01-01 00:00:00");
    EXPECT_EQ(b.Format("%Y"), "2005");
    const CFdaDateTime c(b);
    EXPECT_EQ(c, b);
}

TEST(CFdaDateTime, SubtractsAndAddsDurations)
{
    const CFdaDateTime start("20021122091003.250");
    const CFdaDateTime end("20021122091105.125");
    // From 09:10:03.250 to 09:11:05.125 is 61.875 seconds, and the reversed difference carries a
    // minus sign.
    EXPECT_EQ((end - start).total_microseconds(), 61875000);
    EXPECT_EQ((start - end).total_microseconds(), -61875000);

    EXPECT_EQ((start + pt::microseconds(61875000)), end);
    EXPECT_EQ((end - pt::microseconds(61875000)), start);
    CFdaDateTime moved = start;
    // Takes away exactly the .250 of the start time, which leaves whole seconds for the steps
    // below.
    moved.AddMicroseconds(-250000);
    EXPECT_EQ(moved.Format("%FDA"), "20021122091003.000");
    // Forty days from 22 November: 8 reach the end of November, 31 more the end of December, and
    // the last one gives 1 January 2003.
    moved += pt::hours(24 * 40);
    EXPECT_EQ(moved.Format("%FDA"), "20030101091003.000");
    moved -= pt::seconds(3);
    EXPECT_EQ(moved.Format("%FDA"), "20030101091000.000");

    // Not-a-date-time stays not-a-date-time through arithmetic.
    const CFdaDateTime none;
    EXPECT_TRUE((none - start).is_not_a_date_time());
    EXPECT_TRUE((start - none).is_not_a_date_time());
    EXPECT_FALSE((none + pt::seconds(5)).IsValid());
    CFdaDateTime stillNone;
    stillNone.AddMicroseconds(1000);
    EXPECT_FALSE(stillNone.IsValid());
}

// The order runs from minus infinity over ordinary times and plus infinity to not-a-date-time.
// Giving the invalid value a fixed place keeps sorting and ordered containers well defined.
TEST(CFdaDateTime, OrdersNotADateTimeAfterEveryTime)
{
    const CFdaDateTime early("2002"), late("2003");
    const CFdaDateTime none, none2;
    const CFdaDateTime plusInf(pt::ptime(pt::pos_infin)), minusInf(pt::ptime(pt::neg_infin));
    EXPECT_LT(early, late);
    EXPECT_GT(late, early);
    EXPECT_LE(early, CFdaDateTime("2002"));
    EXPECT_EQ(early, CFdaDateTime("20020101000000"));
    EXPECT_NE(early, late);
    EXPECT_LT(late, none);
    EXPECT_GT(none, late);
    EXPECT_LT(plusInf, none);
    EXPECT_LT(minusInf, early);
    EXPECT_LT(late, plusInf);
    EXPECT_EQ(none, none2);
    // Equal values must not be less than each other, or the comparison would break the strict
    // ordering that standard algorithms require.
    EXPECT_FALSE(none < none2);
}

// Reads a whole number, which may be negative, together with a unit of milliseconds or seconds in
// either letter case.
TEST(DecodeDuration, ReadsMillisecondsAndSeconds)
{
    EXPECT_EQ(DecodeDuration("250", "ms"), pt::milliseconds(250));
    EXPECT_EQ(DecodeDuration("250", "MS"), pt::milliseconds(250));
    EXPECT_EQ(DecodeDuration("10", "s"), pt::seconds(10));
    EXPECT_EQ(DecodeDuration("-3", "S"), pt::seconds(-3));
    // Other units are refused with their own text in the message, including the empty unit and
    // longer words that merely begin like a known one.
    for (const char* unit : {"min", "sec", "", "Ms2", "h"}) {
        SCOPED_TRACE(unit);
        try {
            DecodeDuration("1", unit);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unsupported measurement unit: ") + unit);
        }
    }
    // The count must be a plain integer: a decimal point or an empty text fails, and so does
    // 3000000000, which is above 2147483647, the largest 32-bit signed value.
    EXPECT_THROW(DecodeDuration("1.5", "s"), std::runtime_error);
    EXPECT_THROW(DecodeDuration("", "ms"), std::runtime_error);
    EXPECT_THROW(DecodeDuration("3000000000", "ms"), std::runtime_error);
}

// The canonical format and its digits without the fraction are read and written without a facet
// where the text is plain digits; the result is the general road's, which a format of the same
// fields behind a literal character still takes: every field's edge, texts the general road refuses
// or reads otherwise, and a spread of times over the calendar.
TEST(CFdaDateTime, PlainTimeStampsReadAndWriteAsTheGeneralRoadDoes)
{
    // Turns the outcome into text, errors included, so one comparison covers equal values as well
    // as equal failures with the same message.
    const auto read = [](const std::string& value, const std::string& format) -> std::string {
        try {
            return CFdaDateTime(value, format).Format("%Y%m%d%H%M%S.%f");
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    };
    // The fixed texts sit at the edges: 1900 has no leap day but 2000 has, hour 24, minute 60 and
    // second 60 lie one past their range, and the years 1400 and 9999 bound Boost's calendar.
    std::vector<std::string> texts = {
        "20021122091003",        "20021122091003.1",      "20021122091003.123456", "20021122091003.1234567",
        "20021122091003.",       "20021122091003x123",    "2002112209100",         "200211220910031",
        "20000229235959.999999", "19000229000000",        "20021322091003",        "20021100091003",
        "20021122241003",        "20021122096003",        "20021122091060",        "14000101000000",
        "13991231235959",        "99991231235959.999999", "20021122091003.12a",    "2002112209100a",
        "+2021122091003",        " 20021122091003",       "20021122091003 ",
    };
    // A fixed start value gives the same texts on each run, so a failure can be repeated. The
    // multiplication below wraps around, which is well defined for unsigned integers.
    std::uint64_t state = 12345;
    for (int i = 0; i < 2000; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto pick = [&state](int shift, int modulo) { return static_cast<int>((state >> shift) % modulo); };
        char text[40];
        // Years run from 1400 to 9999 and days from 1 to 31 in any month, so dates such as 30
        // February turn up and test the refusals too. The longest text has 14 digits, a dot and 6
        // more digits, 21 characters, which fits the buffer.
        std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d.%0*d", 1400 + pick(1, 8600), 1 + pick(15, 12),
                      1 + pick(20, 31), pick(26, 24), pick(32, 60), pick(40, 60), 1 + pick(46, 6),
                      pick(50, 1000000) % 1000000);
        texts.push_back(text);
        // The first 14 characters are the same time without its dot and fraction.
        texts.push_back(std::string(text, 14));
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // A shorter text takes the general road either way (where a literal in front changes what
        // an early end gives).
        if (text.size() < 14)
            continue;
        // The leading x in both text and format sends the same digits down the general road, so
        // the two results must match.
        EXPECT_EQ(read(text, "%FDA"), read("x" + text, "x%Y%m%d%H%M%S%F"));
        EXPECT_EQ(read(text, "%Y%m%d%H%M%S"), read("x" + text, "x%Y%m%d%H%M%S"));
        CFdaDateTime value;
        // A text that the general road refuses yields no value to write, and its error has already
        // been compared above.
        try {
            value.DecodeDate("x" + text, "x%Y%m%d%H%M%S%F");
        } catch (const std::exception&) {
            continue;
        }
        // Spelling out the fields avoids the canonical format, so this sets the short way of
        // writing against the general one.
        EXPECT_EQ(value.Format("%FDA"), value.Format("%Y%m%d%H%M%S.%f"));
    }
}
