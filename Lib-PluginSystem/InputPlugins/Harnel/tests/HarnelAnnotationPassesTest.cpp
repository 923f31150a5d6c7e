/*
 * Builds small annotation sets by hand, runs conversion passes over them and compares the whole
 * set as text, so that what a pass must leave alone is checked along with what it converts. A
 * measurement holds its value as text and sits above the annotations that bound it; when both
 * agree, one typed annotation takes their place. The printed type shows the outcome: 52 is an
 * annotation no pass has typed, other numbers come from a pass. Converted annotations are appended
 * behind their siblings, which explains the order in the expected texts.
 */
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelAnnotationPasses.h"

#include "Lib-PluginSystem/InputPlugins/Harnel/tests/AnnotationSetText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ZEVO;
using namespace ZEVO::Harnel;
using HarnelTest::SetText;
using HarnelTest::Vocabulary;
namespace M = ZEVO::AnnotationMode;
namespace L = ZEVO::LeadSpecification;

namespace {

// A NaN, as its dash in the printed text shows, so it has to be tested with isnan; == is false
// even against itself.
const float Unset = CECGAnnotation::NotSet;

const VocabularyManagement::CCodeSystemCollection NoPassCodes;

CLeadID Lead(L::LEAD_SPECIFICATION code)
{
    return CLeadID(code, "");
}

// Puts the value and its unit into the text and sets no coordinates and no lead. The returned
// pointer serves as the parent of the annotations that confirm the measurement.
CECGAnnotation* Numeric(CECGAnnotationSet& set, const std::string& label, const std::string& text,
                        CECGAnnotation* parent = nullptr)
{
    CECGAnnotation* a = set.AddAnnotation(M::NUMERIC, label, parent);
    a->m_text = text;
    return a;
}

// Times are sample numbers; Unset as x2 gives an annotation with a single time. The default lead
// lets the markers of a measurement agree unless a case sets them apart.
CECGAnnotation* Marker(CECGAnnotationSet& set, CECGAnnotation* parent, M::ANNOTATION_MODE mode,
                       const std::string& label, float x1, float x2, L::LEAD_SPECIFICATION lead = L::II)
{
    CECGAnnotation* a = set.AddAnnotation(mode, label, parent);
    a->x1 = x1;
    a->x2 = x2;
    a->SetLead(Lead(lead));
    return a;
}

// A measured point has its level in both y1 and y2. The label is MDC_ECG_AMPL_R under any
// measurement; the ST and Q cases are converted all the same, so the pass does not go by it.
CECGAnnotation* Level(CECGAnnotationSet& set, CECGAnnotation* parent, float x1, float x2, float level,
                      L::LEAD_SPECIFICATION lead = L::II)
{
    CECGAnnotation* a = Marker(set, parent, M::LEVEL, "MDC_ECG_AMPL_R", x1, x2, lead);
    a->y1 = level;
    a->y2 = level;
    return a;
}

// build fills an empty set, and expected is the text of the whole set after the pass. build cannot
// be a plain function pointer, because some cases capture a helper of their test.
struct PassCase {
    const char* name;
    std::function<void(CECGAnnotationSet&)> build;
    const char* expected;
};

// Builds each case's set, runs the pass over it and compares the whole set as text.
void RunCases(const std::vector<PassCase>& cases, const std::function<void(CECGAnnotationSet&)>& pass)
{
    for (const auto& c : cases) {
        CECGAnnotationSet set;
        c.build(set);
        pass(set);
        EXPECT_EQ(SetText(set), c.expected) << c.name;
    }
}

} // namespace

// An interval is confirmed when its value equals the span of the times below it: for the QT case
// (300 - 100) * 1000 / 500 = 400 ms. The measurement and its children then give way to one
// annotation with the children's lead and the span as x1 and x2; otherwise they stay as they were.
TEST(HarnelAnnotationPasses, IntervalsConfirmedByTheirBoundariesBecomeTyped)
{
    const auto rrNames = Vocabulary(HarnelTest::MdcSystem, {{"MDC_ECG_TIME_PD_RR", "RR interval"}});
    const auto ownNames = Vocabulary(HarnelTest::OwnAnnotationSystem, {{"ZEVO_ECG_TIME_JT", "JT interval"}});
    const std::vector<PassCase> cases = {
        {"QT of 400 ms from 100 to 300 at 500 Hz",
         [](auto& s) {
             auto* m = Numeric(s, "MDC_ECG_TIME_PD_QT", "400 ms");
             Marker(s, m, M::WAVE, "MDC_ECG_WAVC_QRSTWAVE", 100, Unset);
             Marker(s, m, M::WAVE, "MDC_ECG_WAVC_QRSTWAVE", 300, Unset);
         },
         "QT #18/0 [100..300] lead=II\n"},
        {"401 ms is not confirmed",
         [](auto& s) {
             // The span is still 400 ms, so a difference of 1 ms is enough to refuse.
             auto* m = Numeric(s, "MDC_ECG_TIME_PD_QT", "401 ms");
             Marker(s, m, M::WAVE, "a", 100, Unset);
             Marker(s, m, M::WAVE, "b", 300, Unset);
         },
         "MDC_ECG_TIME_PD_QT #52/9 lead=Lead not present \"401 ms\"\n"
         "  a #52/0 [100..-] lead=II\n"
         "  b #52/0 [300..-] lead=II\n"},
        {"boundaries on two leads",
         [](auto& s) {
             auto* m = Numeric(s, "MDC_ECG_TIME_PD_QT", "400 ms");
             Marker(s, m, M::WAVE, "a", 100, Unset, L::II);
             Marker(s, m, M::WAVE, "b", 300, Unset, L::V2);
         },
         "MDC_ECG_TIME_PD_QT #52/9 lead=Lead not present \"400 ms\"\n"
         "  a #52/0 [100..-] lead=II\n"
         "  b #52/0 [300..-] lead=V2\n"},
        {"one child with both times; the value in seconds",
         [](auto& s) {
             // 0.16 s is 160 ms, the same as 130 - 50 = 80 samples of 2 ms. One annotation
             // supplies both ends and the lead.
             auto* m = Numeric(s, "MDC_ECG_TIME_PD_PR", "0.16 s");
             Marker(s, m, M::WAVE, "a", 50, 130, L::V1);
         },
         "PR #16/0 [50..130] lead=V1\n"},
        {"the last of three times ends the interval; a child's first child stands for it",
         [](auto& s) {
             // The times found are 200, 220 and 250; the first and the last count, so 50 samples
             // give the 100 ms. The container has no time of its own and is represented by b.
             auto* m = Numeric(s, "MDC_ECG_TIME_PD_QRS", "100 ms");
             Marker(s, m, M::WAVE, "a", 200, Unset);
             auto* c = s.AddAnnotation(M::CONTAINER, "c", m);
             Marker(s, c, M::WAVE, "b", 220, 250);
         },
         "QRS #17/0 [200..250] lead=II\n"},
        {"a value without a unit, an unknown unit, an unknown label",
         [](auto& s) {
             // The span 100 to 300 would confirm 400 ms, so the missing or unknown unit is what
             // keeps these two. The third has a good value and fails on its label.
             for (const char* text : {"400", "400 beats"}) {
                 auto* m = Numeric(s, "MDC_ECG_TIME_PD_QT", text);
                 Marker(s, m, M::WAVE, "a", 100, 300);
             }
             auto* m = Numeric(s, "MDC_ECG_TIME_PD_XX", "400 ms");
             Marker(s, m, M::WAVE, "a", 100, 300);
         },
         "MDC_ECG_TIME_PD_QT #52/9 lead=Lead not present \"400\"\n"
         "  a #52/0 [100..300] lead=II\n"
         "MDC_ECG_TIME_PD_QT #52/9 lead=Lead not present \"400 beats\"\n"
         "  a #52/0 [100..300] lead=II\n"
         "MDC_ECG_TIME_PD_XX #52/9 lead=Lead not present \"400 ms\"\n"
         "  a #52/0 [100..300] lead=II\n"},
        {"a single time measures nothing",
         [](auto& s) {
             // A span from 100 to 100 would agree with 0 ms; the case shows that one time is not
             // taken for both ends.
             auto* m = Numeric(s, "MDC_ECG_TIME_PD_QT", "0 ms");
             Marker(s, m, M::WAVE, "a", 100, Unset);
         },
         "MDC_ECG_TIME_PD_QT #52/9 lead=Lead not present \"0 ms\"\n"
         "  a #52/0 [100..-] lead=II\n"},
        {"boundaries too far apart are left; the next measurement is still converted",
         [](auto& s) {
             // Sample 3.0e9 lies beyond the largest 32-bit signed integer, 2147483647. Only this
             // measurement is given up: the RR after it spans 400 samples, which is 800 ms, and is
             // typed.
             auto* m = Numeric(s, "MDC_ECG_TIME_PD_QT", "400 ms");
             Marker(s, m, M::WAVE, "a", 0, 3.0e9f);
             auto* n = Numeric(s, "MDC_ECG_TIME_PD_RR", "800 ms");
             Marker(s, n, M::BEAT, "r", 10, 410);
         },
         "MDC_ECG_TIME_PD_QT #52/9 lead=Lead not present \"400 ms\"\n"
         "  a #52/0 [0..3e+09] lead=II\n"
         "RR #19/0 [10..410] lead=II\n"},
    };
    RunCases(cases, [](auto& s) { ConvertIntervals(s, 500, NoPassCodes, NoPassCodes); });

    // A label given as a display name: the public vocabulary's under MDC, the private one's
    // under the suite's annotation codes.
    RunCases({{"display names",
               [](auto& s) {
                   // 400 samples are 800 ms and 150 samples are 300 ms. Each name is in one of the
                   // two vocabularies, so the pass needs both to type the pair.
                   Marker(s, Numeric(s, "RR interval", "800 ms"), M::WAVE, "a", 0, 400);
                   Marker(s, Numeric(s, "JT interval", "300 ms"), M::WAVE, "a", 500, 650);
               },
               "RR #19/0 [0..400] lead=II\n"
               "JT #21/0 [500..650] lead=II\n"}},
             [&](auto& s) { ConvertIntervals(s, 500, rrNames, ownNames); });
}

// An amplitude is the last point's level minus the first's: (200 - 0) / 200 units per mV is 1 mV,
// the 1000 uV of the text. The typed annotation keeps both levels, and its times are the middles
// of the two points, (100 + 110) / 2 = 105 and (120 + 130) / 2 = 125.
TEST(HarnelAnnotationPasses, AmplitudesConfirmedByTheirLevelsBecomeTyped)
{
    const std::vector<PassCase> cases = {
        {"R of 1000 uV from level 0 to level 200 at 200 units per mV",
         [](auto& s) {
             auto* m = Numeric(s, "MDC_ECG_AMPL_R", "1000 uV");
             Level(s, m, 100, 110, 0);
             Level(s, m, 120, 130, 200);
         },
         "Ramp #31/5 [105..125] {0..200} lead=II\n"},
        {"the value in mV; the last point ends the amplitude",
         [](auto& s) {
             // 120 - 20 = 100 units are 0.5 mV; the point at level 60 between them does not count.
             auto* m = Numeric(s, "MDC_ECG_AMPL_ST", "0.5 mV");
             Level(s, m, 100, 110, 20);
             Level(s, m, 120, 130, 60);
             Level(s, m, 140, 150, 120);
         },
         "STamp #28/5 [105..145] {20..120} lead=II\n"},
        {"999 uV is not confirmed; points on two leads are not either",
         [](auto& s) {
             auto* m = Numeric(s, "MDC_ECG_AMPL_R", "999 uV");
             Level(s, m, 100, 110, 0);
             Level(s, m, 120, 130, 200);
             auto* n = Numeric(s, "MDC_ECG_AMPL_S", "1000 uV");
             Level(s, n, 100, 110, 0, L::I);
             Level(s, n, 120, 130, 200, L::II);
         },
         "MDC_ECG_AMPL_R #52/9 lead=Lead not present \"999 uV\"\n"
         "  MDC_ECG_AMPL_R #52/8 [100..110] {0..0} lead=II\n"
         "  MDC_ECG_AMPL_R #52/8 [120..130] {200..200} lead=II\n"
         "MDC_ECG_AMPL_S #52/9 lead=Lead not present \"1000 uV\"\n"
         "  MDC_ECG_AMPL_R #52/8 [100..110] {0..0} lead=I\n"
         "  MDC_ECG_AMPL_R #52/8 [120..130] {200..200} lead=II\n"},
        {"a point without a level is left with its measurement; the next one is still converted",
         [](auto& s) {
             // Marker sets no level, so this point has times but nothing to subtract. That holds
             // back its own measurement and not the T amplitude after it, where 100 units are 500
             // uV.
             auto* m = Numeric(s, "MDC_ECG_AMPL_R", "1000 uV");
             Marker(s, m, M::LEVEL, "p", 100, 110);
             Level(s, m, 120, 130, 200);
             auto* n = Numeric(s, "MDC_ECG_AMPL_T_MAX", "500 uV");
             Level(s, n, 300, 300, 0);
             Level(s, n, 380, 400, 100);
         },
         "MDC_ECG_AMPL_R #52/9 lead=Lead not present \"1000 uV\"\n"
         "  p #52/8 [100..110] lead=II\n"
         "  MDC_ECG_AMPL_R #52/8 [120..130] {200..200} lead=II\n"
         "Tamp #29/5 [300..390] {0..100} lead=II\n"},
        {"points without both times count for nothing",
         [](auto& s) {
             // The sign counts: from 0 down to -50 units is -50 / 200 mV = -250 uV. The second
             // point has no x2, hence no middle, and is passed over.
             auto* m = Numeric(s, "MDC_ECG_AMPL_Q", "-250 uV");
             Level(s, m, 100, 110, 0);
             Level(s, m, 115, Unset, 80);
             Level(s, m, 120, 130, -50);
         },
         "Qamp #30/5 [105..125] {0..-50} lead=II\n"},
    };
    RunCases(cases, [](auto& s) { ConvertAmplitudes(s, 200, NoPassCodes, NoPassCodes); });
}

// A measurement with a value, a known label and no children is typed by its label, with nothing to
// confirm it against. It keeps its text and lead and moves to the end of the top level.
TEST(HarnelAnnotationPasses, GlobalMeasurementsWithoutChildrenBecomeTyped)
{
    const auto names = Vocabulary(HarnelTest::MdcSystem, {{"MDC_ECG_HEART_RATE", "Heart rate"}});
    const std::vector<PassCase> cases = {
        {"heart rate 72 bpm",
         [](auto& s) {
             Numeric(s, "MDC_ECG_HEART_RATE", "72 bpm")->SetLead(Lead(L::II));
         },
         "HR #38/9 lead=II \"72 bpm\"\n"},
        {"a display name; a measurement nested in a container moves to the top level",
         [](auto& s) {
             auto* c = s.AddAnnotation(M::CONTAINER, "MDC_ECG_BEAT");
             Numeric(s, "Heart rate", "75 bpm", c);
             Numeric(s, "MDC_ECG_TIME_PD_QTcF", "410 ms", c);
         },
         "MDC_ECG_BEAT #52/11 lead=Lead not present\n"
         "HR #38/9 lead=Lead not present \"75 bpm\"\n"
         "QTcF #46/9 lead=Lead not present \"410 ms\"\n"},
        {"a measurement with children or without a value is left; the ones after it are still converted",
         [](auto& s) {
             auto* m = Numeric(s, "MDC_ECG_TIME_PD_QT", "401 ms");
             Marker(s, m, M::WAVE, "a", 100, 300);
             // Typed, and printed last because it is appended behind those left in place. The next
             // two stay: one has no known label, the other has a unit but no number, which is how
             // the import writes a measurement without a value.
             Numeric(s, "MDC_ECG_ANGLE_QRS_FRONT", "60 deg");
             Numeric(s, "MDC_ECG_OTHER", "1 x");
             Numeric(s, "MDC_ECG_HEART_RATE", " bpm");
         },
         "MDC_ECG_TIME_PD_QT #52/9 lead=Lead not present \"401 ms\"\n"
         "  a #52/0 [100..300] lead=II\n"
         "MDC_ECG_OTHER #52/9 lead=Lead not present \"1 x\"\n"
         "MDC_ECG_HEART_RATE #52/9 lead=Lead not present \" bpm\"\n"
         "R Axis #48/9 lead=Lead not present \"60 deg\"\n"},
    };
    RunCases(cases, [&](auto& s) { ConvertGlobalMeasurements(s, names, NoPassCodes); });
}

// Typed statements leave the interpretation for the top level and take their text along; the
// interpretation itself stays, with whatever was not converted.
TEST(HarnelAnnotationPasses, StatementsOfTheOneInterpretationBecomeTyped)
{
    auto statement = [](CECGAnnotationSet& s, CECGAnnotation* parent, const char* label, const char* text) {
        s.AddAnnotation(M::INTERPRETATION, label, parent)->m_text = text;
    };
    const auto names = Vocabulary(HarnelTest::MdcSystem, {{"MDC_ECG_INTERPRETATION", "Interpretation"},
                                                          {"MDC_ECG_INTERPRETATION_SUMMARY", "Summary"}});
    const std::vector<PassCase> cases = {
        {"statement and summary",
         [&](auto& s) {
             auto* i = s.AddAnnotation(M::INTERPRETATION, "MDC_ECG_INTERPRETATION");
             statement(s, i, "MDC_ECG_INTERPRETATION_STATEMENT", "Sinus rhythm");
             statement(s, i, "Summary", "Normal ECG");
             statement(s, i, "MDC_ECG_OTHER", "kept");
         },
         "MDC_ECG_INTERPRETATION #52/10 lead=Lead not present\n"
         "  MDC_ECG_OTHER #52/10 lead=Lead not present \"kept\"\n"
         "Interpretation Statement #50/10 lead=Lead not present \"Sinus rhythm\"\n"
         "Interpretation Summary #51/10 lead=Lead not present \"Normal ECG\"\n"},
        {"found by its display name; a statement with children is left",
         [&](auto& s) {
             auto* i = s.AddAnnotation(M::INTERPRETATION, "Interpretation");
             auto* kept = s.AddAnnotation(M::INTERPRETATION, "MDC_ECG_INTERPRETATION_STATEMENT", i);
             statement(s, kept, "x", "y");
             statement(s, i, "MDC_ECG_INTERPRETATION_STATEMENT", "Sinus rhythm");
         },
         "Interpretation #52/10 lead=Lead not present\n"
         "  MDC_ECG_INTERPRETATION_STATEMENT #52/10 lead=Lead not present\n"
         "    x #52/10 lead=Lead not present \"y\"\n"
         "Interpretation Statement #50/10 lead=Lead not present \"Sinus rhythm\"\n"},
        {"two interpretations: nothing is converted",
         [&](auto& s) {
             // Either interpretation alone would have its statement converted; with two in the set
             // the pass changes nothing.
             for (int n = 0; n < 2; ++n) {
                 auto* i = s.AddAnnotation(M::INTERPRETATION, "MDC_ECG_INTERPRETATION");
                 statement(s, i, "MDC_ECG_INTERPRETATION_STATEMENT", "Sinus rhythm");
             }
         },
         "MDC_ECG_INTERPRETATION #52/10 lead=Lead not present\n"
         "  MDC_ECG_INTERPRETATION_STATEMENT #52/10 lead=Lead not present \"Sinus rhythm\"\n"
         "MDC_ECG_INTERPRETATION #52/10 lead=Lead not present\n"
         "  MDC_ECG_INTERPRETATION_STATEMENT #52/10 lead=Lead not present \"Sinus rhythm\"\n"},
    };
    RunCases(cases, [&](auto& s) { ConvertInterpretation(s, names, NoPassCodes); });
}

// The order of the passes shows in the result: intervals and amplitudes come before the global
// measurements, and waves last. Moving one can change which annotations still have children.
TEST(HarnelAnnotationPasses, EachPassSeesWhatTheOnesBeforeItLeft)
{
    // A wave code named like the QT interval: the interval typed by the first pass is a wave to
    // the last.
    const auto names = Vocabulary(HarnelTest::MdcSystem, {{"MDC_ECG_WAVC_QRSTWAVE", "QT"}});
    const std::vector<PassCase> cases = {
        {"a heart rate inside a converted interval goes with it",
         [](auto& s) {
             // The typed interval is labelled QT and has the mode of a wave, so with the
             // vocabulary above the wave pass reads it as a QRST wave: Q onset at 100, T offset at
             // 300. The heart rate, a child of the measurement, is gone before the global pass
             // runs.
             auto* m = Numeric(s, "MDC_ECG_TIME_PD_QT", "400 ms");
             Marker(s, m, M::WAVE, "a", 100, Unset);
             Marker(s, m, M::WAVE, "b", 300, Unset);
             Numeric(s, "MDC_ECG_HEART_RATE", "72 bpm", m);
         },
         "Q onset #2/7 [100..-] lead=II\n"
         "T offset #9/7 [300..-] lead=II\n"},
        {"a heart rate whose only child was a converted amplitude is global",
         [](auto& s) {
             // The amplitude pass moves the amplitude to the top level, which leaves the heart
             // rate without children. The other way round, the heart rate would still have a child
             // and stay untyped.
             auto* m = Numeric(s, "MDC_ECG_HEART_RATE", "72 bpm");
             auto* r = Numeric(s, "MDC_ECG_AMPL_R", "1000 uV", m);
             Level(s, r, 100, 110, 0);
             Level(s, r, 120, 130, 200);
         },
         "Ramp #31/5 [105..125] {0..200} lead=II\n"
         "HR #38/9 lead=Lead not present \"72 bpm\"\n"},
    };
    RunCases(cases, [&](auto& s) { RunAnnotationPasses(s, 500, 200, names, NoPassCodes); });
}

TEST(HarnelAnnotationPasses, IntervalsAndAmplitudesAreNoMeasurementsOfTheLaterPasses)
{
    // The measurement passes share one list of the set's numeric annotations: what the interval
    // and amplitude passes add must not be one.
    const AnnotationPassTables tables(NoPassCodes, NoPassCodes);
    // Walks the tables themselves, so a new entry is checked without a change here. Modes is
    // indexed by type: QT, type 18, has mode 0 and Ramp, type 31, mode 5, while a numeric
    // annotation has 9.
    for (const auto* table : {&tables.intervals, &tables.amplitudes}) {
        for (const auto& [label, type] : *table)
            EXPECT_NE(AnnotationType::Modes[type], M::NUMERIC) << label;
    }
}

// A wave's x1 becomes an onset marker and its x2 an offset marker, each with its time in x1 and x2
// unset. The markers stay below the wave's parent and on its lead, and the wave itself goes.
TEST(HarnelAnnotationPasses, WavesBecomeOnsetOffsetAndPeakMarkers)
{
    const auto names = Vocabulary(HarnelTest::MdcSystem, {{"MDC_ECG_WAVC_TWAVE", "T wave"}});
    const std::vector<PassCase> cases = {
        {"P wave from 10 to 50 under a beat",
         [](auto& s) {
             auto* beat = s.AddAnnotation(M::CONTAINER, "MDC_ECG_BEAT_NORMAL");
             Marker(s, beat, M::WAVE, "MDC_ECG_WAVC_PWAVE", 10, 50);
         },
         "MDC_ECG_BEAT_NORMAL #52/11 lead=Lead not present\n"
         "  P onset #0/7 [10..-] lead=II\n"
         "  P offset #1/7 [50..-] lead=II\n"},
        {"QRS and QRST waves; an onset alone; a wave without times stays",
         [](auto& s) {
             // The wave decides the pair of markers: QRS runs from Q onset to S offset, QRST from
             // Q onset to T offset. An unset x2 gives no marker, and the R wave with neither time
             // is left as it is.
             Marker(s, nullptr, M::WAVE, "MDC_ECG_WAVC_QRSWAVE", 100, 150);
             Marker(s, nullptr, M::WAVE, "MDC_ECG_WAVC_QRSTWAVE", 100, 400, L::V2);
             Marker(s, nullptr, M::WAVE, "T wave", 300, Unset);
             Marker(s, nullptr, M::WAVE, "MDC_ECG_WAVC_RWAVE", Unset, Unset);
         },
         "MDC_ECG_WAVC_RWAVE #52/0 lead=II\n"
         "Q onset #2/7 [100..-] lead=II\n"
         "S offset #7/7 [150..-] lead=II\n"
         "Q onset #2/7 [100..-] lead=V2\n"
         "T offset #9/7 [400..-] lead=V2\n"
         "T onset #8/7 [300..-] lead=II\n"},
        {"one group per parent in the order first met",
         [](auto& s) {
             // The group number tells the parents apart: the top level, met first, gets 1, which
             // is not printed, the first beat 2 and the second 3.
             Marker(s, nullptr, M::WAVE, "MDC_ECG_WAVC_PWAVE", 1, 2);
             for (int beat = 0; beat < 2; ++beat) {
                 auto* b = s.AddAnnotation(M::CONTAINER, "MDC_ECG_BEAT");
                 Marker(s, b, M::WAVE, "MDC_ECG_WAVC_PWAVE", 10.0f + beat, Unset);
                 Marker(s, b, M::WAVE, "MDC_ECG_WAVC_TWAVE", 20.0f + beat, Unset);
             }
         },
         "MDC_ECG_BEAT #52/11 lead=Lead not present\n"
         "  P onset #0/7 [10..-] lead=II g2\n"
         "  T onset #8/7 [20..-] lead=II g2\n"
         "MDC_ECG_BEAT #52/11 lead=Lead not present\n"
         "  P onset #0/7 [11..-] lead=II g3\n"
         "  T onset #8/7 [21..-] lead=II g3\n"
         "P onset #0/7 [1..-] lead=II\n"
         "P offset #1/7 [2..-] lead=II\n"},
        {"a parent met again after another keeps its group",
         [](auto& s) {
             // The waves are met in the order 10, 20, 30: the outer beat gets group 1, the inner
             // one 2, and at 30 the outer beat is found again with its 1. Counting changes of
             // parent would give 3.
             auto* a = s.AddAnnotation(M::CONTAINER, "MDC_ECG_BEAT");
             Marker(s, a, M::WAVE, "MDC_ECG_WAVC_PWAVE", 10, Unset);
             auto* b = s.AddAnnotation(M::CONTAINER, "MDC_ECG_BEAT", a);
             Marker(s, b, M::WAVE, "MDC_ECG_WAVC_PWAVE", 20, Unset);
             Marker(s, a, M::WAVE, "MDC_ECG_WAVC_TWAVE", 30, Unset);
         },
         "MDC_ECG_BEAT #52/11 lead=Lead not present\n"
         "  MDC_ECG_BEAT #52/11 lead=Lead not present\n"
         "    P onset #0/7 [20..-] lead=II g2\n"
         "  P onset #0/7 [10..-] lead=II\n"
         "  T onset #8/7 [30..-] lead=II\n"},
        {"R wave container with a peak at 120",
         [](auto& s) {
             // The container says which wave it is, the peaks below it say when. A peak with two
             // times gives two markers, 130 and 135. The container is removed with its children,
             // so "other" at 140 goes too.
             auto* beat = s.AddAnnotation(M::CONTAINER, "MDC_ECG_BEAT");
             auto* r = s.AddAnnotation(M::CONTAINER, "MDC_ECG_WAVC_RWAVE", beat);
             Marker(s, r, M::WAVE, "MDC_ECG_WAVC_PEAK", 120, Unset, L::V5);
             Marker(s, r, M::WAVE, "MDC_ECG_WAVC_PEAK", 130, 135, L::V5);
             Marker(s, r, M::WAVE, "other", 140, Unset, L::V5);
         },
         "MDC_ECG_BEAT #52/11 lead=Lead not present\n"
         "  R Max #10/7 [120..-] lead=V5 g2\n"
         "  R Max #10/7 [130..-] lead=V5 g2\n"
         "  R Max #10/7 [135..-] lead=V5 g2\n"},
        {"a peak container of no wave and one without peaks stay",
         [](auto& s) {
             // This container names a peak but no wave, and the T wave's peak below has no time,
             // so both stay whole. The Q container after them is still converted.
             auto* p = s.AddAnnotation(M::CONTAINER, "MDC_ECG_WAVC_PEAK");
             Marker(s, p, M::WAVE, "MDC_ECG_WAVC_PEAK", 120, Unset);
             auto* t = s.AddAnnotation(M::CONTAINER, "MDC_ECG_WAVC_TWAVE");
             Marker(s, t, M::WAVE, "MDC_ECG_WAVC_PEAK", Unset, Unset);
             auto* q = s.AddAnnotation(M::CONTAINER, "MDC_ECG_WAVC_QWAVE");
             Marker(s, q, M::WAVE, "MDC_ECG_WAVC_PEAK", 60, Unset);
         },
         "MDC_ECG_WAVC_PEAK #52/11 lead=Lead not present\n"
         "  MDC_ECG_WAVC_PEAK #52/0 [120..-] lead=II\n"
         "MDC_ECG_WAVC_TWAVE #52/11 lead=Lead not present\n"
         "  MDC_ECG_WAVC_PEAK #52/0 lead=II\n"
         "Q Max #13/7 [60..-] lead=II\n"},
    };
    RunCases(cases, [&](auto& s) { ConvertWaves(s, names, NoPassCodes); });
}
