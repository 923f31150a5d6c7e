/*
 * Checks the lookups that turn a code text into a lead, a lead label, a yes or no for amplitudes,
 * and an annotation mode. The tests are tables of input and expected answer, and a failure prints
 * the code it was for. Lead lookups ignore letter case while the other two depend on it, and the
 * tables hold lower-case entries for each to pin that down.
 */
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelCodeTables.h"

#include "core/tests/UserLocale.h"

#include <gtest/gtest.h>

using namespace ZEVO::Harnel;
namespace L = ZEVO::LeadSpecification;
namespace M = ZEVO::AnnotationMode;

TEST(HarnelCodeTables, LeadCodesAndLabels)
{
    struct Case {
        const char* code;
        L::LEAD_SPECIFICATION lead;
        const char* label;
    };
    // MDC_ECG_LEAD_AVRNEG gives the same lead as MDC_ECG_LEAD_AVR, so only the label tells them
    // apart. An unknown code becomes CUSTOM_LEAD and an empty one LEAD_NOT_PRESENT, both with an
    // empty label.
    const Case cases[] = {
        {"MDC_ECG_LEAD_I", L::I, "I"},       {"MDC_ECG_LEAD_II", L::II, "II"},
        {"MDC_ECG_LEAD_III", L::III, "III"}, {"MDC_ECG_LEAD_AVR", L::AVR, "aVR"},
        {"MDC_ECG_LEAD_AVL", L::AVL, "aVL"}, {"MDC_ECG_LEAD_AVF", L::AVF, "aVF"},
        {"MDC_ECG_LEAD_V1", L::V1, "V1"},    {"MDC_ECG_LEAD_V6", L::V6, "V6"},
        {"MDC_ECG_LEAD_AVRNEG", L::AVR, "aVRneg"},
        {"mdc_ecg_lead_v1", L::V1, "V1"}, // upper-cased before the lookup
        {"MDC_ECG_LEAD_X", L::CUSTOM_LEAD, ""},
        {"", L::LEAD_NOT_PRESENT, ""},
    };
    InitHarnelCodeTables();
    for (const auto& c : cases) {
        EXPECT_EQ(GetLeadCode(c.code), c.lead) << c.code;
        EXPECT_EQ(GetLeadLabel(c.code), c.label) << c.code;
    }
}

// Codes are upper-cased as ASCII: a Turkish locale's 'i' is not upper-cased to another letter.
TEST(HarnelCodeTables, LowerCaseLeadCodesAreFoundInEveryLocale)
{
    const std::pair<const char*, L::LEAD_SPECIFICATION> cases[] = {
        {"mdc_ecg_lead_i", L::I}, {"mdc_ecg_lead_ii", L::II}, {"Mdc_Ecg_Lead_III", L::III},
        {"mdc_ecg_lead_avrneg", L::AVR}, {"mdc_ecg_lead_x", L::CUSTOM_LEAD},
    };
    InitHarnelCodeTables();
    for (const char* name : ZEVO::Core::Testing::UserLocales) {
        SCOPED_TRACE(name);
        const ZEVO::Core::Testing::CUserLocale locale(name);
        // Ends the test at once, since a pass without its locale would prove nothing.
        ASSERT_TRUE(locale.IsSet()) << "the locale is not installed";
        for (const auto& [code, lead] : cases)
            EXPECT_EQ(GetLeadCode(code), lead) << code;
        EXPECT_EQ(GetLeadLabel("mdc_ecg_lead_iii"), "III");
    }
}

TEST(HarnelCodeTables, AmplitudeCodesMatchExactly)
{
    for (const char* code : {"MDC_ECG_AMPL_J", "MDC_ECG_AMPL_P_MAX", "MDC_ECG_AMPL_P_MIN", "MDC_ECG_AMPL_Q",
                             "MDC_ECG_AMPL_R", "MDC_ECG_AMPL_S", "MDC_ECG_AMPL_T_MAX", "MDC_ECG_AMPL_T_MIN",
                             "MDC_ECG_AMPL_ST", "MDC_ECG_WAVC_ISO"})
        EXPECT_TRUE(IsAmplitudeCode(code)) << code;
    // A trailing blank or a bare prefix is refused: codes are neither trimmed nor matched by their
    // beginning.
    for (const char* code : {"", "mdc_ecg_ampl_r", "MDC_ECG_AMPL_R ", "MDC_ECG_AMPL"})
        EXPECT_FALSE(IsAmplitudeCode(code)) << code;
}

TEST(HarnelCodeTables, AnnotationModeByFirstMatchingPiece)
{
    struct Case {
        const char* code;
        M::ANNOTATION_MODE mode;
    };
    // The order in which pieces are tried decides, not their place in the text:
    // MDC_ECG_BEAT_MDC_ECG_NOISE has the beat piece first yet gives NOISE. With no piece found the
    // answer is WAVE.
    const Case cases[] = {
        {"", M::WAVE},
        {"MDC_ECG_RHYTHM_SINUS", M::RHYTHM},
        {"MDC_ECG_RHY_SINUS_RHY", M::RHYTHM},
        {"MDC_ECG_BEAT_NORMAL", M::BEAT},
        {"MDC_ECG_WAVP_SPIKE", M::PACEMAKER_WAVES},
        {"MDC_ECG_WAVC_PWAVE", M::WAVE},
        {"MDC_ECG_BEAT_MDC_ECG_NOISE", M::NOISE},
        {"mdc_ecg_beat_normal", M::WAVE}, // case matters
        {"X_MDC_ECG_BEAT", M::BEAT},      // anywhere in the text
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetAnnotationMode(c.code), c.mode) << c.code;
}
