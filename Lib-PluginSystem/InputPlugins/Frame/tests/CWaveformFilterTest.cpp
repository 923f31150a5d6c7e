/*
 * Checks that the waveform filter takes sample texts out of XML and leaves the other markup as it
 * was, and that the waveform file reads those samples back from the byte ranges the filter noted.
 * The helper Filter feeds a text in pieces of chosen sizes and gathers output, stop and ranges
 * into one Filtered value, so that two ways of feeding can be compared at once. The file tests
 * write a real file, load its markup first and then read samples by place and ordinal. Place
 * numbers index the shared list Places, so its order matters to the expectations.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFile.h"
#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFilter.h"
#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/PluginRecordCapture.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "core/CXmlDomDocument.h"
#include "core/LogLevel.h"
#include "core/tests/VectorRoads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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
    {{"X"}, "V", Place::EText::Decimal},
};

// One run of the filter as a value: the bytes handed on, whether the filter followed the text to
// its end, where it stopped, and the samples it located. Tests compare a run over the whole text
// with runs over the same text cut up.
struct Filtered {
    std::string kept;
    bool followed = false;
    WaveformFilterStop stop;
    // Per place, per ordinal: the texts of the pieces joined by '|', "-" when not found whole.
    std::vector<std::vector<std::string>> pieces;
    bool operator==(const Filtered& other) const
    {
        return kept == other.kept && followed == other.followed && stop.reason == other.stop.reason &&
               stop.offset == other.stop.offset && pieces == other.pieces;
    }
};

// Filters text handed over in pieces of the given sizes (cycled).
Filtered Filter(const std::string& text, const std::vector<std::size_t>& sizes = {1 << 16})
{
    // The filter carries its state from one piece to the next, so each run needs a new one; a used
    // one would go on from the end of the earlier text.
    CWaveformFilter filter(Places);
    Filtered result;
    std::string buffer;
    std::size_t at = 0;
    for (std::size_t k = 0; at < text.size(); ++k) {
        // Sizes are used in turn and start over: with {3, 1, 7} the pieces are 3, 1, 7, 3 bytes
        // long and so on, the last one cut to what is left of the text.
        const std::size_t n = std::min(sizes[k % sizes.size()], text.size() - at);
        // Each piece is preceded by Room bytes of '?', and the output is read from the start of
        // the buffer, not from where the piece began. A byte that the filter counts in its result
        // without writing it would therefore show up as a '?' in kept.
        buffer.assign(CWaveformFilter::Room, '?');
        buffer.append(text, at, n);
        result.kept.append(buffer.data(), filter.Filter(buffer.data(), n));
        at += n;
    }
    buffer.assign(CWaveformFilter::Room, '?');
    // A call with length 0 marks the end of the text. It is needed for input that ends inside a
    // reference, such as "2&#3", whose last bytes cannot be judged before the end is known.
    result.kept.append(buffer.data(), filter.Filter(buffer.data(), 0));
    result.followed = filter.Followed();
    result.stop = filter.Stop();
    for (std::size_t place = 0; place < Places.size(); ++place) {
        result.pieces.emplace_back();
        // Only the first four elements of each place enter the comparison; ordinals that the text
        // does not have come back null and are noted as "-".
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

// Fixture of the tests that run once on each vector road, for scanning loops whose result must not
// depend on the road taken.
class CWaveformFilterOnEachRoad : public ZEVO::Core::Testing::OnEachVectorRoad
{
};

} // namespace

TEST(CWaveformFilter, TakesOutOnlyWhatCannotChangeTheMarkup)
{
    // The three sample columns are, in order, the first and second CHANNEL attribute and the first
    // STRIP text, in the notation of Filtered::pieces: "-" for not found whole, a leading "+" for
    // an element with children, and an empty string for an element found without any samples.
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
        bool followed;
        std::string channel0, channel1, strip0;
    };
    const std::string head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    // Where followed is false, the output is not a usable markup of the file: samples before the
    // stopping byte are already gone and the rest passes unchanged, as 'QU&#74;D' becoming
    // '&#74;D' shows. A prefixed name also clears followed, yet samples after it are still taken
    // out and located. In the case with children, the 5 inside N belongs to N and stays, while the
    // 5 after E is DATA's own text and becomes the third piece.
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
        {"comments in a text place", "<ROOT><STRIP><DATA>1<!--c-->2<E><!--d--></E>3</DATA></STRIP></ROOT>",
         "<ROOT><STRIP><DATA><!--c--><E><!--d--></E></DATA></STRIP></ROOT>", true, "-", "-", "+1|2|3|"},
        {"CDATA in a text place", "<ROOT><STRIP><DATA>1<![CDATA[2]]></DATA></STRIP></ROOT>",
         "<ROOT><STRIP><DATA><![CDATA[2]]></DATA></STRIP></ROOT>", false, "-", "-", "-"},
        {"a byte beyond ASCII", "<ROOT><CHANNEL DATA='QQ\xe4=='/></ROOT>", "<ROOT><CHANNEL DATA='\xe4=='/></ROOT>", false,
         "-", "-", "-"},
        {"a document type declaration naming an external subset",
         "<!DOCTYPE ROOT SYSTEM \"r.dtd\"><ROOT><CHANNEL DATA='QQ'/></ROOT>",
         "<!DOCTYPE ROOT SYSTEM \"r.dtd\"><ROOT><CHANNEL DATA=''/></ROOT>", true, "QQ|", "-", "-"},
        {"a document type declaration with '>' and '[' in its literals",
         "<!DOCTYPE ROOT PUBLIC 'a>[' \"b>'[\"><ROOT><CHANNEL DATA='QQ'/></ROOT>",
         "<!DOCTYPE ROOT PUBLIC 'a>[' \"b>'[\"><ROOT><CHANNEL DATA=''/></ROOT>", true, "QQ|", "-", "-"},
        {"a document type declaration with an internal subset",
         "<!DOCTYPE ROOT [<!ATTLIST CHANNEL DATA CDATA 'QQ'>]><ROOT><CHANNEL DATA='QQ'/></ROOT>",
         "<!DOCTYPE ROOT [<!ATTLIST CHANNEL DATA CDATA 'QQ'>]><ROOT><CHANNEL DATA='QQ'/></ROOT>", false, "-", "-", "-"},
        {"a declaration inside the root element", "<ROOT><!DOCTYPE ROOT><CHANNEL DATA='QQ'/></ROOT>",
         "<ROOT><!DOCTYPE ROOT><CHANNEL DATA='QQ'/></ROOT>", false, "-", "-", "-"},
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
        // The default size of 64 KiB is longer than these texts, so this run sees each of them in
        // a single piece and serves as the reference for the runs below.
        const Filtered whole = Filter(c.text);
        EXPECT_EQ(whole.kept, c.kept);
        EXPECT_EQ(whole.followed, c.followed);
        EXPECT_EQ(whole.pieces[0][0], c.channel0);
        EXPECT_EQ(whole.pieces[0][1], c.channel1);
        EXPECT_EQ(whole.pieces[1][0], c.strip0);
        // The same, whatever the pieces the file is read in.
        for (const std::vector<std::size_t>& sizes : std::vector<std::vector<std::size_t>>{{1}, {2}, {3, 1, 7}, {5}})
            EXPECT_EQ(Filter(c.text, sizes), whole);
    }
}

// Samples separated by references, as some files write them, are taken out whatever byte of a
// reference the end of a piece falls on, and a reference that turns out not to be white space is
// handed on whole, as the file has it.
TEST(CWaveformFilter, ReferencesCutByAPiecesEndAreFollowed)
{
    // Twelve rounds give a Base64 text with a reference after every four characters, and decimal
    // numbers from -30 to 47 separated by hexadecimal and decimal references in turn, so that cuts
    // meet both notations.
    std::string separated, strip;
    for (int k = 0; k < 12; ++k) {
        separated += "QUJD&#32;";
        strip += std::to_string(k * 7 - 30) + (k % 3 ? "&#x20;" : "&#13;&#10;");
    }
    // Besides the two sample texts, these hold a reference to white space written with leading
    // zeros followed by one to the letter J, a malformed reference, and a text that ends within a
    // reference.
    const std::string texts[] = {
        "<ROOT><CHANNEL DATA='" + separated + "'/><STRIP><DATA>" + strip + "</DATA></STRIP></ROOT>",
        "<ROOT><CHANNEL DATA='QUJD&#32;QU&#0000000032;JD&#74;RA'/><X V='1'/></ROOT>",
        "<ROOT><STRIP><DATA>1&#32;2&#3x;3</DATA></STRIP></ROOT>",
        "<ROOT><STRIP><DATA>1&#32;2&#3",
    };
    for (const std::string& text : texts) {
        const Filtered whole = Filter(text);
        for (std::size_t first = 1; first < text.size(); ++first) {
            SCOPED_TRACE(text + " cut after " + std::to_string(first) + " bytes");
            // The second size is the length of the whole text, which the helper cuts to the
            // remainder, so each run has exactly one cut, after byte first. Running first over all
            // lengths places that cut once at every byte.
            ASSERT_EQ(Filter(text, {first, text.size()}), whole);
        }
    }
    const Filtered separatedWhole = Filter(texts[0]);
    EXPECT_TRUE(separatedWhole.followed);
    EXPECT_EQ(separatedWhole.kept, "<ROOT><CHANNEL DATA=''/><STRIP><DATA></DATA></STRIP></ROOT>");
    // "1&#32;2" is gone because its reference is a blank. "&#3x;" is known to be none only at the
    // x, by which time "&#3" has been read, so those bytes must come out again in front of the
    // rest.
    EXPECT_EQ(Filter(texts[2]).kept, "<ROOT><STRIP><DATA>&#3x;3</DATA></STRIP></ROOT>");
    EXPECT_EQ(Filter(texts[3]).kept, "<ROOT><STRIP><DATA>&#3");
}

// Where the filter gave up, and why, as the log tells it.
TEST(CWaveformFilter, TellsWhereAndWhyItGaveUp)
{
    using Reason = WaveformFilterStop::EReason;
    // Offsets count from 0 in the original text and name the byte that stopped the filter. For the
    // letter among decimal samples the three tags take 6 + 7 + 6 = 19 bytes and "1 2 " four more,
    // which puts the x at 23. For the declared UTF-16 the offset is that of the '>' ending the XML
    // declaration, since the encoding is judged on the whole declaration.
    const struct {
        const char* name;
        std::string text;
        Reason reason;
        std::uint64_t offset;
    } cases[] = {
        {"followed", "<ROOT><CHANNEL DATA='QQ&#10;'/></ROOT>", Reason::None, 0},
        {"a letter among decimal samples", "<ROOT><STRIP><DATA>1 2 x</DATA></STRIP></ROOT>", Reason::StrangeByte, 23},
        {"an entity", "<ROOT><CHANNEL DATA='QU&amp;D'/></ROOT>", Reason::Reference, 23},
        {"CDATA among the samples", "<ROOT><STRIP><DATA>1<![CDATA[2]]></DATA></STRIP></ROOT>", Reason::MarkupInSamples, 20},
        {"an instruction among the samples", "<ROOT><STRIP><DATA>1<?p?></DATA></STRIP></ROOT>", Reason::MarkupInSamples, 20},
        {"a document type declaration's internal subset", "<?xml version='1.0'?><!DOCTYPE ROOT [<!ENTITY e 'x'>]><ROOT/>",
         Reason::DocumentType, 36},
        {"a document type declaration inside the root element", "<ROOT><!DOCTYPE ROOT><X/></ROOT>", Reason::DocumentType, 6},
        {"UTF-16 declared", "<?xml version='1.0' encoding='UTF-16'?><ROOT/>", Reason::Encoding, 38},
        {"text first", " <ROOT/>", Reason::NotMarkupFirst, 0},
        {"a quote in a tag", "<ROOT a='1''/>", Reason::BrokenMarkup, 11},
        {"a prefixed name", "<ROOT><p:X/><CHANNEL DATA='QQ'/></ROOT>", Reason::PrefixedName, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Filtered filtered = Filter(c.text);
        EXPECT_EQ(filtered.stop.reason, c.reason);
        EXPECT_EQ(filtered.stop.offset, c.offset);
        // A reason other than None and a followed text exclude each other, so a caller may test
        // either one.
        EXPECT_EQ(filtered.followed, c.reason == Reason::None);
    }
    EXPECT_EQ((WaveformFilterStop{Reason::Reference, 23}.Describe()),
              "gave up at byte 23: an entity or a reference to other than white space stands among the samples");
}

// A decimal place in an attribute ends at the quotation mark that closes it, also when that mark
// is the one decimal texts may hold between their numbers.
TEST(CWaveformFilter, DecimalValuesEndAtTheirClosingQuote)
{
    // In the second text the value stands in apostrophes, so the quotation marks inside it are
    // sample bytes and the apostrophe closes it. The samples column covers only the outer X,
    // ordinal 0; the inner one is checked through kept, where its value must be empty as well.
    const struct {
        std::string text, kept, samples;
    } cases[] = {
        {"<X V=\"1,2,3\"/>", "<X V=\"\"/>", "1,2,3|"},
        {"<ROOT><X V=\"-4 +5.5\" W=\"1\"><X V='\"6\",\"7\"'/></X></ROOT>",
         "<ROOT><X V=\"\" W=\"1\"><X V=''/></X></ROOT>", "-4 +5.5|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (const std::vector<std::size_t>& sizes : std::vector<std::vector<std::size_t>>{{1 << 16}, {1}, {3}}) {
            const Filtered filtered = Filter(c.text, sizes);
            EXPECT_TRUE(filtered.followed) << filtered.stop.Describe();
            EXPECT_EQ(filtered.kept, c.kept);
            EXPECT_EQ(filtered.pieces[2][0], c.samples);
        }
    }
}

// Long sample texts are taken out up to the first byte that does not belong in them, wherever it
// stands, and whole when there is none.
TEST_P(CWaveformFilterOnEachRoad, LongTextsStopAtTheirFirstStrangeByte)
{
    // Both fills mix the kinds of bytes their place admits, signs, separators, line ends and
    // quotation marks among them, so that a scan that wrongly refuses one of them stops early and
    // fails the test.
    const std::string decimal = "-12, 7,+300\r\n\"4\"\t0.5 ";
    const std::string base64 = "QUJD RA==\nAb+/z09";
    // The lengths lie at and around multiples of 32 as well as between them, so that both full
    // steps of a wide scan and the bytes left over after them are met.
    for (std::size_t length : {31, 32, 33, 64, 100, 130}) {
        std::string numbers, letters;
        while (numbers.size() < length)
            numbers += decimal;
        while (letters.size() < length)
            letters += base64;
        numbers.resize(length);
        letters.resize(length);
        // The loop runs one past the last byte on purpose: at == length leaves the text unspoiled
        // and is the case in which the filter must follow it whole.
        for (std::size_t at = 0; at <= length; ++at) {
            SCOPED_TRACE(std::to_string(length) + " bytes, strange at " + std::to_string(at));
            std::string strip = numbers, channel = letters;
            if (at < length) {
                // An x is no part of a decimal text and the byte 0xE4 no part of Base64, so each
                // is strange in its own place.
                strip[at] = 'x';
                channel[at] = '\xe4';
            }
            const Filtered text = Filter("<ROOT><STRIP><DATA>" + strip + "</DATA></STRIP></ROOT>");
            const Filtered attribute = Filter("<ROOT><CHANNEL DATA='" + channel + "'/></ROOT>");
            EXPECT_EQ(text.followed, at == length);
            EXPECT_EQ(attribute.followed, at == length);
            if (at < length) {
                // Samples before the strange byte are taken out and that byte is the first one
                // kept, so the output shows the exact stopping place: a scan that stops one byte
                // early or late gives another text.
                EXPECT_EQ(text.kept, "<ROOT><STRIP><DATA>" + strip.substr(at) + "</DATA></STRIP></ROOT>");
                EXPECT_EQ(attribute.kept, "<ROOT><CHANNEL DATA='" + channel.substr(at) + "'/></ROOT>");
            } else {
                EXPECT_EQ(text.pieces[1][0], strip + "|");
                EXPECT_EQ(attribute.pieces[0][0], channel + "|");
            }
        }
    }
}

// Follows one file through the whole path: the markup loaded without samples, the samples read
// back from the file, then a file the filter gives up on and one that is not well-formed.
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
    // The attribute itself stays in the markup and only its value is taken out.
    // GetNodeTextAllowEmpty tells this from a missing attribute; GetNodeText would be false for
    // both.
    EXPECT_TRUE(GetNodeTextAllowEmpty(markup.document(), "//CHANNEL/@DATA", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(GetNodeText(markup.document(), "//CHANNEL/@NAME", value));
    EXPECT_EQ(value, "I");
    EXPECT_TRUE(GetNodeText(markup.document(), "//DATA/C", value));
    EXPECT_EQ(value, "7");

    std::vector<std::int16_t> samples;
    ASSERT_NE(file.Filter().Find(0, 0), nullptr);
    // "AQAC&#10;AAMA" decodes, with the reference read as white space, to the bytes 01 00 02 00 03
    // 00, which are 1, 2 and 3 in little-endian order. The second sample spans both halves of the
    // text.
    EXPECT_TRUE(file.Base64Samples(*file.Filter().Find(0, 0), samples));
    EXPECT_EQ(samples, (std::vector<std::int16_t>{1, 2, 3}));
    std::string pieces;
    // The flag ends is true with the last bytes of a piece. It separates "2,3" from the "4" after
    // the child C, which would otherwise run together into 2,34.
    file.ReadPieces(*file.Filter().Find(1, 0), [&](const char* bytes, std::size_t length, bool ends) {
        pieces.append(bytes, length);
        if (ends)
            pieces += "|";
    });
    EXPECT_EQ(pieces, "1,  2,3|4|") << "each reference read as a blank";

    // A file the filter cannot follow loads as it stands; the log tells once where and why.
    {
        CPluginRecordCapture capture;
        const std::string entity = folder.Write("entity.xml", "<ROOT><CHANNEL DATA=\"AQ&amp;AC\"/><CHANNEL DATA=\"&lt;\"/></ROOT>");
        CWaveformFile unfollowed(entity, Places);
        EXPECT_FALSE(unfollowed.LoadMarkup(markup));
        // Exactly one message is expected although both CHANNEL elements hold an entity. Offset 23
        // is the first '&': 6 bytes of ROOT tag, 15 up to the opening quotation mark and the two
        // letters AQ.
        EXPECT_EQ(capture.Messages(ZEVO::Logging::FINE),
                  std::vector<std::string>{"The waveform filter gave up at byte 23: an entity or a reference to other than "
                                           "white space stands among the samples of '" + entity +
                                           "': its samples are read with the markup"});
    }

    // A file that is not well-formed does not load, as it would not whole.
    CWaveformFile broken(folder.Write("broken.xml", "<ROOT><CHANNEL DATA=\"AQAC\"></ROOT>"), Places);
    EXPECT_FALSE(broken.LoadMarkup(markup));
}

// The pieces read in chunks of any size give the same text, also where a chunk ends inside a
// character reference, and no chunk is longer than asked.
TEST(CWaveformFile, PiecesReadInAnyChunkGiveTheSameText)
{
    ReaderTests::CTestFolder folder;
    const std::string path = folder.Write("file.xml", "<ROOT>\n <STRIP><DATA lead=\"II\">1,&#xD;&#10;2,3<C>7</C>4&#32;-5,6</DATA></STRIP>\n</ROOT>\n");
    // Each reference in the file is 5 bytes long, so chunks of 1, 2 and 3 bytes are shorter than
    // one and the reader has to put it together across reads. Size 0 must still bring the whole
    // text.
    for (const std::size_t chunk : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(5),
                                    std::size_t(7), std::size_t(4096), CWaveformFile::ChunkSize}) {
        CWaveformFile file(path, Places);
        ZEVO::Core::CXmlDomDocument markup;
        ASSERT_TRUE(file.LoadMarkup(markup));
        std::string pieces;
        std::size_t longest = 0;
        file.ReadPieces(
            *file.Filter().Find(1, 0),
            [&](const char* bytes, std::size_t length, bool ends) {
                longest = std::max(longest, length);
                pieces.append(bytes, length);
                if (ends)
                    pieces += "|";
            },
            chunk);
        EXPECT_EQ(pieces, "1,  2,3|4 -5,6|") << chunk << " bytes at a time";
        // A chunk size of 0 is held to the same bound as 1, since at least one byte has to be
        // handed over for the reading to advance.
        EXPECT_LE(longest, std::max<std::size_t>(chunk, 1));
    }
}

// One file's elements read one after the other, longer ones after shorter and a short one last,
// each give their own text and nothing of an element read before, in chunks as asked.
TEST(CWaveformFile, ElementsReadOneAfterTheOtherGiveTheirOwnText)
{
    ReaderTests::CTestFolder folder;
    // The lengths are 3, 5, 9, 37 and 1. The 37 equal digits need several chunks at sizes 3, 7 and
    // 24, and the single "2" after them would show any digit left over from that longer read.
    const std::vector<std::string> texts = {"1,2", "3,4,5", "6,7,8,9,0", std::string(37, '7'), "2"};
    std::string content = "<ROOT>";
    for (const std::string& text : texts)
        content += "<STRIP><DATA>" + text + "</DATA></STRIP>";
    const std::string path = folder.Write("file.xml", content + "</ROOT>");
    for (const std::size_t chunk : {std::size_t(3), std::size_t(7), std::size_t(24), CWaveformFile::ChunkSize}) {
        SCOPED_TRACE(chunk);
        CWaveformFile file(path, Places);
        ZEVO::Core::CXmlDomDocument markup;
        ASSERT_TRUE(file.LoadMarkup(markup));
        for (std::size_t ordinal = 0; ordinal < texts.size(); ++ordinal) {
            std::string read;
            ASSERT_NE(file.Filter().Find(1, ordinal), nullptr);
            file.ReadPieces(
                *file.Filter().Find(1, ordinal),
                [&](const char* bytes, std::size_t length, bool) {
                    EXPECT_LE(length, chunk);
                    read.append(bytes, length);
                },
                chunk);
            EXPECT_EQ(read, texts[ordinal]) << "element " << ordinal;
        }
    }
}

// Samples are read only from the file whose markup was read: a file cut, grown or rewritten in
// place since then is an error that says so, before any byte of it is taken. A file replaced by
// another under its name is still read from the one open since the markup was read. Without
// markup, the file as it was when the reading began is the one.
TEST(CWaveformFile, SamplesOfAFileThatChangedAreNotRead)
{
    ReaderTests::CTestFolder folder;
    const std::string text = "<ROOT>\n <STRIP><DATA lead=\"II\">1,2,3,4,5,6,7,8,9</DATA></STRIP>\n</ROOT>\n";
    // Moves the write time on by one second, because a change made right after the file was
    // written can fall within the same tick of the file system's clock.
    const auto later = [](const std::string& path) {
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
    };
    const struct {
        const char* name;
        std::function<void(const std::string&)> change;
    } cases[] = {
        {"unchanged", [](const std::string&) {}},
        {"cut", [](const std::string& path) { std::filesystem::resize_file(path, 30); }},
        {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "<!-- more -->"; }},
        {"rewritten in place",
         [&](const std::string& path) {
             // Byte 30 is the '>' that closes the DATA tag, and the samples begin at byte 31. The
             // file keeps its length and its sample bytes, so neither could give this change away;
             // the read must be refused all the same.
             std::fstream(path, std::ios::in | std::ios::out | std::ios::binary).seekp(30).put('7');
             // Runs after the stream above, a temporary, has been closed at the end of its
             // statement. A write flushed later could set the time anew and undo this one.
             later(path);
         }},
        {"replaced",
         [&](const std::string& path) {
             // The renamed file holds other samples than the first one, so the expected "1,2,3" at
             // the start of the outcome can only come from the file that was open before the
             // renaming.
             std::filesystem::rename(folder.Write("other.xml", ReaderTests::Replaced(text, "1,2,3", "9,9,9")), path);
         }},
    };
    const auto read = [](CWaveformFile& file) {
        std::string bytes;
        file.ReadPieces(*file.Filter().Find(1, 0), [&](const char* b, std::size_t n, bool) { bytes.append(b, n); });
        return bytes;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("file.xml", text);
        CWaveformFile file(path, Places);
        ZEVO::Core::CXmlDomDocument markup;
        ASSERT_TRUE(file.LoadMarkup(markup));
        // The change has to come after LoadMarkup: the state of the file at that moment is what
        // later reads are held to.
        c.change(path);
        std::string outcome;
        try {
            // When the read throws, outcome takes the exception's text instead, so one comparison
            // below covers both kinds of case.
            outcome = read(file);
        } catch (const CWaveformFile::CChanged& e) {
            outcome = e.what();
        }
        const bool same = std::string(c.name) == "unchanged" || std::string(c.name) == "replaced";
        EXPECT_EQ(outcome, same ? "1,2,3,4,5,6,7,8,9" : "The file '" + path + "' changed while it was read");
    }
    // Without markup (pieces a filter of its own found, as a reader that filters while it parses
    // has): the file when the reading began.
    const std::string path = folder.Write("file.xml", text);
    CWaveformFile filtered(path, Places);
    ZEVO::Core::CXmlDomDocument markup;
    ASSERT_TRUE(filtered.LoadMarkup(markup));
    // This object has no places and loads no markup; it borrows the ranges of filtered, which must
    // stay alive while they are used. Its first ReadPieces therefore settles which state of the
    // file counts, and the second, after the file has grown, throws.
    CWaveformFile file(path, {});
    std::string bytes;
    const auto take = [&](const char* b, std::size_t n, bool) { bytes.append(b, n); };
    file.ReadPieces(*filtered.Filter().Find(1, 0), take);
    EXPECT_EQ(bytes, "1,2,3,4,5,6,7,8,9");
    std::ofstream(path, std::ios::app) << "<!-- more -->";
    EXPECT_THROW(file.ReadPieces(*filtered.Filter().Find(1, 0), take), CWaveformFile::CChanged);
}

// Holds Base64Samples, which decodes a text from pieces, against Base64ToSamples, which decodes it
// in one go, on the same random texts.
TEST(CWaveformFilter, Base64SamplesAreThoseOfTheWholeText)
{
    // Random texts of Base64 characters, white space, padding and a few others, one after the other
    // in one file, each decoded from pieces of random length.
    std::mt19937 random(7);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::string> texts;
    std::string all;
    // The generator has a fixed seed, so each run checks the same 5000 texts. Lengths go from 0 to
    // 39 characters; of these about 85 in 100 are Base64 characters, 8 white space, 6 padding and
    // 1 a '-'. Padding thus often stands in the middle of a text, where the two decoders could
    // easily part.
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
        // The ranges are made by hand, without filter or markup, as offsets into the joined file:
        // a text that begins at byte 100 and is cut after 5 bytes gets the ranges 100 to 105 and
        // 105 onward. Pieces of 1 to 12 bytes split groups of four characters at any point.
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
        // Also holds for texts that do not decode: both vectors start empty, and a failed decoding
        // has to leave them so.
        ASSERT_EQ(samples, expected) << text;
    }
}

// Every byte value, at every place of sample texts long enough for each road's widest steps and
// their tails, in a place of each kind, ends the samples where the plain road's table says.
TEST_P(CWaveformFilterOnEachRoad, EveryByteEndsTheSamplesWhereThePlainRoadDoes)
{
    const std::vector<Place> places = {
        {{"B"}, "V", Place::EText::Base64},
        {{"D"}, "", Place::EText::Decimal},
        {{"E"}, "V", Place::EText::Either},
    };
    // The fills, the places and the letters "BDE" below are all indexed by kind, so their orders
    // must agree.
    const std::string fill[] = {"QUJD RA==\tAb+/z09\r\n", "-12, 7,+300\r\n\"4\"\t0.5 ", "AQ-1.5,z+/=\n "};
    // Does the work of Filter for this test's own places and returns only the output and the
    // stopping offset, the two things in which roads could differ.
    const auto filter = [&](const std::string& text) {
        CWaveformFilter filter(places);
        std::string buffer(CWaveformFilter::Room, '?');
        buffer += text;
        std::string kept(buffer.data(), filter.Filter(buffer.data(), text.size()));
        buffer.assign(CWaveformFilter::Room, '?');
        kept.append(buffer.data(), filter.Filter(buffer.data(), 0));
        return std::make_pair(kept, filter.Stop().offset);
    };
    for (std::size_t kind = 0; kind < places.size(); ++kind) {
        for (const std::size_t length : {15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 97}) {
            std::string samples;
            while (samples.size() < length)
                samples += fill[kind];
            samples.resize(length);
            // Zero is left out; the other 255 values include quotation marks, '<' and '&', which
            // end the samples for reasons of markup. The places tried are 0, 1 and 2, then every
            // seventh, then single steps once fewer than four bytes remain: for 33 bytes they are
            // 0, 1, 2, 9, 16, 23, 30, 31 and 32.
            for (unsigned byte = 1; byte < 256; ++byte) {
                // The strange byte at the start, at the end, and at places across the steps.
                for (std::size_t at = 0; at < length; at += at < 2 || at + 3 >= length ? 1 : 7) {
                    std::string text = samples;
                    text[at] = static_cast<char>(byte);
                    // Kind 1 is a text place, so its samples stand between tags; the other two are
                    // attribute places and get their samples as the value of V.
                    const std::string file = kind == 1 ? "<R><D>" + text + "</D></R>" : std::string("<R><") + "BDE"[kind] +
                                                                                            " V='" + text + "'/></R>";
                    std::pair<std::string, std::uint64_t> plain;
                    {
                        // The vector units are switched off for this block only. The plain result
                        // is taken inside it, and the comparison after it filters the same text on
                        // the road under test.
                        const ZEVO::Core::ScopedVectorUnits none(ZEVO::Core::VectorUnits{});
                        plain = filter(file);
                    }
                    ASSERT_EQ(filter(file), plain) << "kind " << kind << ", byte " << byte << " at " << at << " of "
                                                   << length;
                }
            }
        }
    }
}

// Supplies the roads as parameters to the TEST_P tests of the fixture, which have nothing to run
// with otherwise.
RUN_ON_EACH_VECTOR_ROAD(CWaveformFilterOnEachRoad);
