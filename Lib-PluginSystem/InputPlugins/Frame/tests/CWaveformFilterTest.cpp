#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFile.h"
#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFilter.h"
#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "core/CXmlDomDocument.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace ZEVO::InputPlugins;

namespace {

using Place = WaveformPlace;

// An attribute place at any depth and a text place at a path from the root.
const std::vector<Place> Places = {
    {{"CHANNEL"}, "DATA", Place::EText::Base64},
    {{"ROOT", "STRIP", "DATA"}, "", Place::EText::Decimal},
};

struct Filtered {
    std::string kept;
    bool followed = false;
    // Per place, per ordinal: the texts of the pieces joined by '|', "-" when not found whole.
    std::vector<std::vector<std::string>> pieces;
    bool operator==(const Filtered& other) const
    {
        return kept == other.kept && followed == other.followed && pieces == other.pieces;
    }
};

// Filters text handed over in pieces of the given sizes (cycled).
Filtered Filter(const std::string& text, const std::vector<std::size_t>& sizes = {1 << 16})
{
    CWaveformFilter filter(Places);
    Filtered result;
    std::string buffer;
    std::size_t at = 0;
    for (std::size_t k = 0; at < text.size(); ++k) {
        const std::size_t n = std::min(sizes[k % sizes.size()], text.size() - at);
        buffer.assign(text, at, n);
        result.kept.append(buffer.data(), filter.Filter(buffer.data(), n));
        at += n;
    }
    result.followed = filter.Followed();
    for (std::size_t place = 0; place < Places.size(); ++place) {
        result.pieces.emplace_back();
        for (std::size_t ordinal = 0; ordinal < 4; ++ordinal) {
            const WaveformPieces* where = filter.Find(place, ordinal);
            std::string joined = where ? (where->children ? "+" : "") : "-";
            if (where)
                for (const auto& [first, last] : where->pieces)
                    joined += text.substr(first, last - first) + "|";
            result.pieces.back().push_back(joined);
        }
    }
    return result;
}

} // namespace

TEST(CWaveformFilter, TakesOutOnlyWhatCannotChangeTheMarkup)
{
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
        bool followed;
        std::string channel0, channel1, strip0;
    };
    const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    const Case cases[] = {
        {"attribute and text places", head + "<ROOT><CHANNEL N='a' DATA=\"QUJD\nRA==\"/><STRIP><DATA x=\"1\">1, -2 +3</DATA></STRIP></ROOT>",
         head + "<ROOT><CHANNEL N='a' DATA=\"\"/><STRIP><DATA x=\"1\"></DATA></STRIP></ROOT>", true, "QUJD\nRA==|", "-",
         "1, -2 +3|"},
        {"blanks around the equals sign, apostrophes", "<ROOT><CHANNEL DATA = 'QUJD' /><CHANNEL/><CHANNEL DATA=''/></ROOT>",
         "<ROOT><CHANNEL DATA = '' /><CHANNEL/><CHANNEL DATA=''/></ROOT>", true, "QUJD|", "-", "-"},
        {"a child between pieces of text", "<ROOT><STRIP><DATA>1 2<N a='>'>5</N>3 4<E/>5</DATA></STRIP></ROOT>",
         "<ROOT><STRIP><DATA><N a='>'>5</N><E/></DATA></STRIP></ROOT>", true, "-", "-", "+1 2|3 4|5|"},
        {"a text place elsewhere is not one", "<ROOT><DATA>1 2</DATA><X><STRIP><DATA>3</DATA></STRIP></X></ROOT>",
         "<ROOT><DATA>1 2</DATA><X><STRIP><DATA>3</DATA></STRIP></X></ROOT>", true, "-", "-", "-"},
        {"an empty text place", "<ROOT><STRIP><DATA/><DATA></DATA></STRIP></ROOT>",
         "<ROOT><STRIP><DATA/><DATA></DATA></STRIP></ROOT>", true, "-", "-", ""},
        {"comments, instructions and CDATA outside", "<ROOT><!-- <CHANNEL DATA='x'> --><?p <CHANNEL DATA='y'>?><![CDATA[<CHANNEL DATA='z'>]]><CHANNEL DATA='QQ=='/></ROOT>",
         "<ROOT><!-- <CHANNEL DATA='x'> --><?p <CHANNEL DATA='y'>?><![CDATA[<CHANNEL DATA='z'>]]><CHANNEL DATA=''/></ROOT>", true, "QQ==|", "-", "-"},
        {"other attributes keep their value", "<ROOT><CHANNEL DATA2='QQ' XDATA='QQ' data='QQ'/></ROOT>",
         "<ROOT><CHANNEL DATA2='QQ' XDATA='QQ' data='QQ'/></ROOT>", true, "-", "-", "-"},
        {"references to white space", "<ROOT><CHANNEL DATA='QU&#13;&#xA;JD'/><STRIP><DATA>1&#32;2&#9;</DATA></STRIP></ROOT>",
         "<ROOT><CHANNEL DATA=''/><STRIP><DATA></DATA></STRIP></ROOT>", true, "QU&#13;&#xA;JD|", "-", "1&#32;2&#9;|"},
        {"a reference to a letter", "<ROOT><CHANNEL DATA='QU&#74;D' N='1'/></ROOT>",
         "<ROOT><CHANNEL DATA='&#74;D' N='1'/></ROOT>", false, "-", "-", "-"},
        {"an entity", "<ROOT><CHANNEL DATA='QU&amp;D'/></ROOT>", "<ROOT><CHANNEL DATA='&amp;D'/></ROOT>", false, "-",
         "-", "-"},
        {"a letter in decimal text", "<ROOT><STRIP><DATA>1 2 x 3</DATA></STRIP><CHANNEL DATA='QQ'/></ROOT>",
         "<ROOT><STRIP><DATA>x 3</DATA></STRIP><CHANNEL DATA='QQ'/></ROOT>", false, "-", "-", "-"},
        {"a comment in a text place", "<ROOT><STRIP><DATA>1<!--c-->2</DATA></STRIP></ROOT>",
         "<ROOT><STRIP><DATA><!--c-->2</DATA></STRIP></ROOT>", false, "-", "-", "-"},
        {"a byte beyond ASCII", "<ROOT><CHANNEL DATA='QQ\xe4=='/></ROOT>", "<ROOT><CHANNEL DATA='\xe4=='/></ROOT>", false,
         "-", "-", "-"},
        {"a document type declaration", "<!DOCTYPE ROOT><ROOT><CHANNEL DATA='QQ'/></ROOT>",
         "<!DOCTYPE ROOT><ROOT><CHANNEL DATA='QQ'/></ROOT>", false, "-", "-", "-"},
        {"UTF-16 declared", "<?xml version='1.0' encoding='UTF-16'?><ROOT><CHANNEL DATA='QQ'/></ROOT>",
         "<?xml version='1.0' encoding='UTF-16'?><ROOT><CHANNEL DATA='QQ'/></ROOT>", false, "-", "-", "-"},
        {"no markup first", " <ROOT><CHANNEL DATA='QQ'/></ROOT>", " <ROOT><CHANNEL DATA='QQ'/></ROOT>", false, "-", "-",
         "-"},
        {"a prefixed name", "<ROOT><p:X/><CHANNEL DATA='QQ'/></ROOT>", "<ROOT><p:X/><CHANNEL DATA=''/></ROOT>", false,
         "QQ|", "-", "-"},
        {"a value that does not close", "<ROOT><CHANNEL DATA='QQ", "<ROOT><CHANNEL DATA='", true, "-", "-", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Filtered whole = Filter(c.text);
        EXPECT_EQ(whole.kept, c.kept);
        EXPECT_EQ(whole.followed, c.followed);
        EXPECT_EQ(whole.pieces[0][0], c.channel0);
        EXPECT_EQ(whole.pieces[0][1], c.channel1);
        EXPECT_EQ(whole.pieces[1][0], c.strip0);
        // The same, whatever the pieces the file is read in, but for a reference that a piece's end
        // cuts: the rest of the file then goes to the parser as it stands.
        for (const std::vector<std::size_t>& sizes : std::vector<std::vector<std::size_t>>{{1}, {2}, {3, 1, 7}, {5}}) {
            const Filtered cut = Filter(c.text, sizes);
            if (c.text.find("&#") == std::string::npos || !c.followed) {
                EXPECT_EQ(cut, whole);
            } else {
                EXPECT_FALSE(cut.followed);
                EXPECT_NE(cut.kept.find("&#"), std::string::npos);
            }
        }
    }
}

// Long sample texts are taken out up to the first byte that does not belong in them, wherever it
// stands, and whole when there is none.
TEST(CWaveformFilter, LongTextsStopAtTheirFirstStrangeByte)
{
    const std::string decimal = "-12, 7,+300\r\n\"4\"\t0.5 ";
    const std::string base64 = "QUJD RA==\nAb+/z09";
    for (std::size_t length : {31, 32, 33, 64, 100, 130}) {
        std::string numbers, letters;
        while (numbers.size() < length)
            numbers += decimal;
        while (letters.size() < length)
            letters += base64;
        numbers.resize(length);
        letters.resize(length);
        for (std::size_t at = 0; at <= length; ++at) {
            SCOPED_TRACE(std::to_string(length) + " bytes, strange at " + std::to_string(at));
            std::string strip = numbers, channel = letters;
            if (at < length) {
                strip[at] = 'x';
                channel[at] = '\xe4';
            }
            const Filtered text = Filter("<ROOT><STRIP><DATA>" + strip + "</DATA></STRIP></ROOT>");
            const Filtered attribute = Filter("<ROOT><CHANNEL DATA='" + channel + "'/></ROOT>");
            EXPECT_EQ(text.followed, at == length);
            EXPECT_EQ(attribute.followed, at == length);
            if (at < length) {
                EXPECT_EQ(text.kept, "<ROOT><STRIP><DATA>" + strip.substr(at) + "</DATA></STRIP></ROOT>");
                EXPECT_EQ(attribute.kept, "<ROOT><CHANNEL DATA='" + channel.substr(at) + "'/></ROOT>");
            } else {
                EXPECT_EQ(text.pieces[1][0], strip + "|");
                EXPECT_EQ(attribute.pieces[0][0], channel + "|");
            }
        }
    }
}

TEST(CWaveformFilter, MarkupLoadsAsTheWholeFileButForTheSamples)
{
    ReaderTests::CTestFolder folder;
    const std::string text = "<?xml version=\"1.0\"?>\n<ROOT a=\"1\">\n <CHANNEL NAME=\"I\" DATA=\"AQAC&#10;AAMA\"/>\n"
                             " <STRIP><DATA lead=\"II\">1,&#xD;&#10;2,3<C>7</C>4</DATA></STRIP>\n</ROOT>\n";
    const std::string path = folder.Write("file.xml", text);
    CWaveformFile file(path, Places);
    ZEVO::Core::CXmlDomDocument markup;
    ASSERT_TRUE(file.LoadMarkup(markup));
    std::string value;
    EXPECT_TRUE(GetNodeTextAllowEmpty(markup.document(), "//CHANNEL/@DATA", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(GetNodeText(markup.document(), "//CHANNEL/@NAME", value));
    EXPECT_EQ(value, "I");
    EXPECT_TRUE(GetNodeText(markup.document(), "//DATA/C", value));
    EXPECT_EQ(value, "7");

    std::vector<std::int16_t> samples;
    ASSERT_NE(file.Filter().Find(0, 0), nullptr);
    EXPECT_TRUE(file.Base64Samples(*file.Filter().Find(0, 0), samples));
    EXPECT_EQ(samples, (std::vector<std::int16_t>{1, 2, 3}));
    std::string pieces;
    ASSERT_TRUE(file.ReadPieces(*file.Filter().Find(1, 0),
                                [&](const char* bytes, std::size_t length, bool ends) {
                                    pieces.append(bytes, length);
                                    if (ends)
                                        pieces += "|";
                                }));
    EXPECT_EQ(pieces, "1,  2,3|4|") << "each reference read as a blank";

    // A file that is not well-formed does not load, as it would not whole.
    CWaveformFile broken(folder.Write("broken.xml", "<ROOT><CHANNEL DATA=\"AQAC\"></ROOT>"), Places);
    EXPECT_FALSE(broken.LoadMarkup(markup));
}

TEST(CWaveformFilter, Base64SamplesAreThoseOfTheWholeText)
{
    // Random texts of Base64 characters, white space, padding and a few others, one after the other
    // in one file, each decoded from pieces of random length.
    std::mt19937 random(7);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::string> texts;
    std::string all;
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i) {
            const unsigned pick = random() % 100;
            if (pick < 85)
                text += alphabet[random() % 64];
            else if (pick < 93)
                text += " \t\r\n"[random() % 4];
            else if (pick < 99)
                text += '=';
            else
                text += '-';
        }
        texts.push_back(text);
        all += text;
    }
    ReaderTests::CTestFolder folder;
    CWaveformFile file(folder.Write("texts.b64", all), Places);
    std::size_t begin = 0;
    for (const std::string& text : texts) {
        WaveformPieces where;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t n = std::min<std::size_t>(1 + random() % 12, text.size() - at);
            where.pieces.emplace_back(begin + at, begin + at + n);
            at += n;
        }
        begin += text.size();
        std::vector<std::int16_t> expected, samples;
        const bool decodes = Base64ToSamples(text.data(), text.size(), expected);
        ASSERT_EQ(file.Base64Samples(where, samples), decodes) << text;
        ASSERT_EQ(samples, expected) << text;
    }
}
