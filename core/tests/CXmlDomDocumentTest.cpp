/*
 * Exercises CXmlDomDocument from loading to selection: a text or file is loaded, nodes are picked
 * by XPath or tag name, and their text and attributes are compared with known values. Much of this
 * runs on one small annotated ECG, once with registered prefixes and once in Blind mode. The other
 * tests cover what is refused: bad paths and files, entities, and nesting beyond a bound. A failed
 * load must leave a reason and an empty document, while nodes already handed out must survive a
 * later load.
 */
#include "core/CXmlDomDocument.h"

#include "core/TempFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

using ZEVO::Core::CXmlDomDocument;
using ZEVO::Core::CXmlDomError;

namespace {

// The default namespace puts the unprefixed elements into urn:hl7-org:v3, which is what tells the
// two selection modes apart. Tests rely on exact counts here: 13 elements below the root, three of
// them code and two series. Adding an element means adjusting those numbers.
const char* const Hl7Text = R"(<?xml version="1.0"?>
<AnnotatedECG xmlns="urn:hl7-org:v3" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <id root="61d1a24f"/>
  <code code="93000"/>
  <component><series><code code="RHYTHM"/>
    <effectiveTime><low value="20021122091000"/></effectiveTime></series></component>
  <component><series><code code="REPRESENTATIVE_BEAT"/></series></component>
  <text>  first <b>bold</b>
     last  </text>
  <value xsi:type="PQ" value="72" unit="bpm"/>
</AnnotatedECG>
)";

std::string Data(const char* name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

} // namespace

TEST(CXmlDomDocument, PrefixedPathsSelectHl7ElementsWhenNamespaceIsRegistered)
{
    CXmlDomDocument doc;
    ASSERT_TRUE(doc.loadXML(Hl7Text)) << doc.parseErrorReason();
    ASSERT_TRUE(doc.setSelectionNamespaces("xmlns:ns='urn:hl7-org:v3'"));
    EXPECT_EQ(doc.selectSingleNode("/ns:AnnotatedECG/ns:id/@root").text(), "61d1a24f");
    EXPECT_EQ(doc.selectSingleNode("/ns:AnnotatedECG/ns:component[2]/ns:series/ns:code/@code").text(),
              "REPRESENTATIVE_BEAT");
    EXPECT_TRUE(doc.selectSingleNode("/AnnotatedECG/id").isNull()) << "unprefixed names ignore the HL7 namespace";
    EXPECT_EQ(doc.selectNodes("//ns:series").length(), 2u);
    EXPECT_EQ(doc.documentElement().nodeName(), "AnnotatedECG");
}

TEST(CXmlDomDocument, BlindModeMatchesUnprefixedNamesInAnyNamespace)
{
    CXmlDomDocument doc(CXmlDomDocument::ENamespaceMode::Blind);
    ASSERT_TRUE(doc.loadXML(Hl7Text));
    EXPECT_EQ(doc.selectSingleNode("/AnnotatedECG/id/@root").text(), "61d1a24f");
    EXPECT_EQ(doc.selectSingleNode("//series[code/@code='RHYTHM']/effectiveTime/low/@value").text(),
              "20021122091000");
    // Blind mode is used here with a prefixed attribute name, so the prefix is bound to its URI
    // before the path uses it.
    doc.setSelectionNamespace("xsi", "http://www.w3.org/2001/XMLSchema-instance");
    EXPECT_EQ(doc.selectSingleNode("//value/@xsi:type").text(), "PQ");
}

TEST(CXmlDomDocument, TextJoinsDescendantsAndIsTrimmed)
{
    CXmlDomDocument doc(CXmlDomDocument::ENamespaceMode::Blind);
    ASSERT_TRUE(doc.loadXML(Hl7Text));
    // The text comes from three nodes, two of them around the b element. Trimming takes the blanks
    // at both outer ends, while the line break and the five spaces inside stay.
    EXPECT_EQ(doc.selectSingleNode("//text").text(), "first bold\n     last");
    // A missing attribute reads as an empty string, as does the text of a node that was not found,
    // so neither raises an error.
    EXPECT_EQ(doc.documentElement().getAttribute("nonexistent"), "");
    EXPECT_EQ(doc.selectSingleNode("//value").getAttribute("xsi:type"), "PQ");
    EXPECT_EQ(doc.selectSingleNode("//missing").text(), "");
}

TEST(CXmlDomDocument, RelativeSelectionAndNodeLists)
{
    CXmlDomDocument doc(CXmlDomDocument::ENamespaceMode::Blind);
    ASSERT_TRUE(doc.loadXML(Hl7Text));
    const auto series = doc.selectNodes("//series");
    ASSERT_EQ(series.length(), 2u);
    // item counts from 0, unlike XPath positions: item(1) is the series that component[2] selects
    // above. The path without a leading slash starts at that node.
    EXPECT_EQ(series.item(1).selectSingleNode("code/@code").text(), "REPRESENTATIVE_BEAT");
    // An index just past the end gives a null node instead of an error.
    EXPECT_TRUE(series.item(2).isNull());
    const auto codes = doc.getElementsByTagName("code");
    ASSERT_EQ(codes.length(), 3u);
    EXPECT_EQ(codes.item(0).getAttribute("code"), "93000");
    // The star matches the elements of any name below the root; the root itself is not among the
    // 13.
    EXPECT_EQ(doc.documentElement().getElementsByTagName("*").length(), 13u);
}

TEST(CXmlDomDocument, RefusedXPathRaisesError)
{
    CXmlDomDocument doc;
    ASSERT_TRUE(doc.loadXML(Hl7Text));
    EXPECT_THROW(doc.selectSingleNode("/ns:AnnotatedECG"), CXmlDomError) << "prefix not registered";
    EXPECT_THROW(doc.selectSingleNode("//[["), CXmlDomError);
    // This expression is valid XPath but yields a number, which cannot be returned as a node list.
    EXPECT_THROW(doc.selectNodes("count(//*)"), CXmlDomError);
}

TEST(CXmlDomDocument, LoadFailuresGiveReasonAndEmptyDocument)
{
    struct Case {
        std::string path;
        std::string reasonPart;
    };
    // The first two files are read and fail in the parser, so their reason names a line. The last
    // two paths are turned down for what they are, a missing file and a folder.
    const Case cases[] = {
        {Data("not_xml.txt"), "line 1"},
        {Data("truncated.xml"), "line"},
        {Data("does_not_exist.xml"), "does not exist"},
        {TEST_DATA_DIR, "not a regular file"},
    };
    for (const auto& c : cases) {
        CXmlDomDocument doc;
        EXPECT_FALSE(doc.load(c.path)) << c.path;
        EXPECT_NE(doc.parseErrorReason().find(c.reasonPart), std::string::npos) << doc.parseErrorReason();
        EXPECT_FALSE(doc.isLoaded());
        // After a failed load the document can still be queried and answers with null nodes.
        EXPECT_TRUE(doc.documentElement().isNull());
        EXPECT_TRUE(doc.selectSingleNode("/*").isNull());
    }
}

// Entities are never substituted, so a document that declares any (external ones, expansion
// bombs, plain text ones) is refused as a whole rather than read with their text missing; a DTD
// without entities is no reason to refuse.
TEST(CXmlDomDocument, DocumentsThatDeclareEntitiesAreRefused)
{
    const std::string refused = "The document declares entities, which are not read";
    for (const char* name : {"external_entity.xml", "entity_bomb.xml"}) {
        CXmlDomDocument doc;
        EXPECT_FALSE(doc.load(Data(name))) << name;
        EXPECT_EQ(doc.parseErrorReason(), refused) << name;
        EXPECT_FALSE(doc.isLoaded()) << name;
    }
    CXmlDomDocument doc;
    EXPECT_FALSE(doc.loadXML("<!DOCTYPE a [<!ENTITY v \"1.04\">]><a><version>&v;</version></a>"));
    EXPECT_EQ(doc.parseErrorReason(), refused);
    // Declaring a parameter entity is enough for a refusal, even though nothing refers to it.
    EXPECT_FALSE(doc.loadXML("<!DOCTYPE a [<!ENTITY % p \"x\">]><a/>"));
    EXPECT_EQ(doc.parseErrorReason(), refused);
    // The same object loads a good text after two refusals, so a failure does not stick to it.
    EXPECT_TRUE(doc.loadXML("<!DOCTYPE a [<!ELEMENT a ANY>]><a>1.04</a>"));
    EXPECT_EQ(doc.documentElement().text(), "1.04");
}

// A deeply nested file is either refused or walked without recursion: never a stack overflow.
TEST(CXmlDomDocument, DeepNestingIsHandledWithoutRecursion)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "<a>";
    for (int i = 0; i < 100000; ++i)
        text += "</a>";
    CXmlDomDocument doc(CXmlDomDocument::ENamespaceMode::Blind);
    // The opening tags take 300000 characters and the closing ones 400000, so the middle, 350000,
    // falls right after 12500 closing tags. The word thus becomes text of the element at depth
    // 87500, still inside the root.
    text.insert(text.size() / 2, "deep");
    if (doc.loadXML(text)) {
        EXPECT_EQ(doc.documentElement().text(), "deep");
        EXPECT_EQ(doc.getElementsByTagName("a").length(), 100000u);
    } else {
        EXPECT_FALSE(doc.parseErrorReason().empty());
    }
}

// A reader's bound on the nesting depth: a file within it loads, one element deeper is refused
// with the line where it stands, from a file as from a text; without a bound the same file loads.
TEST(CXmlDomDocument, ElementsNestedBeyondTheBoundAreRefused)
{
    const auto nested = [](int depth) {
        std::string text = "<?xml version=\"1.0\"?>\n";
        for (int i = 0; i < depth; ++i)
            text += "<a>";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text;
    };
    struct Case {
        unsigned bound;
        int depth;
        bool loads;
    };
    // A bound of 16 lets 16 levels pass and refuses 17; a bound of 1 allows the root alone. 0
    // stands for no bound, shown with 2000 levels.
    const Case cases[] = {{16, 16, true}, {16, 17, false}, {1, 1, true}, {1, 2, false}, {0, 2000, true}};
    const ZEVO::Core::CTempFolder folder("xmldom-depth");
    const std::string path = folder.File("nested.xml");
    for (const Case& c : cases) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is loaded.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << nested(c.depth);
        for (const bool fromFile : {true, false}) {
            CXmlDomDocument doc(CXmlDomDocument::ENamespaceMode::Blind);
            doc.setMaxDepth(c.bound);
            const bool loaded = fromFile ? doc.load(path) : doc.loadXML(nested(c.depth));
            EXPECT_EQ(loaded, c.loads) << c.bound << " " << c.depth;
            if (!c.loads) {
                EXPECT_EQ(doc.parseErrorReason(),
                          "Elements are nested deeper than " + std::to_string(c.bound) + " levels (line 2)");
            }
        }
    }
}

TEST(CXmlDomDocument, NodesOutliveReload)
{
    CXmlDomDocument doc(CXmlDomDocument::ENamespaceMode::Blind);
    ASSERT_TRUE(doc.loadXML(Hl7Text));
    // This node belongs to the first tree and is read after the second load, so it must keep its
    // data valid on its own.
    const auto id = doc.selectSingleNode("//id");
    ASSERT_TRUE(doc.loadXML("<other/>"));
    EXPECT_EQ(id.getAttribute("root"), "61d1a24f");
    EXPECT_EQ(doc.documentElement().nodeName(), "other");
}
