#include "hl7model/CXmlContentScanner.h"

#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CTagElement.h"
#include "hl7model/CTagSaxHandler.h"
#include "hl7model/CTagSubtreeStore.h"
#include "hl7model/CTessark_IO.h"
#include "hl7model/CTextDivertingStream.h"
#include "hl7model/SeriesElements.h"
#include "hl7model/TranscodeXMLText.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include "TessarkIoTestSupport.h"

#include <gtest/gtest.h>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

using namespace TessarkIoTest;

namespace {

// Defers what the HL7 reader defers; with scans, the content of each deferred annotation is read
// from the bytes wherever the scanner reads it exactly, and the parser reads the rest.
class ScanningAnnotationStore final : public CTagSubtreeStore
{
public:
    explicit ScanningAnnotationStore(bool scans) : m_scans(scans) {}
    bool Defers(const CTag& parent, std::string_view name) const override
    {
        return name == "component" && dynamic_cast<const CFdaAnnotationSet*>(&parent) != nullptr;
    }
    std::string_view ScannedName() const override { return m_scans ? "component" : ""; }
    void NotTakenFromBytes(unsigned long long offset, std::string_view reason) override
    {
        told.push_back(std::to_string(offset) + ": " + std::string(reason));
    }
    std::vector<std::string> told;

private:
    bool m_scans;
};

std::string ScanTestText(const XMLCh* text)
{
    return text ? TranscodeXMLText(text, false) : std::string("(null)");
}

// Every call a replay makes, written out in full; character data in one piece between elements
// (the parser parts it where its buffers end, and the reader joins the parts).
class ReplayLog final : public xercesc::DefaultHandler
{
public:
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attrs) override
    {
        EndText();
        log += "<{" + ScanTestText(uri) + "}" + ScanTestText(localname) + "|" + ScanTestText(qname);
        for (XMLSize_t i = 0; i < attrs.getLength(); ++i)
            log += " {" + ScanTestText(attrs.getURI(i)) + "}" + ScanTestText(attrs.getLocalName(i)) + "|" +
                   ScanTestText(attrs.getQName(i)) + "|" + ScanTestText(attrs.getType(i)) + "=[" +
                   ScanTestText(attrs.getValue(i)) + "]";
        log += ">";
    }
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override
    {
        EndText();
        log += "</{" + ScanTestText(uri) + "}" + ScanTestText(localname) + "|" + ScanTestText(qname) + ">";
    }
    void characters(const XMLCh* chars, const XMLSize_t length) override
    {
        text += TranscodeXMLText(std::u16string(chars, length).c_str(), false);
    }
    void EndText()
    {
        if (!text.empty())
            log += "[" + text + "]";
        text.clear();
    }
    std::string log;
    std::string text;
};

struct ScanRead
{
    bool ok = false;
    std::string error;
    // The replayed records of every deferred annotation, then the tree built from them.
    std::string records;
    std::string xml;
    std::vector<std::string> told;
    unsigned long long scanned = 0;
};

// The file read in full with the deferring store, its annotations then replayed and built one at
// a time in file order.
ScanRead ReadScanning(const std::string& file, bool scans)
{
    ScanningAnnotationStore store(scans);
    CAnnotatedECG document;
    CTessark_IO io(&document);
    io.SetSubtreeStore(&store);
    const unsigned long long before = CTextDivertingStream::TotalScanned();
    ScanRead read;
    read.ok = io.ReadXML(file.c_str());
    read.error = read.ok ? "" : io.GetLastError();
    read.scanned = CTextDivertingStream::TotalScanned() - before;
    read.told = store.told;
    if (!read.ok)
        return read;
    for (CFdaAnnotationSet* set : AnnotationSetsOf(document)) {
        for (std::size_t i = 0; i < store.Count(*set); ++i) {
            ReplayLog log;
            store.Replay(*set, i, log);
            log.EndText();
            read.records += log.log + "\n";
            CTagSaxHandler builder;
            builder.AttachParent(set);
            store.Replay(*set, i, builder);
        }
        store.Release(*set);
    }
    read.xml = CTagElement(&document).XML();
    return read;
}

// Both roads give the same: success or the same error, the same records, the same tree.
ScanRead ExpectScanAsParsed(const std::string& file)
{
    const ScanRead parsed = ReadScanning(file, false);
    const ScanRead scanning = ReadScanning(file, true);
    EXPECT_EQ(parsed.scanned, 0u);
    EXPECT_EQ(scanning.ok, parsed.ok) << scanning.error;
    EXPECT_EQ(scanning.error, parsed.error);
    EXPECT_EQ(scanning.records, parsed.records);
    EXPECT_EQ(scanning.xml, parsed.xml);
    EXPECT_LE(scanning.told.size(), 1u) << "the road not taken is told once a read";
    return scanning;
}

const std::string ScanCaseWave = WaveAnnotationXml;

// An annotation (six levels deep in the document) holding elements nested levels deep.
std::string ScanCaseNested(int levels)
{
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<n>";
        close += "</n>";
    }
    return DocumentWithAnnotationSet(ScanCaseWave + "<component>" + open + close + "</component>");
}

// An annotation whose content holds markup, the same annotation plainly written before it.
std::string ScanCaseAround(const std::string& content, const std::string& namespaces = "")
{
    return DocumentWithAnnotationSet(ScanCaseWave + "<component>" + content + "</component>" + ScanCaseWave, namespaces);
}

const std::string ScanCaseSecondInstance = " xmlns:s=\"http://www.w3.org/2001/XMLSchema-instance\"";

} // namespace

// What the scanner reads and what it leaves to the parser, each next to plainly written annotations:
// the records, the tree and any error are those of the parser's reading, and the scanner takes
// the content it reads exactly and tells of the first it does not.
TEST(CXmlContentScanner, ContentReadFromTheBytesIsWhatTheParserReports)
{
    struct Case
    {
        const char* name;
        std::string xml;
        // Whether the scanner leaves some annotation to the parser (and tells so).
        bool leaves;
    };
    const std::vector<Case> cases = {
        {"plain", DocumentWithAnnotationSet(ScanCaseWave + "\n" + ScanCaseWave), false},
        {"entity", ScanCaseAround("<annotation><value xsi:type=\"ST\">a &amp; b</value></annotation>"), true},
        {"character_reference", ScanCaseAround("<annotation><code code=\"&#65;B\"/></annotation>"), true},
        {"cdata", ScanCaseAround("<annotation><value xsi:type=\"ST\"><![CDATA[<b>]]></value></annotation>"), true},
        {"comment", ScanCaseAround("<annotation><!-- c --><code code=\"C\"/></annotation>"), true},
        {"instruction", ScanCaseAround("<annotation><?pi x?><code code=\"C\"/></annotation>"), true},
        {"odd_quotes_and_order",
         ScanCaseAround("<annotation><code codeSystem='1.2' code = \"A'B\"\n\tdisplayName='say \"hi\" &gt;'/></annotation>"),
         true},
        {"quotes_blanks_no_references",
         ScanCaseAround("<annotation ><code codeSystem='1.2'  code\t=\n'A\"B' displayName=\"x>y\" /></annotation >"), false},
        {"blanks_inside_values",
         ScanCaseAround("<annotation><code code=\"a\tb\nc  d\" displayName='\n'/></annotation>"), false},
        {"carriage_returns", ScanCaseAround("<annotation>\r\n<code code=\"a\r\nb\"/></annotation>"), true},
        {"prefix_declared_outside",
         ScanCaseAround("<annotation><value xsi:type=\"hl7:PQ\" value=\"1\"/><hl7:text>t</hl7:text></annotation>",
                        " xmlns:hl7=\"urn:hl7-org:v3\""),
         false},
        {"two_prefixes_of_one_namespace",
         ScanCaseAround("<annotation><value xsi:type=\"PQ\" s:nil=\"true\"/></annotation>", ScanCaseSecondInstance),
         false},
        {"prefix_declared_inside",
         ScanCaseAround("<annotation xmlns:s=\"http://www.w3.org/2001/XMLSchema-instance\"><value s:type=\"PQ\" "
                        "value=\"1\"/></annotation>"),
         true},
        {"default_namespace_inside", ScanCaseAround("<annotation xmlns=\"urn:other\"><code code=\"O\"/></annotation>"), true},
        {"prefixes_declared_on_each_component",
         DocumentWithAnnotationSet("<component xmlns:p=\"urn:a\"><annotation><p:code code=\"A\"/><value xsi:type=\"PQ\" "
                                   "p:unit=\"ms\"/></annotation></component><component xmlns:p=\"urn:b\" xmlns=\"urn:c\">"
                                   "<annotation><p:code code=\"B\"/><code code=\"C\"/></annotation></component>"
                                   "<component xmlns:p=\"urn:a\"><annotation><p:code code=\"D\"/></annotation></component>" +
                                   ScanCaseWave),
         false},
        {"unknown_prefix", ScanCaseAround("<annotation><zz:code code=\"Z\"/></annotation>"), true},
        {"unknown_attribute_prefix", ScanCaseAround("<annotation><code code=\"Z\" zz:code=\"Y\"/></annotation>"), true},
        {"unknown_prefix_of_a_prefixed_name", ScanCaseAround("<annotation><xsi:code xs:code=\"Z\"/></annotation>"), true},
        {"same_attribute_by_two_prefixes",
         DocumentWithAnnotationSet(ScanCaseWave + "<component><annotation><value xsi:type=\"PQ\" s:type=\"PQ\"/></annotation>"
                                         "</component>",
                          ScanCaseSecondInstance),
         true},
        {"attribute_twice", ScanCaseAround("<annotation><code code=\"A\" code=\"B\"/></annotation>"), true},
        {"attribute_not_apart", ScanCaseAround("<annotation><code code=\"A\"codeSystem=\"B\"/></annotation>"), true},
        {"less_than_in_value", ScanCaseAround("<annotation><code code=\"a<b\"/></annotation>"), true},
        {"unquoted_value", ScanCaseAround("<annotation><code code=A/></annotation>"), true},
        {"mismatched_end", ScanCaseAround("<annotation><code></annotation></code>"), true},
        {"cdata_end_in_text", ScanCaseAround("<annotation><text>a]]>b</text></annotation>"), true},
        {"brackets_in_text", ScanCaseAround("<annotation><text>a]] >b]>c]]</text></annotation>"), false},
        {"control_byte", ScanCaseAround(std::string("<annotation><text>a\x01") + "b</text></annotation>"), true},
        {"delete_byte", ScanCaseAround("<annotation><text>a\x7F" "b</text></annotation>"), true},
        {"utf8_text", ScanCaseAround("<annotation><text>Gr\xC3\xB6\xC3\x9F" "e \xE2\x9D\xA4 \xF0\x9D\x84\x9E</text></annotation>"), true},
        {"utf8_name", ScanCaseAround("<annotation><\xC3\xBC" "ber a=\"1\"/></annotation>"), true},
        {"bad_utf8", ScanCaseAround("<annotation><text>\xC3(</text></annotation>"), true},
        {"name_with_two_colons", ScanCaseAround("<annotation><a:b:c/></annotation>"), true},
        {"name_of_digits", ScanCaseAround("<annotation><1a/></annotation>"), true},
        {"names_with_dots_and_dashes", ScanCaseAround("<annotation><a.b-c_d x.y-z=\"1\"/></annotation>"), false},
        {"nested_annotations",
         DocumentWithAnnotationSet("<component><annotation><code code=\"B\"/>" + ScanCaseWave + "\n  " + ScanCaseWave +
                          "<component><annotation><component><annotation/></component></annotation></component>"
                          "</annotation></component>"),
         false},
        {"text_only_and_empty",
         DocumentWithAnnotationSet("<component>just text</component><component></component><component/><component> </component>"),
         false},
        {"text_around_children", DocumentWithAnnotationSet("<component>\n a <annotation> b <code/> c </annotation> d \n</component>"),
         false},
        {"end_tag_of_another_name", DocumentWithAnnotationSet("<component><annotation/></components>"), false},
        {"doctype", "<?xml version=\"1.0\"?>\n<!DOCTYPE AnnotatedECG [<!ENTITY e \"E\">]>\n"
                    "<AnnotatedECG xmlns=\"urn:hl7-org:v3\"><component><series><subjectOf><annotationSet>"
                    "<component><annotation><code code=\"&e;\"/></annotation></component>"
                    "<component><annotation><code code=\"F\"/></annotation></component>"
                    "</annotationSet></subjectOf></series></component></AnnotatedECG>\n",
         false},
        {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + ScanCaseAround("<annotation><text>\xE9</text></annotation>").substr(39),
         true},
        {"version_1_1", "<?xml version=\"1.1\"?>\n" + ScanCaseAround("<annotation><text>a\x85" "b</text></annotation>").substr(39),
         true},
        {"nested_to_the_limit", ScanCaseNested(CStrictSaxHandler::MaxDepth - 6), false},
        {"nested_past_the_limit", ScanCaseNested(CStrictSaxHandler::MaxDepth - 5), true},
        {"unclosed",
         DocumentWithAnnotationSet("@").substr(0, DocumentWithAnnotationSet("@").find('@')) + ScanCaseWave +
             "<component><annotation><code code=\"U\"/>",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = WriteScratchFile(std::string(c.name) + ".xml", c.xml);
        const ScanRead read = ExpectScanAsParsed(file->str());
        EXPECT_EQ(!read.told.empty(), c.leaves) << (read.told.empty() ? "" : read.told.front());
    }
}

// A file cut at every byte: each cut ends both roads alike, with the same error or the same records.
TEST(CXmlContentScanner, TruncatedFilesEndAsTheParserEndsThem)
{
    const std::string xml =
        DocumentWithAnnotationSet(ScanCaseWave + "\n<component><annotation><code code='A' displayName=\"x\ty\"/>"
                                        "<value xsi:type=\"ST\">text</value></annotation></component>\n" + ScanCaseWave);
    const auto file = WriteScratchFile("cut.xml", "");
    for (std::size_t length = 0; length <= xml.size(); ++length) {
        SCOPED_TRACE(length);
        std::ofstream(file->str(), std::ios::binary | std::ios::trunc) << xml.substr(0, length);
        ExpectScanAsParsed(file->str());
        if (HasFailure())
            break;
    }
}

// With the stream's buffer cut to every size, an annotation's content meets the buffer's end at
// every place: it is read whole after more of the file, or left to the parser when it does not fit.
TEST(CXmlContentScanner, ContentMeetsTheBufferEndAtEveryPlace)
{
    const std::string xml = DocumentWithAnnotationSet(ScanCaseWave + "\n" + ScanCaseWave + "<component>text &amp; more</component>" +
                                             ScanCaseWave);
    const auto file = WriteScratchFile("buffers.xml", xml);
    bool scannedSome = false, leftSome = false;
    for (std::size_t size = 16; size <= 1200; size += 7) {
        SCOPED_TRACE(size);
        CTextDivertingStream::TestSettings().bufferSize = size;
        const ScanRead read = ExpectScanAsParsed(file->str());
        CTextDivertingStream::TestSettings() = CTextDivertingStream::Settings();
        scannedSome = scannedSome || read.scanned > 0;
        leftSome = leftSome || !read.told.empty();
        if (HasFailure())
            break;
    }
    EXPECT_TRUE(scannedSome);
    EXPECT_TRUE(leftSome);
}

// The synthesizer's recordings: every annotation is read from the bytes, as the parser reads it.
TEST(CXmlContentScanner, SynthesizedAnnotationsAreReadFromTheBytes)
{
    for (const int leads : {1, 12}) {
        ZEVO::Tools::SynthOptions options;
        options.leadCount = leads;
        options.seconds = 20.0;
        std::ostringstream xml;
        ZEVO::Tools::WriteSyntheticAecg(options, xml);
        const auto file = WriteScratchFile("synthesized_scan.xml", xml.str());
        const ScanRead read = ExpectScanAsParsed(file->str());
        EXPECT_TRUE(read.ok);
        EXPECT_TRUE(read.told.empty()) << read.told.front();
        EXPECT_GT(read.scanned, xml.str().size() / 20);
    }
}

// The scanner alone: where content ends, what it asks more bytes for, and the place of a refusal.
TEST(CXmlContentScanner, ScansContentUpToItsEndTag)
{
    struct Case
    {
        const char* bytes;
        int levels;
        CXmlContentScanner::Outcome outcome;
        std::size_t consumed;
    };
    using O = CXmlContentScanner::Outcome;
    const std::vector<Case> cases = {
        {"</component>", 5, O::Complete, 0},
        {"a<b x='1'/>c</x>", 5, O::Complete, 12},
        {"<a><b></b></a> </c>", 2, O::Complete, 15},
        {"<a><b></b></a> </c>", 1, O::Refused, 3},
        {"<a>", 5, O::NeedsMore, 0},
        {"<a x='1", 5, O::NeedsMore, 0},
        {"text", 5, O::NeedsMore, 0},
        {"<", 5, O::NeedsMore, 0},
        {"<a></b></c>", 5, O::Refused, 3},
        {"ab&amp;</c>", 5, O::Refused, 2},
        {"<a x='1' x='2'/></c>", 5, O::Refused, 9},
        {"<a xmlns:p='u'/></c>", 5, O::Refused, 3},
    };
    CXmlContentScanner scanner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(scanner.Scan(c.bytes, c.levels), c.outcome);
        if (c.outcome != O::NeedsMore) {
            EXPECT_EQ(scanner.Consumed(), c.consumed);
        }
        if (c.outcome == O::Refused) {
            EXPECT_FALSE(scanner.Reason().empty());
        }
    }
    ASSERT_EQ(scanner.Scan("a<b x='1' y=\"2\"/>c</x>", 5), O::Complete);
    ASSERT_EQ(scanner.Items().size(), 4u);
    EXPECT_EQ(scanner.Items()[1].text, "b");
    ASSERT_EQ(scanner.Items()[1].count, 2u);
    EXPECT_EQ(scanner.Attributes()[1].qname, "y");
    EXPECT_EQ(scanner.Attributes()[1].value, "2");
    EXPECT_EQ(scanner.Items()[3].text, "c");
    // Where each name's prefix ends, as the caller resolves it.
    ASSERT_EQ(scanner.Scan("<p:b x='1' pq:y='2' z:w='3'/><cd/></x>", 5), O::Complete);
    ASSERT_EQ(scanner.Items().size(), 4u);
    EXPECT_EQ(scanner.Items()[0].prefix, 1u);
    EXPECT_EQ(scanner.Items()[2].prefix, 0u);
    ASSERT_EQ(scanner.Attributes().size(), 3u);
    EXPECT_EQ(scanner.Attributes()[0].prefix, 0u);
    EXPECT_EQ(scanner.Attributes()[1].prefix, 2u);
    EXPECT_EQ(scanner.Attributes()[2].prefix, 1u);
}

// Calls check(text, byte) for every byte value put at every place, from firstPlace on, of a text
// of each length that is filler elsewhere: both sides of the scanner's steps of sixteen bytes.
template <class Check>
void ForEveryByteAtEveryPlace(std::initializer_list<std::size_t> lengths, std::size_t firstPlace, char filler,
                              Check check)
{
    for (const std::size_t length : lengths) {
        for (std::size_t place = firstPlace; place < length; ++place) {
            for (int byte = 0; byte < 256; ++byte) {
                SCOPED_TRACE(testing::Message() << "length " << length << ", byte " << byte << " at " << place);
                std::string text(length, filler);
                text[place] = static_cast<char>(byte);
                check(text, static_cast<unsigned char>(byte), place);
                if (testing::Test::HasFatalFailure())
                    return;
            }
        }
    }
}

// Names are looked through sixteen bytes at a time where the bytes reach that far: every byte at
// every place of names long and short, as an element's and an attribute's name, ends the name or
// is taken into it as the scanner's name rule says (ASCII letters, digits, '_', '.', '-').
TEST(CXmlContentScanner, EveryByteAtEveryPlaceOfANameIsTakenOrNotByTheNameRule)
{
    const auto isNameByte = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '-';
    };
    using O = CXmlContentScanner::Outcome;
    CXmlContentScanner scanner;
    ForEveryByteAtEveryPlace({2, 15, 16, 17, 33}, 1, 'n', [&](const std::string& name, unsigned char c, std::size_t place) {
        for (const bool attribute : {false, true}) {
            const std::string bytes = attribute ? "<e " + name + "='v'/></c>" : "<" + name + "/></c>";
            const O outcome = scanner.Scan(bytes, 5);
            if (isNameByte(c)) {
                ASSERT_EQ(outcome, O::Complete);
                ASSERT_EQ(attribute ? scanner.Attributes().at(0).qname : scanner.Items().at(0).text, name);
            } else if (c == ':' && place + 1 < name.size()) {
                // A prefix: the name is read whole, its prefix that long.
                ASSERT_EQ(outcome, O::Complete);
                ASSERT_EQ(attribute ? scanner.Attributes().at(0).prefix : scanner.Items().at(0).prefix, place);
            } else if (outcome == O::Complete) {
                // The byte ended the name: only a blank, '/', '>' or '=' may.
                ASSERT_TRUE(c == ' ' || c == '\t' || c == '\n' || c == '/' || c == '>' || c == '=');
                ASSERT_EQ(attribute ? scanner.Attributes().at(0).qname : scanner.Items().at(0).text,
                          name.substr(0, place));
            } else {
                ASSERT_EQ(outcome, O::Refused);
            }
        }
    });
}

// Text and values, values looked through sixteen bytes at a time: every byte at every place of a
// text and of a value is taken as it stands exactly where the parser would take it (printable
// ASCII and tabs and line feeds, but '<', '&' and the value's own quote).
TEST(CXmlContentScanner, EveryByteAtEveryPlaceOfTextAndValuesIsTakenOrNot)
{
    using O = CXmlContentScanner::Outcome;
    CXmlContentScanner scanner;
    ForEveryByteAtEveryPlace({1, 15, 16, 17, 40}, 0, 'x', [&](const std::string& text, unsigned char c, std::size_t) {
        const bool printable = (c >= 0x20 && c <= 0x7E && c != '<' && c != '&') || c == '\t' || c == '\n';
        const bool textRead = scanner.Scan("<e>" + text + "</e></c>", 5) == O::Complete &&
                              scanner.Items().size() == 3 && scanner.Items()[1].text == text;
        ASSERT_EQ(textRead, printable);
        const bool valueRead = scanner.Scan("<e a='" + text + "'/></c>", 5) == O::Complete &&
                               scanner.Attributes().size() == 1 && scanner.Attributes()[0].value == text;
        ASSERT_EQ(valueRead, printable && c != '\'');
    });
}
