#include "core/CZEVOGuid.h"
#include "core/ErrorDescription.h"
#include "core/StringConversion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <set>

using namespace ZEVO::Core;

TEST(StringConversion, RoundTripsUtf8ThroughWideText)
{
    const std::string text = "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x92\x93 \xCE\xBCV";
    std::wstring wide;
    ASSERT_TRUE(StringToWString(text, wide, CP_UTF8));
    EXPECT_EQ(wide, L"M\u00FCller \u20AC \U0001F493 \u03BCV");
    std::string back;
    ASSERT_TRUE(WStringToString(wide, back, CP_UTF8));
    EXPECT_EQ(back, text);
}

TEST(StringConversion, RefusesInvalidTextAndUnknownCodePages)
{
    std::wstring wide = L"old";
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "a\xFF", "\xF4\x90\x80\x80"}) {
        EXPECT_FALSE(StringToWString(bad, wide, CP_UTF8)) << bad;
        EXPECT_TRUE(wide.empty());
    }
    EXPECT_FALSE(StringToWString("abc", wide, 1252));
    std::string narrow;
    EXPECT_FALSE(WStringToString(std::wstring(1, static_cast<wchar_t>(0xD800)), narrow, CP_UTF8));
    EXPECT_FALSE(WStringToString(L"abc", narrow, 1252));
}

TEST(ErrorDescription, DescribesAnErrorNumberOrTheLastError)
{
    std::string text;
    ErrorDescription(text, ENOENT);
    EXPECT_EQ(text, "No such file or directory");
    errno = EACCES;
    ErrorDescription(text, static_cast<unsigned long>(-1));
    EXPECT_EQ(text, "Permission denied");
}

TEST(CZEVOGuid, FreshObjectsHoldDistinctVersion4Identifiers)
{
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        CZEVOGuid guid;
        const std::string text = guid.GuidToString(false);
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        EXPECT_EQ(guid.GuidToString(true), "{" + text + "}");
        seen.insert(text);
        guid.GenerateNewGuid();
        seen.insert(guid.GuidToString(false));
    }
    EXPECT_EQ(seen.size(), 200u);
}
