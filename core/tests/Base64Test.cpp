/*
 * Checks CBase64::decode by its return value and by what it leaves in the output string. Decode
 * passes a std::string on as the pointer and int length that the decoder takes.
 */
#include "core/CBase64.h"

#include <gtest/gtest.h>

using ZEVO::Core::CBase64;

namespace {
bool Decode(const std::string& text, std::string& out)
{
    return CBase64::decode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()), out);
}
} // namespace

TEST(CBase64, DecodesTheRfc4648Vectors)
{
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},           {"Zg==", "f"},         {"Zm8=", "fo"},         {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"}, {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"},
    };
    for (const auto& [encoded, decoded] : vectors) {
        // The old content shows that decoding replaces the output, even for an empty text, and
        // does not append to it.
        std::string out = "old";
        EXPECT_TRUE(Decode(encoded, out)) << encoded;
        EXPECT_EQ(out, decoded) << encoded;
    }
}

TEST(CBase64, DecodesAllByteValuesAndSkipsWhiteSpace)
{
    std::string out;
    ASSERT_TRUE(Decode("AP8A\r\n/wAB\t gP9/", out));
    // The length of 9 is given because the literal starts with a zero byte. Without white space
    // the text has 12 characters, so 9 bytes.
    EXPECT_EQ(out, std::string("\x00\xff\x00\xff\x00\x01\x80\xff\x7f", 9));
    ASSERT_TRUE(Decode(" Zm9v\nYg", out)); // padding left out
    EXPECT_EQ(out, "foob");
}

TEST(CBase64, RefusesMalformedText)
{
    for (const char* bad : {"Zm9v!", "Zm-v", "Z", "Zm9vY", "Zg=", "Zg===", "=Zg=", "Zm9v=", "Zg==Zg==", "Zm=v",
                            "Zm9\xC3\xA9"}) {
        std::string out = "old";
        EXPECT_FALSE(Decode(bad, out)) << bad;
        EXPECT_TRUE(out.empty()) << bad;
    }
    std::string out;
    EXPECT_FALSE(CBase64::decode(reinterpret_cast<const unsigned char*>("Zg=="), -1, out));
    // A null pointer is refused with a length of 4 but accepted with 0.
    EXPECT_FALSE(CBase64::decode(nullptr, 4, out));
    EXPECT_TRUE(CBase64::decode(nullptr, 0, out));
}
