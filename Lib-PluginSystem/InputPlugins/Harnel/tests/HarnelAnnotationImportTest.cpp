/*
 * Reads annotated-ECG fixtures, imports their annotations into an annotation set and compares that
 * set, written as text, with expected lines. A fixture parses one XML file and lends out its
 * annotations and start time; the import turns times into sample numbers by the channels of an ECG
 * built in the test. One helper imports annotation by annotation and shows the bare import, the
 * other hands over the whole set and also gets the conversion passes. Tests that check warnings
 * create the log scope before they import, because it installs the logger the import writes to.
 */
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelAnnotationImport.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/tests/AnnotationSetText.h"
#include "Lib-PluginSystem/tests/CLogCapture.h"
#include "core/CLogger.h"
#include "core/LogLevel.h"
#include "ecgmodel/CECG.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CTessark_IO.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

using namespace ZEVO;
using namespace ZEVO::Harnel;
using HarnelTest::SetText;
namespace L = ZEVO::LeadSpecification;

namespace {

const std::string DataDir = TEST_DATA_DIR;

// With no code system to look a code up in, the label stays the code itself, such as
// MDC_ECG_BEAT_NORMAL instead of "Normal beat".
const VocabularyManagement::CCodeSystemCollection NoCodes;

// The first (and only) annotation set of a fixture, read into an annotated ECG of its own.
class Fixture
{
public:
    explicit Fixture(const char* name)
    {
        CTessark_IO io(&m_document);
        const std::string path = DataDir + "/" + name;
        if (!io.ReadXML(path.c_str()))
            throw std::runtime_error(path + ": " + io.GetLastError());
    }

    // Takes the first component without a check, so a fixture needs at least one series. The
    // reference leads into the document itself: an import that empties a set empties it here too.
    CSeries& Series() { return m_document.component[0].series; }
    CFdaAnnotationSet& Set() { return Series().subjectOf[0].annotationSet; }
    CFdaDateTime Start() { return CFdaDateTime(Series().effectiveTime.low.value.c_str()); }

private:
    CAnnotatedECG m_document;
};

// 500 Hz, 200 units per mV: lead I first, then lead II starting at `offsetII` samples.
std::unique_ptr<CECG> TwoLeadECG(std::int32_t offsetII)
{
    auto ecg = std::make_unique<CECG>();
    ecg->AddChannel(CLeadID(L::I, ""), 200, 500, 0);
    // AddChannel returns the new channel, which is how lead II gets its own start. With an offset
    // of 20, sample 50 of the recording is sample 30 of lead II.
    ecg->AddChannel(CLeadID(L::II, ""), 200, 500, 0)->m_startOffset = offsetII;
    return ecg;
}

// Each annotation of the fixture's set on its own, without the conversion passes.
std::string ImportEach(Fixture& fixture, CECG& ecg, const VocabularyManagement::CCodeSystemCollection& publicCodes)
{
    CECGAnnotationSet set;
    CFdaAnnotationSet& hl7 = fixture.Set();
    for (unsigned i = 0; i < hl7.component.GetCount(); ++i)
        ImportAnnotation(ecg, hl7.component[i].annotation, set, fixture.Start(), publicCodes, NoCodes, nullptr, false);
    return SetText(set);
}

// The fixture's whole set imported at once, with the conversion passes.
std::string ImportAll(Fixture& fixture, CECG& ecg, const VocabularyManagement::CCodeSystemCollection& publicCodes)
{
    CECGAnnotationSet set;
    // Leaves the fixture's set empty, so a second call on the same fixture would find nothing to
    // import.
    ImportAnnotations(ecg, fixture.Set(), set, fixture.Start(), publicCodes, NoCodes);
    return SetText(set);
}

// Catches the warnings logged while it lives by making its own logger the plugin's. Scopes must
// not be nested: the destructor sets the logger to null, not back to an earlier one.
class LogScope
{
public:
    LogScope() { InputPlugins::SetPluginLogger(&m_logger); }
    // Takes the pointer back before the members are destroyed; otherwise the plugin would keep the
    // address of a dead logger.
    ~LogScope() { InputPlugins::SetPluginLogger(nullptr); }
    std::vector<std::string> Warnings() const { return m_capture.Messages(Logging::WARNING); }

private:
    Logging::CLogger m_logger{"PluginSystem"};
    // Must stay below m_logger: members are built in the order they are declared, and the capture
    // is built from the logger.
    CLogCapture m_capture{m_logger};
};

} // namespace

TEST(HarnelAnnotationImport, BoundariesGiveTimesLeadsLevelsAndLabels)
{
    const auto names = HarnelTest::Vocabulary(HarnelTest::MdcSystem, {{"MDC_ECG_BEAT_NORMAL", "Normal beat"}});
    Fixture fixture("annotation_boundaries.xml");
    auto ecg = TwoLeadECG(0);
    EXPECT_EQ(ImportEach(fixture, *ecg, names),
              "MDC_ECG_WAVC_PWAVE #52/0 [50..110] lead=II\n"
              "MDC_ECG_WAVC_TWAVE #52/0 [50..110] lead=V2\n"
              "MDC_ECG_WAVC_QRSWAVE #52/0 [-..50] lead=Lead not present\n"
              "MDC_ECG_WAVC_SWAVE #52/0 [150..-] lead=Lead not present\n"
              "MDC_ECG_AMPL_R #52/8 {240..240} lead=II\n"
              "MDC_ECG_HEART_RATE #52/9 lead=Lead not present \"75 bpm\"\n"
              "MDC_ECG_NOISE #52/12 lead=Lead not present\n"
              "Reviewer note #52/12 lead=Lead not present\n"
              "Normal beat #52/2 [100..-] lead=Frank X\n"
              "MDC_ECG_WAVP_SPIKE #52/1 [500..-] lead=Lead not present\n"
              "MDC_ECG_INTERPRETATION_STATEMENT #52/10 lead=Lead not present \"Sinus rhythm\"\n"
              "  MDC_ECG_COMMENT #52/12 lead=Lead not present\n");
}

// Lead II starts 20 samples late, so the P wave's 50 and 110 from the test above become 50 - 20 =
// 30 and 110 - 20 = 90.
TEST(HarnelAnnotationImport, TimesCountFromTheFirstSampleOfTheirLead)
{
    Fixture fixture("annotation_boundaries.xml");
    auto ecg = TwoLeadECG(20);
    const std::string text = ImportEach(fixture, *ecg, NoCodes);
    EXPECT_EQ(text.substr(0, text.find('\n')), "MDC_ECG_WAVC_PWAVE #52/0 [30..90] lead=II");
}

// With the passes, markers appended at the end replace a wave: the P wave [50..110] becomes an
// onset at 50 and an offset at 110, the QRS wave with an end alone gives one S offset at 50. The R
// level stays untyped, since it hangs under no measurement it could confirm.
TEST(HarnelAnnotationImport, ImportsTheWholeSetEmptiesItAndConverts)
{
    LogScope log;
    Fixture fixture("annotation_boundaries.xml");
    auto ecg = TwoLeadECG(0);
    CECGAnnotationSet set;
    ImportAnnotations(*ecg, fixture.Set(), set, fixture.Start(), NoCodes, NoCodes);
    EXPECT_EQ(fixture.Set().component.GetCount(), 0u);
    EXPECT_EQ(SetText(set),
              "MDC_ECG_AMPL_R #52/8 {240..240} lead=II\n"
              "MDC_ECG_NOISE #52/12 lead=Lead not present\n"
              "Reviewer note #52/12 lead=Lead not present\n"
              "MDC_ECG_BEAT_NORMAL #52/2 [100..-] lead=Frank X\n"
              "MDC_ECG_WAVP_SPIKE #52/1 [500..-] lead=Lead not present\n"
              "MDC_ECG_INTERPRETATION_STATEMENT #52/10 lead=Lead not present \"Sinus rhythm\"\n"
              "  MDC_ECG_COMMENT #52/12 lead=Lead not present\n"
              "HR #38/9 lead=Lead not present \"75 bpm\"\n"
              "P onset #0/7 [50..-] lead=II\n"
              "P offset #1/7 [110..-] lead=II\n"
              "T onset #8/7 [50..-] lead=V2\n"
              "T offset #9/7 [110..-] lead=V2\n"
              "S offset #7/7 [50..-] lead=Lead not present\n"
              "S onset #6/7 [150..-] lead=Lead not present\n");
    // A time before the series start and an open end are no faults of the file.
    EXPECT_TRUE(log.Warnings().empty());
}

TEST(HarnelAnnotationImport, ACodeMetAgainIsLabelledByItsCodeSystemAndDisplayName)
{
    // What the import read of a code serves that code again only in the same code system, and
    // never a code without text, whose display name is its label.
    const auto names = HarnelTest::Vocabulary(HarnelTest::MdcSystem, {{"MDC_ECG_BEAT_NORMAL", "Normal beat"}});
    Fixture fixture("annotation_codes.xml");
    auto ecg = TwoLeadECG(0);
    std::string expected = "Normal beat #52/2 lead=I\n"
                           "MDC_ECG_BEAT_NORMAL #52/2 lead=I\n"
                           "Normal beat #52/2 lead=I\n"
                           "Reviewer note #52/0 lead=I\n"
                           "Second note #52/0 lead=I\n";
    // These 64 codes, MDC_ECG_RHY_01 to MDC_ECG_RHY_64, stand between the first and the later uses
    // of a code. Met again after them, MDC_ECG_RHY_01 and MDC_ECG_BEAT_NORMAL must still get the
    // labels and modes they had at first.
    for (int n = 1; n <= 64; ++n)
        expected += std::string("MDC_ECG_RHY_") + (n < 10 ? "0" : "") + std::to_string(n) + " #52/4 lead=I\n";
    expected += "MDC_ECG_NOISE_65 #52/3 lead=I\n"
                "MDC_ECG_NOISE_65 #52/3 lead=I\n"
                "MDC_ECG_RHY_01 #52/4 lead=I\n"
                "MDC_ECG_BEAT_NORMAL #52/2 lead=I\n"
                "Normal beat #52/2 lead=I\n";
    EXPECT_EQ(ImportAll(fixture, *ecg, names), expected);
}

// Apart from a missing code, which drops the annotation and those in it, a fault costs just the
// faulty part. The R wave with one unreadable time still gives an offset at 150, and an unreadable
// level leaves the times [50..55]. A wave with no usable time stays a wave, and a heart rate
// without a value is not typed.
TEST(HarnelAnnotationImport, MalformedAnnotationsAreLeftOutWithAWarning)
{
    LogScope log;
    Fixture fixture("annotation_malformed.xml");
    auto ecg = TwoLeadECG(0);
    EXPECT_EQ(ImportAll(fixture, *ecg, NoCodes),
              "MDC_ECG_AMPL_R #52/8 [50..55] lead=II\n"
              "MDC_ECG_WAVC_SWAVE #52/0 lead=Lead not present\n"
              "MDC_ECG_WAVC_QWAVE #52/0 lead=Lead not present\n"
              "MDC_ECG_HEART_RATE #52/9 lead=Lead not present \" bpm\"\n"
              "P onset #0/7 [50..-] lead=II\n"
              "P offset #1/7 [110..-] lead=II\n"
              "R offset #5/7 [150..-] lead=II\n"
              "T onset #8/7 [200..-] lead=II\n"
              "T offset #9/7 [300..-] lead=II\n");
    EXPECT_EQ(log.Warnings(), (std::vector<std::string>{
                                  "An annotation without a code or display name was left out, with the annotations "
                                  "in it.",
                                  "The time \"yesterday\" of MDC_ECG_WAVC_RWAVE cannot be read.",
                                  "The level \"high mV\" of MDC_ECG_AMPL_R cannot be read.",
                                  "The time \"12x ms\" of MDC_ECG_WAVC_SWAVE cannot be read.",
                                  "The time \"40 beats\" of MDC_ECG_WAVC_SWAVE cannot be read.",
                                  "The time boundary of MDC_ECG_WAVC_QWAVE has the unknown type \"IVL_INT\" and was "
                                  "left out.",
                                  "The measurement MDC_ECG_HEART_RATE has no value.",
                              }));
}

// Times are counted in the samples of a channel, so a caller must add the channels before it
// imports.
TEST(HarnelAnnotationImport, NeedsAChannelForItsTimes)
{
    Fixture fixture("annotation_boundaries.xml");
    CECG ecg;
    CECGAnnotationSet set;
    EXPECT_THROW(ImportAnnotations(ecg, fixture.Set(), set, fixture.Start(), NoCodes, NoCodes), std::out_of_range);
}

// A reviewed recording's three annotation sets, labelled through the suite's own vocabularies as
// the reader loads them, against the expected annotations in a golden text.
TEST(HarnelAnnotationImport, ReviewedRecordingGivesTheExpectedTypedAnnotations)
{
    VocabularyManagement::CCodeSystemCollection publicCodes;
    VocabularyManagement::CCodeSystemCollection privateCodes;
    publicCodes.Load((std::string(VOCABULARY_DIR) + "/publicCodeSystems.voc").c_str());
    privateCodes.Load((std::string(VOCABULARY_DIR) + "/privateCodeSystems.voc").c_str());

    Fixture fixture("reviewed_two_leads.xml");
    CECG ecg;
    ecg.AddChannel(CLeadID(L::II, ""), 200, 500, 0);
    ecg.AddChannel(CLeadID(L::V1, ""), 200, 500, 0)->m_startOffset = 20;
    std::string text;
    for (unsigned k = 0; k < fixture.Series().subjectOf.GetCount(); ++k) {
        // A new set per round keeps the passes, which work on a set as a whole, from mixing one
        // annotation set with the next.
        CECGAnnotationSet set;
        ImportAnnotations(ecg, fixture.Series().subjectOf[k].annotationSet, set, fixture.Start(), publicCodes,
                          privateCodes);
        text += "set " + std::to_string(k + 1) + "\n" + SetText(set);
    }
    std::ifstream golden(DataDir + "/reviewed_two_leads.annotations.txt");
    ASSERT_TRUE(golden) << "golden text missing";
    const std::string expected((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, expected);
    // Setting the variable rewrites the golden text with this run's result. The comparison comes
    // first, so the run that rewrites it can still fail.
    if (std::getenv("HARNEL_WRITE_GOLDEN"))
        std::ofstream(DataDir + "/reviewed_two_leads.annotations.txt") << text;
}

// A hostile file nesting annotations a thousand deep: the import stops at a hundred levels.
TEST(HarnelAnnotationImport, NestingTooDeepIsCutWithAWarning)
{
    LogScope log;
    CFdaAnnotationSet hl7;
    // GetOrGrow makes the element when it is not there yet, so each round goes one level down and
    // MDC_ECG_NOISE ends up below 1000 beats.
    CFdaAnnotation* annotation = &hl7.component.GetOrGrow(0)->annotation;
    for (int depth = 0; depth < 1000; ++depth) {
        annotation->code.code = "MDC_ECG_BEAT";
        annotation = &annotation->component.GetOrGrow(0)->annotation;
    }
    annotation->code.code = "MDC_ECG_NOISE";
    auto ecg = TwoLeadECG(0);
    CECGAnnotationSet set;
    ImportAnnotations(*ecg, hl7, set, CFdaDateTime(), NoCodes, NoCodes);
    // Each level holds one annotation, so 100 annotations are 100 levels. The 901 below them share
    // a single warning.
    EXPECT_EQ(set.size(), 100u);
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"The annotations nested in MDC_ECG_BEAT lie too deep and were "
                                                       "left out."});
}

// A parent counts only when it belongs to the set being filled: the same heart rate becomes a
// child of "here", but goes to the top level when "elsewhere" is given.
TEST(HarnelAnnotationImport, BelowAParentOfAnotherSetTheAnnotationIsTopLevel)
{
    Fixture fixture("annotation_boundaries.xml");
    auto ecg = TwoLeadECG(0);
    CECGAnnotationSet other;
    CECGAnnotation* foreign = other.AddAnnotation(AnnotationMode::CONTAINER, "elsewhere");
    CECGAnnotationSet set;
    CECGAnnotation* own = set.AddAnnotation(AnnotationMode::CONTAINER, "here");
    // Index 5 is the heart rate, the sixth annotation in the first test's list. Importing it
    // leaves the source usable, so it can serve twice.
    CFdaAnnotation& heartRate = fixture.Set().component[5].annotation;
    ImportAnnotation(*ecg, heartRate, set, fixture.Start(), NoCodes, NoCodes, own, false);
    ImportAnnotation(*ecg, heartRate, set, fixture.Start(), NoCodes, NoCodes, foreign, false);
    EXPECT_EQ(SetText(set), "here #52/11 lead=Lead not present\n"
                            "  MDC_ECG_HEART_RATE #52/9 lead=Lead not present \"75 bpm\"\n"
                            "MDC_ECG_HEART_RATE #52/9 lead=Lead not present \"75 bpm\"\n");
}
