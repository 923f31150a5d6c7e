#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CSecureSAX2Reader.h"
#include "hl7model/CTagTextSink.h"
#include "hl7model/CTagValidator.h"
#include "hl7model/CTessark_IO.h"
#include "hl7model/CTextDiversionTarget.h"
#include "hl7model/CTextDivertingStream.h"
#include "hl7model/TranscodeXMLText.h"
#include "hl7model/tests/TessarkIoTestSupport.h"

#include <xercesc/sax2/DefaultHandler.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace TessarkIoTest;

namespace {

// What a sink gets, as the pieces a digits decoder would see: parted at blanks (a carriage return
// among them), '|' for each element boundary and '#' for the element's end. A piece that came
// partly straight from the file and partly through the parser would be decoded as two.
class RecordingSink final : public CTagTextSink
{
public:
    bool Take(CTag& tag, CTag*) override { return takes && tag.GetTagName().str() == "text"; }
    std::string_view ElementName() const override { return "text"; }
    void Characters(const char16_t* chars, std::size_t length) override
    {
        std::string text;
        AppendTranscodedXMLText(text, reinterpret_cast<const XMLCh*>(chars), length);
        Add(text, false);
    }
    void Characters(const char* chars, std::size_t length) override
    {
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(chars[i]);
            EXPECT_TRUE((c >= 0x20 && c < 0x7F && c != '<' && c != '&') || c == '\t' || c == '\n' || c == '\r')
                << "byte " << int(c) << " went around the parser";
        }
        Add(std::string(chars, length), true);
    }
    void Break() override { Mark("|"); }
    void End(CTag&) override { Mark("#"); }

    bool takes = true;
    std::vector<std::string> pieces;
    int parted = 0;

private:
    void Add(const std::string& text, bool straight)
    {
        for (char c : text) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                EndPiece();
                continue;
            }
            if (m_piece.empty())
                m_straight = straight;
            else if (m_straight != straight)
                ++parted;
            m_piece += c;
        }
    }
    void EndPiece()
    {
        if (!m_piece.empty())
            pieces.push_back(m_piece);
        m_piece.clear();
    }
    void Mark(const char* mark)
    {
        EndPiece();
        pieces.push_back(mark);
    }
    std::string m_piece;
    bool m_straight = false;
};

struct Reading
{
    bool ok = false;
    std::string error;
    std::vector<std::string> pieces;
    std::string treeText;
    unsigned long long diverted = 0;
};

// Reads the file as the full read of a reader with a sink does, the diversion on or off.
Reading Read(const std::string& path, bool divert, bool takes = true, CTagValidator* validator = nullptr)
{
    CTextDivertingStream::TestSettings().enabled = divert;
    const unsigned long long before = CTextDivertingStream::TotalDiverted();
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    RecordingSink sink;
    sink.takes = takes;
    io.SetTextSink(&sink);
    Reading reading;
    reading.ok = io.ReadXML(path.c_str(), false, validator);
    reading.error = reading.ok ? "" : io.GetLastError();
    reading.pieces = sink.pieces;
    reading.treeText = Get(ecg, "/AnnotatedECG/text");
    reading.diverted = CTextDivertingStream::TotalDiverted() - before;
    CTextDivertingStream::TestSettings() = CTextDivertingStream::Settings();
    EXPECT_EQ(sink.parted, 0) << "a piece came partly around the parser";
    return reading;
}

std::string Document(const std::string& content)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AnnotatedECG xmlns=\"urn:hl7-org:v3\"><id root=\"1\"/>"
           "<text>" + content + "</text><code code=\"x\"/></AnnotatedECG>\n";
}

class NoValidation final : public CTagValidator
{
public:
    void StartValidation(CAnnotatedECG*) override {}
    void EndValidation() override {}
    void ValidateElement(CTag*, CTagValidationInfo&) override {}
};

} // namespace

// Every shape of text reaches the sink as the same pieces whether it comes straight from the file
// or through the parser; plain text does come straight, and at anything else the parser takes
// over from the last blank.
TEST(TextDiversion, EveryShapeOfTextGivesTheSamePiecesOnBothRoads)
{
    enum class Road { Straight, Partly, Parser };
    struct Case {
        const char* name;
        std::string file;
        Road road;
    };
    const std::string digits = "10 -5 \\NA 7 1 2 3 4 abc 1e999 " + std::string(200, '9') + " 5";
    const Case cases[] = {
        {"plain digits", Document(digits), Road::Straight},
        {"line ends of both kinds", Document("\r\n1 2\r\n3\r4\n5\r\n"), Road::Straight},
        {"tabs", Document("\t1\t2\t\t3\t"), Road::Straight},
        {"empty", Document(""), Road::Parser},
        {"blanks only", Document("  \n  "), Road::Straight},
        {"a quoted '>' in the start tag", Document("").replace(Document("").find("<text>"), 6,
                                                               "<text a=\"x>y\" b='>'>1 2 3"),
         Road::Straight},
        {"a reference inside a number", Document("1 22 3&#52;4 5 6"), Road::Partly},
        {"a reference between numbers", Document("1 2&#32;3 4"), Road::Partly},
        {"a comment inside a number", Document("1 22<!-- c -->33 4"), Road::Partly},
        {"a CDATA section", Document("1 2<![CDATA[3 4]]>5 6"), Road::Partly},
        {"a child element", Document("1 2<x>3 4</x>5 6"), Road::Partly},
        {"a processing instruction", Document("1 2<?p x?>3 4"), Road::Partly},
        {"a character other than ASCII", Document("1 2 3\xC3\xA9 4 5"), Road::Partly},
        {"a '>' and a ']'", Document("1 2 > 3 ] 4"), Road::Partly},
        {"a control character as a reference", Document("1 2 &#9;3"), Road::Partly},
        {"a number on the text's first byte cut by a reference", Document("12&#51; 4"), Road::Parser},
        {"a prefixed element",
         "<?xml version=\"1.0\"?><h:AnnotatedECG xmlns:h=\"urn:hl7-org:v3\"><h:text>1 2 3</h:text></h:AnnotatedECG>",
         Road::Straight},
        {"a byte-order mark", "\xEF\xBB\xBF" + Document("1 2 3"), Road::Straight},
        {"a declared encoding of one byte per character",
         "<?xml version='1.0' encoding='ISO-8859-1'?><AnnotatedECG xmlns=\"urn:hl7-org:v3\"><text>1 2 \xE9 3"
         "</text></AnnotatedECG>",
         Road::Partly},
        {"UTF-7, whose ASCII may stand for markup",
         "<?xml version=\"1.0\" encoding=\"UTF-7\"?><AnnotatedECG xmlns=\"urn:hl7-org:v3\"><text>1 +AD4- 2"
         "</text></AnnotatedECG>",
         Road::Parser},
        {"a document type declaration",
         "<!DOCTYPE AnnotatedECG [<!ENTITY e \"7 8\">]><AnnotatedECG xmlns=\"urn:hl7-org:v3\"><text>1 &e; 2"
         "</text></AnnotatedECG>",
         Road::Parser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchPath file("diversion.xml");
        std::ofstream(file.str(), std::ios::binary) << c.file;
        const Reading parsed = Read(file.str(), false);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.diverted, 0u);
        const Reading straight = Read(file.str(), true);
        ASSERT_TRUE(straight.ok) << straight.error;
        EXPECT_EQ(straight.pieces, parsed.pieces);
        EXPECT_EQ(straight.treeText, parsed.treeText);
        if (c.road == Road::Parser)
            EXPECT_EQ(straight.diverted, 0u);
        else
            EXPECT_GT(straight.diverted, 0u);
    }
}

// The stream's buffer ends at every place of the text in turn, a number cut there included; with
// a reference after the numbers the parser takes over at the last blank before it.
TEST(TextDiversion, TextCutAtEveryBufferBorderGivesTheSamePieces)
{
    for (const std::string content : {"123 -45 6789 \\NA 1 23 456", "123 -45 6789 \\NA 1 23 4&#53;6 78"}) {
        ScratchPath file("borders.xml");
        std::ofstream(file.str(), std::ios::binary) << Document(content);
        const Reading parsed = Read(file.str(), false);
        ASSERT_TRUE(parsed.ok);
        for (std::size_t size = 16; size < 80; ++size) {
            SCOPED_TRACE(content + ", buffer of " + std::to_string(size));
            CTextDivertingStream::TestSettings().bufferSize = size;
            const Reading straight = Read(file.str(), true);
            ASSERT_TRUE(straight.ok) << straight.error;
            EXPECT_EQ(straight.pieces, parsed.pieces);
            EXPECT_GT(straight.diverted, 0u);
        }
    }
}

// Where the handler cannot show that the text goes to the sink, the parser reads it all: the
// sink refuses the element (its text then fills the tree), or a validator records the text.
TEST(TextDiversion, TextThatDoesNotGoToTheSinkIsReadByTheParser)
{
    ScratchPath file("not_taken.xml");
    std::ofstream(file.str(), std::ios::binary) << Document("1 2 3");
    const Reading refused = Read(file.str(), true, false);
    ASSERT_TRUE(refused.ok);
    EXPECT_EQ(refused.treeText, "1 2 3");
    EXPECT_TRUE(refused.pieces.empty());
    EXPECT_EQ(refused.diverted, 0u);

    NoValidation validator;
    const Reading validated = Read(file.str(), true, true, &validator);
    ASSERT_TRUE(validated.ok);
    EXPECT_EQ(validated.pieces, (std::vector<std::string>{"1", "2", "3", "|", "#"}));
    EXPECT_EQ(validated.diverted, 0u);
}

// A file broken inside or after the text fails with the parser's own words, the same on both roads.
TEST(TextDiversion, BrokenFilesFailAlikeOnBothRoads)
{
    const std::string whole = Document("10 20 30 40");
    const std::string broken[] = {
        Document("10 20 30 40").replace(whole.find("</text>"), 7, "</txet>"),
        Document("10 20 30 40").replace(whole.find("</text>"), 7, "<!-- open"),
        Document("10 20 \x01 30"),
        Document("10 20 30 40") + "<after/>",
    };
    std::vector<std::string> files(std::begin(broken), std::end(broken));
    for (std::size_t length = whole.find("<text>") + 4; length < whole.find("<code"); ++length)
        files.push_back(whole.substr(0, length));
    for (const std::string& content : files) {
        SCOPED_TRACE(content);
        ScratchPath file("broken.xml");
        std::ofstream(file.str(), std::ios::binary) << content;
        const Reading parsed = Read(file.str(), false);
        const Reading straight = Read(file.str(), true);
        EXPECT_FALSE(parsed.ok);
        EXPECT_FALSE(straight.ok);
        EXPECT_EQ(straight.error, parsed.error);
    }
}
