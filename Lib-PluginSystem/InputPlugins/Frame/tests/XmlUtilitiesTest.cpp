/*
 * Checks the helpers that look up text in an XML document by path, and those that convert parser
 * strings and Base64 text. The lookup tests seed the output with "stale", so a helper that answers
 * false without clearing it is caught. Finding nothing is an answer of false, while a malformed
 * path throws.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"

#include "core/CXmlDomDocument.h"

#include <gtest/gtest.h>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

using namespace ZEVO::InputPlugins;

TEST(XmlUtilities, GetNodeTextAnswersOnlyForNonEmptyText)
{
    ZEVO::Core::CXmlDomDocument document;
    ASSERT_TRUE(document.loadXML("<r><a> text </a><b/><c x='1'/></r>"));
    std::string out = "stale";
    EXPECT_TRUE(GetNodeText(document.document(), "/r/a", out));
    EXPECT_EQ(out, "text");
    EXPECT_FALSE(GetNodeText(document.document(), "/r/b", out));
    EXPECT_EQ(out, "");
    out = "stale";
    EXPECT_FALSE(GetNodeText(document.document(), "/r/none", out));
    EXPECT_EQ(out, "");
    // A path without a leading slash starts at the node passed in, here the root element, and may
    // end at an attribute.
    EXPECT_TRUE(GetNodeText(document.documentElement(), "c/@x", out));
    EXPECT_EQ(out, "1");
    EXPECT_THROW(GetNodeText(ZEVO::Core::CXmlDomNode(), "/r", out), ZEVO::Core::CXmlDomError);
    EXPECT_THROW(GetNodeText(document.document(), "/r/[", out), ZEVO::Core::CXmlDomError);
}

TEST(XmlUtilities, GetNodeTextAnyTakesTheFirstNonEmptyText)
{
    ZEVO::Core::CXmlDomDocument document;
    ASSERT_TRUE(document.loadXML("<r><empty/><a>x</a><b>y</b></r>"));
    std::string out = "stale";
    // Paths are tried in list order: /r/empty has no text and /r/none no node, so /r/a supplies
    // "x" before /r/b is reached.
    EXPECT_TRUE(GetNodeTextAny(document.document(), {"/r/empty", "/r/none", "/r/a", "/r/b"}, out));
    EXPECT_EQ(out, "x");
    EXPECT_FALSE(GetNodeTextAny(document.document(), {"/r/empty", "/r/none"}, out));
    EXPECT_EQ(out, "");
    out = "stale";
    EXPECT_FALSE(GetNodeTextAny(document.document(), {}, out));
    EXPECT_EQ(out, "");
}

TEST(XmlUtilities, GetNodeTextAllowEmptyTellsAnEmptyNodeFromAMissingOne)
{
    ZEVO::Core::CXmlDomDocument document;
    ASSERT_TRUE(document.loadXML("<r><empty/><a> x </a></r>"));
    std::string out = "stale";
    // True means here that the node exists, even though its text is empty.
    EXPECT_TRUE(GetNodeTextAllowEmpty(document.document(), "/r/empty", out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(GetNodeTextAllowEmpty(document.document(), "/r/a", out));
    EXPECT_EQ(out, "x");
    EXPECT_FALSE(GetNodeTextAllowEmpty(document.document(), "/r/none", out));
    EXPECT_EQ(out, "");
    EXPECT_THROW(GetNodeTextAllowEmpty(document.document(), "/r/[", out), ZEVO::Core::CXmlDomError);
}

TEST(XmlUtilities, XMLChToStringTrimsOnRequest)
{
    xercesc::XMLPlatformUtils::Initialize();
    XMLCh* text = xercesc::XMLString::transcode("  two blanks \xc3\xa9  ");
    EXPECT_EQ(XMLChToString(text, true), "two blanks \xc3\xa9");
    EXPECT_EQ(XMLChToString(text, false), "  two blanks \xc3\xa9  ");
    EXPECT_EQ(XMLChToString(nullptr, true), "");
    // Released before Terminate, which shuts down the memory manager the string came from.
    xercesc::XMLString::release(&text);
    xercesc::XMLPlatformUtils::Terminate();
}

TEST(XmlUtilities, Base64ToSamplesReadsLittleEndianWords)
{
    // The 9 must be gone afterwards: decoded samples replace the old content rather than follow
    // it.
    std::vector<std::int16_t> samples = {9};
    // bytes 01 00 ff ff 00 80 7f: 1, -1, -32768 and an odd byte that is ignored
    ASSERT_TRUE(Base64ToSamples("AQD//wCAfw==", 12, samples));
    EXPECT_EQ(samples, (std::vector<std::int16_t>{1, -1, -32768}));
    // '*' is outside the Base64 alphabet, so decoding fails.
    EXPECT_FALSE(Base64ToSamples("A*==", 4, samples));
    EXPECT_EQ(samples.size(), 3u) << "a failed decoding leaves the samples alone";
}
