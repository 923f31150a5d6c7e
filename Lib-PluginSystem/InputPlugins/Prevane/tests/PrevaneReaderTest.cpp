/*
 * Tests the MUSE reader from recognition to the loaded ECG on exports that MuseXml writes and the
 * tests then alter. The fixture PrevaneFiles gives each test a private folder, which also serves
 * as the INI folder, and writes the cases to disk because the reader takes paths. Some tests check
 * single values, others compare a text dump with a stored one or with the dump of an equivalent
 * file. CPluginRecordCapture collects the reader's warnings, so it has to exist before the call
 * that warns.
 */
#include "Lib-PluginSystem/InputPlugins/Prevane/CGEMuseECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/CPrevaneDocument.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/CPrevaneECG.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/PrevaneModule.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/tests/MuseFixture.h"

#include "Lib-PluginSystem/InputPlugins/Frame/tests/PluginRecordCapture.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderChecks.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFolder.h"
#include "core/LogLevel.h"
#include "core/TempFiles.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"
#include "tools/ecgdump/EcgDump.h"

#include <gtest/gtest.h>

#include <xercesc/util/PlatformUtils.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace ZEVO;
using namespace ZEVO::InputPlugins::Tests;
using namespace ZEVO::Prevane;
using namespace ZEVO::Prevane::Tests;

namespace {

class XercesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { xercesc::XMLPlatformUtils::Initialize(); }
    void TearDown() override { xercesc::XMLPlatformUtils::Terminate(); }
};
// Registered during static initialisation, before the tests run, so the parser is ready for the
// first of them and ended after the last. GoogleTest takes ownership of the object.
const auto* const g_xerces = ::testing::AddGlobalTestEnvironment(new XercesEnvironment);

// Files written into a private folder; an INI folder of their own (empty INI) for the reader.
// What the common dump leaves out: the ECG's status text.
void DumpStatus(const CECGDocument& document, std::ostream& out)
{
    for (const auto& ecg : document)
        out << "STATUS " << ecg->m_text << '\n';
}

class PrevaneFiles : public ::testing::Test
{
protected:
    // The INI folder is one setting for the whole process. Pointing it at the temporary folder
    // keeps a Prevane.ini beside the test program from changing results, and the destructor resets
    // it before m_folder goes, as members are destroyed after the destructor's body.
    PrevaneFiles() { SetPrevaneFolder(m_folder.Path()); }
    ~PrevaneFiles() override { SetPrevaneFolder(""); }

    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_folder.File(name);
        // Binary mode keeps the CR LF and ISO-8859-1 bytes as given. The temporary stream is
        // closed at the end of this statement, so the file is complete before the reader opens it,
        // and an earlier file of that name is replaced.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    // The document of a file with its ECG loaded.
    std::unique_ptr<CPrevaneDocument> Load(const std::string& path)
    {
        auto document = std::make_unique<CPrevaneDocument>(path, ProgressFunction());
        document->LoadECGs();
        return document;
    }

    // The dump of a document read through the reader, then the reader's warnings, with the
    // folder written as $DATA.
    std::string Dump(const std::string& path)
    {
        CPluginRecordCapture capture;
        std::ostringstream out;
        out << "FILE " << path << '\n';
        try {
            CGEMuseECGManager manager;
            if (!manager.CanOpenFile(path))
                throw std::runtime_error("Unsupported file");
            auto document = manager.CreateDocument(path, ProgressFunction());
            document->LoadECGs();
            Tools::DumpDocument(*document, out);
            DumpStatus(*document, out);
        } catch (const std::exception& e) {
            // An error becomes a line of the dump, so a file that is refused has a comparable
            // result too, and what was written before it stays.
            out << "ERROR " << e.what() << '\n';
        }
        for (const auto& warning : capture.Messages(Logging::WARNING))
            out << "WARNING " << warning << '\n';
        return WithFolderAsData(out.str(), m_folder.Path());
    }

    void ExpectGolden(const std::string& name, const std::string& text)
    {
        ExpectGoldenDump(Dump(Write(name, text)), std::string(TEST_DATA_DIR) + "/" + name + ".dump");
    }

    Core::CTempFolder m_folder{"prevane-test"};
};

} // namespace

TEST_F(PrevaneFiles, RecognisesMuseExportsByTheirFourElements)
{
    CPluginRecordCapture capture;
    CGEMuseECGManager manager;
    const std::string museLower = "<restingecg><patientdemographics/><testdemographics/><waveform/></restingecg>";
    const struct
    {
        const char* name;
        std::string text;
        bool recognised;
    } cases[] = {
        {"full export", MuseXml(), true},
        {"names in lower case", museLower, true},
        {"elements anywhere", "<a><Waveform/><b><RestingECG/></b><TestDemographics/><x><PatientDemographics/></x></a>",
         true},
        {"a report without waveforms", "<RestingECG><PatientDemographics/><TestDemographics/></RestingECG>", false},
        {"a Philips file", "<restingecgdata><documentversion>1.04</documentversion></restingecgdata>", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.CanOpenFile(Write("file.xml", c.text)), c.recognised) << c.name;
    }
    // A well-formed file that lacks an element leaves a WARNING without a message.
    ASSERT_EQ(capture.Messages(Logging::WARNING), (std::vector<std::string>{"", ""}));

    // PatientDemographics is never closed, so this file fails in the parser; unlike the two
    // incomplete files above, it leaves a warning with text, which names the path.
    const std::string broken = Write("broken.xml", "<RestingECG><PatientDemographics><TestDemographics/></RestingECG>");
    EXPECT_FALSE(manager.CanOpenFile(broken));
    const auto warnings = capture.Messages(Logging::WARNING);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_NE(warnings[2].find("'" + broken + "'"), std::string::npos) << warnings[2];
    EXPECT_FALSE(manager.CanOpenFile(m_folder.File("missing.xml")));
}

// A MUSE export that lacks the demographics, or the waveforms, is not one the reader takes: the
// header read and the read of the ECG refuse it with what it lacks, as recognition refuses it, and
// no document of no ECG is made of it. The same export wrapped in another element is read.
TEST_F(PrevaneFiles, ReadsRefuseWhatRecognitionRefuses)
{
    const std::string good = MuseXml();
    // Each case is the good export with one change. WithoutElements takes out both waveforms,
    // median and rhythm. The wrapped case sets RestingECG inside an Export element after 160
    // blanks and has to be read, since the element may stand anywhere.
    const struct
    {
        const char* name;
        std::string text;
        const char* lacking; // null: read
    } cases[] = {
        {"no patient demographics", WithoutElements(good, "PatientDemographics"),
         "it has no PatientDemographics element"},
        {"no test demographics", WithoutElements(good, "TestDemographics"), "it has no TestDemographics element"},
        {"no demographics", WithoutElements(WithoutElements(good, "PatientDemographics"), "TestDemographics"),
         "it has no PatientDemographics element and no TestDemographics element"},
        {"no waveforms", WithoutElements(good, "Waveform"), "it has no Waveform element"},
        {"the root renamed", Replaced(Replaced(good, "<RestingECG>", "<RestingEKG>"), "</RestingECG>", "</RestingEKG>"),
         "it has no RestingECG element"},
        {"wrapped after 20 elements",
         Replaced(Replaced(good, "<RestingECG>", "<Export>" + std::string(20 * 8, ' ') + "<RestingECG>"),
                  "</RestingECG>", "</RestingECG></Export>"),
         nullptr},
    };
    CGEMuseECGManager manager;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("other.xml", c.text);
        EXPECT_EQ(manager.CanOpenFile(path), c.lacking == nullptr);
        const std::string refusal = c.lacking ? "'" + path + "' is not a GE MUSE XML file: " + c.lacking : "";
        // Stays empty when nothing is thrown, so one comparison covers both outcomes: the refusal
        // text for a lacking element, no text for a file that is read.
        std::string said;
        try {
            const auto document = manager.CreateDocument(path, ProgressFunction());
            document->LoadECGs();
            ASSERT_EQ(document->size(), 1u);
            EXPECT_EQ(document->front()->size(), 12u);
        } catch (const std::runtime_error& e) {
            said = e.what();
        }
        EXPECT_EQ(said, refusal);
        // The read of the ECG, as a document whose file was replaced under the same stamp meets it.
        said.clear();
        // Building the ECG directly goes past the document's header read, so this shows that the
        // constructor refuses by itself. The tree is declared first because the series handed to
        // the ECG belongs to it.
        try {
            CAnnotatedECG tree;
            const CPrevaneECG ecg(path, &tree.component.GetOrGrow(0)->series, 1, ProgressFunction());
            EXPECT_EQ(ecg.size(), 12u);
        } catch (const std::runtime_error& e) {
            said = e.what();
        }
        EXPECT_EQ(said, refusal);
    }
}

TEST_F(PrevaneFiles, ReadsTheHeaderInLatin1WithoutFetchingTheDtd)
{
    // restecg.dtd is named in the file but not written to the folder, so there is nothing to fetch
    // and the read has to do without it. Only the constructor runs; LoadECGs is not called, so the
    // values below come from the header read.
    CPrevaneDocument document(Write("muse.xml", MuseXml()), ProgressFunction());
    auto& tree = document.m_annotatedECG;
    EXPECT_EQ(document.m_expectedECGs, 1u);
    EXPECT_TRUE(document.empty()) << "the waveforms wait for the first use";
    EXPECT_EQ(TESSARK::Subject::GetLastName(tree, ""), "M\u00fcller-Gr\u00e4f");
    EXPECT_EQ(TESSARK::Subject::GetFirstName(tree, ""), "Zo\u00eb");
    EXPECT_EQ(TESSARK::Site::GetId(tree, ""), "Cardiologie Gen\u00e8ve");
    EXPECT_EQ(TESSARK::Subject::GetId(tree, ""), "MRN-4711");
    EXPECT_EQ(TESSARK::Subject::GetAge(tree, ""), "45");
    EXPECT_EQ(TESSARK::Subject::GetAgeUnit(tree, ""), "a");
    EXPECT_EQ(TESSARK::Waveform::GetRecordingStartDateTime(tree, "%Y-%m-%d %H:%M:%S", 0, ""), "2009-10-16 10:30:00");
    // The end is the start plus the length of the rhythm leads: 5000 samples at 500 Hz are 10
    // seconds.
    EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(tree, "%Y-%m-%d %H:%M:%S", 0, ""), "2009-10-16 10:30:10");
}

TEST_F(PrevaneFiles, DecidesFromTheHeaderWhetherARecordingExists)
{
    const std::string good = MuseXml();
    // A count of 5499 is 10.998 s and gives 10 whole seconds. The sample rate is replaced twice
    // because the median and the rhythm waveform both carry it, and the second call finds the one
    // left. The count 600 belongs to the median, so spoiling it leaves the recording's end alone.
    const struct
    {
        const char* name;
        std::string text;
        unsigned expected;
        const char* end; // of the recording, empty when unset
    } cases[] = {
        {"5499 samples end after whole seconds",
         Replaced(good, "<LeadSampleCountTotal>5000", "<LeadSampleCountTotal>5499"), 1, "2009-10-16 10:30:10"},
        {"no acquisition date and time",
         Replaced(Replaced(good, "<AcquisitionTime>10:30:00</AcquisitionTime>", ""),
                  "<AcquisitionDate>10-16-2009</AcquisitionDate>", ""),
         0, ""},
        {"sample rate 0", Replaced(Replaced(good, "<SampleBase>500", "<SampleBase>0"), "<SampleBase>500", "<SampleBase>0"),
         0, ""},
        {"sample count not a number", Replaced(good, "<LeadSampleCountTotal>600", "<LeadSampleCountTotal>6x0"), 1,
         "2009-10-16 10:30:10"},
    };
    for (const auto& c : cases) {
        CPluginRecordCapture capture;
        CPrevaneDocument document(Write("muse.xml", c.text), ProgressFunction());
        EXPECT_EQ(document.m_expectedECGs, c.expected) << c.name;
        EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(document.m_annotatedECG, "%Y-%m-%d %H:%M:%S", 0, ""),
                  c.end)
            << c.name;
        EXPECT_EQ(capture.Messages(Logging::WARNING).size(), c.expected == 0 ? 1u : 0u) << c.name;
        // A document without a recording never loads one.
        document.LoadECGs();
        EXPECT_EQ(document.size(), c.expected) << c.name;
    }
}

TEST_F(PrevaneFiles, RebuildsTheFourLimbLeadsOfAnEightLeadRecording)
{
    const auto document = Load(Write("muse.xml", MuseXml()));
    ASSERT_EQ(document->size(), 1u);
    const CECG& ecg = *document->front();
    EXPECT_EQ(ecg.m_text, "None");
    // The rebuilt leads stand behind the recorded ones, so the order is not the usual one of a
    // twelve-lead ECG, and code that goes by position has to allow for it.
    const std::vector<std::string> order{"I", "II", "V1", "V2", "V3", "V4", "V5", "V6", "III", "aVR", "aVL", "aVF"};
    EXPECT_EQ(Labels(ecg), order);
    for (const auto& channel : ecg) {
        EXPECT_EQ(channel->m_sampleRate, 500u);
        EXPECT_EQ(channel->m_samples.size(), 5000u);
        // The resolution is units per millivolt: 1000 / 4.88 = 204.9, rounded to 205.
        EXPECT_EQ(channel->m_resolution, 205u) << "4.88 uV per unit";
    }
    for (int k : {0, 1, 2500, 4999})
        EXPECT_EQ(Channel(ecg, "V3").m_samples[k], Sample("V3", k));
    ExpectLimbLeadsFromIAndII(ecg);

    ASSERT_EQ(ecg.m_medians.size(), 1u);
    const CMedianECG& median = *ecg.m_medians.front();
    EXPECT_EQ(Labels(median), order);
    EXPECT_EQ(median.front()->m_samples.size(), 600u);
    // The 60000 ms of a minute divided by the 72 beats of VentricularRate, about 833.3 ms; the
    // caliper's RR interval of 832 is not what counts here.
    EXPECT_FLOAT_EQ(median.m_rrInterval, 60000.0f / 72);
    ExpectLimbLeadsFromIAndII(median);
}

TEST_F(PrevaneFiles, KeepsOtherLeadSetsAsTheyAre)
{
    MuseOptions twelve;
    twelve.rhythmLeads = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    twelve.medianLeads = twelve.rhythmLeads;
    // Twelve leads already hold the limb leads, and nine are no eight-lead set, so in both cases
    // nothing is rebuilt and the labels equal the file's. The ninth name, v7, matches no entry of
    // the table in LeadFromText and becomes a custom lead.
    MuseOptions nine;
    nine.rhythmLeads = {"I", "II", "V1", "V2", "V3", "V4", "V5", "V6", "v7"};
    nine.splitLines = false;
    const std::pair<MuseOptions, std::vector<std::string>> cases[] = {
        {twelve, twelve.rhythmLeads},
        {nine, nine.rhythmLeads},
    };
    for (const auto& [options, labels] : cases) {
        const auto document = Load(Write("muse.xml", MuseXml(options)));
        const CECG& ecg = *document->front();
        EXPECT_EQ(Labels(ecg), labels);
        // A name the reader does not know stays that name, as a lead of its own.
        EXPECT_EQ(ecg.back()->m_lead.m_code, labels.back() == "v7" ? LeadSpecification::CUSTOM_LEAD
                                                                    : LeadSpecification::V6);
        EXPECT_EQ(Channel(ecg, "V2").m_samples[4999], Sample("V2", 4999)) << "one-line data decode alike";
    }
}

TEST_F(PrevaneFiles, ConvertsUnitsAndTimeOffsetsAsTheFileGivesThem)
{
    // Units turn into a resolution of 1000 / value: 5 gives 200, 2.5 gives 400. Offsets turn into
    // samples at 500 Hz, 2 ms each: 2 ms is 1 sample, 1000 ms is 500, and the halves from 1 ms and
    // -1 ms round away from zero to 1 and -1.
    const struct
    {
        const char* unitsPerBit;
        const char* offsetMs;
        unsigned resolution;
        int startOffset;
    } cases[] = {{"4.88", "2", 205, 1}, {"5", "1", 200, 1}, {"1", "-1", 1000, -1}, {"2.5", "1000", 400, 500}};
    for (const auto& c : cases) {
        // The comment put behind the waveform type marks where the rhythm part starts. Splitting
        // the text there makes Replaced act on the first rhythm lead, where on the whole text it
        // would hit the median.
        std::string text = Replaced(MuseXml(), "<WaveformType>Rhythm</WaveformType>",
                                    "<WaveformType>Rhythm</WaveformType><!-- rhythm -->");
        const std::string rhythm = "<!-- rhythm -->";
        const auto at = text.find(rhythm);
        std::string tail = text.substr(at);
        tail = Replaced(tail, "<LeadAmplitudeUnitsPerBit>4.88<", std::string("<LeadAmplitudeUnitsPerBit>") + c.unitsPerBit + "<");
        tail = Replaced(tail, "<LeadTimeOffset>0<", std::string("<LeadTimeOffset>") + c.offsetMs + "<");
        const auto document = Load(Write("muse.xml", text.substr(0, at) + tail));
        const auto& first = *document->front()->front();
        EXPECT_EQ(first.m_resolution, c.resolution) << c.unitsPerBit;
        EXPECT_EQ(first.m_startOffset, c.startOffset) << c.offsetMs;
    }
}

TEST_F(PrevaneFiles, StoresFiltersAndDeviceInTheSeries)
{
    // The replacement hits the median's waveform, the first in the file, and the series is
    // expected to show its NONE. So the high-pass setting checked here is that of the first
    // Waveform element, and a cutoff is kept as text even when it is no number.
    const auto document = Load(Write("muse.xml", Replaced(MuseXml(), "<HighPassFilter>16<", "<HighPassFilter>NONE<")));
    auto& tree = document->m_annotatedECG;
    const char* const series = "/AnnotatedECG/component[0]/series";
    const std::pair<std::string, std::string> expected[] = {
        {"/controlVariable[0]/controlVariable/code/@code", "MDC_ECG_CTL_VBL_ATTR_FILTER_LOW_PASS"},
        {"/controlVariable[0]/controlVariable/code/@displayName", "Low Pass Filter"},
        {"/controlVariable[0]/controlVariable/component[0]/controlVariable/code/@code",
         "MDC_ECG_CTL_VBL_ATTR_FILTER_CUTOFF_FREQ"},
        {"/controlVariable[0]/controlVariable/component[0]/controlVariable/value/@value", "150"},
        {"/controlVariable[0]/controlVariable/component[0]/controlVariable/value/@unit", "Hz"},
        {"/controlVariable[1]/controlVariable/code/@code", "MDC_ECG_CTL_VBL_ATTR_FILTER_HIGH_PASS"},
        {"/controlVariable[1]/controlVariable/component[0]/controlVariable/value/@value", "NONE"},
        {"/controlVariable[2]/controlVariable/code/@codeSystem", "2.16.840.1.113883.6.24"},
        {"/controlVariable[2]/controlVariable/code/@codeSystemName", "MDC"},
        {"/controlVariable[2]/controlVariable/component[0]/controlVariable/code/@codeSystemName", "MDC"},
        {"/controlVariable[2]/controlVariable/code/@displayName", "Notch Filter"},
        {"/controlVariable[2]/controlVariable/component[0]/controlVariable/code/@displayName", "Notch Frequency"},
        {"/controlVariable[2]/controlVariable/component[0]/controlVariable/value/@value", "60"},
        {"/author/seriesAuthor/manufacturedSeriesDevice/manufacturerModelName", "MAC55"},
        {"/author/seriesAuthor/manufacturedSeriesDevice/softwareName", "009C"},
        {"/author/seriesAuthor/manufacturerOrganization/name", "GE Healthcare"},
    };
    for (const auto& [path, value] : expected) {
        std::string text;
        EXPECT_TRUE(tree.GetTag((series + path).c_str(), &text)) << path;
        EXPECT_EQ(text, value) << path;
    }
    EXPECT_EQ(TESSARK::Waveform::Annotation::GetAuthorDeviceModelName(tree, 0, 0, ""), "MAC55");
    EXPECT_EQ(TESSARK::Waveform::Annotation::GetAuthorDeviceManufacturer(tree, 0, 0, ""), "GE Healthcare");
    EXPECT_EQ(tree.component.GetOrGrow(0)->series.controlVariable.GetCount(), 3u);

    // "NONE" as the mains filter, and no other filter: no control variable at all.
    std::string bare = MuseXml();
    // Each element is taken out twice, once for each of the two waveforms. NONE as ACFilter gives
    // no control variable, while NONE as HighPassFilter above does.
    for (const char* element : {"<HighPassFilter>16</HighPassFilter>", "<LowPassFilter>150</LowPassFilter>"})
        bare = Replaced(Replaced(bare, element, ""), element, "");
    bare = Replaced(Replaced(bare, "<ACFilter>60<", "<ACFilter>NONE<"), "<ACFilter>60<", "<ACFilter>NONE<");
    const auto unfiltered = Load(Write("bare.xml", bare));
    EXPECT_EQ(unfiltered->m_annotatedECG.component.GetOrGrow(0)->series.controlVariable.GetCount(), 0u);
}

TEST_F(PrevaneFiles, GoldenDumpsOfOurFixtures)
{
    ExpectGolden("muse_8lead_500hz_10s.xml", MuseXml());
    // The second fixture covers what the first does not: limb leads from the file, no median, 5 s
    // of data, a missing measurement and a negative beat offset, with which P onset 12 lands at 12
    // - 4 = 8.
    MuseOptions twelve;
    twelve.rhythmLeads = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    twelve.median = false;
    twelve.rhythmSamples = 2500;
    ExpectGolden("muse_12lead_no_median.xml",
                 Replaced(Replaced(MuseXml(twelve), "<PAxis>58</PAxis>", ""), "<IntervalMeasurementBeatOffset>250<",
                          "<IntervalMeasurementBeatOffset>-4<"));
}

// Broken files: an error line, or a partial result with a warning; never a crash.
TEST_F(PrevaneFiles, GoldenDumpsOfBrokenFixtures)
{
    const std::string good = MuseXml();
    // Which waveform a case breaks depends on its pattern. The units and the Base64 text are hit
    // in the first median lead, as it comes first. Counts of 5000 samples or 10000 bytes exist
    // only in rhythm leads, and the long patterns for sample rate and time offset take in
    // neighbouring elements to reach the rhythm part. Replacing a text by itself changes nothing
    // but fails the test when the text is absent.
    const std::pair<const char*, std::string> cases[] = {
        {"bad_units_per_bit_zero.xml", Replaced(good, "<LeadAmplitudeUnitsPerBit>4.88<", "<LeadAmplitudeUnitsPerBit>0<")},
        {"bad_units_per_bit_text.xml", Replaced(good, "<LeadAmplitudeUnitsPerBit>4.88<", "<LeadAmplitudeUnitsPerBit>4,88<")},
        {"bad_rhythm_rate_text.xml", Replaced(Replaced(good, "<SampleBase>500<", "<SampleBase>500<"),
                                              "<WaveformType>Rhythm</WaveformType>\r\n<WaveformStartTime>0</WaveformStartTime>\r\n<NumberofLeads>8</NumberofLeads>\r\n<SampleType>CONTINUOUS_SAMPLES</SampleType>\r\n<SampleBase>500<",
                                              "<WaveformType>Rhythm</WaveformType>\r\n<SampleBase>500 Hz<")},
        {"bad_short_lead.xml", Replaced(good, "<LeadSampleCountTotal>5000<", "<LeadSampleCountTotal>5001<")},
        {"bad_byte_count.xml", Replaced(good, "<LeadByteCountTotal>10000<", "<LeadByteCountTotal>9998<")},
        {"bad_median_markers.xml", Replaced(good, "<QOnset>220<", "<QOnset>22.5<")},
        {"bad_extra_question.xml", Replaced(good, "<Question>Chest pain</Question>", "<Question></Question>")},
        {"bad_ventricular_rate_zero.xml", Replaced(good, "<VentricularRate>72<", "<VentricularRate>0<")},
        {"bad_time_offset.xml", Replaced(Replaced(good, "<WaveformType>Rhythm", "<WaveformType>Rhythm"),
                                         "<LeadTimeOffset>0</LeadTimeOffset>\r\n<LeadSampleCountTotal>5000",
                                         "<LeadTimeOffset>soon</LeadTimeOffset>\r\n<LeadSampleCountTotal>5000")},
        {"bad_base64.xml", Replaced(good, "<WaveFormData>", "<WaveFormData>*")},
    };
    for (const auto& [name, text] : cases)
        ExpectGolden(name, text);
}

// Counts forged on every rhythm lead: each lead is named as it is left out, and the file is
// refused rather than opened as a recording without samples.
TEST_F(PrevaneFiles, EveryRhythmLeadLeftOutIsTheReadersError)
{
    std::string text = MuseXml();
    // Replaced would change one lead only, so a loop goes over all of them. 27 is the length of
    // the searched text; the new text is as long and no longer matches, which lets the search move
    // on. The median leads count 600 samples and are left alone, yet they do not save the file.
    for (std::size_t at = 0; (at = text.find("<LeadSampleCountTotal>5000<", at)) != std::string::npos;)
        text.replace(at, 27, "<LeadSampleCountTotal>5001<");
    CPluginRecordCapture capture;
    CPrevaneDocument document(Write("forged.xml", text), ProgressFunction());
    try {
        document.LoadECGs();
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "No rhythm lead of the file could be read");
    }
    EXPECT_TRUE(document.empty());
    const auto warnings = capture.Messages(Logging::WARNING);
    ASSERT_EQ(warnings.size(), 8u);
    EXPECT_EQ(warnings.front(), "Lead I was left out: its data hold 5000 samples, LeadSampleCountTotal says 5001");
}

TEST_F(PrevaneFiles, AnUnreadableFileGivesAnECGWithoutLeadsAndTheParsersReason)
{
    // A stub reads nothing of the file until its load.
    const std::string path = Write("muse.xml", "<RestingECG><unclosed></RestingECG>");
    // The count of 1 is given, not read from the file, so the load still has to produce one ECG;
    // the parser's failure ends up in its status text instead of an exception.
    CPrevaneDocument document(path, 1);
    document.LoadECGs();
    ASSERT_EQ(document.size(), 1u);
    EXPECT_TRUE(document.front()->empty());
    EXPECT_EQ(document.front()->m_text.rfind("Cannot parse document: ", 0), 0u) << document.front()->m_text;
    EXPECT_GT(document.front()->m_text.size(), std::string("Cannot parse document: ").size());
}

TEST_F(PrevaneFiles, StubsLoadTheCountTheyWereGivenOnce)
{
    const std::string path = Write("muse.xml", MuseXml());
    CPrevaneDocument loads(path, 1);
    ReaderTests::ExpectStubLoadsOnce(loads, 1, 12);
    CPrevaneDocument never(path, 0);
    never.LoadECGs();
    EXPECT_TRUE(never.empty());
}

TEST_F(PrevaneFiles, AppliesTheIniFileToHeaderAndLoad)
{
    // The INI file has to be there before the document is made, as the constructor already applies
    // it. SPONSORNAME is a fixed text, SITENAME a path into the file whose text, RESTING, becomes
    // the value.
    Write("Prevane.ini", "[FIXED-INPUT]\nSPONSORNAME=ACME\n[SPECIAL-INPUT]\nSITENAME=//RestingECG/TestDemographics/DataType\n");
    CPrevaneDocument document(Write("muse.xml", MuseXml()), ProgressFunction());
    EXPECT_EQ(TESSARK::Sponsor::GetName(document.m_annotatedECG, ""), "ACME");
    EXPECT_EQ(TESSARK::Site::GetName(document.m_annotatedECG, ""), "RESTING");
    // A value changed between header read and load shows that the load applies the INI file again:
    // the change is overwritten.
    TESSARK::Site::SetName(document.m_annotatedECG, "changed");
    document.LoadECGs();
    EXPECT_EQ(TESSARK::Site::GetName(document.m_annotatedECG, ""), "RESTING");
}

// Every cut of a good file is refused or read without a crash (run under ASan to see overreads).
TEST_F(PrevaneFiles, EveryPrefixOfAGoodFileFailsCleanly)
{
    // Each length costs a full write, recognition and load attempt, so the work grows with the
    // square of the text's length; few samples keep it short.
    MuseOptions small;
    small.rhythmLeads = {"I", "II"};
    small.medianLeads = {"I", "II"};
    small.rhythmSamples = 12;
    small.medianSamples = 6;
    const std::string text = MuseXml(small);
    CPluginRecordCapture capture;
    CGEMuseECGManager manager;
    for (std::size_t length = 0; length < text.size(); ++length) {
        const std::string path = Write("cut.xml", text.substr(0, length));
        if (manager.CanOpenFile(path)) {
            // Only the closing line ends can be cut from a file that still parses.
            EXPECT_GE(length, text.size() - 2) << length;
        }
        // Tried even when recognition refused the file, since the document has to cope by itself.
        // Any std::exception is an accepted end; a crash or another kind of exception fails the
        // test.
        try {
            auto document = manager.CreateDocument(path, ProgressFunction());
            document->LoadECGs();
        } catch (const std::exception&) {
        }
    }
}

TEST_F(PrevaneFiles, NumbersCaliperBeatsFromTheFile)
{
    // The group is the file's number plus one, or 0 for a number that does not convert. An empty
    // offset leaves the beat's container without children, so the group given in that row is not
    // compared.
    const struct
    {
        const char* number;
        const char* offset;
        std::int32_t group;
        std::size_t markers; // P onset, Q onset, S offset, T offset, RR
    } cases[] = {{"3", "250", 4, 5}, {"x", "250", 0, 5}, {"7", "", 8, 0}};
    for (const auto& c : cases) {
        std::string text = Replaced(MuseXml(), "<IntervalMeasurementBeatNumber>3<",
                                    std::string("<IntervalMeasurementBeatNumber>") + c.number + "<");
        text = Replaced(text, "<IntervalMeasurementBeatOffset>250<",
                        std::string("<IntervalMeasurementBeatOffset>") + c.offset + "<");
        const auto document = Load(Write("muse.xml", text));
        CECGAnnotationSet& set = *document->front()->m_annotationSets.front();
        const auto beats = set.GetAnnotationsByMode(AnnotationMode::CONTAINER);
        const auto beat = std::find_if(beats.begin(), beats.end(),
                                       [&](const auto& a) { return a->m_id.m_label == std::string("Beat ") + c.number; });
        ASSERT_NE(beat, beats.end()) << c.number;
        // The fixture has no P offset, which leaves P onset, Q onset, S offset and T offset, then
        // the RR interval: five children, in the order the reader adds them.
        const auto markers = set.GetChildren(beat->get());
        ASSERT_EQ(markers.size(), c.markers) << c.number;
        if (c.markers == 0)
            continue;
        EXPECT_EQ(markers[0]->m_id.m_label, "P onset");
        EXPECT_FLOAT_EQ(markers[0]->x1, 262.0f);
        EXPECT_EQ(markers[0]->m_group, c.group) << c.number;
        EXPECT_EQ(markers[2]->m_id.m_label, "S offset") << "QOffset";
        // AddCalipers sets no group on the RR interval, so it shows 1 whether the beat's markers
        // are in group 4 or 0.
        EXPECT_EQ(markers[4]->m_group, 1) << "the RR keeps its beat index";
    }
}

// Recognition, header and load read a recording's bytes at most twice: the recognition's pass,
// whose markup the header and the load take, and the samples where they lie.
TEST_F(PrevaneFiles, ReadsARecordingAtMostTwice)
{
    MuseOptions options;
    // 60000 samples are 120000 bytes or 160000 Base64 characters per lead, so the waveforms
    // outweigh the markup and a third pass over them could not hide below the limit. The 2.1
    // leaves a tenth of the file for smaller reads.
    options.rhythmSamples = 60000;
    const std::string path = Write("long.xml", MuseXml(options));
    CGEMuseECGManager manager;
    double reads = 0.0;
    const auto document = OpenCountingReads(manager, path, reads);
    EXPECT_LE(reads, 2.1);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->size(), 1u);
    ASSERT_EQ(document->front()->size(), 12u);
    const auto& first = document->front()->front()->m_samples;
    ASSERT_EQ(first.size(), 60000u);
    for (int k : {0, 1, 29999, 59999})
        EXPECT_EQ(first[static_cast<std::size_t>(k)], Sample("I", k)) << k;
}

// What the reader reads from a file's markup and the samples where they lie is what it reads from
// the whole file's tree: an internal subset (which the waveform filter does not follow) makes it
// read the whole file, and the dumps are the same, warnings and errors too.
TEST_F(PrevaneFiles, ReadsAsFromTheWholeFile)
{
    const std::string good = MuseXml();
    MuseOptions lines;
    lines.splitLines = false;
    // Besides plain and one-line data, the cases hold a forged count, a character outside the
    // Base64 alphabet, and data broken up by character references, a comment and a CDATA section.
    // AAAA stands for three zero bytes, so there the data really change: the first median lead
    // holds 1203 bytes instead of 1200.
    const std::string cases[] = {
        good,
        MuseXml(lines),
        Replaced(good, "<LeadSampleCountTotal>5000<", "<LeadSampleCountTotal>5001<"),
        Replaced(good, "<WaveFormData>", "<WaveFormData>*"),
        Replaced(good, "<WaveFormData>", "<WaveFormData>&#13;&#10; "),
        Replaced(good, "</WaveFormData>", "<!-- a comment -->AAAA</WaveFormData>"),
        Replaced(good, "<WaveFormData>", "<WaveFormData><![CDATA[AAAA]]>"),
    };
    const std::string doctype = "<!DOCTYPE RestingECG SYSTEM \"restecg.dtd\">";
    for (const std::string& text : cases) {
        // The declared element occurs nowhere in the file, so the internal subset changes how the
        // file is read but not what it says. Both texts are written under one name because the
        // dump contains the path.
        const std::string whole = Replaced(text, doctype, "<!DOCTYPE RestingECG SYSTEM \"restecg.dtd\" [<!ELEMENT Unused ANY>]>");
        EXPECT_EQ(Dump(Write("part.xml", text)), Dump(Write("part.xml", whole)));
    }
}
