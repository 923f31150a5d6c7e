#include "hl7model/CAct.h"
#include "hl7model/CAttributeRef.h"
#include "hl7model/CPredefinedNames.h"
#include "hl7model/TessarkPredefinedString.h"
#include "hl7model/TessarkString.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

TEST(TessarkString, NeverAssignedReadsEmpty)
{
    const TessarkString s;
    EXPECT_STREQ("", s.c_str());
    EXPECT_TRUE(s.empty());
    EXPECT_EQ("", static_cast<std::string>(s));
    EXPECT_EQ(&TessarkString::emptyString, &s.str());
}

TEST(TessarkString, AssignmentsAndAppends)
{
    TessarkString s;
    s = "abc";
    EXPECT_EQ("abc", s.str());
    s += std::string();
    EXPECT_EQ("abc", s.str());
    s += 'd';
    s += "ef";
    EXPECT_EQ("abcdef", s.str());

    // An empty std::string releases the value; an empty C text leaves an empty one.
    s = std::string();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(&TessarkString::emptyString, &s.str());
    s = 'x';
    EXPECT_EQ("x", s.str());

    // A source without a value leaves the target as it was.
    const TessarkString none;
    s = none;
    EXPECT_EQ("x", s.str());
    s += none;
    EXPECT_EQ("x", s.str());

    TessarkString empty;
    empty += std::string();
    EXPECT_EQ(&TessarkString::emptyString, &empty.str());
}

TEST(TessarkString, WritingThroughACopyLeavesTheOriginal)
{
    TessarkString a;
    a = "original";
    TessarkString b(a);
    EXPECT_EQ(a.c_str(), b.c_str()); // shared until written
    b = "changed";
    EXPECT_EQ("original", a.str());
    EXPECT_EQ("changed", b.str());

    TessarkString c(a);
    c += "!";
    EXPECT_EQ("original", a.str());
    EXPECT_EQ("original!", c.str());

    // Assignment from another value takes storage of its own.
    TessarkString d;
    d = a;
    static_cast<std::string&>(d) += "?";
    EXPECT_EQ("original", a.str());
    EXPECT_EQ("original?", d.str());
}

TEST(TessarkString, AHandedOutReferenceNeverReachesACopy)
{
    TessarkString a;
    a = "one";
    TessarkString early(a);
    std::string& ref = static_cast<std::string&>(a);
    ref = "two";
    EXPECT_EQ("one", early.str());
    TessarkString late(a);
    ref = "three";
    EXPECT_EQ("two", late.str());
    EXPECT_EQ("three", a.str());
}

// Share takes the other's storage only into a value that has none: writes through either holder
// never reach the other, and a reference handed out earlier keeps seeing its own value.
TEST(TessarkString, SharingNeverLetsAWriteReachAnotherValue)
{
    TessarkString source;
    source = "2.16.840.1.113883.6.24";
    TessarkString fresh;
    fresh.Share(source);
    EXPECT_EQ(source.c_str(), fresh.c_str());
    static_cast<std::string&>(fresh) += "!";
    EXPECT_EQ("2.16.840.1.113883.6.24", source.str());
    EXPECT_EQ("2.16.840.1.113883.6.24!", fresh.str());
    source = "other";
    TessarkString second;
    second.Share(source);
    source = "changed";
    EXPECT_EQ("other", second.str());

    TessarkString held;
    held = "old";
    std::string& ref = static_cast<std::string&>(held);
    held.Share(source);
    EXPECT_EQ("changed", ref);
    EXPECT_NE(source.c_str(), held.c_str());

    // A handed-out source is copied; an empty source empties.
    TessarkString copied;
    copied.Share(held);
    EXPECT_NE(held.c_str(), copied.c_str());
    EXPECT_EQ("changed", copied.str());
    copied.Share(TessarkString());
    EXPECT_TRUE(copied.empty());
}

// Values sharing one text are copied, written and dropped on several threads at once (the trees of
// several documents share the texts of one read): the text outlives its last holder only, and no
// write reaches another holder.
TEST(TessarkString, SharedTextSurvivesCopiesAndWritesOnSeveralThreads)
{
    TessarkString original;
    original = "2.16.840.1.113883.6.24";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&original, t] {
            for (int i = 0; i < 20000; ++i) {
                TessarkString copy(original);
                TessarkString shared;
                shared.Share(copy);
                if (i % 3 == t % 3)
                    shared += "!";
                if (i % 5 == 0)
                    static_cast<std::string&>(copy) = "mine";
                if (copy.str() != (i % 5 == 0 ? "mine" : "2.16.840.1.113883.6.24"))
                    ADD_FAILURE() << "copy " << i << " reads " << copy.str();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ("2.16.840.1.113883.6.24", original.str());
    TessarkString last(original);
    original.clear();
    EXPECT_EQ("2.16.840.1.113883.6.24", last.str());
}

TEST(TessarkPredefinedString, WithoutTextIsEmpty)
{
    const TessarkPredefinedString p;
    EXPECT_EQ(nullptr, p.c_str());
    EXPECT_TRUE(p.empty());
    EXPECT_EQ("", static_cast<std::string>(p));
    EXPECT_EQ(&TessarkPredefinedString::emptyTessarkString, &p);
}

TEST(TessarkPredefinedString, InternsExactlyOncePerSpelling)
{
    TessarkPredefinedString a;
    TessarkPredefinedString b;
    TessarkPredefinedString c;
    a = "AnnotatedECG";
    b = "AnnotatedECG";
    c = "annotatedecg";
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a.id(), c.id());
    EXPECT_STREQ("AnnotatedECG", a.c_str());
    EXPECT_EQ(&a, &b); // one interned value for every holder
    a = b;
    EXPECT_EQ(a.id(), b.id());
    a.clear();
    EXPECT_TRUE(a.empty());
}

TEST(TessarkPredefinedString, InternedTextIsReadOnly)
{
    static_assert(!std::is_convertible_v<TessarkPredefinedString&, std::string&>);
    static_assert(std::is_same_v<decltype(&std::declval<TessarkPredefinedString&>()), const TessarkString*>);

    // Writing a code through its attribute re-points only that tag.
    CAct first("first");
    CAct second("second");
    first.classCode = "OBS";
    second.classCode = "OBS";
    CTagAttributeList attributes;
    attributes.emplace_back("classCode", first.classCode);
    attributes.front().second.Set("CHANGED");
    EXPECT_EQ("CHANGED", first.classCode.str());
    EXPECT_EQ("OBS", second.classCode.str());
    TessarkPredefinedString probe;
    probe = "OBS";
    EXPECT_EQ("OBS", probe.str());
    attributes.front().second.Set("");
    EXPECT_TRUE(first.classCode.empty());
}

TEST(CPredefinedNames, IdsFollowFirstUse)
{
    CPredefinedNames names;
    EXPECT_EQ(0, names.Short("id"));
    EXPECT_EQ(1, names.Short("code"));
    EXPECT_EQ(0, names.Short("id"));
    EXPECT_EQ("code", names.String(1).str());
    EXPECT_TRUE(names.String(500).empty());
    EXPECT_EQ(&names.String(1), names.pString(1));
}

TEST(CPredefinedNames, FindingInternsNothing)
{
    CPredefinedNames names;
    EXPECT_EQ(-1, names.Find("id"));
    EXPECT_EQ(0, names.Short("id"));
    EXPECT_EQ(0, names.Find("id"));
    EXPECT_EQ(-1, names.Find("ID"));
    EXPECT_EQ(1u, names.size());
}

TEST(CPredefinedNames, RefusesToOverflowItsIds)
{
    CPredefinedNames names;
    for (std::size_t i = 0; i < CPredefinedNames::maxEntries; ++i)
        ASSERT_EQ(static_cast<std::int16_t>(i), names.Short(std::to_string(i).c_str()));
    EXPECT_THROW(names.Short("one more"), std::length_error);
    EXPECT_EQ(5, names.Short("5"));
}
