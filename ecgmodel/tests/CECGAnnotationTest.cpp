/*
 * Checks a single annotation: its unset state, how it takes over a lead, and how a value and its
 * unit are read from its text. The value tests write m_text and read it back in two ways, through
 * GetValue and GetUnit, which throw, and through FindValue and FindUnit, which give an empty
 * optional. Both ways must agree on what is readable.
 */
#include "ecgmodel/CECGAnnotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

using namespace ZEVO;

TEST(CECGAnnotation, NewAnnotationIsUnset)
{
    const CECGAnnotation annotation(CAnnotationID(AnnotationType::QT));
    // NaN marks a coordinate that is not set. It does not equal even itself, so it has to be
    // tested with isnan.
    EXPECT_TRUE(std::isnan(annotation.x1));
    EXPECT_TRUE(std::isnan(annotation.y1));
    EXPECT_TRUE(std::isnan(annotation.x2));
    EXPECT_TRUE(std::isnan(annotation.y2));
    EXPECT_EQ(annotation.m_group, 1);
    EXPECT_EQ(annotation.m_classCode, 0);
    EXPECT_EQ(annotation.m_text, "");
    EXPECT_EQ(annotation.m_lead.m_code, LeadSpecification::LEAD_NOT_PRESENT);
    EXPECT_EQ(annotation.m_lead.m_label, "Lead not present");
    EXPECT_EQ(annotation.m_id.m_label, "QT");
}

TEST(CECGAnnotation, SetLeadCopiesCodeAndLabel)
{
    CECGAnnotation annotation(CAnnotationID(AnnotationType::R_MAX));
    // With an empty label the lead takes the name that goes with its code, here "II".
    annotation.SetLead(CLeadID(LeadSpecification::II, ""));
    EXPECT_EQ(annotation.m_lead.m_code, LeadSpecification::II);
    EXPECT_EQ(annotation.m_lead.m_label, "II");
    // The argument is the annotation's own member, so SetLead must not drop the old label before
    // it has read the new one.
    annotation.SetLead(annotation.m_lead);
    EXPECT_EQ(annotation.m_lead.m_label, "II");
}

TEST(CECGAnnotation, SetLeadTakesTheLabelOfALeadThatMatches)
{
    // Leads match without regard to their labels, but the annotation shows the label it was given.
    const struct {
        // Both leads of a pair compare equal but differ in label. A shortcut that skips the
        // assignment for equal leads would keep the first label and fail here.
        CLeadID from;
        CLeadID to;
    } cases[] = {
        {CLeadID(LeadSpecification::II, ""), CLeadID(LeadSpecification::II, "Lead II")},
        {CLeadID(LeadSpecification::CUSTOM_LEAD, "Frank X"), CLeadID(LeadSpecification::CUSTOM_LEAD, "FRANK X")},
        {CLeadID(LeadSpecification::LEAD_NOT_PRESENT, ""), CLeadID()},
    };
    for (const auto& c : cases) {
        CECGAnnotation annotation(CAnnotationID(AnnotationType::R_MAX));
        annotation.SetLead(c.from);
        annotation.SetLead(c.to);
        EXPECT_EQ(annotation.m_lead.m_code, c.to.m_code) << c.to.m_label;
        EXPECT_EQ(annotation.m_lead.m_label, c.to.m_label) << c.from.m_label;
    }
}

TEST(CECGAnnotation, AShortLeadLabelKeepsNoRoomOfTheDefaultOne)
{
    // A day of beats holds a million annotations: each keeps only the room its lead's name needs.
    CECGAnnotation annotation(CAnnotationID(AnnotationType::R_MAX));
    // The room a string has without allocating depends on the library, so it is measured rather
    // than written as a number.
    const std::size_t shortRoom = std::string().capacity();
    // The 16 characters of "Lead not present" must exceed that room, or the check after SetLead
    // would prove nothing.
    ASSERT_GT(annotation.m_lead.m_label.capacity(), shortRoom);
    annotation.SetLead(CLeadID(LeadSpecification::V1, ""));
    EXPECT_EQ(annotation.m_lead.m_label, "V1");
    // Assigning a short text over a long one commonly keeps the larger buffer, so the label needs
    // a new string to get back to this capacity.
    EXPECT_EQ(annotation.m_lead.m_label.capacity(), shortRoom);
    annotation.SetLead(CLeadID(LeadSpecification::CUSTOM_LEAD, "A custom lead of a long name"));
    EXPECT_EQ(annotation.m_lead.m_label, "A custom lead of a long name");
}

TEST(CECGAnnotation, ValueAndUnitFromText)
{
    // The number is a plain decimal at the start of the text and the rest is the unit, with a
    // leading space kept. A point may end the number, as in "3.mm". Exponents are not read:
    // "1e3ms" gives 1 with the unit "e3ms".
    const struct {
        const char* text;
        float value;
        const char* unit;
    } cases[] = {
        {"250ms", 250.0f, "ms"},
        {"-1.25 mV", -1.25f, " mV"},
        {"+0.5mV", 0.5f, "mV"},
        {"72bpm", 72.0f, "bpm"},
        {"3.mm", 3.0f, "mm"},
        {"1e3ms", 1.0f, "e3ms"},
    };
    for (const auto& c : cases) {
        CECGAnnotation annotation(CAnnotationID(AnnotationType::QT));
        annotation.m_text = c.text;
        EXPECT_FLOAT_EQ(annotation.GetValue(), c.value) << c.text;
        EXPECT_EQ(annotation.GetUnit(), c.unit) << c.text;
        // Compared exactly, while EXPECT_FLOAT_EQ above allows a few units in the last place.
        EXPECT_EQ(annotation.FindValue(), c.value) << c.text;
        EXPECT_EQ(annotation.FindUnit(), c.unit) << c.text;
    }
}

TEST(CECGAnnotation, ValueAndUnitRefusals)
{
    CECGAnnotation annotation(CAnnotationID(AnnotationType::QT));
    // The text of the error that reading the text gives, or "" when it reads.
    const auto errorOf = [&](const char* text, auto read) -> std::string {
        // Has to be set before read runs, because the lambdas passed in take no text and look at
        // the shared annotation.
        annotation.m_text = text;
        try {
            read();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    };
    const auto valueError = [&](const char* text) { return errorOf(text, [&] { annotation.GetValue(); }); };
    const auto unitError = [&](const char* text) { return errorOf(text, [&] { annotation.GetUnit(); }); };
    // Where reading throws, asking finds nothing.
    for (const char* text : {"", "ms", "-", ".ms", "1.2.3ms", "+-5ms", "5-3ms", "--1", "9999999999999999999999999999999999999999ms"}) {
        // The number must be well formed as a whole: "1.2.3ms" and "5-3ms" are refused instead of
        // being cut to 1.2 and 5. A lone sign or point has no digit, two signs are one too many,
        // and the long row of nines is too large for a float.
        EXPECT_EQ(valueError(text), "Error while casting annotation value") << text;
        EXPECT_EQ(annotation.FindValue(), std::nullopt) << text;
    }
    for (const char* text : {"", "250", "-1.5"}) {
        // "250" and "-1.5" lack just the unit, so a failed unit says nothing about the value.
        EXPECT_EQ(unitError(text), "Error while casting annotation unit") << text;
        EXPECT_EQ(annotation.FindUnit(), std::nullopt) << text;
    }
    // A bare number still has a value.
    annotation.m_text = "250";
    EXPECT_FLOAT_EQ(annotation.GetValue(), 250.0f);
    EXPECT_EQ(annotation.m_text, "250");
}
