#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGDocument.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/CHarnelECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelModule.h"
#include "core/CLogHandler.h"
#include "core/CLogRecord.h"
#include "core/CLogger.h"
#include "core/LargeMemory.h"
#include "core/LogLevel.h"
#include "core/TempFiles.h"
#include "core/tests/MemoryLimitedRun.h"
#include "core/tests/PlatformTestSupport.h"
#include "core/tests/UserLocale.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/CTextDivertingStream.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace ZEVO;
using ZEVO::Harnel::CHarnelECGDocument;
using ZEVO::Harnel::CHarnelECGManager;

namespace {

std::string Data(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

// Scratch files in a folder of this test program's own: test programs that run side by side
// never meet in it.
std::string Scratch(const std::string& name)
{
    static const ZEVO::Core::CTempFolder folder("harnel");
    return folder.File(name);
}

// Every record the reader writes while a test runs.
class CRecordCapture : public Logging::CLogHandler
{
public:
    CRecordCapture() : CLogHandler(0), m_logger("PluginSystem")
    {
        m_logger.AddHandler(this);
        InputPlugins::SetPluginLogger(&m_logger);
    }
    ~CRecordCapture() override
    {
        InputPlugins::SetPluginLogger(nullptr);
        m_logger.RemoveHandler(this);
    }
    void Publish(Logging::CLogRecord& record) override
    {
        if (record.m_level == Logging::WARNING)
            warnings.push_back(record.m_message);
    }
    bool Warned(const std::string& text) const
    {
        return std::find(warnings.begin(), warnings.end(), text) != warnings.end();
    }
    std::vector<std::string> warnings;

private:
    Logging::CLogger m_logger;
};

class HarnelReader : public ::testing::Test
{
protected:
    void SetUp() override { Harnel::SetHarnelFolder(Data("no_plugin_files")); }
    void TearDown() override { Harnel::SetHarnelFolder({}); }

    std::unique_ptr<CECGDocument> Load(const std::string& name)
    {
        auto document = m_manager.CreateDocument(Data(name), {});
        document->LoadECGs();
        return document;
    }

    std::string LoadError(const std::string& name)
    {
        try {
            Load(name);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no error";
    }

    CRecordCapture m_log;
    CHarnelECGManager m_manager;
};

std::vector<short> Samples(const CECG& ecg, unsigned index)
{
    return ecg.GetChannel(index)->m_samples;
}

} // namespace

TEST_F(HarnelReader, RecognisesAnnotatedEcgFilesOnly)
{
    EXPECT_TRUE(m_manager.CanOpenFile(Data("one_series_500hz.xml")));
    EXPECT_TRUE(m_manager.CanOpenFile(Data("four_series.xml")));
    EXPECT_TRUE(m_manager.CanOpenFile(Data("series_without_time.xml")));
    EXPECT_TRUE(m_log.warnings.empty());

    EXPECT_FALSE(m_manager.CanOpenFile(Data("other_root.xml")));
    EXPECT_TRUE(m_log.Warned("File NOT supported or NOT valid"));
    m_log.warnings.clear();
    EXPECT_FALSE(m_manager.CanOpenFile(Data("not_xml.xml")));
    ASSERT_EQ(m_log.warnings.size(), 1u) << "the model's parse error is logged";
    EXPECT_FALSE(m_log.warnings[0].empty());
    EXPECT_FALSE(m_manager.CanOpenFile(Data("does_not_exist.xml")));
    EXPECT_FALSE(m_manager.CanOpenFile(TEST_DATA_DIR));
}

// A pipe would block the XML reader for ever: only regular files are read.
TEST_F(HarnelReader, PipesAndDevicesAreRefusedWithoutBlocking)
{
    const std::string pipe = Scratch("pipe.xml");
    std::remove(pipe.c_str());
    ASSERT_TRUE(ZEVO::Testing::MakeNamedPipe(pipe));
    EXPECT_FALSE(m_manager.CanOpenFile(pipe));
    EXPECT_TRUE(m_log.Warned("'" + pipe + "' is not a regular file"));
    try {
        m_manager.CreateDocument(pipe, {});
        ADD_FAILURE() << "a pipe became a document";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "'" + pipe + "' is not a regular file");
    }
    auto stub = m_manager.CreateDocumentStub(pipe, 1);
    EXPECT_THROW(stub->LoadECGs(), std::runtime_error);
    std::remove(pipe.c_str());
    EXPECT_FALSE(m_manager.CanOpenFile("/dev/zero"));
}

TEST_F(HarnelReader, ExpectedEcgCountComesFromTheHeader)
{
    struct Case {
        const char* file;
        unsigned expected;
    };
    for (const Case& c : {Case{"one_series_500hz.xml", 1}, Case{"four_series.xml", 4}, Case{"series_without_time.xml", 2},
                          Case{"five_series.xml", 5}, Case{"series_all_without_time.xml", 1}}) {
        auto document = m_manager.CreateDocument(Data(c.file), {});
        EXPECT_EQ(document->m_expectedECGs, c.expected) << c.file;
        EXPECT_EQ(document->size(), 0u) << "ECGs are read lazily";
        document->LoadECGs();
        EXPECT_EQ(document->size(), c.expected) << c.file;
    }
}

TEST_F(HarnelReader, FirstSeriesWithoutTimeStillBecomesEcgOne)
{
    auto document = Load("series_without_time.xml");
    ASSERT_EQ(document->size(), 2u);
    const CECG& first = *document->at(0);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first.GetChannel(0)->m_lead.m_label, "I");
    EXPECT_EQ(document->at(1)->GetChannel(0)->m_lead.m_label, "V1");
}

TEST_F(HarnelReader, DecodesLeadsOfOneSeries)
{
    auto document = Load("one_series_500hz.xml");
    EXPECT_EQ(document->m_formatName, "Harnel");
    ASSERT_EQ(document->size(), 1u);
    const CECG& ecg = *document->at(0);
    EXPECT_EQ(ecg.m_text, "None");
    ASSERT_EQ(ecg.size(), 2u);
    const auto* lead = ecg.GetChannel(0);
    EXPECT_EQ(lead->m_lead.m_code, LeadSpecification::I);
    EXPECT_EQ(lead->m_sampleRate, 500u);
    EXPECT_EQ(lead->m_resolution, 200u);
    EXPECT_EQ(lead->m_startOffset, 0);
    EXPECT_EQ(lead->m_samples, (std::vector<short>{10, -5, -32768, 7, 1, 2, 3, 4}));
    EXPECT_EQ(Samples(ecg, 1), (std::vector<short>{20, 21, 22, 23, 24, 25, 26, 27}));
}

TEST_F(HarnelReader, RelativeHeadsOffsetsAndLeadsAcrossSequenceSets)
{
    auto document = Load("relative_time_two_sets.xml");
    const CECG& ecg = *document->at(0);
    ASSERT_EQ(ecg.size(), 3u);
    const auto* avr = ecg.FindChannel(LeadSpecification::AVR);
    ASSERT_NE(avr, nullptr);
    EXPECT_EQ(avr->m_startOffset, 750) << "1.5 s at 500 Hz";
    EXPECT_EQ(avr->m_lead.m_label, "aVR");
    EXPECT_EQ(avr->m_samples, (std::vector<short>{1, 2, 3, 7, 8})) << "aVRneg is the same lead: appended";
    const auto* custom = ecg.GetChannel(1);
    EXPECT_EQ(custom->m_lead.m_code, LeadSpecification::CUSTOM_LEAD);
    EXPECT_EQ(custom->m_lead.m_label, "MDC_ECG_LEAD_X") << "no vocabulary: the code is the label";
    const auto* v1 = ecg.GetChannel(2);
    EXPECT_EQ(v1->m_lead.m_code, LeadSpecification::V1);
    EXPECT_EQ(v1->m_startOffset, 0);
}

TEST_F(HarnelReader, SmallScalesDivideDigitsByAPowerOfTen)
{
    auto document = Load("scale_half_microvolt.xml");
    const CECG& ecg = *document->at(0);
    ASSERT_EQ(ecg.size(), 2u);
    EXPECT_EQ(ecg.GetChannel(0)->m_sampleRate, 500u) << "increment 2 ms";
    EXPECT_EQ(ecg.GetChannel(0)->m_resolution, 200u);
    EXPECT_EQ(Samples(ecg, 0), (std::vector<short>{2, -1, 0}));
    EXPECT_EQ(ecg.GetChannel(1)->m_resolution, 200u) << "a scale without unit is in uV";
}

TEST_F(HarnelReader, HeadBeyondTheSeriesEndIsSetToZero)
{
    auto document = Load("head_beyond_series_end.xml");
    EXPECT_EQ(document->at(0)->GetChannel(0)->m_startOffset, 0);
    EXPECT_TRUE(m_log.Warned("Unable to decode the head value for the sequenceSet. Automatically set to ZERO"));
}

TEST_F(HarnelReader, BrokenTimeAxesGiveTheReadersErrorText)
{
    struct Case {
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        {"bad_increment_zero.xml", "Unable to decode the time sequence of component 1, sequenceSet 1. Cannot load file."},
        {"bad_increment_text.xml", "Unable to decode the time sequence of component 1, sequenceSet 1. Cannot load file."},
        {"bad_head_date.xml",
         "Unable to decode the date time yesterday of component 1, sequenceSet 1. Cannot load file."},
    };
    for (const Case& c : cases) {
        m_log.warnings.clear();
        EXPECT_EQ(LoadError(c.file), c.error) << c.file;
        EXPECT_TRUE(m_log.Warned(c.error)) << c.file;
    }
}

TEST_F(HarnelReader, ScaleOfZeroOrBelowSkipsTheLeadWithAWarning)
{
    auto document = Load("bad_scale_zero.xml");
    const CECG& ecg = *document->at(0);
    ASSERT_EQ(ecg.size(), 1u);
    EXPECT_EQ(ecg.GetChannel(0)->m_lead.m_code, LeadSpecification::III);
    EXPECT_TRUE(m_log.Warned("Unable to decode the scale 0 of component 2, sequenceSet 1. The lead is skipped."));
    EXPECT_TRUE(m_log.Warned("Unable to decode the scale -5 of component 3, sequenceSet 1. The lead is skipped."));
}

TEST_F(HarnelReader, ScaleThatIsNoNumberIsAConversionError)
{
    EXPECT_EQ(LoadError("bad_scale_text.xml"), "Unable to decode a number of the waveform. Cannot load file.");
}

TEST_F(HarnelReader, DigitsOutsideSixteenBitsAreClamped)
{
    auto document = Load("digits_out_of_range.xml");
    EXPECT_EQ(Samples(*document->at(0), 0), (std::vector<short>{32767, 32767, -32767, -32767, 32767, -32768, 5}));
    EXPECT_TRUE(m_log.Warned("Error while converting sample x"));
    EXPECT_TRUE(m_log.Warned("4 samples of component 2, sequenceSet 1 lie outside the 16-bit range and were clamped "
                             "to +/-32767."));
}

// The program takes the C library's locale from the user's environment: a decimal comma or a
// Turkish 'i' changes neither the samples of digits beyond a double's range nor the leads that
// lower-case codes name.
TEST_F(HarnelReader, ReadsTheSameInEveryLocale)
{
    for (const char* name : ZEVO::Core::Testing::UserLocales) {
        SCOPED_TRACE(name);
        const ZEVO::Core::Testing::CUserLocale locale(name);
        ASSERT_TRUE(locale.IsSet()) << "the locale is not installed";
        m_log.warnings.clear();
        auto document = Load("lower_case_leads_digits_beyond_double.xml");
        const CECG& ecg = *document->at(0);
        ASSERT_EQ(ecg.size(), 3u);
        const std::pair<LeadSpecification::LEAD_SPECIFICATION, const char*> leads[] = {
            {LeadSpecification::I, "I"}, {LeadSpecification::II, "II"}, {LeadSpecification::III, "III"}};
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_EQ(ecg.GetChannel(i)->m_lead.m_code, leads[i].first) << i;
            EXPECT_EQ(ecg.GetChannel(i)->m_lead.m_label, leads[i].second) << i;
        }
        EXPECT_EQ(Samples(ecg, 0), (std::vector<short>{32767, -32767, 0, 5}));
        EXPECT_TRUE(m_log.Warned("2 samples of component 2, sequenceSet 1 lie outside the 16-bit range and were "
                                 "clamped to +/-32767."));
    }
}

TEST_F(HarnelReader, StartOffsetOutOfRangeBecomesZero)
{
    for (const char* file : {"bad_start_offset.xml", "head_beyond_calendar.xml"}) {
        m_log.warnings.clear();
        auto document = Load(file);
        EXPECT_EQ(document->at(0)->GetChannel(0)->m_startOffset, 0) << file;
        EXPECT_TRUE(m_log.Warned("Unable to decode the head value for the sequenceSet. Automatically set to ZERO"))
            << file;
    }
}

TEST_F(HarnelReader, MedianRRFromItsHeartRate)
{
    auto document = Load("median_with_heart_rate.xml");
    const CECG& ecg = *document->at(0);
    ASSERT_EQ(ecg.m_medians.size(), 1u);
    EXPECT_FLOAT_EQ(ecg.GetMedian(0)->m_rrInterval, 800.0f);
    EXPECT_EQ(ecg.GetMedian(0)->GetChannel(0)->m_samples, (std::vector<short>{1, 2, 3, 2, 1}));
}

TEST_F(HarnelReader, HeartRateOfZeroLeavesRRUnsetWithAWarning)
{
    auto document = Load("bad_heart_rate_zero.xml");
    EXPECT_EQ(document->at(0)->GetMedian(0)->m_rrInterval, 0.0f);
    EXPECT_TRUE(m_log.Warned("Unable to compute the RR interval of the representative beat from the heart rate 0 bpm."));
}

TEST_F(HarnelReader, ProgressOfDocumentCreation)
{
    std::vector<std::pair<int, int>> calls;
    const auto progress = [&calls](int done, int total) { calls.emplace_back(done, total); };
    m_manager.CreateDocument(Data("one_series_500hz.xml"), progress);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    calls.clear();
    EXPECT_THROW(m_manager.CreateDocument(Data("not_xml.xml"), progress), std::runtime_error);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}}));
}

// A stub's count is what its file held when it was saved, or what its state file was made to say:
// the first load builds one ECG for each series the file holds now, none on an empty series.
TEST_F(HarnelReader, StubBuildsTheECGsItsFileHolds)
{
    struct Case
    {
        const char* file;
        int stubCount;
        std::size_t ecgs;
    };
    for (const Case& c : {Case{"one_series_500hz.xml", 1, 1}, Case{"one_series_500hz.xml", 2, 1},
                          Case{"one_series_500hz.xml", 65535, 1}, Case{"five_series.xml", 1, 5},
                          Case{"five_series.xml", 5, 5}, Case{"five_series.xml", 6, 5}}) {
        SCOPED_TRACE(std::string(c.file) + " as a stub of " + std::to_string(c.stubCount));
        auto stub = m_manager.CreateDocumentStub(Data(c.file), c.stubCount);
        EXPECT_EQ(stub->m_expectedECGs, c.stubCount);
        EXPECT_EQ(stub->size(), 0u);
        stub->LoadECGs();
        ASSERT_EQ(stub->size(), c.ecgs);
        EXPECT_EQ(stub->m_expectedECGs, c.ecgs) << "the document is loaded";
        for (std::size_t n = 0; n < c.ecgs; ++n)
            EXPECT_GT(stub->at(n)->size(), 0u) << "ECG " << n + 1 << " has its leads";
        const CECG* first = stub->at(0).get();
        stub->LoadECGs();
        EXPECT_EQ(stub->at(0).get(), first) << "a loaded document is not read again";
    }

    auto empty = m_manager.CreateDocumentStub(Data("no_series.xml"), 2);
    try {
        empty->LoadECGs();
        ADD_FAILURE() << "a file without series loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The file holds no ECG series. Cannot load file.");
    }
    EXPECT_EQ(empty->size(), 0u);

    auto missing = m_manager.CreateDocumentStub(Data("gone.xml"), 3);
    EXPECT_EQ(missing->m_expectedECGs, 3u);
    EXPECT_THROW(missing->LoadECGs(), std::runtime_error);
    EXPECT_EQ(missing->size(), 0u);
    auto none = m_manager.CreateDocumentStub(Data("gone.xml"), 0);
    EXPECT_NO_THROW(none->LoadECGs()) << "a document expecting no ECG never reads its file";
}

TEST_F(HarnelReader, IniFileCorrectsTheHeaderAfterEveryRead)
{
    Harnel::SetHarnelFolder(Data("with_ini"));
    auto document = m_manager.CreateDocument(Data("one_series_500hz.xml"), {});
    std::string site;
    document->m_annotatedECG.GetTag("/AnnotatedECG/id/@extension", &site, nullptr);
    EXPECT_EQ(site, "0b1c2d3e-0000-4000-8000-000000000001") << "taken by XPath with the ns prefix";
    document->LoadECGs();
    site.clear();
    document->m_annotatedECG.GetTag("/AnnotatedECG/id/@extension", &site, nullptr);
    EXPECT_EQ(site, "0b1c2d3e-0000-4000-8000-000000000001") << "applied again after the full read";
}

// Every cut of a good file short of its last '>' is refused, on the first read as on a stub's,
// with the parser's error for that file (the recognition looks at the root only and may take a
// cut); the whole file reads.
TEST_F(HarnelReader, EveryPrefixOfAGoodFileFailsCleanly)
{
    std::ifstream in(Data("median_with_heart_rate.xml"), std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(content.empty());
    const std::size_t complete = content.rfind('>') + 1;
    const std::string prefixFile = Scratch("prefix.xml");
    const std::string parseError = "Error during parsing: '" + prefixFile + "'\n Exception message is:\n";
    const auto refusal = [](const std::function<void()>& read) -> std::string {
        try {
            read();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no error";
    };
    for (std::size_t length = 0; length <= complete; ++length) {
        SCOPED_TRACE(length);
        std::ofstream(prefixFile, std::ios::binary | std::ios::trunc) << content.substr(0, length);
        const std::string opened = refusal([&] { m_manager.CreateDocument(prefixFile, {})->LoadECGs(); });
        auto stub = m_manager.CreateDocumentStub(prefixFile, 1);
        const std::string reloaded = refusal([&] { stub->LoadECGs(); });
        if (length == complete) {
            EXPECT_EQ(opened, "no error");
            EXPECT_EQ(reloaded, "no error");
            continue;
        }
        for (const std::string& error : {opened, reloaded}) {
            EXPECT_EQ(error.rfind(parseError, 0), 0u) << error;
            EXPECT_GT(error.size(), parseError.size() + 1) << "the parser says why";
            EXPECT_EQ(error.back(), '\n');
        }
        EXPECT_TRUE(stub->empty());
    }
    std::remove(prefixFile.c_str());
}

TEST_F(HarnelReader, AnnotationsComeInWithTimesLeadsAndLevels)
{
    auto document = Load("annotations_realistic.xml");
    const CECG& ecg = *document->at(0);
    ASSERT_EQ(ecg.m_annotationSets.size(), 1u);
    CECGAnnotationSet& set = *ecg.m_annotationSets[0];
    const auto first = [&set](AnnotationType::ANNOTATION_TYPE type) {
        const auto found = set.GetAnnotationsById(CAnnotationID(type));
        return found.empty() ? nullptr : found.front();
    };
    // The P wave on lead II: +100 ms to +220 ms at 500 Hz.
    ASSERT_TRUE(first(AnnotationType::P_ONSET));
    EXPECT_EQ(first(AnnotationType::P_ONSET)->x1, 50.0f);
    EXPECT_EQ(first(AnnotationType::P_OFFSET)->x1, 110.0f);
    EXPECT_EQ(first(AnnotationType::P_OFFSET)->m_lead.m_code, LeadSpecification::II);
    // The same times on V1, whose channel starts at sample 20.
    EXPECT_EQ(first(AnnotationType::T_ONSET)->x1, 30.0f);
    EXPECT_EQ(first(AnnotationType::T_OFFSET)->x1, 90.0f);
    // Relative times without units under the beat; an onset before the start stays unset.
    EXPECT_EQ(first(AnnotationType::Q_ONSET)->x1, 50.0f);
    const auto offsets = set.GetAnnotationsById(CAnnotationID(AnnotationType::S_OFFSET));
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(offsets[0]->x1, 110.0f);
    EXPECT_FALSE(first(AnnotationType::R_ONSET));
    ASSERT_TRUE(first(AnnotationType::R_OFFSET));
    EXPECT_EQ(first(AnnotationType::R_OFFSET)->x1, 150.0f);
    EXPECT_NE(set.GetParent(first(AnnotationType::R_OFFSET).get()), nullptr) << "markers stay under their beat";
    // The R level: 1.2 mV at 200 units per mV; a level that is no number stays unset.
    const auto r = set.GetAnnotationsById(CAnnotationID(AnnotationMode::LEVEL, "MDC_ECG_AMPL_R"));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->y1, 240.0f);
    EXPECT_EQ(r[0]->y2, 240.0f);
    const auto s = set.GetAnnotationsById(CAnnotationID(AnnotationMode::LEVEL, "MDC_ECG_AMPL_S"));
    ASSERT_EQ(s.size(), 1u);
    EXPECT_TRUE(std::isnan(s[0]->y1));
    EXPECT_EQ(first(AnnotationType::HR)->m_text, "75 bpm");
    const auto unknown = set.GetAnnotationsByMode(AnnotationMode::UNKNOWN);
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0]->m_id.m_label, "SITE_NOTE");
    const auto remarks = set.GetAnnotationsById(CAnnotationID(AnnotationMode::INTERPRETATION, "Technician remark"));
    ASSERT_EQ(remarks.size(), 1u);
    EXPECT_EQ(remarks[0]->m_text, "Patient moved");
    // The annotation without a label is left out, with warnings for it and the unreadable level.
    EXPECT_GE(m_log.warnings.size(), 2u);
    EXPECT_TRUE(set.GetAnnotationsById(CAnnotationID(AnnotationMode::INTERPRETATION, "nameless")).empty());
}

// Damaged copies of good files (bytes replaced by characters that matter to XML, numbers and
// dates) are read or refused, never a crash: a deterministic stand-in for fuzzing.
TEST_F(HarnelReader, DamagedFilesAreReadOrRefusedCleanly)
{
    const char replacements[] = {'<', '>', '"', '-', '9', '0', '.', 'e', ' ', '/', '&', 'x'};
    const std::string damagedFile = Scratch("damaged.xml");
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (const char* name : {"median_with_heart_rate.xml", "annotations_realistic.xml", "relative_time_two_sets.xml"}) {
        std::ifstream in(Data(name), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (int round = 0; round < 150; ++round) {
            std::string damaged = content;
            for (int flips = 1 + static_cast<int>(next() % 3); flips > 0; --flips)
                damaged[next() % damaged.size()] = replacements[next() % sizeof replacements];
            std::ofstream(damagedFile, std::ios::binary | std::ios::trunc) << damaged;
            if (!m_manager.CanOpenFile(damagedFile))
                continue;
            // Read whole, or refused with a parse error for the file or one of the reader's texts.
            try {
                auto document = m_manager.CreateDocument(damagedFile, {});
                document->LoadECGs();
                EXPECT_EQ(document->size(), document->m_expectedECGs) << name << " round " << round;
            } catch (const std::runtime_error& e) {
                const std::string error = e.what();
                const std::string ending = "Cannot load file.";
                const bool parseError = error.rfind("Error during parsing: '" + damagedFile + "'", 0) == 0;
                const bool readerError = error.size() > ending.size() &&
                                         error.compare(error.size() - ending.size(), ending.size(), ending) == 0;
                EXPECT_TRUE(parseError || readerError) << name << " round " << round << ": " << error;
            }
        }
    }
    std::remove(damagedFile.c_str());
}

TEST_F(HarnelReader, MediansNestedTooDeeplyAreLeftOut)
{
    auto document = Load("nested_medians.xml");
    const CECG* level = document->at(0).get();
    int depth = 0;
    while (level->GetMedian(0)) {
        level = level->GetMedian(0);
        ++depth;
        ASSERT_EQ(level->GetChannel(0)->m_samples, (std::vector<short>{1, 2, 3}));
    }
    EXPECT_EQ(depth, 8) << "eight levels of representative beats below the series";
    EXPECT_TRUE(m_log.Warned("Representative beats nested too deeply were left out."));
}

TEST_F(HarnelReader, MissingVocabulariesCostOnlyLabels)
{
    auto document = Load("one_series_500hz.xml");
    ASSERT_EQ(document->size(), 1u);
    ASSERT_EQ(m_log.warnings.size(), 3u);
    EXPECT_EQ(m_log.warnings[0].rfind("Unable to load publicCodeSystems file. Possible reason:\n", 0), 0u)
        << m_log.warnings[0];
    EXPECT_EQ(m_log.warnings[1], "Unable to locate privateCodeSystems file. Codes Mapping functionality will not be used.");
    EXPECT_EQ(m_log.warnings[2],
              "Unable to locate customerCodeSystems file. Codes Mapping functionality will not be used.");
}

// The vocabularies are read once for many ECGs, but a change of their files (even in place with
// their times put back) is seen at the next load, and every load says what they lack.
TEST_F(HarnelReader, VocabulariesChangedOnDiskAreReadAgain)
{
    const auto folder = std::filesystem::path(Scratch("vocabularies"));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    Harnel::SetHarnelFolder(folder.string());
    const auto customer = [](const std::string& label) {
        return "<?xml version=\"1.0\"?><CustomerCodeSystems><CodeSystem><OID>2.16.840.1.113883.6.24</OID>"
               "<Name>Leads</Name><description>leads</description><Version>1</Version><item>"
               "<code>MDC_ECG_LEAD_X</code><displayName>" +
               label + "</displayName><code_description>x</code_description></item></CodeSystem></CustomerCodeSystems>";
    };
    const auto writeCustomer = [&](const std::string& label) {
        std::ofstream(folder / "customerCodeSystems.xml", std::ios::binary | std::ios::trunc) << customer(label);
    };
    const auto customLabel = [&] {
        m_log.warnings.clear();
        return Load("relative_time_two_sets.xml")->at(0)->GetChannel(1)->m_lead.m_label;
    };

    writeCustomer("Lead X");
    EXPECT_EQ(customLabel(), "Lead X");
    EXPECT_EQ(customLabel(), "Lead X");
    EXPECT_EQ(m_log.warnings.size(), 2u) << "public and private vocabularies missing, at every load";
    writeCustomer("Lead X of the sponsor");
    EXPECT_EQ(customLabel(), "Lead X of the sponsor");
    ASSERT_TRUE(ZEVO::Testing::RewriteKeepingTimes((folder / "customerCodeSystems.xml").string(),
                                                   customer("Lead Y of the sponsor")));
    EXPECT_EQ(customLabel(), "Lead Y of the sponsor") << "rewritten in place, its times put back";
    std::filesystem::remove(folder / "customerCodeSystems.xml");
    EXPECT_EQ(customLabel(), "MDC_ECG_LEAD_X");
    EXPECT_TRUE(m_log.Warned("Unable to locate customerCodeSystems file. Codes Mapping functionality will not be used."));
    std::filesystem::remove_all(folder);
}

namespace {

std::string ParseError(const std::string& path, const std::string& message)
{
    return "Error during parsing: '" + path + "'\n Exception message is:\n" + message + "\n";
}

// A fixture written at run time (too large, or too deep, to keep as a file).
std::string WriteScratch(const std::string& name, const std::string& text)
{
    const std::string path = Scratch(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

} // namespace

// Hostile and malformed files, each with the sound result: read right, refused, or an error that
// says why. Never a wrong picture without a word, a hang or an empty document taken for a success.
TEST_F(HarnelReader, HostileAndMalformedFiles)
{
    std::ifstream in(Data("one_series_500hz.xml"), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t afterId = good.find("<code");
    std::string bomb = "<!DOCTYPE AnnotatedECG [<!ENTITY e \"" + std::string(300000, '7') + "\">]>\n";
    bomb += good.substr(good.find("<AnnotatedECG"));
    std::string uses;
    for (int i = 0; i < 99; ++i)
        uses += "&e; ";
    bomb.replace(bomb.find("10 -5"), 5, uses);
    std::string deep = good.substr(0, afterId);
    for (int i = 0; i < 1100; ++i)
        deep += "<x>";
    for (int i = 0; i < 1100; ++i)
        deep += "</x>";
    deep += good.substr(afterId);

    // How the file comes out: refused by recognition, failing to open or load with the text, or
    // read and checked.
    enum class Outcome { Refused, Error, Read };
    struct Case {
        std::string file;
        Outcome outcome;
        std::string text; // the error text, or a warning that must have been logged
        std::function<void(const CECGDocument&)> check;
    };
    const auto samples = [](unsigned ecg, unsigned lead, std::vector<short> expected) {
        return [=](const CECGDocument& document) {
            ASSERT_GT(document.size(), ecg);
            ASSERT_GT(document.at(ecg)->size(), lead);
            EXPECT_EQ(document.at(ecg)->GetChannel(lead)->m_samples, expected);
        };
    };
    const std::string truncated = Data("truncated_in_waveform.xml");
    const std::string entity = Data("external_entity_in_digits.xml");
    const std::string badUtf8 = Data("bad_utf8_in_text.xml");
    const std::string deepFile = WriteScratch("deep.xml", deep);
    const std::string bombFile = WriteScratch("entity_bomb.xml", bomb);
    const Case cases[] = {
        // An internal entity that would expand far beyond the file is refused at its declaration.
        {bombFile, Outcome::Error,
         ParseError(bombFile, "The entities declared in the document could expand to more than the size of the file"),
         {}},
        // Every series becomes an ECG, with or without its time; none at all is an error.
        {Data("five_series.xml"), Outcome::Read, "",
         [](const CECGDocument& document) {
             ASSERT_EQ(document.size(), 5u);
             EXPECT_EQ(document.at(4)->GetChannel(0)->m_samples, (std::vector<short>{0, 5, 10, 15}));
         }},
        {Data("series_all_without_time.xml"), Outcome::Read, "", samples(0, 0, {1, 2, 3})},
        {Data("no_series.xml"), Outcome::Error, "The file holds no ECG series. Cannot load file.", {}},
        // Unreadable pieces keep their places as missing samples; numbers too large for a double
        // are clamped like the others.
        {Data("digits_unreadable.xml"), Outcome::Read, "Error while converting sample abc",
         samples(0, 0, {1, -32768, 2, 32767, -32767, 32767, 3})},
        // The time sequence after the leads still gives their rate and start.
        {Data("time_after_leads.xml"), Outcome::Read, "",
         [](const CECGDocument& document) {
             ASSERT_EQ(document.at(0)->size(), 2u);
             const auto* second = document.at(0)->GetChannel(1);
             EXPECT_EQ(second->m_sampleRate, 500u);
             EXPECT_EQ(second->m_startOffset, 500) << "1 s after the series start";
             EXPECT_EQ(second->m_samples, (std::vector<short>{4, 5, 6}));
         }},
        // A type named with its namespace prefix is that type.
        {Data("prefixed_xsi_type.xml"), Outcome::Read, "", samples(0, 0, {7, 8, 9})},
        // The document element must be spelled as the full read reads it.
        {Data("root_other_case.xml"), Outcome::Refused, "File NOT supported or NOT valid", {}},
        // An annotated ECG that cannot be parsed says why. The header's read passes over the
        // waveform, whose outermost element is the last it saw start.
        {truncated, Outcome::Error,
         ParseError(truncated, "input ended before all started tags were ended; last tag started is 'sequenceSet'"),
         {}},
        {deepFile, Outcome::Error, ParseError(deepFile, "Elements are nested more than 1000 levels deep"), {}},
        {entity, Outcome::Error, ParseError(entity, "External entities are not read: file:///etc/hostname"), {}},
        {badUtf8, Outcome::Error, ParseError(badUtf8, "invalid byte '<' at position 2 of a 3-byte sequence"), {}},
        // With a relative head and no series start, the head cannot be placed: it becomes 0.
        {Data("relative_head_without_series_start.xml"), Outcome::Read,
         "Unable to decode the head value for the sequenceSet. Automatically set to ZERO",
         [](const CECGDocument& document) { EXPECT_EQ(document.at(0)->GetChannel(0)->m_startOffset, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        m_log.warnings.clear();
        const bool recognised = m_manager.CanOpenFile(c.file);
        if (c.outcome == Outcome::Refused) {
            EXPECT_FALSE(recognised);
            EXPECT_TRUE(std::any_of(m_log.warnings.begin(), m_log.warnings.end(),
                                    [&](const std::string& w) { return w.find(c.text) != std::string::npos; }));
            continue;
        }
        ASSERT_TRUE(recognised);
        std::unique_ptr<CECGDocument> document;
        try {
            document = m_manager.CreateDocument(c.file, {});
            document->LoadECGs();
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(c.outcome, Outcome::Error);
            EXPECT_EQ(e.what(), c.text);
            continue;
        }
        ASSERT_EQ(c.outcome, Outcome::Read);
        if (!c.text.empty()) {
            EXPECT_TRUE(m_log.Warned(c.text));
        }
        c.check(*document);
    }
}

// The reader's load holds a file to what recognition holds it to: an annotated ECG whose id and
// effective time's start hold no value is refused by both, with a reason when it is handed to the
// reader; one with either of them is read by both.
TEST_F(HarnelReader, LoadRefusesWhatRecognitionRefuses)
{
    std::ifstream in(Data("one_series_500hz.xml"), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string id = "<id root=\"0b1c2d3e-0000-4000-8000-000000000001\"/>";
    const std::string time = "<effectiveTime><low value=\"20240102030405\"/><high value=\"20240102030415\"/></effectiveTime>";
    ASSERT_NE(good.find(id), std::string::npos);
    ASSERT_NE(good.find(time), std::string::npos);
    // The file with the root's id and effective time put otherwise.
    const auto with = [&](const std::string& newId, const std::string& newTime) {
        std::string text = good;
        text.replace(text.find(id), id.size(), newId);
        text.replace(text.find(time), time.size(), newTime);
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        bool read;
    };
    const Case cases[] = {
        {"no id and no effective time", with("", ""), false},
        {"an empty id and an empty effective time", with("<id/>", "<effectiveTime/>"), false},
        {"a start without a value", with("<id extension=\"\"/>", "<effectiveTime><low/><high value=\"20240102030415\"/></effectiveTime>"), false},
        {"an id only", with(id, ""), true},
        {"an id without its root", with("<id extension=\"ECG-1\"/>", ""), true},
        {"a start only", with("", time), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = WriteScratch("recognition_and_load.xml", c.text);
        EXPECT_EQ(m_manager.CanOpenFile(file), c.read);
        std::string error;
        try {
            auto document = m_manager.CreateDocument(file, {});
            document->LoadECGs();
            EXPECT_EQ(document->size(), 1u);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.read ? std::string()
                                : "'" + file + "' is not an FDA HL7 annotated ECG file: its AnnotatedECG element "
                                               "has no id and no effectiveTime low");
    }
}

// Leads the file's own values take away: each one left out is named, a lead met twice in one
// sequence set is named (its samples still follow the first's), and a series left without any lead
// is refused, never opened as a recording without samples.
TEST_F(HarnelReader, LeadsLeftOutOrRepeatedAreNamedAndASeriesWithoutLeadsIsRefused)
{
    std::ifstream in(Data("bad_scale_zero.xml"), std::ios::binary);
    const std::string base((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The three leads I, II and III with scales 0, -5 and 5 uV: each scale, then each code, replaced.
    const auto variant = [&](const std::string& name, const std::vector<std::string>& scales,
                             const std::vector<std::string>& codes) {
        std::string text = base;
        const char* const oldScales[] = {"<scale value=\"0\" unit=\"uV\"/>", "<scale value=\"-5\" unit=\"uV\"/>",
                                         "<scale value=\"5\" unit=\"uV\"/>"};
        const char* const oldCodes[] = {"MDC_ECG_LEAD_I\"", "MDC_ECG_LEAD_II\"", "MDC_ECG_LEAD_III\""};
        for (int i = 0; i < 3; ++i) {
            text.replace(text.find(oldScales[i]), std::strlen(oldScales[i]), scales[i]);
            text.replace(text.find(oldCodes[i]), std::strlen(oldCodes[i]), codes[i]);
        }
        return WriteScratch(name, text);
    };
    const std::string good = "<scale value=\"5\" unit=\"uV\"/>";
    const std::string huge = "<scale value=\"1e308\" unit=\"mV\"/>";
    const std::vector<std::string> leads = {"MDC_ECG_LEAD_I\"", "MDC_ECG_LEAD_II\"", "MDC_ECG_LEAD_III\""};
    const std::vector<std::string> allII(3, "MDC_ECG_LEAD_II\"");
    const std::string skippedII =
        "Unable to decode the scale 1e308 of component 3, sequenceSet 1. The lead is skipped. (lead II)";
    struct Case {
        std::string file;
        std::string error;                  // empty: the file opens
        std::vector<std::string> warnings;  // each must have been logged
        std::size_t leads;                  // of an opened file
        std::size_t samplesOfFirst;
    } cases[] = {
        {variant("scales_all_huge.xml", {huge, huge, huge}, leads),
         "No lead of the series could be decoded. Cannot load file.",
         {"Unable to decode the scale 1e308 of component 2, sequenceSet 1. The lead is skipped. (lead I)", skippedII,
          "No lead of the series could be decoded. Cannot load file."},
         0, 0},
        {variant("scale_one_huge.xml", {good, huge, good}, leads), "", {skippedII}, 2, 3},
        {variant("lead_ii_three_times.xml", {good, good, good}, allII), "",
         {"Lead II of component 3, sequenceSet 1 repeats a lead of its sequenceSet; its samples are appended to that "
          "lead.",
          "Lead II of component 4, sequenceSet 1 repeats a lead of its sequenceSet; its samples are appended to that "
          "lead."},
         1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        m_log.warnings.clear();
        std::unique_ptr<CECGDocument> document;
        std::string error;
        try {
            document = m_manager.CreateDocument(c.file, {});
            document->LoadECGs();
        } catch (const std::runtime_error& e) {
            document.reset();
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        for (const std::string& warning : c.warnings)
            EXPECT_TRUE(m_log.Warned(warning)) << warning;
        if (!document)
            continue;
        ASSERT_EQ(document->at(0)->size(), c.leads);
        EXPECT_EQ(document->at(0)->GetChannel(0)->m_samples.size(), c.samplesOfFirst);
    }
}

namespace {

// What a whole load gives: every lead's samples, the warnings, or the error.
struct LoadResult
{
    std::vector<std::vector<short>> samples;
    std::vector<std::string> warnings;
    std::string error;
    unsigned long long diverted = 0;
    bool operator==(const LoadResult& other) const
    {
        return samples == other.samples && warnings == other.warnings && error == other.error;
    }
};

} // namespace

// The digits go from the file's bytes to the decoder around the parser wherever they are plain
// text, and the parser reads the rest from the last blank before anything else: every shape of
// digits gives the same samples, warnings and errors on both roads.
TEST_F(HarnelReader, DigitsGiveTheSameLeadsStraightFromTheFileAsThroughTheParser)
{
    std::ifstream in(Data("one_series_500hz.xml"), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string firstDigits = "<digits>10 -5 \\NA 7 1 2 3 4</digits>";
    const std::size_t at = good.find(firstDigits);
    ASSERT_NE(at, std::string::npos);
    const auto withDigits = [&](const std::string& element) {
        return std::string(good).replace(at, firstDigits.size(), element);
    };
    const auto withText = [&](const std::string& text) { return withDigits("<digits>" + text + "</digits>"); };
    const std::size_t secondLead = std::string("20 21 22 23 24 25 26 27").size();

    const auto load = [&](const std::string& path, bool divert) {
        CTextDivertingStream::TestSettings().enabled = divert;
        const unsigned long long before = CTextDivertingStream::TotalDiverted();
        m_log.warnings.clear();
        LoadResult result;
        try {
            auto document = m_manager.CreateDocument(path, {});
            document->LoadECGs();
            for (const auto& ecg : *document)
                for (unsigned lead = 0; lead < ecg->size(); ++lead)
                    result.samples.push_back(ecg->GetChannel(lead)->m_samples);
        } catch (const std::runtime_error& e) {
            result.error = e.what();
        }
        result.warnings = m_log.warnings;
        result.diverted = CTextDivertingStream::TotalDiverted() - before;
        CTextDivertingStream::TestSettings().enabled = true;
        return result;
    };

    struct Case {
        const char* name;
        std::string file;
        std::size_t diverted; // at least, or exactly with exact set
        bool exact = false;
    };
    std::string digits;
    for (int i = 0; i < 300; ++i)
        digits += std::to_string(i * 37 % 2001 - 1000) + (i % 11 == 0 ? "\r\n" : " ");
    const Case cases[] = {
        {"plain digits", withText(digits), digits.size() + secondLead, true},
        {"line ends of both kinds and tabs", withText("\r\n10\r\n-5\r7\n\t8\t9\r\n"), 1},
        {"missing and unreadable pieces",
         withText("1 \\NA abc 2 1e999 -1e999 " + std::string(400, '7') + " 3 -"), 1},
        {"a reference inside a number", withText("1 2 3&#52;4 5"), 1},
        {"a comment inside a number", withText("1 2 3<!-- x -->4 5"), 1},
        {"a CDATA section", withText("1 2 <![CDATA[3 4]]> 5"), 1},
        {"a character other than ASCII", withText("1 2 3\xC3\xA9 4"), 1},
        {"a prefixed element", withDigits("<h:digits xmlns:h=\"urn:hl7-org:v3\">1 2 3</h:digits>"), 5 + secondLead,
         true},
        // Digits whose scale cannot be decoded stay in the tree (their lead is skipped).
        {"digits of an element that is not sunk",
         withText("1 2 3").replace(good.find("<scale value=\"5\"") + 14, 1, "0"), secondLead, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteScratch("digits_road.xml", c.file);
        const LoadResult parsed = load(path, false);
        const LoadResult straight = load(path, true);
        EXPECT_TRUE(parsed.error.empty()) << parsed.error;
        EXPECT_EQ(parsed.diverted, 0u);
        EXPECT_TRUE(straight == parsed);
        if (c.exact)
            EXPECT_EQ(straight.diverted, c.diverted);
        else
            EXPECT_GE(straight.diverted, c.diverted);
    }

    // The stream's buffer ends at every place of the digits in turn.
    const std::string path = WriteScratch("digits_borders.xml", withText("123 -45 6789 \\NA 1 23 456 7 -8"));
    const LoadResult parsed = load(path, false);
    for (std::size_t size = 16; size < 72; ++size) {
        SCOPED_TRACE(size);
        CTextDivertingStream::TestSettings().bufferSize = size;
        const LoadResult straight = load(path, true);
        EXPECT_TRUE(straight == parsed);
        EXPECT_GT(straight.diverted, 0u);
    }
    CTextDivertingStream::TestSettings() = CTextDivertingStream::Settings();

    // A file cut anywhere inside the first lead's digits fails alike on both roads.
    const std::string whole = withText(digits);
    for (std::size_t length = at; length < at + firstDigits.size() + digits.size(); length += 7) {
        SCOPED_TRACE(length);
        const std::string cut = WriteScratch("digits_cut.xml", whole.substr(0, length));
        const LoadResult parsedCut = load(cut, false);
        const LoadResult straightCut = load(cut, true);
        EXPECT_FALSE(straightCut.error.empty());
        EXPECT_TRUE(straightCut == parsedCut) << straightCut.error << "\n" << parsedCut.error;
    }
}

// A long twelve-lead recording opens in a child with a bound on its address space, which at its
// peak has grown by less than the file's size: each lead's samples take room for what the lead
// holds, not for all that the rest of the file could hold (twelve such reservations came to six
// times the file, and a day-long file failed under a 4 GiB bound).
TEST_F(HarnelReader, LongTwelveLeadRecordingReservesLessAddressSpaceThanItsSize)
{
    struct Case {
        const char* name;
        bool declaredSpan; // the series' effectiveTime says how long the leads are
    };
    for (const Case c : {Case{"span declared", true}, Case{"no span declared", false}}) {
        SCOPED_TRACE(c.name);
        Tools::SynthOptions options;
        options.seconds = 1200.0;
        options.annotations = false;
        options.median = false;
        std::ostringstream text;
        Tools::WriteSyntheticAecg(options, text);
        std::string file = text.str();
        if (!c.declaredSpan) {
            const std::size_t high = file.find("<high value=", file.find("<series>"));
            ASSERT_NE(high, std::string::npos);
            file.erase(high, file.find("/>", high) + 2 - high);
        }
        const std::string path = WriteScratch("long_12lead.xml", file);
        const std::size_t bytes = file.size();
        file = std::string();
        const std::string result = Testing::RunUnderMemoryLimit(8 * bytes, [&] {
            const std::size_t before = Testing::AddressSpaceBytes("VmSize");
            auto document = m_manager.CreateDocument(path, {});
            document->LoadECGs();
            const std::size_t grown = Testing::AddressSpaceBytes("VmPeak") - before;
            std::string leads;
            for (const auto& ecg : *document)
                for (unsigned lead = 0; lead < ecg->size(); ++lead)
                    leads += std::to_string(ecg->GetChannel(lead)->m_samples.size()) + " ";
            return leads + (grown < bytes ? "within the file's size" : std::to_string(grown) + " bytes reserved");
        });
        std::string expected;
        for (int lead = 0; lead < 12; ++lead)
            expected += "600000 ";
        EXPECT_EQ(result, expected + "within the file's size") << "file of " << bytes << " bytes";
        std::filesystem::remove(path);
    }
}

// Recognition reads a file's head only, whatever follows it, and an attribute value longer than
// any an annotated ECG holds is refused before the parser takes it in: a hostile file costs
// little memory and time to refuse, with the reason.
TEST_F(HarnelReader, LargeFilesAreRecognisedOrRefusedFromTheirHead)
{
    Tools::SynthOptions options;
    options.seconds = 300.0;
    std::ostringstream synthetic;
    Tools::WriteSyntheticAecg(options, synthetic);
    const std::string hl7 = synthetic.str();
    const std::string huge(30u << 20, '7');
    std::string otherRoot = "<?xml version=\"1.0\"?>\n<restingecgdata>";
    while (otherRoot.size() < (30u << 20))
        otherRoot += "<waveform lead=\"II\">1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16</waveform>\n";
    otherRoot += "</restingecgdata>";
    // A MUSE file names its DTD: the parser stops at the document element all the same.
    const auto withDoctype = [](std::string text, const std::string& subset) {
        return text.insert(text.find('\n') + 1,
                           "<!DOCTYPE restingecgdata SYSTEM \"restecg.dtd\"" + subset + ">\r\n");
    };
    std::string deepAttribute = hl7;
    deepAttribute.insert(deepAttribute.find("\"", deepAttribute.find("<series><id root=")) + 1, huge);

    const auto warned = [this](const std::string& text) {
        return std::any_of(m_log.warnings.begin(), m_log.warnings.end(),
                           [&](const std::string& w) { return w.find(text) != std::string::npos; });
    };
    const std::string tooLong = "An attribute value of the file is longer than 1048576 bytes";
    struct Case {
        const char* name;
        std::string file;
        bool recognised;
        std::string warning; // logged by recognition
    };
    const Case cases[] = {
        {"a long recording", hl7, true, ""},
        {"another format's long file", otherRoot, false, "File NOT supported or NOT valid"},
        {"another format's long file naming its external DTD", withDoctype(otherRoot, ""), false,
         "File NOT supported or NOT valid"},
        {"another format's long file with an internal subset", withDoctype(otherRoot, " [<!ELEMENT note ANY>]"),
         false, "File NOT supported or NOT valid"},
        {"another format with a huge attribute on its root", "<restingecgdata note=\"" + huge + "\"/>", false,
         tooLong},
        {"an annotated ECG with a huge attribute on its root", "<AnnotatedECG note=\"" + huge + "\"/>", true, tooLong},
        {"an annotated ECG with a huge attribute inside", deepAttribute, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteScratch("large_head.xml", c.file);
        m_log.warnings.clear();
        const unsigned long long before = Testing::BytesReadByThisProcess();
        EXPECT_EQ(m_manager.CanOpenFile(path), c.recognised);
        const unsigned long long read = Testing::BytesReadByThisProcess() - before;
        EXPECT_LT(read, 4u << 20) << "of " << c.file.size() << " bytes";
        if (!c.warning.empty()) {
            EXPECT_TRUE(warned(c.warning));
        }
        std::filesystem::remove(path);
    }

    // Opening the file with the attribute inside says why it cannot be read, well within the
    // memory that a parse of the whole value would take.
    const std::string path = WriteScratch("huge_attribute.xml", deepAttribute);
    const std::string error = Testing::RunUnderMemoryLimit(std::size_t{96} << 20, [&] {
        try {
            m_manager.CreateDocument(path, {});
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("opened");
    });
    EXPECT_EQ(error, "Error during parsing: '" + path + "'\n Exception message is:\n" + tooLong +
                         ", longer than any the format holds.");
    std::filesystem::remove(path);
}

// A series whose effectiveTime promises far more samples than its leads hold (a high decades after
// the low, or one twice the leads' length) gives the samples of the true file, and the document
// holds no more of the heap than the true file's: each lead keeps room for what it holds, not for
// the count declared (room that is only reserved counts too, as it takes address space).
TEST_F(HarnelReader, FalseSeriesSpanCostsNoMoreMemoryThanTheTrueOne)
{
    Tools::SynthOptions options;
    options.leadCount = 1;
    options.seconds = 2400.0; // 1.2 million samples at 500 Hz
    options.annotations = false;
    options.median = false;
    std::ostringstream text;
    Tools::WriteSyntheticAecg(options, text);
    const std::string honest = text.str();
    const std::size_t high = honest.find("<high value=\"", honest.find("<series>")) + std::strlen("<high value=\"");
    const std::size_t highEnd = honest.find('"', high);
    ASSERT_EQ(honest.substr(high, 8), "20261214");
    const auto heapInUse = [] { return static_cast<long>(Core::GetHeapBytesInUse()); };

    struct Held {
        std::vector<std::vector<short>> samples;
        long heapBytes = 0;
    };
    const auto open = [&](const std::string& highValue) {
        const std::string path =
            WriteScratch("false_span.xml", std::string(honest).replace(high, highEnd - high, highValue));
        Held held;
        const long before = heapInUse();
        auto document = m_manager.CreateDocument(path, {});
        document->LoadECGs();
        held.heapBytes = heapInUse() - before;
        for (const auto& ecg : *document)
            for (unsigned lead = 0; lead < ecg->size(); ++lead)
                held.samples.push_back(ecg->GetChannel(lead)->m_samples);
        std::filesystem::remove(path);
        return held;
    };

    const Held truth = open(honest.substr(high, highEnd - high));
    ASSERT_EQ(truth.samples.size(), 1u);
    ASSERT_EQ(truth.samples[0].size(), 1200000u);
    const long samplesBytes = 1200000 * 2;
    struct Case {
        const char* name;
        std::string high;
    };
    for (const Case& c : {Case{"a high 63 years after the low", "20891214090000"},
                          Case{"a high twice the leads' length after the low", "20261214102000"}}) {
        SCOPED_TRACE(c.name);
        const Held held = open(c.high);
        EXPECT_TRUE(held.samples == truth.samples);
        EXPECT_LE(held.heapBytes, truth.heapBytes + samplesBytes / 4)
            << "the true file holds " << truth.heapBytes << " bytes";
    }
}

// A lead sequence that gives no sample (its digits empty, blank or absent) is named, on the road
// of the parser's tree and on the one straight from the file alike; the lead itself stays.
TEST_F(HarnelReader, LeadSequenceWithoutSamplesIsNamed)
{
    std::ostringstream good;
    good << std::ifstream(Data("one_series_500hz.xml"), std::ios::binary).rdbuf();
    const std::string firstDigits = "<digits>10 -5 \\NA 7 1 2 3 4</digits>";
    ASSERT_NE(good.str().find(firstDigits), std::string::npos);
    for (const char* digits : {"<digits></digits>", "<digits/>", "<digits> \r\n\t </digits>", ""}) {
        SCOPED_TRACE(std::string("digits: ") + digits);
        std::string file = good.str();
        const std::string path =
            WriteScratch("empty_digits.xml", file.replace(file.find(firstDigits), firstDigits.size(), digits));
        m_log.warnings.clear();
        auto document = m_manager.CreateDocument(path, {});
        document->LoadECGs();
        ASSERT_EQ(document->at(0)->size(), 2u);
        EXPECT_TRUE(document->at(0)->GetChannel(0)->m_samples.empty());
        EXPECT_EQ(Samples(*document->at(0), 1), (std::vector<short>{20, 21, 22, 23, 24, 25, 26, 27}));
        EXPECT_TRUE(m_log.Warned("Lead I of component 2, sequenceSet 1 holds no samples."));
        EXPECT_EQ(std::count_if(m_log.warnings.begin(), m_log.warnings.end(),
                                [](const std::string& w) { return w.find("holds no samples") != std::string::npos; }),
                  1);
    }
}
