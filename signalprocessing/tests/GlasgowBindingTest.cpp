/*
 * Exercises two ways of running an ECG analysis, through a loaded library and through a separate
 * program, against doubles that stand in for both. For the library, CGLASGOWFiducials sends the
 * recording and patient data, and LibraryDouble opens the same file to read what arrived and how
 * much memory was given back. For the program, the "echo" double returns its arguments and input
 * file as the report, which the tests then take apart line by line. The rest covers the dictionary
 * that turns statement codes into texts, the report printing, copying, and how each failure is
 * reported. Library counters run on between analyses, so several tests compare them with values
 * taken beforehand.
 */
#include "signalprocessing/CGLASGOWFiducials.h"
#include "signalprocessing/CGLASGOWFiducialsCL.h"
#include "signalprocessing/Resampling.h"
#include "signalprocessing/tests/glasgow/GlasgowLibraryDouble.h"

#include "core/SharedLibrary.h"
#include "core/TempFiles.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "ecgmodel/CECGDocument.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

using namespace ZEVO;
using namespace ZEVO::Fiducials;

namespace {

const std::string Doubles = GLASGOW_DOUBLES_DIR;

// Each kind is a folder holding a double under the same file name, so the folder alone selects the
// behaviour. GLASGOW_DOUBLES_DIR has to be absolute, because the binding refuses a bare library
// name.
std::string LibraryOf(const std::string& kind)
{
    return Doubles + "/" + kind + "/mgrilib.so";
}

std::string ProgramOf(const std::string& kind)
{
    return Doubles + "/" + kind + "/GriAnlys";
}

// This order is also the bit order of the lead masks: II is bit 1 (0x0002), V2 is bit 7 (0x0080),
// and all twelve give 0x0FFF.
const LeadSpecification::LEAD_SPECIFICATION AllTwelve[] = {
    LeadSpecification::I,  LeadSpecification::II, LeadSpecification::III, LeadSpecification::AVR,
    LeadSpecification::AVL, LeadSpecification::AVF, LeadSpecification::V1, LeadSpecification::V2,
    LeadSpecification::V3, LeadSpecification::V4, LeadSpecification::V5, LeadSpecification::V6};

// Lead k: a slow sine of its own, in units of 1/200 mV.
void AddLead(CECG& ecg, LeadSpecification::LEAD_SPECIFICATION code, std::uint32_t rate, std::size_t samples)
{
    CDataChannel<short>* channel = ecg.AddChannel(CLeadID(code, ""), 200, rate, static_cast<int>(samples));
    // The lead code is added to the phase, so leads differ from one another and a comparison
    // notices two that were swapped. The peak of 300 units at 200 per mV is 1.5 mV.
    for (std::size_t i = 0; i < samples; ++i)
        channel->m_samples.push_back(
            static_cast<short>(std::lround(300 * std::sin(2 * M_PI * 1.1 * static_cast<double>(i) / rate + static_cast<int>(code)))));
}

void FillEcg(CECG& ecg, std::uint32_t rate, std::size_t samples)
{
    for (const auto code : AllTwelve)
        AddLead(ecg, code, rate, samples);
}

void SetPatient(CAnnotatedECG& annotated)
{
    TESSARK::Subject::SetFirstName(annotated, "Anna");
    TESSARK::Subject::SetLastName(annotated, "Mustermann");
    TESSARK::Subject::SetGender(annotated, "female");
    TESSARK::Subject::SetDob(annotated, "19700315", "%Y%m%d");
    TESSARK::Subject::SetRaceCodeSystem(annotated, "2.16.840.1.113883.5.104");
    TESSARK::Subject::SetRaceCode(annotated, "2106-3");
    // The recording lies ten days before the 37th birthday, so the age must come out as 36 full
    // years and not be rounded up. Tests that expect 13504 days or 36 years, 11 months and 21 days
    // depend on this date and the birth date above.
    TESSARK::Waveform::SetRecordingStartDateTime(annotated, "20070305080409", 0, "%FDA");
}

// The double's record of what it received; the handle keeps the double loaded past the binding.
class LibraryDouble
{
public:
    // Opening the path the binding also opens yields the same loaded module, so both see one
    // record. A path that cannot be loaded throws with the loader's reason, which fails the test
    // at once.
    explicit LibraryDouble(const std::string& kind)
    {
        std::string reason;
        m_handle = ZEVO::Core::OpenSharedLibrary(LibraryOf(kind), reason);
        if (!m_handle)
            throw std::runtime_error(reason);
        m_received = reinterpret_cast<GlasgowDoubleReceivedFunction>(
            ZEVO::Core::FindLibrarySymbol(m_handle, "GriDoubleReceived"))();
    }
    ~LibraryDouble() { ZEVO::Core::CloseSharedLibrary(m_handle); }
    const GlasgowDoubleReceived& Received() const { return *m_received; }
    // Header texts have a fixed width and may fill it without a terminating zero, as the eight
    // digits of a birth date do. strnlen therefore stops at the first zero or at the field's end,
    // whichever comes first.
    std::string HeaderText(std::size_t offset, std::size_t size) const
    {
        const auto* begin = reinterpret_cast<const char*>(m_received->header + offset);
        return std::string(begin, strnlen(begin, size));
    }
    std::int16_t HeaderInt16(std::size_t offset) const
    {
        // Copied bytewise because an offset into the byte header need not be aligned for a 16-bit
        // read.
        std::int16_t value;
        std::memcpy(&value, m_received->header + offset, sizeof value);
        return value;
    }

private:
    void* m_handle = nullptr;
    // Points into the library's own memory, so it is valid until the destructor closes the handle
    // and must not be freed here.
    const GlasgowDoubleReceived* m_received;
};

// The protected printing operations, reached for their own tests.
class ReportPrinter : public CGLASGOWFiducials
{
public:
    using CGLASGOWFiducials::CGLASGOWFiducials;
    using CGLASGOWFiducials::GetNumDictionaryEntries;
    using CGLASGOWFiducials::IsBlank;
    using CGLASGOWFiducials::PrintInterp;
    using CGLASGOWFiducials::PrintMedians;
    using CGLASGOWFiducials::PrintReport;
    using CGLASGOWFiducials::PrintStatementText;
    using CGLASGOWFiducials::PrintTuples;
};

std::size_t CountAnnotations(CECGAnnotationSet& set)
{
    return set.size();
}

} // namespace

TEST(CGLASGOWFiducials, SuccessfulAnalysisSendsTheRecordingAndReadsTheStatements)
{
    LibraryDouble library("good");
    CECG ecg;
    FillEcg(ecg, 500, 5000);
    CAnnotatedECG annotated;
    SetPatient(annotated);
    {
        // The binding lives in this inner scope so that it is destroyed before the memory counts
        // are compared at the end of the test.
        CGLASGOWFiducials binding(&ecg, annotated, LibraryOf("good"));
        ASSERT_EQ(binding.DoAnalysis(), 0) << binding.Error();
        EXPECT_EQ(binding.StatementList(), (std::vector<std::string>{"Sinus rhythm", "*** CONSIDER ACUTE ST ELEVATION MI ***",
                                                                     "Lead(s) unsuitable for analysis:"}));
        // The largest severity is 4 (the ST elevation), so the summary is row (14, 12, 1).
        EXPECT_EQ(binding.Summary(), "Abnormal ECG");
        // Statements are joined with "\r\n", and an empty line separates the last one from the
        // summary.
        EXPECT_EQ(binding.Statements(), "Sinus rhythm\r\n*** CONSIDER ACUTE ST ELEVATION MI ***\r\nLead(s) unsuitable "
                                        "for analysis:\r\n\r\nAbnormal ECG");
        const std::string report = binding.Report();
        // rfind with position 0 can match at the very start alone, which makes it a test for a
        // prefix.
        EXPECT_EQ(report.rfind("Analysis Version: double 1.0\n\nIndividual Lead Measurements\n", 0), 0u) << report;
        EXPECT_NE(report.find("[17, 1,       1]  Sinus rhythm\n"), std::string::npos) << report;
        EXPECT_NE(report.find("\n[14, 1,      12]  Abnormal ECG\n"), std::string::npos) << report;

        const GlasgowDoubleReceived& received = library.Received();
        // The name fields lie back to back: 41 + 23 = 64 and 64 + 23 = 87, where the birth date
        // begins. A text written too long would run into the next field.
        EXPECT_EQ(library.HeaderText(41, 23), "Mustermann");
        EXPECT_EQ(library.HeaderText(64, 23), "Anna");
        EXPECT_EQ(library.HeaderText(87, 8), "19700315");
        EXPECT_EQ(received.header[96], 'F');
        EXPECT_EQ(received.header[97], 'C');
        // 13504 days from birth to the recording: 36 years, 11 months, 21 days.
        EXPECT_EQ(library.HeaderInt16(98), 36);
        EXPECT_EQ(library.HeaderInt16(100), 11);
        EXPECT_EQ(library.HeaderInt16(102), 21);
        EXPECT_EQ(library.HeaderInt16(122), 5); // GRIEnhanceLSBd's answer
        EXPECT_EQ(library.HeaderInt16(130), 12);
        EXPECT_EQ(library.HeaderInt16(120), 500);
        EXPECT_EQ(library.HeaderText(229, 26), "v24.1");
        EXPECT_EQ(received.scaleLeadMask, 0x0FFF);
        EXPECT_EQ(received.analysedLeadMask, 0x0FFF);
        EXPECT_TRUE(received.analysedFlags & Glasgow::NoisyLeadCheckFlag);
        // The resolution array has 15 places but 12 leads are sent, so the last three must stay 0.
        for (int k = 0; k < 15; ++k)
            EXPECT_EQ(received.resolutions[k], k < 12 ? 200 : 0) << k;
        // At 500 Hz with exactly 5000 samples nothing is interpolated or padded, so the library
        // must receive the channels unchanged.
        for (int k = 0; k < 12; ++k)
            EXPECT_TRUE(std::equal(ecg[k]->m_samples.begin(), ecg[k]->m_samples.end(), received.leads[k])) << k;
    }
    // What the library allocated went back through the library's own free.
    EXPECT_GT(library.Received().allocated, 0);
    EXPECT_EQ(library.Received().released, library.Received().allocated);
}

// The annotations of a failed analysis: the container with the summary as it stands.
void ExpectContainerWithSummaryAlone(CECGAnnotationSet& set, const std::string& summary, const char* name)
{
    // The ASSERT lines guard the indexing after them. In a helper they leave this function alone,
    // and the calling test continues.
    const auto containers = set.GetAnnotationsByMode(AnnotationMode::CONTAINER);
    ASSERT_EQ(containers.size(), 1u) << name;
    EXPECT_EQ(containers[0]->m_id.m_label, "Interpretations") << name;
    const auto children = set.GetChildren(containers[0].get());
    ASSERT_EQ(children.size(), 1u) << name;
    EXPECT_EQ(children[0]->m_id.m_code, AnnotationType::INTERPRETATION_SUMMARY) << name;
    EXPECT_EQ(children[0]->m_text, summary) << name;
    // One container plus one child makes two, so nothing was added outside the container.
    EXPECT_EQ(CountAnnotations(set), 2u) << name;
}

TEST(CGLASGOWFiducials, RecordingsItCannotAnalyseGiveTheirErrorAndAnnotationsWithoutStatements)
{
    struct Case
    {
        const char* name;
        std::function<void(CECG&)> build;
        int result;
        const char* error;
    };
    // Each recording breaks one rule, and the result code tells which. 4998 samples are refused
    // here, while the 4999 in LeadsReachTheLibraryAsTenSecondsAt500Hz pass, which fixes the limit
    // at one missing sample.
    const Case cases[] = {
        {"start offset", [](CECG& ecg) { FillEcg(ecg, 500, 5000); ecg[3]->m_startOffset = 5; }, 1,
         "All Leads must have zero initial offset!\nAutomatic interpretations not computed for this ECG."},
        {"unequal length", [](CECG& ecg) { FillEcg(ecg, 500, 5000); ecg[7]->m_samples.pop_back(); }, 2,
         "All Leads must have same length!\nAutomatic interpretations not computed for this ECG."},
        {"4998 samples", [](CECG& ecg) { FillEcg(ecg, 500, 4998); }, 3,
         "At least 10 seconds of waveform are required for the computation of the automatic interpretations!\n"
         "Automatic interpretations not computed for this ECG."},
        {"no leads", [](CECG&) {}, 4,
         "Problem running the algorithm for automatic interpretations!\nContact ZEVO for further informations."},
    };
    for (const Case& c : cases) {
        LibraryDouble library("good");
        // The counter may already hold analyses of earlier tests, so the check below compares with
        // this value. An unchanged count proves that the recording was refused before the library
        // was asked to analyse it.
        const int analysesBefore = library.Received().analyses;
        CECG ecg;
        c.build(ecg);
        CAnnotatedECG annotated;
        SetPatient(annotated);
        CGLASGOWFiducials binding(&ecg, annotated, LibraryOf("good"));
        EXPECT_EQ(binding.DoAnalysis(), c.result) << c.name;
        EXPECT_EQ(binding.Error(), c.error) << c.name;
        EXPECT_TRUE(binding.StatementList().empty()) << c.name;
        CECGAnnotationSet* set = ecg.AddAnnotationSet();
        // Annotations can still be fetched after a failed analysis: the call succeeds, the summary
        // in it is empty, and the error text stays as it was.
        EXPECT_TRUE(binding.GetAnnotations(set)) << c.name;
        ExpectContainerWithSummaryAlone(*set, "", c.name);
        EXPECT_EQ(binding.Error(), c.error) << c.name;
        EXPECT_EQ(library.Received().analyses, analysesBefore) << c.name;
    }
}

TEST(CGLASGOWFiducials, FailingLibraryGivesItsResultAndAnnotationsWithoutStatements)
{
    CECG ecg;
    FillEcg(ecg, 500, 5000);
    CAnnotatedECG annotated;
    CGLASGOWFiducials binding(&ecg, annotated, LibraryOf("failing"));
    // Result 5 means that the library itself reported failure. Its own return value, 7 for this
    // double, appears in the error text instead of in the result.
    EXPECT_EQ(binding.DoAnalysis(), 5);
    EXPECT_EQ(binding.Error(), "Problem running the algorithm for automatic interpretations!\nm_pGriAnalysed returned "
                               "7\nContact ZEVO for further informations.");
    CECGAnnotationSet* set = ecg.AddAnnotationSet();
    EXPECT_TRUE(binding.GetAnnotations(set));
    ExpectContainerWithSummaryAlone(*set, "", "failing library");
    // Without a set to fill, the call reports false, whereas the failed analysis above still gave
    // true.
    EXPECT_FALSE(binding.GetAnnotations(nullptr));
    EXPECT_TRUE(binding.Report().empty());
}

TEST(CGLASGOWFiducials, MissingLibraryOrEntryPointIsTheLoadingError)
{
    CECG ecg;
    CAnnotatedECG annotated;
    // Loading happens in the constructor, so its errors arrive as exceptions. The text "no error"
    // matches none of the expectations, so a construction that succeeds fails the test.
    const auto errorOf = [&](const std::string& path) {
        try {
            CGLASGOWFiducials binding(&ecg, annotated, path);
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const std::string missing = Doubles + "/nowhere/mgrilib.so";
    // What follows the colon is the loader's own wording and differs between systems, so the fixed
    // beginning is compared and the rest left open.
    EXPECT_EQ(errorOf(missing).rfind("Could not load '" + missing + "': ", 0), 0u) << errorOf(missing);
    // A bare name would be looked up in the loader's folders: refused.
    EXPECT_EQ(errorOf("mgrilib.so"), "Could not load 'mgrilib.so': not an absolute path");
    const std::string incomplete = LibraryOf("incomplete");
    EXPECT_EQ(errorOf(incomplete).rfind("Could not load one of the required functions from '" + incomplete + "': ", 0),
              0u)
        << errorOf(incomplete);
}

TEST(CGLASGOWFiducials, NoisyLeadIsLeftOutOfTheAnalysis)
{
    LibraryDouble library("noisy");
    CECG ecg;
    FillEcg(ecg, 500, 5000);
    CAnnotatedECG annotated;
    CGLASGOWFiducials binding(&ecg, annotated, LibraryOf("noisy"));
    ASSERT_EQ(binding.DoAnalysis(), 0);
    EXPECT_EQ(library.Received().scaleLeadMask, 0x0FFF);
    EXPECT_EQ(library.Received().analysedLeadMask, 0x0FFE);
    EXPECT_EQ(binding.StatementList(), std::vector<std::string>{"Lead(s) unsuitable for analysis:"});
    // The one statement has severity 1, which selects summary code 9. With the largest severity 4,
    // as in the "good" double, code 12 is chosen instead.
    EXPECT_EQ(binding.Summary(), "Normal ECG based on available leads");
    // Without patient data the header keeps its presets.
    EXPECT_EQ(library.Received().header[96], ' ');
    EXPECT_EQ(library.HeaderText(87, 8), "00000000");
    // -1 stands for an unknown age, since 0 would be a valid one for a newborn.
    EXPECT_EQ(library.HeaderInt16(98), -1);
}

TEST(CGLASGOWFiducials, LeadsReachTheLibraryAsTenSecondsAt500Hz)
{
    LibraryDouble library("good");
    {
        // 250 Hz is interpolated; the buffer ends with its last sample repeated.
        CECG ecg;
        AddLead(ecg, LeadSpecification::II, 250, 2500);
        AddLead(ecg, LeadSpecification::V2, 250, 2500);
        CAnnotatedECG annotated;
        CGLASGOWFiducials binding(&ecg, annotated, LibraryOf("good"));
        ASSERT_EQ(binding.DoAnalysis(), 0);
        // The mask goes by lead, but the sample arrays are packed in channel order: II has bit 1
        // and yet arrives in leads[0], as the comparison below shows.
        EXPECT_EQ(library.Received().analysedLeadMask, 0x0002 | 0x0080);
        // The expectation uses the interpolation function itself, so this checks that its result
        // reaches the library, not the quality of the interpolation.
        const std::vector<short> expected = SignalAnalysis::InterpolateLead(ecg[0]->m_samples, 250, 500);
        ASSERT_GE(expected.size(), 4990u);
        // Interpolation may give slightly fewer or more than 5000 values. The comparison covers
        // what fits, and the last place must hold the last value copied.
        const std::size_t copied = std::min<std::size_t>(expected.size(), 5000);
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + copied, library.Received().leads[0]));
        EXPECT_EQ(library.Received().leads[0][4999], expected[copied - 1]);
    }
    {
        // One sample short of 10 s at 500 Hz passes, repeating its last sample.
        CECG ecg;
        FillEcg(ecg, 500, 4999);
        CAnnotatedECG annotated;
        CGLASGOWFiducials binding(&ecg, annotated, LibraryOf("good"));
        ASSERT_EQ(binding.DoAnalysis(), 0);
        // Index 4998 is the last real sample. Index 4999 lies past the recording and has to repeat
        // it.
        EXPECT_EQ(library.Received().leads[11][4999], ecg[11]->m_samples[4998]);
        EXPECT_EQ(library.Received().leads[11][4998], ecg[11]->m_samples[4998]);
    }
}

// A second analysis runs on the record the first one left, the library's memory in it included, and
// appends its statements.
TEST(CGLASGOWFiducials, SecondAnalysisAppendsItsStatementsAndAnnotationsHoldThem)
{
    LibraryDouble library("good");
    // Taken before the analyses because the count runs on. The two analyses below may raise it by
    // one only.
    const int allocatedBefore = library.Received().allocated;
    CECG ecg;
    FillEcg(ecg, 500, 5000);
    CAnnotatedECG annotated;
    CGLASGOWFiducials binding(&ecg, annotated, LibraryOf("good"));
    ASSERT_EQ(binding.DoAnalysis(), 0);
    ASSERT_EQ(binding.DoAnalysis(), 0);
    EXPECT_EQ(library.Received().allocated, allocatedBefore + 1);
    const std::vector<std::string> once = {"Sinus rhythm", "*** CONSIDER ACUTE ST ELEVATION MI ***",
                                           "Lead(s) unsuitable for analysis:"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(binding.StatementList(), twice);
    EXPECT_EQ(binding.Summary(), "Abnormal ECG");

    CECGAnnotationSet* set = ecg.AddAnnotationSet();
    ASSERT_TRUE(binding.GetAnnotations(set));
    const auto containers = set->GetAnnotationsByMode(AnnotationMode::CONTAINER);
    ASSERT_EQ(containers.size(), 1u);
    EXPECT_EQ(containers[0]->m_id.m_label, "Interpretations");
    const auto children = set->GetChildren(containers[0].get());
    // Two runs of three statements and one summary make seven. Index 4 is therefore the second
    // statement of the second run, and the summary comes last, once.
    ASSERT_EQ(children.size(), 7u);
    EXPECT_EQ(children[0]->m_id.m_code, AnnotationType::INTERPRETATION_STATEMENT);
    EXPECT_EQ(children[1]->m_text, "*** CONSIDER ACUTE ST ELEVATION MI ***");
    EXPECT_EQ(children[4]->m_text, "*** CONSIDER ACUTE ST ELEVATION MI ***");
    EXPECT_EQ(children[6]->m_id.m_code, AnnotationType::INTERPRETATION_SUMMARY);
    EXPECT_EQ(children[6]->m_text, "Abnormal ECG");
}

// A copy takes the texts and shares the record with the original: either goes on analysing after the
// other is gone, and the library's memory in the record goes back once, with the last of them. An
// object assigned another's gives its own record back to its own library.
TEST(CGLASGOWFiducials, CopiesShareTheRecordAndReleaseItOnce)
{
    LibraryDouble library("good");
    LibraryDouble noisy("noisy");
    struct Counts {
        int analyses, allocated, released;
    };
    const Counts before = {library.Received().analyses, library.Received().allocated, library.Received().released};
    // The count of analyses is not compared for this double, so its place is filled with 0.
    const Counts noisyBefore = {0, noisy.Received().allocated, noisy.Received().released};
    CECG ecg;
    FillEcg(ecg, 500, 5000);
    CAnnotatedECG annotated;
    {
        // Held by pointer so that the original can be destroyed in mid-test while its copy lives
        // on.
        auto original = std::make_unique<CGLASGOWFiducials>(&ecg, annotated, LibraryOf("good"));
        ASSERT_EQ(original->DoAnalysis(), 0);
        CGLASGOWFiducials copy = *original;
        EXPECT_EQ(copy.StatementList().size(), 3u);
        EXPECT_EQ(copy.Summary(), "Abnormal ECG");
        original.reset();
        EXPECT_EQ(library.Received().released, before.released);
        ASSERT_EQ(copy.DoAnalysis(), 0);
        EXPECT_EQ(copy.StatementList().size(), 6u);

        CGLASGOWFiducials assigned(&ecg, annotated, LibraryOf("noisy"));
        ASSERT_EQ(assigned.DoAnalysis(), 0);
        EXPECT_EQ(assigned.Summary(), "Normal ECG based on available leads");
        assigned = copy;
        // The assignment drops the noisy record, whose sole owner was this object, so its single
        // allocation must already be released here, before the scope ends.
        EXPECT_EQ(noisy.Received().allocated - noisyBefore.allocated, 1);
        EXPECT_EQ(noisy.Received().released - noisyBefore.released, 1);
        EXPECT_EQ(assigned.StatementList().size(), 6u);
        EXPECT_EQ(assigned.Summary(), "Abnormal ECG");
        ASSERT_EQ(assigned.DoAnalysis(), 0);
        EXPECT_EQ(assigned.StatementList().size(), 9u);
        // The record is shared but the texts are not: the last run took the assigned object from 6
        // to 9 statements and left the copy at 6.
        EXPECT_EQ(copy.StatementList().size(), 6u);
        // The three are the runs of the original, the copy and the assigned object after its
        // assignment. Its earlier run was counted by the noisy double.
        EXPECT_EQ(library.Received().analyses - before.analyses, 3);
    }
    EXPECT_EQ(library.Received().allocated - before.allocated, 1);
    EXPECT_EQ(library.Received().released - before.released, 1);
}

TEST(CGlasgowDictionary, BuiltInRowsAreTheKnownOnes)
{
    const CGlasgowDictionary dictionary;
    struct Row
    {
        int group, variant, code;
        const char* text;
        int severity;
    };
    const Row rows[] = {
        {14, 1, 8, "Normal ECG", 0},           {14, 1, 9, "Normal ECG based on available leads", 0},
        {14, 1, 11, "Borderline ECG", 0},      {14, 1, 13, "Technical error", 0},
        {14, 1, 17, "Normal ECG except for rate", 0}, {14, 1, 19, "Normal ECG except for rhythm", 0},
        {14, 1, 88, "No significant change", 0},      {14, 1, 104, "No serial comparison made", 0},
        {1, 1, 1, "Lead(s) unsuitable for analysis:", 1}, {17, 1, 1, "Sinus rhythm", 0},
        {9, 1, 12368, "*** CONSIDER ACUTE ST ELEVATION MI ***", 4},
    };
    for (const Row& row : rows) {
        // The arguments are group, variant, code. The dictionary file has code before variant, so
        // the two are easy to mix up.
        const auto* found = dictionary.Find(CGlasgowDictionary::Short, row.group, row.variant, row.code);
        ASSERT_NE(found, nullptr) << row.text;
        EXPECT_EQ(found->text, row.text);
        EXPECT_EQ(found->severity, row.severity) << row.text;
    }
    // Code 7 (largest severity -1) has no summary row.
    EXPECT_EQ(dictionary.Find(CGlasgowDictionary::Short, 14, 1, 7), nullptr);
    // Eleven rows are spelled out above; the size catches a row added or lost among the others.
    EXPECT_EQ(dictionary.Size(CGlasgowDictionary::Short), 18u);
    EXPECT_EQ(dictionary.Size(CGlasgowDictionary::Long), 0u);
}

TEST(CGlasgowDictionary, FileBesideTheLibraryReplacesTheBuiltInRows)
{
    const Core::CTempFolder folder("glasgowtest");
    // The library is copied so that the dictionary can lie beside it without changing what other
    // tests find next to the shared double.
    std::filesystem::copy_file(LibraryOf("good"), folder.File("mgrilib.so"));
    // The columns are table, group, code, variant, severity and text, separated by tabs. The
    // stream is a temporary, closed at the end of this statement, so the file is complete before
    // the binding reads it.
    std::ofstream(folder.File("GlasgowDictionary.txt"))
        << "# statements of the test\n"
           "short\t17\t1\t1\t0\tSinus rhythm\n"
           "\n"
           "short\t9\t12368\t1\t4\tST elevation\n"
           "short\t1\t1\t1\t2\t~ V3\n"
           "short\t14\t12\t1\t0\tAbnormal ECG\n"
           "long\t17\t1\t1\t0\tSINUS RHYTHM\n";
    CECG ecg;
    FillEcg(ecg, 500, 5000);
    CAnnotatedECG annotated;
    {
        ReportPrinter binding(&ecg, annotated, folder.File("mgrilib.so"));
        // Table 1 is the short one and 2 the long one. The "#" line and the empty line are not
        // counted, which leaves four short rows and one long.
        EXPECT_EQ(binding.GetNumDictionaryEntries(1), 4u);
        EXPECT_EQ(binding.GetNumDictionaryEntries(2), 1u);
        ASSERT_EQ(binding.DoAnalysis(), 0);
        // The continuation row extends the statement before it.
        EXPECT_EQ(binding.StatementList(), (std::vector<std::string>{"Sinus rhythm", "ST elevation V3"}));
        EXPECT_EQ(binding.Summary(), "Abnormal ECG");
    }
    // A file with a broken row is refused whole: the built-in rows stay.
    std::ofstream(folder.File("GlasgowDictionary.txt")) << "short\t17\t1\tone\t0\tSinus rhythm\n";
    ReportPrinter binding(&ecg, annotated, folder.File("mgrilib.so"));
    EXPECT_EQ(binding.GetNumDictionaryEntries(1), 18u);
}

TEST(CGLASGOWFiducials, TextReportOfKnownCodesAndMatrix)
{
    CECG ecg;
    CAnnotatedECG annotated;
    // No analysis is run: the printing methods work on the codes and the matrix passed in, and use
    // the binding for its dictionary.
    const ReportPrinter printer(&ecg, annotated, LibraryOf("good"));
    // A known statement, an empty code, another known one, and a code without a dictionary row.
    // The last still prints its numbers, with an empty text.
    const Glasgow::StatementCode codes[] = {{17, 1, 1}, {0, 0, 0}, {1, 1, 1}, {5, 2, 999}};
    // MatrixSize is in bytes and the entries have two bytes each. The indices below are byte
    // offsets halved for the same reason, so 1260 / 2 is entry 630.
    std::vector<std::int16_t> matrix(Glasgow::MatrixSize / 2, 0);
    for (int k = 0; k < 12; ++k)
        matrix[k] = static_cast<std::int16_t>(10 * k); // P onsets
    // -32768 marks a value that was not measured and prints as "***", here in the aVR column.
    matrix[3] = -32768;
    matrix[1260 / 2] = -30;
    matrix[1262 / 2] = 45;
    // 0x11 sets bits 0 and 4, which turns the first and the fifth flag line to "Yes" and leaves
    // the three between at "No".
    matrix[1362 / 2] = 0x11;
    matrix[1290 / 2] = 120;
    matrix[1292 / 2] = 230;
    matrix[1320 / 2] = 110;

    std::ostringstream report;
    printer.PrintReport(report, "v1", codes, 4, matrix.data(), 1);
    const std::string text = report.str();
    for (const char* line : {
             "Analysis Version: v1\n\nIndividual Lead Measurements\n============================\n\n"
             "               I     II    III    aVR    aVL    aVF     V1     V2  V3/V4R    V4     V5     V6\n"
             "P Ons          0     10     20    ***     40     50     60     70     80     90    100    110  \n",
             "\nQT Int         0      0      0      0      0      0      0      0      0      0      0      0  \n"
             "\n\nGlobal Measurements\n===================\n\nQrsFrontalAxis         -30   PFrontalAxis    45\n",
             "\nFlags        17\n  - P waves found           Yes\n  - Indeterminate QRS axis  No\n"
             "  - Default gender used     No\n  - Default race used       No\n  - Default age used        Yes\n",
             "           Onset       Termination    Duration\n P          120            230           110\n",
             "Interpretation\n==============\n\n\n[17, 1,       1]  Sinus rhythm\n[ 0, 0,       0]   \n"
             "[ 1, 1,       1]  Lead(s) unsuitable for analysis:\n[ 5, 2,     999]  \n\n"
             "[14, 1,       9]  Normal ECG based on available leads\n",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;

    // Without a matrix: the version line and the interpretation; with nothing matched, no summary line.
    std::ostringstream bare;
    // Passes the empty code alone. With no statement matched the largest severity stays at -1, and
    // its summary code 7 has no row.
    printer.PrintReport(bare, "v1", codes + 1, 1, nullptr, 1);
    EXPECT_EQ(bare.str(), "Analysis Version: v1\n\nInterpretation\n==============\n\n\n[ 0, 0,       0]   \n\n\n");
}

TEST(CGLASGOWFiducials, StatementTextTuplesAndMediansPrintings)
{
    CECG ecg;
    CAnnotatedECG annotated;
    const ReportPrinter printer(&ecg, annotated, LibraryOf("good"));
    const Glasgow::StatementCode codes[] = {{17, 1, 1}, {0, 0, 0}, {9, 1, 12368}, {1, 1, 1}};

    std::ostringstream statements;
    printer.PrintStatementText(statements, codes, 4, 1);
    // The empty code gives no line here, unlike in PrintReport. The summary follows from the
    // largest severity, 4, of the third code.
    EXPECT_EQ(statements.str(), "[R]Sinus rhythm\n[H]*** CONSIDER ACUTE ST ELEVATION MI ***\n"
                                "[D]Lead(s) unsuitable for analysis:\n[S]Abnormal ECG\n");

    std::ostringstream tuples;
    printer.PrintTuples(tuples, codes, 2, 1);
    // Group and variant of a statement come out as raw bytes and its code as digits, while the
    // summary (14, 1, 8) is digits throughout. The literal is split because "\x01" directly
    // followed by "1" would be read as one longer escape.
    EXPECT_EQ(tuples.str(), std::string("\x11\x01") + "1\n" + "1418\n");

    // Lead 1 has no samples, and lead 2 has samples but no bit in the mask 0x3. Both must print as
    // zeros, so the number of lines does not depend on which leads are present.
    const std::int16_t lead0[] = {1, -2};
    const std::int16_t* leads[] = {lead0, nullptr, lead0};
    std::ostringstream medians;
    printer.PrintMedians(medians, leads, 3, 2, 0x3);
    // The first three lines are the lead count, the samples per lead and the mask with lead 0
    // leftmost. Then come the values, two per lead.
    EXPECT_EQ(medians.str(), "3\n2\n110\n1\n-2\n0\n0\n0\n0\n");

    EXPECT_EQ(ReportPrinter::IsBlank(" \t\r\n"), 1);
    EXPECT_EQ(ReportPrinter::IsBlank(""), 1);
    EXPECT_EQ(ReportPrinter::IsBlank(" V3"), 0);
}

namespace {

// Carries the patient data for the program binding. LoadECGs does nothing because the tests build
// their recordings themselves.
class TestDocument : public CECGDocument
{
public:
    TestDocument()
        : CECGDocument("Test", "/nowhere/test.xml", {})
    {
    }
    void LoadECGs() override {}
};

// A private TMPDIR per test: the binding's temporary folders land there, and must be gone afterwards.
class GlasgowProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("TMPDIR");
        // The value is copied before setenv, which may invalidate the pointer from getenv. The
        // flag below keeps a variable that was unset apart from one that was empty, so that
        // TearDown can restore either state.
        m_previous = previous ? previous : "";
        m_hadPrevious = previous != nullptr;
        setenv("TMPDIR", m_tmp.Path().c_str(), 1);
        SetPatient(m_document.m_annotatedECG);
    }
    void TearDown() override
    {
        if (m_hadPrevious)
            setenv("TMPDIR", m_previous.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    bool TmpIsEmpty() const { return std::filesystem::is_empty(m_tmp.Path()); }

    // Created with the fixture, before SetUp redirects TMPDIR, so the folder itself lies in the
    // usual place and not inside itself.
    Core::CTempFolder m_tmp{"glasgowtmp"};
    std::string m_previous;
    bool m_hadPrevious = false;
    TestDocument m_document;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A line end closes a line and starts no further one: "a\nb\n" gives two entries. The exact
    // line counts in the tests rely on this.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

// The output files decide, whatever the program's exit status. Every line of the statements counts:
// an empty one, and the empty read at the end, each add a line end; a line longer than 255 characters
// gives its first 255 and the lines after it are still read; "\r\n" ends a line.
TEST_F(GlasgowProgram, OutputFilesGiveTheTextsWhateverTheExitStatus)
{
    const std::string statements = "Sinus rhythm\n\n" + std::string(252, 'x') + "\n\r\nNormal ECG\n";
    for (const char* kind : {"good", "failing"}) {
        CECG ecg;
        FillEcg(ecg, 500, 5000);
        CGLASGOWFiducialsCL binding(&ecg, &m_document, ProgramOf(kind));
        ASSERT_TRUE(binding.DoAnalysisCL()) << kind;
        EXPECT_EQ(binding.Statements(), statements) << kind;
        // The summary is the last line with text, and it also remains part of the statements.
        EXPECT_EQ(binding.Summary(), "Normal ECG") << kind;
        EXPECT_EQ(binding.Report(), "Report of the double\nsecond line\n") << kind;
        EXPECT_TRUE(TmpIsEmpty()) << kind;

        // A copy takes the texts and runs on the same recording.
        CGLASGOWFiducialsCL copy = binding;
        EXPECT_EQ(copy.Statements(), statements) << kind;
        // Starts with no recording, no document and a program that writes nothing. The successful
        // run after the assignment shows that all three were replaced along with the texts.
        CGLASGOWFiducialsCL assigned(nullptr, nullptr, ProgramOf("silent"));
        assigned = binding;
        EXPECT_EQ(assigned.Summary(), "Normal ECG") << kind;
        EXPECT_TRUE(assigned.DoAnalysisCL()) << kind;
        EXPECT_EQ(assigned.Report(), "Report of the double\nsecond line\n") << kind;
    }
}

TEST_F(GlasgowProgram, ProgramGetsItsArgumentsAndAPrivateInputFile)
{
    CECG ecg;
    // The leads III, aVR, aVL and aVF are left out, which must show as four zeros in the lead
    // string "110000111111" below.
    for (const auto code : {LeadSpecification::I, LeadSpecification::II, LeadSpecification::V1, LeadSpecification::V2,
                            LeadSpecification::V3, LeadSpecification::V4, LeadSpecification::V5, LeadSpecification::V6})
        AddLead(ecg, code, 500, 5000);
    CGLASGOWFiducialsCL binding(&ecg, &m_document, ProgramOf("echo"));
    ASSERT_TRUE(binding.DoAnalysisCL());
    EXPECT_EQ(binding.Summary(), "Echo");
    const std::vector<std::string> lines = Lines(binding.Report());
    ASSERT_GT(lines.size(), 25u);
    EXPECT_EQ(lines[0], ProgramOf("echo"));
    EXPECT_EQ(std::filesystem::path(lines[1]).filename(), "Input.txt");
    // The two output paths lie in a temporary folder with a name unknown here, so they are
    // compared with themselves for position and by file name afterwards.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 10),
              (std::vector<std::string>{"-noisecheck", "-dict", "short", "-interp", lines[6], "-report", lines[8], "input mode 600"}));
    EXPECT_EQ(std::filesystem::path(lines[6]).filename(), "Statements.txt");
    EXPECT_EQ(std::filesystem::path(lines[8]).filename(), "Report.txt");
    // The folder and the input file (mode 600 above) are open to their owner alone, as the input
    // holds data about the patient.
    EXPECT_EQ(lines[10], "folder mode 700");
    EXPECT_EQ(lines[11], "--");
    // The "--" line ends what the double says about its call; from here on the report is the
    // content of the input file.
    const std::vector<std::string> input(lines.begin() + 12, lines.end());
    // Twelve header lines, then one sample per line, lead after lead. The first sample of the
    // first lead and the last of the eighth are checked below to fix that order.
    ASSERT_EQ(input.size(), 12u + 8u * 5000u);
    EXPECT_EQ(std::vector<std::string>(input.begin(), input.begin() + 12),
              (std::vector<std::string>{"F", "C", "13504", "Adult", "0 0", "0 0", "0", "50 100", "110000111111", "200",
                                        "500", "5000"}));
    EXPECT_EQ(input[12], std::to_string(ecg[0]->m_samples[0]));
    EXPECT_EQ(input.back(), std::to_string(ecg[7]->m_samples[4999]));
    EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(GlasgowProgram, WithoutBirthDateAgeIsMinusOneAnd1000HzIsInterpolated)
{
    // An empty birth date replaces the one from SetUp, and "un" must be passed on as "U".
    TESSARK::Subject::SetDob(m_document.m_annotatedECG, "", "%Y%m%d");
    TESSARK::Subject::SetGender(m_document.m_annotatedECG, "un");
    CECG ecg;
    AddLead(ecg, LeadSpecification::V4, 1000, 10000);
    CGLASGOWFiducialsCL binding(&ecg, &m_document, ProgramOf("echo"));
    ASSERT_TRUE(binding.DoAnalysisCL());
    const std::vector<std::string> lines = Lines(binding.Report());
    const std::vector<std::string> input(lines.begin() + 12, lines.end());
    ASSERT_EQ(input.size(), 12u + 5000u);
    EXPECT_EQ(input[0], "U");
    EXPECT_EQ(input[2], "-1");
    // V4 is the tenth of the twelve leads, so the tenth character is the 1.
    EXPECT_EQ(input[8], "000000000100");
    // 10000 samples at 1000 Hz become 5000 at 500 Hz. One value from the middle is compared, at 12
    // header lines plus its index.
    const std::vector<short> expected = SignalAnalysis::InterpolateLead(ecg[0]->m_samples, 1000, 500);
    EXPECT_EQ(input[12 + 1234], std::to_string(expected[1234]));
}

TEST_F(GlasgowProgram, FailuresReturnFalseKeepTheTextsAndLeaveNoFile)
{
    struct Case
    {
        const char* name;
        std::string program;
        std::size_t samples;
        std::int32_t offset;
    };
    // The "echo" program succeeds when it is run, so in the last two cases the failure must come
    // from the check of the recording. 4950 samples at 500 Hz are 9.9 s.
    const Case cases[] = {
        {"program writing nothing", ProgramOf("silent"), 5000, 0},
        {"program writing no report", ProgramOf("noreport"), 5000, 0},
        {"program writing no statements", ProgramOf("nostatements"), 5000, 0},
        {"hanging program", ProgramOf("hang"), 5000, 0},
        {"missing program", Doubles + "/nowhere/GriAnlys", 5000, 0},
        {"bare program name", "GriAnlys", 5000, 0},
        {"9.9 s", ProgramOf("echo"), 4950, 0},
        {"start offset", ProgramOf("echo"), 5000, 3},
    };
    for (const Case& c : cases) {
        CECG ecg;
        FillEcg(ecg, 500, c.samples);
        // An offset in one lead is enough for refusal; the cases with 0 leave the recording valid.
        ecg[2]->m_startOffset = c.offset;
        CGLASGOWFiducialsCL binding(&ecg, &m_document, c.program);
        // Bounds the wait for the hanging program, which would otherwise hold up the test run.
        binding.SetTimeout(300);
        EXPECT_FALSE(binding.DoAnalysisCL()) << c.name;
        EXPECT_TRUE(TmpIsEmpty()) << c.name;
        // When just one of the two output files is missing, the text from the other must not be
        // kept either.
        EXPECT_EQ(binding.Summary(), "") << c.name;
        EXPECT_EQ(binding.Report(), "") << c.name;
    }
}
