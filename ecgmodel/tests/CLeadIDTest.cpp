#include "ecgmodel/CLeadID.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

using namespace ZEVO;
using namespace ZEVO::LeadSpecification;

namespace {

struct NameCase
{
    LEAD_SPECIFICATION code;
    const char* label;
    const char* expected;
};

} // namespace

TEST(CLeadID, LabelsFromCodeOrCaller)
{
    const NameCase cases[] = {
        {I, "", "I"},
        {I, "Lead one", "Lead one"},
        {LEAD_NOT_PRESENT, "", "Lead not present"},
        {UNKNOWN, "", "Unknown"},
        {AVR, "", "aVR"},
        {V6, "", "V6"},
        {C6, "", "C6"},
        {CUSTOM, "", "Custom"},
        {CUSTOM_LEAD, "Nehb D", "Nehb D"},
    };
    for (const NameCase& c : cases) {
        const CLeadID lead(c.code, c.label);
        EXPECT_EQ(lead.m_code, c.code);
        EXPECT_EQ(lead.m_label, c.expected) << "code " << c.code;
    }
}

TEST(CLeadID, DefaultHasNoLabelUnlikeConstructedNotPresent)
{
    const CLeadID byDefault;
    EXPECT_EQ(byDefault.m_code, LEAD_NOT_PRESENT);
    EXPECT_EQ(byDefault.m_label, "");
    EXPECT_EQ(CLeadID(LEAD_NOT_PRESENT, "").m_label, "Lead not present");
    // Equal all the same: labels of non-custom leads do not count.
    EXPECT_TRUE(byDefault == CLeadID(LEAD_NOT_PRESENT, ""));
}

TEST(CLeadID, RefusesCustomLeadWithoutLabel)
{
    try {
        CLeadID(CUSTOM_LEAD, "");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Custom channel Label cannot be empty string");
    }
}

TEST(CLeadID, RefusesCodesOutsideTheTable)
{
    // Codes from files must never index past the name table, with or without a label.
    for (int code : {-10, -8, -1, 28, 255, 0x7fffffff}) {
        EXPECT_THROW(CLeadID(static_cast<LEAD_SPECIFICATION>(code), ""), std::runtime_error) << code;
        EXPECT_THROW(CLeadID(static_cast<LEAD_SPECIFICATION>(code), "X"), std::runtime_error) << code;
    }
    try {
        CLeadID(static_cast<LEAD_SPECIFICATION>(28), "");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown lead code 28");
    }
}

namespace {

struct MatchCase
{
    CLeadID left;
    CLeadID right;
    bool equal;
    const char* why;
};

} // namespace

TEST(CLeadID, MatchRule)
{
    const MatchCase cases[] = {
        {CLeadID(V1, "V1"), CLeadID(V1, "Brustwand 1"), true, "same code, labels ignored"},
        {CLeadID(I, ""), CLeadID(II, "I"), false, "same label, other code"},
        {CLeadID(CUSTOM_LEAD, "Nehb D"), CLeadID(CUSTOM_LEAD, "nEHB d"), true, "custom, case ignored"},
        {CLeadID(CUSTOM_LEAD, "Nehb D"), CLeadID(CUSTOM_LEAD, "Nehb A"), false, "custom, other label"},
        {CLeadID(CUSTOM_LEAD, "I"), CLeadID(I, ""), false, "custom against table lead"},
        {CLeadID(I, ""), CLeadID(CUSTOM_LEAD, "I"), false, "table lead against custom"},
        {CLeadID(CUSTOM, ""), CLeadID(CUSTOM_LEAD, "Custom"), false, "26 is not the custom lead"},
        {CLeadID(CUSTOM_LEAD, "Custom"), CLeadID(CUSTOM, ""), false, "27 is not code 26"},
        {CLeadID(CUSTOM, "a"), CLeadID(CUSTOM, "b"), true, "26 is an ordinary code"},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(c.left == c.right, c.equal) << c.why;
        EXPECT_EQ(c.left != c.right, !c.equal) << c.why;
    }
}

TEST(CLeadID, OrderingKeepsMatchingLeadsTogether)
{
    std::map<CLeadID, int> counts;
    counts[CLeadID(CUSTOM_LEAD, "Nehb D")] = 1;
    counts[CLeadID(I, "")] = 2;
    counts[CLeadID(CUSTOM_LEAD, "aaa")] = 3;
    counts[CLeadID(V1, "")] = 4;
    counts[CLeadID(CUSTOM_LEAD, "NEHB d")] += 10; // the same custom lead
    counts[CLeadID(V1, "other label")] += 100;    // the same table lead

    ASSERT_EQ(counts.size(), 4u);
    auto it = counts.begin();
    EXPECT_EQ(it->first.m_code, I);
    ++it;
    EXPECT_EQ(it->first.m_code, V1);
    EXPECT_EQ(it->second, 104);
    ++it;
    EXPECT_EQ(it->first.m_label, "aaa");
    ++it;
    EXPECT_EQ(it->first.m_label, "Nehb D"); // the first spelling stays the key
    EXPECT_EQ(it->second, 11);

    // A custom lead whose label sorts before a table lead's still orders by code, so the
    // order stays a strict weak order.
    const CLeadID custom(CUSTOM_LEAD, "AAA");
    const CLeadID two(II, "");
    EXPECT_TRUE(two < custom);
    EXPECT_FALSE(custom < two);
}
