#include "Lib-PluginSystem/DocumentFileTexts.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/PluginRecordCapture.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestChecks.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFolder.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTreeComparison.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/CTolveenDocument.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/CTolveenECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/TolveenModule.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/tests/MortaraFixtures.h"
#include "core/LogLevel.h"
#include "ecgmodel/CMedianECG.h"
#include "ecgmodel/RecognitionNotes.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ZEVO;
using ReaderTests::ReadText;
using ReaderTests::Replaced;
using ReaderTests::ReplacedAll;
using namespace ZEVO::Tolveen::Fixtures;
using ZEVO::Tolveen::CTolveenDocument;
using ZEVO::Tolveen::CTolveenECGManager;

namespace {

// Each test writes its files into a folder of its own, also the plugin folder of the INI file.
using TolveenReader = ReaderTests::CReaderTestFolder<CTolveenECGManager, &Tolveen::SetTolveenFolder>;

MortaraOptions Small()
{
    MortaraOptions options;
    options.leads = {"I", "II"};
    options.samplesPerLead = 100;
    return options;
}

MortaraOptions SmallHolter()
{
    MortaraOptions options;
    options.holter = true;
    options.samplesPerLead = 100;
    return options;
}

} // namespace

TEST(TolveenFixtures, StoredFixturesAreWhatTheGeneratorWrites)
{
    EXPECT_NO_THROW(ReaderTests::ExpectStoredFixtures(TEST_DATA_DIR, StoredFixtures(), "TOLVEEN_UPDATE_FIXTURES"));
}

TEST_F(TolveenReader, RecognisesBothFlavoursAndOnlyConsistentChannels)
{
    const std::string resting = MortaraXml(Small());
    const std::string holter = MortaraXml(SmallHolter());
    struct Case {
        const char* name;
        std::string text;
        bool recognised;
        const char* warning;
        // A Mortara export that cannot be read: the WARNING record and the refusal the user sees
        // are "'<path>' cannot be read: " and this reason.
        const char* reason = nullptr; // null: no WARNING record
    };
    const Case cases[] = {
        {"resting", resting, true, nullptr},
        {"holter", holter, true, nullptr},
        {"resting without SITE", Replaced(resting, "<SITE ID=\"17\" NAME=\"Cardiology\"/>", ""), false, ""},
        {"holter without BEAT_LIST", Replaced(Replaced(holter, "<BEAT_LIST", "<BEATS"), "</BEAT_LIST>", "</BEATS>"),
         false, ""},
        {"element names in lower case", ReplacedAll(ReplacedAll(resting, "<CHANNEL ", "<channel "), "<SITE ", "<site "),
         true, nullptr},
        {"FORMAT in lower case", Replaced(resting, "FORMAT=\"SIGNED\" UNITS_PER_MV=\"400\" DURATION",
                                          "FORMAT=\"signed\" UNITS_PER_MV=\"400\" DURATION"),
         false, nullptr, "CHANNEL FORMAT 'signed' is not SIGNED"},
        {"other ENCODING", Replaced(resting, "SAMPLE_FREQ=\"500\" ENCODING=\"BASE64\" NAME=\"II\"",
                                    "SAMPLE_FREQ=\"500\" ENCODING=\"HEX\" NAME=\"II\""),
         false, nullptr, "CHANNEL ENCODING 'HEX' is not BASE64"},
        {"rates 500 and 250", Replaced(resting, "SAMPLE_FREQ=\"500\" ENCODING=\"BASE64\" NAME=\"II\"",
                                       "SAMPLE_FREQ=\"250\" ENCODING=\"BASE64\" NAME=\"II\""),
         false, nullptr, "CHANNEL SAMPLE_FREQ '250' differs from the first channel's 500"},
        {"units 400 and 200", Replaced(resting, "UNITS_PER_MV=\"400\" DURATION=\"100\" SAMPLE_FREQ=\"500\" ENCODING=\"BASE64\" NAME=\"II\"",
                                       "UNITS_PER_MV=\"200\" DURATION=\"100\" SAMPLE_FREQ=\"500\" ENCODING=\"BASE64\" NAME=\"II\""),
         false, nullptr, "CHANNEL UNITS_PER_MV '200' differs from the first channel's 400"},
        {"BITS 12 on every channel", ReplacedAll(resting, "BITS=\"16\"", "BITS=\"12\""), true, nullptr},
        {"CHANNEL without UNITS_PER_MV", Replaced(resting, "UNITS_PER_MV=\"400\" DURATION", "DURATION"), false,
         nullptr, "CHANNEL UNITS_PER_MV '' is not an integer"},
        {"SAMPLE_FREQ 500.0", Replaced(resting, "SAMPLE_FREQ=\"500\" ENCODING=\"BASE64\" NAME=\"I\"",
                                       "SAMPLE_FREQ=\"500.0\" ENCODING=\"BASE64\" NAME=\"I\""),
         false, nullptr, "CHANNEL SAMPLE_FREQ '500.0' is not an integer"},
        {"TYPICAL_CYCLE without ENCODING", Replaced(resting, "ENCODING=\"BASE64\" R_PEAK", "R_PEAK"), false, nullptr,
         "TYPICAL_CYCLE ENCODING '' is not BASE64"},
        {"no CHANNEL", resting.substr(0, resting.find("  <CHANNEL")) + "</ECG>\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPluginRecordCapture capture;
        const std::string path = Write("candidate.xml", c.text);
        RecognitionNotes::ClearRefusals();
        EXPECT_EQ(m_manager.CanOpenFile(path), c.recognised);
        const auto warnings = capture.Messages(Logging::WARNING);
        const std::string refusal = c.reason ? "'" + path + "' cannot be read: " + c.reason : "";
        if (c.warning)
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
        else if (c.reason)
            EXPECT_EQ(warnings, std::vector<std::string>{refusal});
        else
            EXPECT_TRUE(warnings.empty());
        EXPECT_EQ(RecognitionNotes::TakeRefusal(path).value_or(""), refusal);
    }
}

TEST_F(TolveenReader, RestingHeaderGivesTimesPatientAndSite)
{
    auto document = m_manager.CreateDocument(Write("resting.xml", MortaraXml(Small())), {});
    CAnnotatedECG& ecg = document->m_annotatedECG;
    EXPECT_EQ(document->m_formatName, "Tolveen");
    EXPECT_EQ(document->m_expectedECGs, 1);
    EXPECT_EQ(TESSARK::Waveform::GetRecordingStartDateTime(ecg, "%FDA", 0, "-"), "20070315093000.000");
    // 100 samples at 500 Hz: 0.2 s.
    EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(ecg, "%FDA", 0, "-"), "20070315093000.200");
    EXPECT_EQ(TESSARK::Subject::GetLastName(ecg, "-"), "M\xc3\xbcller");
    EXPECT_EQ(TESSARK::Subject::GetFirstName(ecg, "-"), "Jane");
    EXPECT_EQ(TESSARK::Subject::GetId(ecg, "-"), "PAT-0815");
    EXPECT_EQ(TESSARK::Subject::GetDob(ecg, "%Y%m%d", "-"), "19530402");
    EXPECT_EQ(TESSARK::Subject::GetGender(ecg, "-"), "Female");
    EXPECT_EQ(TESSARK::Subject::GetAge(ecg, "-"), "54");
    EXPECT_EQ(TESSARK::Subject::GetAgeUnit(ecg, "-"), "Years");
    EXPECT_EQ(TESSARK::Site::GetId(ecg, "-"), "17");
    EXPECT_EQ(TESSARK::Site::GetRoomNumber(ecg, "-"), "12B");
}

TEST_F(TolveenReader, HolterHeaderPrefersDobExAndReadsNoRoom)
{
    const std::string holter = Replaced(MortaraXml(SmallHolter()), "<HOLTER_ECG ", "<HOLTER_ECG ROOM=\"4\" ");
    auto withBoth = m_manager.CreateDocument(Write("both.xml", holter), {});
    EXPECT_EQ(TESSARK::Subject::GetDob(withBoth->m_annotatedECG, "%Y%m%d", "-"), "19600102");
    EXPECT_EQ(TESSARK::Subject::GetGender(withBoth->m_annotatedECG, "-"), "Male");
    EXPECT_EQ(TESSARK::Site::GetRoomNumber(withBoth->m_annotatedECG, "-"), "-");
    auto onlyDob = m_manager.CreateDocument(Write("dob.xml", Replaced(holter, " DOB_EX=\"19600102\"", "")), {});
    EXPECT_EQ(TESSARK::Subject::GetDob(onlyDob->m_annotatedECG, "%Y%m%d", "-"), "19600101");
}

TEST_F(TolveenReader, HeaderItemsThatCannotBeReadCostOnlyThemselves)
{
    const std::string resting = MortaraXml(Small());
    {
        // Without DURATION the recording's length is unknown: no end time and no ECG.
        auto document = Load(Write("no_duration.xml", ReplacedAll(resting, " DURATION=\"100\"", "")));
        EXPECT_EQ(document->m_expectedECGs, 0);
        EXPECT_TRUE(document->empty());
        EXPECT_EQ(TESSARK::Waveform::GetRecordingStartDateTime(document->m_annotatedECG, "%FDA", 0, "-"),
                  "20070315093000.000");
        EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(document->m_annotatedECG, "%FDA", 0, "-"), "-");
    }
    {
        CPluginRecordCapture capture;
        auto document = Load(Write("bad_time.xml", Replaced(resting, "ACQUISITION_TIME=\"20070315093000\"",
                                                            "ACQUISITION_TIME=\"20\"")));
        EXPECT_EQ(document->m_expectedECGs, 1);
        ASSERT_EQ(document->size(), 1u);
        EXPECT_EQ(document->front()->size(), 2u);
        EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(document->m_annotatedECG, "%FDA", 0, "-"), "-");
        EXPECT_EQ(capture.Messages(Logging::WARNING),
                  std::vector<std::string>{"CTolveenDocument:: The recording times are not set because "
                                           "ACQUISITION_TIME '20' is not a time: Datetime string too short"});
    }
    {
        CPluginRecordCapture capture;
        auto document = m_manager.CreateDocument(Write("zero_rate.xml", ReplacedAll(resting, "SAMPLE_FREQ=\"500\"",
                                                                                     "SAMPLE_FREQ=\"0\"")), {});
        EXPECT_EQ(document->m_expectedECGs, 1);
        EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(document->m_annotatedECG, "%FDA", 0, "-"), "-");
        EXPECT_EQ(capture.Messages(Logging::WARNING),
                  std::vector<std::string>{"CTolveenDocument:: The recording end is not set because DURATION '100' "
                                           "at SAMPLE_FREQ '0' is not a length"});
    }
}

TEST_F(TolveenReader, FileThatIsNotXmlIsRefusedWithTheParsersReason)
{
    try {
        Load(Write("not.xml", "<ECG ACQUISITION_TIME=\"20070315093000\"><CHANNEL"));
        ADD_FAILURE() << "a file that is not XML opened";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot parse document: ", 0), 0u) << e.what();
    }
}

TEST_F(TolveenReader, RestingLeadsBeatAndAnnotations)
{
    MortaraOptions options;
    auto document = Load(Write("resting.xml", MortaraXml(options)));
    ASSERT_EQ(document->size(), 1u);
    const CECG& ecg = *document->front();
    EXPECT_EQ(ecg.m_text, "None");
    ASSERT_EQ(ecg.size(), 12u);
    for (unsigned k = 0; k < 12; ++k) {
        const auto& lead = *ecg[k];
        EXPECT_EQ(lead.m_lead.m_code, LeadSpecification::I + static_cast<int>(k));
        EXPECT_EQ(lead.m_sampleRate, 500u);
        EXPECT_EQ(lead.m_resolution, 400);
        EXPECT_EQ(lead.m_startOffset, 0);
        ASSERT_EQ(lead.m_samples.size(), 5000u);
        for (std::size_t i : {0u, 160u, 4999u})
            EXPECT_EQ(lead.m_samples[i], Sample(static_cast<int>(k), static_cast<std::int64_t>(i), 500));
    }
    EXPECT_EQ(TESSARK::Waveform::GetDeviceName(document->m_annotatedECG, 0, "-"), "ELI 250c");
    EXPECT_EQ(TESSARK::Waveform::GetDeviceManufacturer(document->m_annotatedECG, 0, "-"), "Mortara Instrument, Inc.");
    EXPECT_EQ(TESSARK::Waveform::Annotation::GetAuthorDeviceModelName(document->m_annotatedECG, 0, 0, "-"), "ELI 250c");

    // Rhythm set: the diagnosis, RR and HR, then one container per statement list.
    ASSERT_EQ(ecg.m_annotationSets.size(), 1u);
    std::vector<std::string> rhythm;
    for (const auto& annotation : *ecg.m_annotationSets[0])
        rhythm.push_back(annotation->m_id.m_label + "=" + annotation->m_text + "#" + std::to_string(annotation->m_group));
    EXPECT_EQ(rhythm, (std::vector<std::string>{"DIAGNOSIS=Sinus rhythm. Normal ECG#1", "RR=800 ms#1", "HR=75 bpm#1",
                                                "Interpretation=#1", "Interpretation Statement=Sinus rhythm#3",
                                                "Interpretation Statement=Normal ECG#7", "Interpretation=#1",
                                                "Interpretation Statement=Unconfirmed report#1"}));

    ASSERT_EQ(ecg.m_medians.size(), 1u);
    const CMedianECG& beat = *ecg.m_medians[0];
    EXPECT_FLOAT_EQ(beat.m_rrInterval, 800.0f);
    ASSERT_EQ(beat.size(), 12u);
    EXPECT_EQ(beat[3]->m_lead.m_code, LeadSpecification::AVR);
    EXPECT_EQ(beat[3]->m_samples.size(), 300u);
    EXPECT_EQ(beat[3]->m_resolution, 400);
    // R peak 321 ms at 500 Hz: 160.5 samples, rounded away from zero to 161; the other points
    // count from it (P onset -215 ms: -107.5, rounded to -108; Q onset -45 ms: -22.5, to -23).
    std::vector<std::string> points;
    for (const auto& annotation : *beat.m_annotationSets.at(0))
        points.push_back(annotation->m_id.m_label + "=" +
                         (std::isnan(annotation->x1) ? annotation->m_text : std::to_string(static_cast<int>(annotation->x1))));
    EXPECT_EQ(points, (std::vector<std::string>{"R Max=161", "T offset=371", "S offset=187", "Q onset=138",
                                                "P offset=108", "P onset=53", "RR=800 ms", "HR=75 bpm", "Pdur=110 ms",
                                                "PR=170 ms", "QRS=96 ms", "QT=464 ms", "QTcB=519 ms", "QTcF=500 ms",
                                                "P Axis=54\xc2\xb0", "R Axis=-12\xc2\xb0", "T Axis=38\xc2\xb0",
                                                "QTC=519 ms"}));
}

TEST_F(TolveenReader, HolterGivesCustomLeadsAndNoRestingAnnotations)
{
    auto document = Load(Write("holter.xml", MortaraXml(SmallHolter())));
    const CECG& ecg = *document->at(0);
    ASSERT_EQ(ecg.size(), 3u);
    EXPECT_EQ(ecg[0]->m_lead.m_code, LeadSpecification::CUSTOM_LEAD);
    EXPECT_EQ(ecg[0]->m_lead.m_label, "1");
    EXPECT_FALSE(ecg[0]->m_lead == ecg[1]->m_lead) << "Holter leads stay apart";
    EXPECT_TRUE(ecg.m_medians.empty());
    ASSERT_EQ(ecg.m_annotationSets.size(), 1u);
    EXPECT_EQ(ecg.m_annotationSets[0]->size(), 0u);
    EXPECT_EQ(TESSARK::Waveform::GetDeviceName(document->m_annotatedECG, 0, "-"), "H3+");
}

TEST_F(TolveenReader, OffsetsBitsAndLineBreaks)
{
    CPluginRecordCapture capture;
    auto offsets = Load(std::string(TEST_DATA_DIR) + "/resting_offsets_bits12.xml");
    const CECG& ecg = *offsets->at(0);
    ASSERT_EQ(ecg.size(), 3u);
    // 10 ms at 500 Hz: 5 samples; 3 ms: 1.5 and the added half, truncated to 2.
    EXPECT_EQ(ecg[0]->m_startOffset, 5);
    EXPECT_EQ(ecg[1]->m_startOffset, 2);
    EXPECT_EQ(ecg[2]->m_lead.m_code, LeadSpecification::CUSTOM_LEAD);
    EXPECT_EQ(ecg[2]->m_lead.m_label, "V4R");
    EXPECT_EQ(capture.Messages(Logging::INFO),
              (std::vector<std::string>{"CTolveenECG:: Cannot read lead I because BITS number '12' is not supported",
                                        "CTolveenECG:: Cannot read lead II because BITS number '12' is not supported",
                                        "CTolveenECG:: Cannot read lead V4R because BITS number '12' is not supported",
                                        "CTolveenECG:: Cannot read median beat because BITS number '12' is not supported"}));
    EXPECT_EQ(ecg[0]->m_samples.size(), 1000u) << "read as 16-bit all the same";
    const auto& beatSet = *ecg.m_medians.at(0)->m_annotationSets.at(0);
    EXPECT_EQ(beatSet.FindAnnotation(AnnotationType::P_AXIS), nullptr);
    EXPECT_NE(beatSet.FindAnnotation(AnnotationType::R_AXIS), nullptr);
    EXPECT_NE(beatSet.FindAnnotation(AnnotationType::T_AXIS), nullptr);

    auto wrapped = Load(std::string(TEST_DATA_DIR) + "/resting_wrapped_base64.xml");
    MortaraOptions plain;
    plain.leads = {"I", "II", "V4R"};
    plain.samplesPerLead = 1000;
    auto oneLine = Load(Write("one_line.xml", MortaraXml(plain)));
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_EQ(wrapped->at(0)->at(k)->m_samples, oneLine->at(0)->at(k)->m_samples);
}

// A file cut or rewritten while its samples are read is an error that says so, also where the
// samples are the median beat's (whose other faults cost only the beat).
TEST_F(TolveenReader, FileChangedWhileReadIsAnError)
{
    const std::string text = ReadText(std::string(TEST_DATA_DIR) + "/resting_12lead_500hz.xml");
    // The change is one since the document was opened: the load refuses the file as it would before reading.
    const auto error = [](const std::string& path) { return PluginSystem::ChangedFileText(path); };
    const std::size_t data = text.find("DATA=\"");
    ASSERT_NE(data, std::string::npos);
    ReaderTests::ExpectChangesWhileReadAreErrors(m_manager, m_files, text, text.find_first_of("0123456789", data), error);
    const std::size_t beat = text.find("DATA=\"", text.find("<TYPICAL_CYCLE"));
    ASSERT_NE(beat, std::string::npos);
    // The 12 rhythm leads are read before the beat's.
    ReaderTests::ExpectChangesWhileReadAreErrors(m_manager, m_files, text, text.find_first_of("0123456789", beat), error, 12);
}

TEST_F(TolveenReader, BrokenItemsCostOnlyThemselves)
{
    CPluginRecordCapture capture;
    auto document = Load(std::string(TEST_DATA_DIR) + "/resting_bad_items.xml");
    const CECG& ecg = *document->at(0);
    ASSERT_EQ(ecg.size(), 1u);
    EXPECT_EQ(ecg[0]->m_lead.m_label, "II");
    EXPECT_EQ(capture.Messages(Logging::WARNING),
              (std::vector<std::string>{
                  "CTolveenECG:: Cannot read lead I because OFFSET 'ten' is not usable",
                  "CTolveenECG:: Cannot read lead V4R because its DATA is not Base64",
                  "CTolveenECG:: The beat has no RR interval because AVERAGE_RR 'fast' is not a number",
                  "CTolveenECG:: The point R Max 'early' is not a number"}));
    const CMedianECG& beat = *ecg.m_medians.at(0);
    EXPECT_EQ(beat.m_rrInterval, 0.0f);
    EXPECT_EQ(beat.size(), 3u);
    const auto& set = *beat.m_annotationSets.at(0);
    // The R peak stays without a position; the other points count from 0.
    EXPECT_TRUE(std::isnan(set.FindAnnotation(AnnotationType::R_MAX)->x1));
    EXPECT_FLOAT_EQ(set.FindAnnotation(AnnotationType::P_ONSET)->x1, -108.0f);
    EXPECT_EQ(set.FindAnnotation(AnnotationType::RR)->m_text, "fast ms");
}

TEST_F(TolveenReader, BeatNeedsItsSampleRate)
{
    auto document = Load(Write("no_beat_rate.xml", Replaced(MortaraXml(Small()),
                                                            "<TYPICAL_CYCLE DURATION=\"600\" SAMPLE_FREQ=\"500\"",
                                                            "<TYPICAL_CYCLE DURATION=\"600\"")));
    const CECG& ecg = *document->at(0);
    EXPECT_TRUE(ecg.m_medians.empty());
    EXPECT_EQ(ecg.m_annotationSets.size(), 1u);
    EXPECT_EQ(ecg.m_annotationSets[0]->size(), 8u) << "the rhythm annotations are unaffected";
}

TEST_F(TolveenReader, ChannelCalibrationThatCannotServeIsTheReadersError)
{
    const std::string resting = MortaraXml(Small());
    const std::pair<std::string, std::string> cases[] = {
        {ReplacedAll(resting, "UNITS_PER_MV=\"400\"", "UNITS_PER_MV=\"0\""), "Resolution cannot be 0"},
        {ReplacedAll(resting, "SAMPLE_FREQ=\"500\"", "SAMPLE_FREQ=\"0\""), "SampleRate cannot be 0"},
        {ReplacedAll(resting, "SAMPLE_FREQ=\"500\"", "SAMPLE_FREQ=\"-500\""),
         "CTolveenECG:: Cannot read the channels because SAMPLE_FREQ '-500' is out of range"},
        {ReplacedAll(resting, "UNITS_PER_MV=\"400\"", "UNITS_PER_MV=\"70000\""),
         "CTolveenECG:: Cannot read the channels because UNITS_PER_MV '70000' is out of range"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(error);
        const std::string path = Write("broken.xml", text);
        EXPECT_EQ(LoadError(path), error);
        auto document = m_manager.CreateDocument(path, {});
        EXPECT_THROW(document->LoadECGs(), std::runtime_error);
        EXPECT_TRUE(document->empty()) << "nothing half-built is left";
    }
    // A calibration that is no integer is recognition's refusal, and the header read's.
    const std::string path =
        Write("broken.xml", ReplacedAll(resting, "UNITS_PER_MV=\"400\"", "UNITS_PER_MV=\"4e2\""));
    EXPECT_FALSE(m_manager.CanOpenFile(path));
    EXPECT_EQ(LoadError(path), "'" + path + "' cannot be read: CHANNEL UNITS_PER_MV '4e2' is not an integer");
}

TEST_F(TolveenReader, LoadsOnceAndStubsLoadOnDemand)
{
    const std::string path = Write("resting.xml", MortaraXml(Small()));
    ExpectStubsLoadOnDemand(path, 2);
    EXPECT_EQ(m_manager.CreateDocumentStub(path, 1)->m_formatName, "Tolveen");
}

TEST_F(TolveenReader, IniFileCorrectsTheHeaderAfterEachRead)
{
    std::ofstream(m_files.Path() + "/Tolveen.ini")
        << "[FIXED-INPUT]\n/AnnotatedECG/componentOf/timepointEvent/code/@code=VISIT-1\n"
           "[SPECIAL-INPUT]\n/AnnotatedECG/componentOf/timepointEvent/code/@displayName=//ECG/SOURCE/@SOFTWARE\n";
    auto document = Load(Write("resting.xml", MortaraXml(Small())));
    EXPECT_EQ(TESSARK::Visit::GetCode(document->m_annotatedECG, "-"), "VISIT-1");
    EXPECT_EQ(TESSARK::Visit::GetDisplayName(document->m_annotatedECG, "-"), "2.3.0");
}

// Leads read from where their DATA lies in the file are those of the whole file read as a tree,
// whatever the DATA holds and wherever it stands.
TEST_F(TolveenReader, LeadsFromTheFileAreThoseOfTheTree)
{
    const std::string resting = MortaraXml(Small());
    const std::string holter = MortaraXml(SmallHolter());
    const std::string lead = "NAME=\"II\" DATA=\"";
    const std::vector<std::string> texts = {
        resting,
        holter,
        Replaced(resting, lead, lead + "AAAB\r\nAAAC&#13;&#10;AA&#x9;AD  "),
        Replaced(resting, lead, lead + "AAAB AQ== "),
        Replaced(resting, lead, lead + "AAA"),
        Replaced(resting, lead, lead + "AA=A"),
        Replaced(resting, lead, lead + "AA-_"),
        Replaced(resting, lead, lead + "AA&amp;"),
        Replaced(resting, lead, lead + "\xc3\xa4"),
        Replaced(resting, lead + "", "NAME=\"II\" DATA=\"\" X=\""),
        ReplacedAll(resting, " DATA=\"", " DATA = \""),
        Replaced(resting, "<ECG ", "\xEF\xBB\xBF<ECG "),
        Replaced(resting, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"),
        Replaced(resting, "<ECG ", "<ECG xmlns:m=\"urn:m\" ") + "<!-- <CHANNEL NAME=\"X\" DATA=\"AAAA\"/> -->",
        Replaced(Replaced(resting, "<ECG ", "<ECG xmlns:m=\"urn:m\" "), "<CHANNEL OFFSET", "<m:CHANNEL OFFSET"),
        Replaced(resting, "<SITE ", "<CHANNEL NAME=\"IN SITE\" DATA=\"AQAB\"/><SITE "),
        Replaced(holter, "<PATIENT ", "<X><CHANNEL NAME=\"nested\" DATA=\"AQAB\"><CHANNEL DATA=\"Ag==\"/></CHANNEL></X><PATIENT "),
        ReadText(std::string(TEST_DATA_DIR) + "/resting_wrapped_base64.xml"),
        ReadText(std::string(TEST_DATA_DIR) + "/resting_bad_items.xml"),
    };
    ReaderTests::ExpectSameAsTheTree(m_manager, m_files, texts, "ECG");

    // Every cut of a small file.
    MortaraOptions tiny = Small();
    tiny.samplesPerLead = 6;
    ReaderTests::ExpectCutsSameAsTheTree(m_manager, m_files, MortaraXml(tiny), "ECG", 11);
}

// Every cut of a good file of each flavour is refused, or read without a crash.
TEST_F(TolveenReader, EveryPrefixOfAGoodFileFailsCleanly)
{
    MortaraOptions resting = Small();
    MortaraOptions holter = SmallHolter();
    for (MortaraOptions* options : {&resting, &holter}) {
        options->sampleRate = 20;
        options->samplesPerLead = 6;
    }
    CPluginRecordCapture capture;
    for (const std::string& text : {MortaraXml(resting), MortaraXml(holter)})
        ReaderTests::ExpectEveryPrefixFailsCleanly(m_manager, m_files, text);
}
