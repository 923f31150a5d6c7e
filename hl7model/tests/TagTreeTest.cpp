/*
 * Checks how a tree of HL7 elements is written as XML and changed through three views: one for the
 * whole element, one for its attributes and one for its children. The views work on the object
 * whose address they are given, so the tests set a value on one side and read it on the other. The
 * later tests cover the container for repeated elements: how an index is resolved, when the
 * container grows, and what stays valid while it does. There ResolveIndex comes first and
 * GetOrGrow acts on its result.
 */
#include "hl7model/CAct.h"
#include "hl7model/CActRelationship.h"
#include "hl7model/CID.h"
#include "hl7model/CMultiStruct.h"
#include "hl7model/CQuantityInterval.h"
#include "hl7model/CTagAttributes.h"
#include "hl7model/CTagChilds.h"
#include "hl7model/CTagElement.h"
#include "hl7model/CText.h"

#include <gtest/gtest.h>

#include <climits>

#include <ostream>
#include <stdexcept>
#include <string>

// The interval's center is never set, so it leaves no trace in the output, while low and high are
// written one level below their parent.
TEST(CTagElement, WritesChildrenOneTabDeeperAndLeavesEmptyOnesOut)
{
    CQuantityInterval interval("effectiveTime");
    interval.low.value = "20021122091000";
    interval.high.value = "20021122091010";
    interval.high.unit = "s";
    EXPECT_EQ("<effectiveTime>\n"
              "\t<low value=\"20021122091000\"/>\n"
              "\t<high value=\"20021122091010\" unit=\"s\"/>\n"
              "</effectiveTime>\n",
              CTagElement(&interval).XML());

    // The string already holds text, to show that the XML is appended. Depth 2 puts two tabs
    // before the element and three before its children.
    std::string out = "before\n";
    EXPECT_TRUE(CTagElement(&interval).ConstructXML(&out, 2));
    EXPECT_EQ("before\n"
              "\t\t<effectiveTime>\n"
              "\t\t\t<low value=\"20021122091000\"/>\n"
              "\t\t\t<high value=\"20021122091010\" unit=\"s\"/>\n"
              "\t\t</effectiveTime>\n",
              out);
}

// A double quote stays as it is in text but becomes "&quot;" in an attribute, where it would end
// the value.
TEST(CTagElement, WritesTextOnOneLineAndEscapesMarkup)
{
    CText title("title");
    title = "QT <study> & \"more\"";
    EXPECT_EQ("<title>QT &lt;study&gt; &amp; \"more\"</title>\n", CTagElement(&title).XML());

    CID id("id");
    id.root = "a\"b<c>&";
    EXPECT_EQ("<id root=\"a&quot;b&lt;c&gt;&amp;\"/>\n", CTagElement(&id).XML());
}

TEST(CTagElement, ElementWithOnlyFixedAttributesIsNotWritten)
{
    CAct act("act");
    act.classCode = "OBS";
    act.moodCode = "EVN";
    // When there is nothing to write, the call returns false and must leave the string as it was.
    std::string out = "kept";
    EXPECT_FALSE(CTagElement(&act).ConstructXML(&out, 0));
    EXPECT_EQ("kept", out);
    EXPECT_TRUE(act.empty());
    // The fixed attributes can still be had on their own, each with a leading blank, although they
    // do not make the element count as filled.
    EXPECT_EQ(" classCode=\"OBS\" moodCode=\"EVN\"", CTagAttributes(&act).Attributes());
    // With a null string the call only answers whether there is an attribute worth writing.
    EXPECT_FALSE(CTagAttributes(&act).ConstructXMLAttributes(nullptr));

    CQuantityInterval interval("effectiveTime");
    EXPECT_TRUE(interval.empty());
    interval.center.value = "1";
    EXPECT_FALSE(interval.empty());
}

TEST(CTagElement, TextIsTrimmedWhenSetOrAppended)
{
    CText text("text");
    CTagElement element(&text);
    element.Set_Text_Value("  \t lead II \n");
    EXPECT_EQ("lead II", text.text.str());
    element.Add_To_Text(" ");
    // Each piece is trimmed before it is added: the blank adds nothing and this one becomes "and
    // V1", so no space is left between "II" and "and".
    element.Add_To_Text("\n and V1 ");
    EXPECT_EQ("lead IIand V1", element.Get_Text_Value());

    CID id("id"); // has no text: nothing to set
    CTagElement idElement(&id);
    idElement.Set_Text_Value("x");
    EXPECT_EQ("", idElement.Get_Text_Value());
}

TEST(CTagAttributes, SetValueNeverWritesAFixedAttribute)
{
    CAct act;
    act.classCode = "OBS";
    CTagAttributes actAttributes(&act);
    // The name matches classCode in any letter case, and the value is still refused.
    actAttributes.SetValue("CLASSCODE", "CHANGED");
    EXPECT_EQ("OBS", act.classCode.str());
    EXPECT_EQ("OBS", actAttributes.GetValue("classcode"));

    CQuantity quantity;
    CTagAttributes attributes(&quantity);
    attributes.SetValue("VALUE", "42");
    // An unknown name is ignored and adds no attribute; the count below stays 3.
    attributes.SetValue("unknown", "1");
    EXPECT_EQ("42", quantity.value.str());
    ASSERT_EQ(3, attributes.GetAttributesNum());
    EXPECT_EQ("value", attributes.GetName(0));
    EXPECT_EQ("42", attributes.GetValue(0));
    // Positions outside 0 to 2 give an empty string, on either side.
    EXPECT_EQ("", attributes.GetName(3));
    EXPECT_EQ("", attributes.GetValue(-1));
    EXPECT_TRUE(attributes.ConstructXMLAttributes(nullptr));
    attributes.SetValue("value", "");
    EXPECT_TRUE(quantity.value.empty());
}

TEST(CTagAttributes, FixedAttributesAreKnownWithoutRegardToCase)
{
    for (const char* name : {"classCode", "MOODCODE", "determinerCode", "typeCode", "contextControlCode",
                             "contextConductionInd", "xmlns", "xmlns:voc", "xmlns:xsi", "xsi:schemaLocation",
                             "schemaLocation", "type"})
        EXPECT_TRUE(CTagAttributes::IsFixedAttribute(name)) << name;
    // "types" and the empty name show that the whole name must match, not just its beginning.
    for (const char* name : {"value", "code", "root", "sequenceNumber", "types", ""})
        EXPECT_FALSE(CTagAttributes::IsFixedAttribute(name)) << name;
}

TEST(CTagChilds, FindsChildrenByExactName)
{
    CQuantityInterval interval("effectiveTime");
    CTagChilds childs(&interval);
    EXPECT_EQ(3, childs.GetNumberOfChilds());
    EXPECT_EQ(3, childs.GetActualNumberOfChilds());
    EXPECT_EQ("center", childs.GetName(1));
    EXPECT_EQ("", childs.GetName(3));
    // The child handed out is the member itself, not a copy. Unlike attribute names, child names
    // must match in letter case.
    EXPECT_EQ(&interval.high, childs.GetAChild("high", 0));
    EXPECT_EQ(nullptr, childs.GetAChild("HIGH", 0));
    EXPECT_EQ("", childs.Childs());
    interval.low.value = "1";
    EXPECT_EQ("\t<low value=\"1\"/>\n", childs.Childs());
}

namespace {

// A container of "before" elements is asked for "index"; "resolved" is what ResolveIndex makes of
// it, and "after" is the count once GetOrGrow has run.
struct IndexCase {
    unsigned before;
    int index;
    int resolved;
    unsigned after;
    int element; // position of the element handed out
};

std::ostream& operator<<(std::ostream& out, const IndexCase& c)
{
    return out << "count " << c.before << ", index " << c.index;
}

class CMultiStructIndex : public ::testing::TestWithParam<IndexCase> {};

} // namespace

// With 2 elements, index 7 resolves to 2, the first free position, so GetOrGrow adds one element
// and not six.
TEST_P(CMultiStructIndex, AppendsAtMostOneElement)
{
    const IndexCase c = GetParam();
    CMultiStruct<CID> ids;
    ids.SetElementName("id");
    // Each pass asks for the position just past the end, which appends one element.
    for (unsigned i = 0; i < c.before; ++i)
        ids.GetOrGrow(i)->extension = std::to_string(i);
    ASSERT_EQ(c.before, ids.GetCount());

    EXPECT_EQ(c.resolved, ids.ResolveIndex(c.index));
    CID* id = ids.GetOrGrow(static_cast<unsigned>(ids.ResolveIndex(c.index)));
    EXPECT_EQ(c.after, ids.GetCount());
    EXPECT_EQ(c.after, ids.size());
    EXPECT_EQ(&ids[c.element], id);
    EXPECT_EQ("id", id->GetTagName().str());
}

INSTANTIATE_TEST_SUITE_P(IndexRules, CMultiStructIndex,
                         ::testing::Values(IndexCase{0, -1, 0, 1, 0},  // -1 on an empty container
                                           IndexCase{0, 0, 0, 1, 0},   // one past the end
                                           IndexCase{2, 7, 2, 3, 2},   // far past the end: one element
                                           IndexCase{2, 2, 2, 3, 2},   // one past the end
                                           IndexCase{2, -1, 2, 3, 2},  // -1 appends
                                           IndexCase{3, 1, 1, 3, 1})); // inside: that element

TEST(CMultiStruct, IndexBelowMinusOneThrowsAndAppendsNothing)
{
    CMultiStruct<CID> ids;
    ids.SetElementName("id");
    ids.GetOrGrow(0);
    // ResolveIndex passes -2 through unchanged. Cast to unsigned it is 4294967294, which GetOrGrow
    // must refuse rather than try to fill up to.
    EXPECT_EQ(-2, ids.ResolveIndex(-2));
    EXPECT_THROW(ids.GetOrGrow(static_cast<unsigned>(ids.ResolveIndex(-2))), std::out_of_range);
    EXPECT_THROW(ids.GetOrGrow(0x80000001u), std::out_of_range);
    // The most negative index lies less than 2^31 beyond the end of a container that holds
    // elements; it is refused all the same.
    EXPECT_THROW(ids.GetOrGrow(static_cast<unsigned>(ids.ResolveIndex(INT_MIN))), std::out_of_range);
    EXPECT_THROW(ids.GetOrGrow(0x80000000u), std::out_of_range);
    EXPECT_EQ(1u, ids.GetCount());
    EXPECT_EQ(1u, ids.size());
}

TEST(CMultiStruct, PointersStayValidWhileTheContainerGrows)
{
    CMultiStruct<CText> texts;
    texts.SetElementName("text");
    CText* first = texts.GetOrGrow(0);
    *first = "first";
    // Without ResolveIndex, GetOrGrow fills the gap: the container goes from 1 element to 10. The
    // loop then adds 1990 more, which makes the 2000 checked below.
    CText* tenth = texts.GetOrGrow(9);
    *tenth = "tenth";
    for (unsigned i = 10; i < 2000; ++i)
        *texts.GetOrGrow(i) = std::to_string(i);
    EXPECT_EQ("first", first->text.str());
    EXPECT_EQ("tenth", tenth->text.str());
    // Growth must not move elements, since callers hold pointers to them.
    EXPECT_EQ(first, &texts[0]);
    EXPECT_EQ(2000u, texts.GetCount());
}

TEST(CMultiStruct, AssignmentCopiesElementsCountAndName)
{
    CMultiStruct<CText> five;
    five.SetElementName("old");
    for (unsigned i = 0; i < 5; ++i)
        *five.GetOrGrow(i) = "t" + std::to_string(i);
    // Points into the target before the assignment, to show that its element 1 is reused in place
    // and not replaced.
    CText* kept = &five[1];

    CMultiStruct<CText> two;
    two.SetElementName("component");
    *two.GetOrGrow(0) = "a";
    *two.GetOrGrow(1) = "b";

    five = two;
    EXPECT_EQ(2u, five.GetCount());
    EXPECT_EQ(2u, five.size());
    EXPECT_EQ("component", five.GetElementName().str());
    EXPECT_EQ(kept, &five[1]);
    std::string all;
    for (const CText& text : five) {
        EXPECT_EQ("component", text.GetTagName().str());
        all += text.text.str();
    }
    EXPECT_EQ("ab", all);

    // Emptying drops the elements but keeps the name they were given.
    five.Clean();
    EXPECT_EQ(0u, five.GetCount());
    EXPECT_EQ("component", five.GetElementName().str());
}
