/*
 * Checks conversion between UTF-8 and wide text, the wording for error numbers, and the form and
 * distinctness of generated identifiers. The tests share no state; the identifier test matches its
 * text against a pattern through IsVersion4Form.
 */
#include "core/CZEVOGuid.h"
#include "core/ErrorDescription.h"
#include "core/StringConversion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

using namespace ZEVO::Core;

TEST(StringConversion, RoundTripsUtf8ThroughWideText)
{
    // Holds UTF-8 sequences of one, two, three and four bytes, so each length is decoded and
    // encoded again.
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
    // In turn: a sequence cut short, an overlong slash, an encoded surrogate, a byte UTF-8 never
    // uses, and a value past U+10FFFF. A refusal must also empty the output, hence the "old" put
    // there first.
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
    // All bits set asks for the last error, so errno is set directly before.
    ErrorDescription(text, static_cast<unsigned long>(-1));
    EXPECT_EQ(text, "Permission denied");
}

namespace {
// XXXXXXXX-XXXX-4XXX-[89AB]XXX-XXXXXXXXXXXX in upper-case hexadecimal.
bool IsVersion4Form(const std::string& text)
{
    const std::string shape = "hhhhhhhh-hhhh-4hhh-vhhh-hhhhhhhhhhhh";
    // Equal lengths keep text[i] in range below.
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        // 'h' takes a hexadecimal digit, 'v' one of 8, 9, A or B; the dashes and the 4 stand for
        // themselves.
        const bool fits = shape[i] == 'h' ? hex : shape[i] == 'v' ? std::string("89AB").find(c) != std::string::npos
                                                                  : c == shape[i];
        if (!fits)
            return false;
    }
    return true;
}
} // namespace

TEST(CZEVOGuid, FreshObjectsHoldDistinctVersion4Identifiers)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        CZEVOGuid guid;
        const std::string text = guid.GuidToString(false);
        EXPECT_TRUE(IsVersion4Form(text)) << text;
        EXPECT_EQ(guid.GuidToString(true), "{" + text + "}");
        seen.insert(text);
        guid.GenerateNewGuid();
        seen.insert(guid.GuidToString(false));
    }
    // 100 rounds insert two identifiers each; a repeated one would leave the set smaller than 200.
    EXPECT_EQ(seen.size(), 200u);
}
