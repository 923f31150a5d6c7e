/*
 * Pins down how annotation identities are built and compared: label and kind looked up by code,
 * custom identities given both by the caller, the exact texts of refusals, and the difference
 * between matching and ordering. The tables and expected values are written out here, so a change
 * to a name, a kind or a message shows up as a failure.
 */
#include "ecgmodel/CAnnotationID.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

using namespace ZEVO;
namespace AT = ZEVO::AnnotationType;
namespace AM = ZEVO::AnnotationMode;

TEST(CAnnotationID, LabelAndKindFromTables)
{
    const struct {
        AT::ANNOTATION_TYPE code;
        const char* label;
        AM::ANNOTATION_MODE mode;
    } cases[] = {
        {AT::P_ONSET, "P onset", AM::MARKERS},
        {AT::Q_ONSET, "Q onset", AM::MARKERS},
        {AT::TANGENT_Q_ONSET, "Q onset", AM::TANGENT},
        {AT::ISOELECTRIC, "Isoelectric", AM::MARKERS},
        {AT::PR_WAVE, "PR", AM::WAVE},
        {AT::TDUR_WAVE, "Tdur", AM::WAVE},
        {AT::ST_AMP, "STamp", AM::AMPLITUDE},
        {AT::QT_TANGENT, "QT (tangent)", AM::CONTAINER},
        {AT::HR, "HR", AM::NUMERIC},
        {AT::T_AXIS, "T Axis", AM::NUMERIC},
        {AT::INTERPRETATION_SUMMARY, "Interpretation Summary", AM::INTERPRETATION},
    };
    for (const auto& c : cases) {
        const CAnnotationID id(c.code);
        EXPECT_EQ(id.m_code, c.code);
        EXPECT_EQ(id.m_label, c.label);
        // The label is added to the message because the loop would otherwise not tell which row
        // failed.
        EXPECT_EQ(id.m_mode, c.mode) << c.label;
    }
}

TEST(CAnnotationID, NameTablesEndWithNull)
{
    EXPECT_STREQ(AT::Names[AT::CUSTOM], "Custom");
    // The table has no kind for a custom annotation; it comes from the constructor that takes a
    // kind and a label.
    EXPECT_EQ(AT::Modes[AT::CUSTOM], AM::UNKNOWN);
    // The null entry lets code walk the names without knowing their number.
    EXPECT_EQ(AT::Names[AT::CUSTOM + 1], nullptr);
    EXPECT_STREQ(AM::Names[AM::UNKNOWN], "Unknown");
    EXPECT_STREQ(AM::Names[AM::TANGENT], "Tangent annotation");
    EXPECT_EQ(AM::Names[AM::UNKNOWN + 1], nullptr);
}

TEST(CAnnotationID, CustomIdentityFromKindAndLabel)
{
    const CAnnotationID id(AM::NUMERIC, "QTcX");
    EXPECT_EQ(id.m_code, AT::CUSTOM);
    EXPECT_EQ(id.m_mode, AM::NUMERIC);
    EXPECT_EQ(id.m_label, "QTcX");
}

TEST(CAnnotationID, RefusalTexts)
{
    const struct {
        // A lambda without captures converts to a plain function pointer, so each row can carry
        // its own constructor call.
        void (*make)();
        const char* text;
    } cases[] = {
        {[] { CAnnotationID id(AT::CUSTOM); }, "Unable to create custom annotaionID with this constructor"},
        {[] { CAnnotationID id(AM::NUMERIC, ""); }, "Unable to create annotationID with empty label"},
        {[] { CAnnotationID id(static_cast<AT::ANNOTATION_TYPE>(53)); }, "Unknown annotation code 53"},
        {[] { CAnnotationID id(static_cast<AT::ANNOTATION_TYPE>(-1)); }, "Unknown annotation code -1"},
        {[] { CAnnotationID id(static_cast<AM::ANNOTATION_MODE>(13), "x"); }, "Unknown annotation mode 13"},
    };
    for (const auto& c : cases) {
        try {
            c.make();
            // Reached only when the constructor accepted the input; without it a missing exception
            // would pass unnoticed.
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST(CAnnotationID, MatchesByCodeAndCustomByExactLabelAndKind)
{
    EXPECT_TRUE(CAnnotationID(AT::QT).Matches(CAnnotationID(AT::QT)));
    // Both identities are labelled "Q onset", so this shows that built-in annotations are told
    // apart by code and not by label.
    EXPECT_FALSE(CAnnotationID(AT::Q_ONSET).Matches(CAnnotationID(AT::TANGENT_Q_ONSET)));
    const CAnnotationID custom(AM::NUMERIC, "QTcX");
    EXPECT_TRUE(custom.Matches(CAnnotationID(AM::NUMERIC, "QTcX")));
    EXPECT_FALSE(custom.Matches(CAnnotationID(AM::NUMERIC, "qtcx")));
    EXPECT_FALSE(custom.Matches(CAnnotationID(AM::WAVE, "QTcX")));
    // The protocol order, unlike Matches, ignores case for custom labels.
    EXPECT_FALSE(custom < CAnnotationID(AM::NUMERIC, "qtcx"));
    // With neither side less than the other, the two labels are equivalent as map keys, so a
    // protocol keeps one entry for both although Matches tells them apart.
    EXPECT_FALSE(CAnnotationID(AM::NUMERIC, "qtcx") < custom);
    EXPECT_TRUE(CAnnotationID(AT::QT) < custom);
}
