// The path walk on a small tree of its own: single children, repeated children, attributes, a
// value typed by xsi:type, and a single and a repeated child that share one name.

#include "hl7model/CAny.h"
#include "hl7model/CCode.h"
#include "hl7model/CID.h"
#include "hl7model/CMultiStruct.h"
#include "hl7model/CQuantityInterval.h"
#include "hl7model/CTag.h"
#include "hl7model/CText.h"
#include "hl7model/TagDefaults.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// "box": attribute "kind", single children "code", "range", "value", "twin", "inner", repeated
// "item" (CID) and "twin" (CText).
class Box : public CTag {
public:
    // The names given here are the ones the test paths step by. The container member is called
    // twins but its elements are named "twin", so "/box/twins" leads nowhere and "/box/twin" has
    // two candidates.
    Box() : CTag("box")
    {
        code.SetTagName("code");
        range.SetTagName("range");
        value.SetTagName("value");
        twin.SetTagName("twin");
        item.SetElementName("item");
        twins.SetElementName("twin");
    }

    TessarkString kind;
    CCode code;
    CQuantityInterval range;
    CAny value;
    CID twin;   // no text: a text walk on it fails and goes on with twin[0]
    CMultiStruct<CID> item;
    CMultiStruct<CText> twins;

protected:
    TESSARK_NO_TEXT
    TESSARK_NO_TYPE_DEFINITION
    void GetAttributes(CTagAttributeList& attributes) override
    {
        // Hands out a reference to the member, so a write through the path "/box/@kind" ends up in
        // kind itself.
        attributes.emplace_back("kind", CAttributeRef(kind));
    }
    // Equals the number of entries GetAttributes adds; a new attribute has to change both. The two
    // child counts below go with their lists in the same way.
    int GetAttributesNum() override { return 1; }
    int GetSingleChildsNum() override { return 4; }
    void GetSingleChilds(std::vector<CTag*>& childs) override
    {
        // Adds to the end, so entries already in the list stay. The pointers refer to members of
        // this Box and are not owned by the list.
        childs.insert(childs.end(), {&code, &range, &value, &twin});
    }
    int GetMultiChildsNum() override { return 2; }
    void GetMultiChilds(std::vector<const CMultiStructBase*>& handles) override
    {
        // The addresses of the containers serve as handles; GetChildFromMultiStruct recognises
        // them by comparing addresses.
        handles.insert(handles.end(), {&item, &twins});
    }
    // Finds the container by its handle, then lets ResolveIndex and GetOrGrow pick or create the
    // element. This is the step that can make the tree grow: with three items, a write to item[40]
    // yields a fourth at index 3. A handle of neither container gives null.
    CTag* GetChildFromMultiStruct(const CMultiStructBase* handle, int index) override
    {
        if (handle == &item)
            return item.GetOrGrow(item.ResolveIndex(index));
        if (handle == &twins)
            return twins.GetOrGrow(twins.ResolveIndex(index));
        return nullptr;
    }
};

// Like a plain read without default, but checks the call's answer on the spot and names the path
// if it differs. "stale" exposes a call that does not touch the string.
std::string GetFromBox(Box& box, const char* path, bool expected = true)
{
    std::string value = "stale";
    EXPECT_EQ(box.GetTag(path, &value, nullptr), expected) << path;
    return value;
}

} // namespace

TEST(CTagWalk, ReadsAndWritesTextsAndAttributes)
{
    Box box;
    struct Case
    {
        const char* path;
        const char* value;
    };
    // The cases run in order on one box, so "crate2" replaces "crate" and item[0] has to come
    // before item[1]. A null value marks a path that must be refused.
    const std::vector<Case> cases = {
        {"/box/@kind", "crate"},
        {"/box@kind", "crate2"},
        {"/box/code", "Resting ECG"},
        {"/box/code/@code", "93000"},
        {"/box/code/@codeSystemName", "CPT-4"},
        {"/box/range/low/@value", "20021122091003"},
        {"/box/range/high/@unit", "s"},
        {"/box/item[0]/@root", "1.2.3"},
        {"/box/item[1]/@extension", "X-1"},
        {"/box/twins/@kind", nullptr},   // no such child
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(box.SetTag(c.path, c.value ? c.value : "x"), c.value != nullptr);
        if (c.value) {
            // Read back at once, because a later case may overwrite the same place, as the second
            // does with the first.
            EXPECT_EQ(GetFromBox(box, c.path), c.value);
        }
    }
    EXPECT_EQ(std::string(box.kind.c_str()), "crate2");
    EXPECT_EQ(box.code.text, "Resting ECG");
    EXPECT_EQ(std::string(box.range.low.value.c_str()), "20021122091003");
    ASSERT_EQ(box.item.GetCount(), 2u);
    EXPECT_EQ(std::string(box.item[1].extension.c_str()), "X-1");
    // The appended element carries the name that the constructor gave to its container.
    EXPECT_EQ(std::string(box.item[1].GetTagName().str()), "item");
}

TEST(CTagWalk, IgnoresLetterCaseOfNames)
{
    Box box;
    ASSERT_TRUE(box.SetTag("/BOX/CODE/@CODESYSTEM", "2.16.840.1.113883.6.12"));
    EXPECT_EQ(std::string(box.code.codeSystem.c_str()), "2.16.840.1.113883.6.12");
    EXPECT_EQ(GetFromBox(box, "/Box/Code/@codesystem"), "2.16.840.1.113883.6.12");
    // The container is empty, so this appends item 0; the read below gives no index and therefore
    // means that same element.
    ASSERT_TRUE(box.SetTag("/box/ITEM[0]/@Root", "9.9"));
    EXPECT_EQ(GetFromBox(box, "/box/item/@root"), "9.9");
}

TEST(CTagWalk, ReadsPastTheEndWithoutCreating)
{
    Box box;
    // Index 0 of an empty container, an index far past the end and one below -1 are all read
    // alike: the answer is true, the value empty, and nothing is created.
    EXPECT_EQ(GetFromBox(box, "/box/item[0]/@root"), "");
    EXPECT_EQ(GetFromBox(box, "/box/item[5]/@root"), "");
    EXPECT_EQ(GetFromBox(box, "/box/item[-7]/@root"), "");
    EXPECT_EQ(box.item.GetCount(), 0u);
    // A read past the end does not look at the rest of the path.
    EXPECT_EQ(GetFromBox(box, "/box/item[0]/noSuchChild/@x"), "");

    // Index -1 appends, reading or writing.
    EXPECT_EQ(GetFromBox(box, "/box/item[-1]/@root"), "");
    EXPECT_EQ(box.item.GetCount(), 1u);
    EXPECT_TRUE(box.SetTag("/box/item[-1]/@root", "a"));
    EXPECT_TRUE(box.SetTag("/box/item[-1]/@root", "b"));
    // One item from the read with -1 and two from the writes; "b", written last, is at index 2.
    ASSERT_EQ(box.item.GetCount(), 3u);
    EXPECT_EQ(GetFromBox(box, "/box/item[2]/@root"), "b");

    // Writing beyond the end appends exactly one element.
    EXPECT_TRUE(box.SetTag("/box/item[40]/@root", "c"));
    ASSERT_EQ(box.item.GetCount(), 4u);
    EXPECT_EQ(GetFromBox(box, "/box/item[3]/@root"), "c");

    // Only a write refuses -2 by throwing; the read with -7 above just found nothing.
    EXPECT_THROW(box.SetTag("/box/item[-2]/@root", "x"), std::out_of_range);
    EXPECT_EQ(box.item.GetCount(), 4u);
}

TEST(CTagWalk, FallsBackFromSingleToRepeatedChildOfTheSameName)
{
    Box box;
    // The single "twin" (an id) has no text, so the text walk goes on with the repeated "twin".
    EXPECT_TRUE(box.SetTag("/box/twin", "first twin"));
    // The step has no index, so it means element 0, which the write had to append first.
    ASSERT_EQ(box.twins.GetCount(), 1u);
    EXPECT_EQ(box.twins[0].text.c_str(), std::string("first twin"));
    EXPECT_EQ(GetFromBox(box, "/box/twin"), "first twin");
    // An attribute of the single "twin" is found there.
    EXPECT_TRUE(box.SetTag("/box/twin/@root", "1.2"));
    EXPECT_EQ(std::string(box.twin.root.c_str()), "1.2");
    // The attribute was met on the single child, so the walk did not go on to the repeated one and
    // nothing was appended.
    EXPECT_EQ(box.twins.GetCount(), 1u);
}

TEST(CTagWalk, FollowsTheTypeOfAnAnyValue)
{
    Box box;
    // Without a type the value has no attributes.
    EXPECT_FALSE(box.SetTag("/box/value/@value", "45"));
    EXPECT_TRUE(box.SetTag("/box/value/@xsi:type", "PQ"));
    EXPECT_EQ(box.value.GetType(), "PQ");
    EXPECT_TRUE(box.SetTag("/box/value/@value", "45"));
    EXPECT_TRUE(box.SetTag("/box/value/@unit", "a"));
    EXPECT_EQ(std::string(box.value.quantity.unit.c_str()), "a");
    EXPECT_EQ(GetFromBox(box, "/box/value/@XSI:TYPE"), "PQ");

    // The type decides which member the path reaches: with PQ the attributes went to
    // value.quantity, with IVL_TS the child "low" is found in value.interval.
    EXPECT_TRUE(box.SetTag("/box/value/@xsi:type", "IVL_TS"));
    EXPECT_TRUE(box.SetTag("/box/value/low/@value", "2002"));
    EXPECT_EQ(std::string(box.value.interval.low.value.c_str()), "2002");
    EXPECT_TRUE(box.SetTag("/box/value/@xsi:type", "ST"));
    // With ST the value itself takes text, so the path ends at the element without an attribute.
    EXPECT_TRUE(box.SetTag("/box/value", "free text"));
    EXPECT_EQ(GetFromBox(box, "/box/value"), "free text");
}

TEST(CTagWalk, FindsNodes)
{
    Box box;
    CTag* node = nullptr;
    EXPECT_TRUE(box.GetTag(std::string("/box/range/low"), &node));
    EXPECT_EQ(node, &box.range.low);
    EXPECT_TRUE(box.GetTag("/box/code", &node));
    EXPECT_EQ(node, &box.code);

    node = &box;
    // Resetting node to &box before such calls proves that the null is written by the call.
    EXPECT_TRUE(box.GetTag("/box/@kind", &node));
    EXPECT_EQ(node, nullptr);
    node = &box;
    EXPECT_TRUE(box.GetTag("/box/item[0]", &node));
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(box.item.GetCount(), 0u);
    // Grown directly, since a find does not create the element; the same path that gave null now
    // gives its address.
    box.item.GetOrGrow(0);
    EXPECT_TRUE(box.GetTag("/box/item[0]", &node));
    EXPECT_EQ(node, &box.item[0]);
    node = &box;
    EXPECT_FALSE(box.GetTag("/box/nothing", &node));
    EXPECT_EQ(node, nullptr);
    EXPECT_FALSE(box.GetTag("/other", &node));
}

TEST(CTagWalk, RefusesWhatItCannotFollow)
{
    Box box;
    // 2147483648 is one more than the largest 32-bit int. "[+1]" is refused although it reads as a
    // number, and "/box/range" because that element has no text.
    const std::vector<const char*> refused = {
        "/box/nothing", "/box/nothing[1]/@x", "/box/@nothing", "/box/code/deeper",
        "/other/@kind", "box/@kind", "/box/item[one]/@root", "/box/item[+1]/@root",
        "/box/item[1.0]/@root", "/box/item[2147483648]/@root", "/box/range", "/", "", "///",
    };
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        std::string value = "stale";
        EXPECT_FALSE(box.GetTag(path, &value, nullptr));
        // A refused read still sets the string, to empty or to the default, so a caller cannot
        // tell failure from the value alone.
        EXPECT_EQ(value, "");
        EXPECT_FALSE(box.GetTag(path, &value, "dflt"));
        EXPECT_EQ(value, "dflt");
        EXPECT_FALSE(box.SetTag(path, "x"));
    }
    // None of the refused writes may have changed a member or appended an item.
    EXPECT_TRUE(box.empty());
    EXPECT_EQ(box.item.GetCount(), 0u);
}

TEST(CTagWalk, AppliesDefaultToEmptyValues)
{
    Box box;
    std::string value;
    EXPECT_TRUE(box.GetTag("/box/code/@code", &value, "none"));
    // An attribute and a text that exist but are empty both succeed and give the default, the
    // opposite answer to a refused path.
    EXPECT_EQ(value, "none");
    EXPECT_TRUE(box.GetTag("/box/code", &value, "none"));
    EXPECT_EQ(value, "none");
    box.SetTag("/box/code/@code", "93000");
    EXPECT_TRUE(box.GetTag("/box/code/@code", &value, "none"));
    EXPECT_EQ(value, "93000");
    // An empty value empties an attribute.
    EXPECT_TRUE(box.SetTag("/box/code/@code", ""));
    EXPECT_TRUE(box.code.code.empty());
}
