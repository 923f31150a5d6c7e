/*
 * Checks that UTF-16 text from the parser becomes UTF-8 and the reverse, and that text arriving in
 * pieces is joined cleanly. Broken input must come out as U+FFFD instead of failing or vanishing.
 */
#include "hl7model/TranscodeXMLText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Transcode(const std::u16string& text)
{
    std::string out;
    AppendTranscodedXMLText(out, reinterpret_cast<const XMLCh*>(text.data()), text.size());
    return out;
}

} // namespace

TEST(TranscodeXMLText, ConvertsEveryKindOfCharacterAtAnyPosition)
{
    // Non-ASCII characters and surrogate pairs placed across the short-text limit, the 16-unit
    // steps and the 4096-unit blocks of the fast paths.
    for (std::size_t prefix : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 4095u, 4096u}) {
        const std::u16string ascii(prefix, u'7');
        const std::string expected(prefix, '7');
        EXPECT_EQ(Transcode(ascii), expected) << prefix;
        EXPECT_EQ(Transcode(ascii + u"é"), expected + "é") << prefix;
        EXPECT_EQ(Transcode(ascii + u"€ 1"), expected + "€ 1") << prefix;
        EXPECT_EQ(Transcode(ascii + u"\U0001F493" + ascii), expected + "\U0001F493" + expected) << prefix;
        // A high surrogate with no low one after it becomes U+FFFD, the bytes EF BF BD, and the x
        // behind it must survive.
        EXPECT_EQ(Transcode(ascii + std::u16string(1, u'\xD83D') + u"x"), expected + "\xEF\xBF\xBDx") << prefix;
        EXPECT_EQ(Transcode(ascii + std::u16string(1, u'\xDC93')), expected + "\xEF\xBF\xBD") << prefix;
    }
    EXPECT_EQ(TranscodeXMLText(nullptr, true), "");
    EXPECT_EQ(TranscodeXMLText(reinterpret_cast<const XMLCh*>(u" \t Zoë \n"), true), "Zoë");
    EXPECT_EQ(ToXMLText("Zoë \xF0\x9F\x92\x93"), u"Zoë \U0001F493");
    EXPECT_EQ(ToXMLText("bad \xC3"), u"bad \xFFFD");
}

TEST(TranscodeXMLText, TextPiecesAreTrimmedAndJoinedByOneBlank)
{
    std::string text;
    // The offset is carried from call to call, so it has to live outside the loop. Blank and empty
    // parts add no second blank, and at the end it equals the text's length.
    std::size_t piece = 0;
    for (const char* part : {"  John ", " \n ", "\tSmith  ", "", " Jr."}) {
        text += part;
        CloseTextPiece(text, piece);
    }
    EXPECT_EQ(text, "John Smith Jr.");
    EXPECT_EQ(piece, text.size());
}
