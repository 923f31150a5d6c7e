/*
 * Tests the CardioSoft XML reader from recognition through the header to the loaded samples,
 * annotations and filters. A test builds a text from options, often alters one spot by text
 * replacement, writes it to its own folder and passes the path to the manager. CanOpenFile decides
 * on recognition, CreateDocument gives the header without samples, and Load or LoadECGs brings in
 * the leads. Expected samples come from the generator's Sample function, and expected warnings are
 * compared as exact texts in their order. The replacements rely on the generator's literal markup,
 * indentation included, so a change of its layout must be carried over here. The memory budget and
 * the document pool outlive a single test, so the tests that use them put them back.
 */
#include "Lib-PluginSystem/InputPlugins/Corthane/CCorthaneECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Corthane/CorthaneModule.h"
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/DocumentFileTexts.h"
#include "Lib-PluginSystem/InputPlugins/Corthane/tests/CardioSoftFixtures.h"
#include "Lib-PluginSystem/InputPlugins/Frame/CFilteredMarkup.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/PluginRecordCapture.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestChecks.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFolder.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTreeComparison.h"
#include "core/HeldMemory.h"
#include "core/LogLevel.h"
#include "core/MemoryBudget.h"
#include "core/tests/MemoryLimitedRun.h"
#include "core/tests/PlatformTestSupport.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace ZEVO;
using ReaderTests::ReadText;
using ReaderTests::Replaced;
using ReaderTests::ReplacedAll;
using namespace ZEVO::Corthane::Fixtures;
using ZEVO::Corthane::CCorthaneECGManager;

namespace {

// Each test writes its files into a folder of its own, also the plugin folder of the INI file.
using CorthaneReader = ReaderTests::CReaderTestFolder<CCorthaneECGManager, &Corthane::SetCorthaneFolder>;

// The usual base for altered files: two strip leads of 100 samples at 500 Hz, which is 0.2 s. The
// median stays on by default, so a replacement of all sample rates or resolutions reaches the
// median's group too.
CardioSoftOptions Small()
{
    CardioSoftOptions options;
    options.stripLeads = {"I", "II"};
    options.stripSamples = 100;
    return options;
}

// Full disclosure of the leads at 500 Hz, and nothing else.
CardioSoftOptions FullDisclosureOnly(std::vector<std::string> leads, std::int64_t seconds)
{
    CardioSoftOptions options;
    // The default options hold twelve strip leads and a median, so both must be switched off to
    // leave the full disclosure alone in the file.
    options.stripLeads.clear();
    options.median = false;
    options.fullDisclosureLeads = std::move(leads);
    options.fullDisclosureSeconds = seconds;
    return options;
}

// Gives the first recording's start as fourteen digits, for example 20080307090500, or "-" when
// the document has no start. Fractions of a second do not show in this format.
std::string Start(CECGDocument& document)
{
    return TESSARK::Waveform::GetRecordingStartDateTime(document.m_annotatedECG, "%Y%m%d%H%M%S", 0, "-");
}

// Gives the end in the same form as Start. A "-" means that the header stored no end, which the
// tests tell apart from an end that equals the start.
std::string End(CECGDocument& document)
{
    return TESSARK::Waveform::GetRecordingEndDateTime(document.m_annotatedECG, "%Y%m%d%H%M%S", 0, "-");
}

} // namespace

TEST(CorthaneFixtures, StoredFixturesAreWhatTheGeneratorWrites)
{
    // Compares the generator's present output with the files in the test data folder, so that a
    // change of the generator cannot silently part from the stored files that other tests open by
    // name. An exception on the way counts as a failure of this test.
    EXPECT_NO_THROW(ReaderTests::ExpectStoredFixtures(TEST_DATA_DIR, StoredFixtures(), "CORTHANE_UPDATE_FIXTURES"));
}

// Recognition depends on the observation type and on the elements present, not on the file name:
// every case is written under the same name, and the text alone changes.
TEST_F(CorthaneReader, RecognisesRestingExportsOnly)
{
    const std::string resting = CardioSoftXml(Small());
    const std::string type = "<ObservationType>RestECG</ObservationType>";
    struct Case {
        const char* name;
        std::string text;
        bool recognised;
        const char* warning; // null: no WARNING record
    };
    // Each case departs from the resting file in one respect. The type is matched without regard
    // to case, but a leading blank or an element inside it makes it another type. CardiologyXML
    // may stand below another root element.
    const Case cases[] = {
        {"resting", resting, true, nullptr},
        {"stress test", Replaced(resting, type, "<ObservationType>StressECG</ObservationType>"), false, ""},
        {"type in lower case", Replaced(resting, type, "<ObservationType>restecg</ObservationType>"), true, nullptr},
        {"type with a leading blank", Replaced(resting, type, "<ObservationType> RestECG</ObservationType>"), false, ""},
        {"type split by an element", Replaced(resting, type, "<ObservationType>Rest<b/>ECG</ObservationType>"), false, ""},
        {"no ObservationDateTime", ReplacedAll(resting, "ObservationDateTime>", "ObservationTime>"), false, ""},
        {"CardiologyXML not the root",
         Replaced(Replaced(resting, "<CardiologyXML>", "<Export><CardiologyXML>"), "</CardiologyXML>",
                  "</CardiologyXML></Export>"),
         true, nullptr},
        {"a Mortara file", "<ECG><SOURCE/><SITE/><SUBJECT/><CHANNEL/></ECG>", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps the records of one file from being counted for the
        // next. It must exist before CanOpenFile runs, since that call writes the records.
        CPluginRecordCapture capture;
        EXPECT_EQ(m_manager.CanOpenFile(Write("candidate.xml", c.text)), c.recognised);
        const auto warnings = capture.Messages(Logging::WARNING);
        // A null warning means that no WARNING record may appear. Any other value must be the one
        // and only record, so a second warning fails the case as well.
        if (c.warning)
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
        else
            EXPECT_TRUE(warnings.empty());
    }
    CPluginRecordCapture capture;
    // Half of the text ends inside the markup, so the parser fails. This is a different path from
    // a well-formed file of another kind, and it has a warning of its own.
    const std::string broken = Write("broken.xml", resting.substr(0, resting.size() / 2));
    EXPECT_FALSE(m_manager.CanOpenFile(broken));
    ASSERT_EQ(capture.Messages(Logging::WARNING).size(), 1u);
    // rfind with position 0 tests whether the message starts with this text. What follows the line
    // break is the parser's own reason and is left open.
    EXPECT_EQ(capture.Messages(Logging::WARNING)[0].rfind("Error during parsing: '" + broken + "'\n", 0), 0u);
}

// Reads the header through CreateDocument alone, without LoadECGs: times, patient, site and visit
// must be there before any sample is loaded.
TEST_F(CorthaneReader, HeaderGivesTimesPatientSiteAndVisit)
{
    auto document = m_manager.CreateDocument(Write("resting.xml", CardioSoftXml(Small())), {});
    CAnnotatedECG& ecg = document->m_annotatedECG;
    EXPECT_EQ(document->m_formatName, "Corthane");
    // The number of recordings to expect is known from the header, while the document itself is
    // still without its leads.
    EXPECT_EQ(document->m_expectedECGs, 1);
    EXPECT_EQ(Start(*document), "20080307090500");
    // 100 samples at 500 Hz: 0.2 s, whole seconds only.
    EXPECT_EQ(End(*document), "20080307090500");
    EXPECT_EQ(TESSARK::Subject::GetId(ecg, "-"), "CS-40917");
    EXPECT_EQ(TESSARK::Subject::GetLastName(ecg, "-"), "J\xc3\xa4ger") << "ISO-8859-1 read as UTF-8";
    EXPECT_EQ(TESSARK::Subject::GetFirstName(ecg, "-"), "Anna");
    EXPECT_EQ(TESSARK::Subject::GetGender(ecg, "-"), "Female");
    EXPECT_EQ(TESSARK::Subject::GetDob(ecg, "%Y%m%d", "-"), "19530402");
    EXPECT_EQ(TESSARK::Site::GetId(ecg, "-"), "Station 4B");
    EXPECT_EQ(TESSARK::Visit::GetCode(ecg, "-"), "Pre-operative");
}

// The end is the start plus the declared samples divided by the rate, cut to whole seconds. Strip
// data counts per lead, while the full disclosure counts over all its channels and is divided by
// their number too. The cases change the declared numbers only; the samples in the file stay as
// they were, which does not matter since the header does not count them.
TEST_F(CorthaneReader, RecordingLengthAndCountFromTheDataKind)
{
    const std::string strip = CardioSoftXml(Small());
    const std::string fd = CardioSoftXml(FullDisclosureOnly({"I", "II", "III"}, 1));
    struct Case {
        const char* name;
        std::string text;
        int expected;
        const char* end;
    };
    // Worked through: 5000 / 500 is 10 s, and 4999 / 500 is 9.998 s, cut to 9 s. 300000 / 500 / 3
    // is 200 s, so 09:05:00 becomes 09:08:20. An empty NumberOfLeads does no harm to the length of
    // strip data, and a rate of 0 gives no end at all, though one recording is still expected.
    const Case cases[] = {
        {"5000 strip samples at 500 Hz", Replaced(strip, ">100</ChannelSampleCountTotal>", ">5000</ChannelSampleCountTotal>"),
         1, "20080307090510"},
        {"4999 strip samples", Replaced(strip, ">100</ChannelSampleCountTotal>", ">4999</ChannelSampleCountTotal>"), 1,
         "20080307090509"},
        {"3 x 500 x 200 full-disclosure samples", Replaced(fd, ">1500</SampleCountTotal>", ">300000</SampleCountTotal>"), 1,
         "20080307090820"},
        {"empty NumberOfLeads", Replaced(strip, "<NumberOfLeads>2</NumberOfLeads>\n    <SampleRate units=\"Hz\">500",
                                         "<NumberOfLeads/>\n    <SampleRate units=\"Hz\">500"),
         1, "20080307090500"},
        {"strip rate 0", ReplacedAll(strip, ">500</SampleRate>", ">0</SampleRate>"), 1, "-"},
        {"neither strip nor full disclosure",
         strip.substr(0, strip.find("  <StripData>")) + "</CardiologyXML>\n", 0, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = m_manager.CreateDocument(Write("header.xml", c.text), {});
        EXPECT_EQ(document->m_expectedECGs, c.expected);
        EXPECT_EQ(End(*document), c.end);
    }
    // Index 5 is the case with neither strip data nor full disclosure, so it must stay the sixth
    // entry when cases are added. Loading such a file gives an empty document and no error.
    auto none = Load(Write("none.xml", cases[5].text));
    EXPECT_TRUE(none->empty());
}

// The full disclosure's SampleCountTotal as atoi reads it (blanks skipped, a sign, the digits up to
// the first other character), where that gives a number of samples. A count that gives none (empty,
// below 0, beyond int) leaves the recording without an end: atoi would end it as it starts, or
// before, though the file holds its samples.
TEST_F(CorthaneReader, SampleCountTextsAsAtoiReadsThemWhereTheyCountSamples)
{
    // Three channels at 500 Hz for one second, so the generator declares 1500 samples. That is the
    // number the replacement below looks for.
    const std::string fd = CardioSoftXml(FullDisclosureOnly({"I", "II", "III"}, 1));
    // The recording end atoi's count gives: 3 channels at 500 Hz, seconds after the start of
    // 2008-03-07 09:05:00.
    auto endAfter = [](int seconds) {
        // The start is written out here rather than taken from the document, so that the expected
        // end does not depend on the reader under test.
        const boost::posix_time::ptime start(boost::gregorian::date(2008, 3, 7), boost::posix_time::hours(9) +
                                                                                 boost::posix_time::minutes(5));
        // to_iso_string gives 20080307T090510 for 10 seconds; taking out the T leaves the form
        // that End returns.
        std::string text = boost::posix_time::to_iso_string(start + boost::posix_time::seconds(seconds));
        return text.erase(text.find('T'), 1);
    };
    struct Count {
        const char* text;
        bool definedForAtoi; // atoi's value of a number beyond int is undefined
        bool asAtoi;         // the end atoi's count gives; otherwise none
    };
    // A count of 0 is a number of samples, so the recording ends as it starts. An empty text also
    // gives 0 with atoi, but counts nothing and so must leave no end. 99999999999 is larger than
    // an int can hold, so atoi is not called for it.
    const Count counts[] = {
        {"15000", true, true},        {"+15000", true, true},       {" 15000", true, true},
        {"15000abc", true, true},     {"0", true, true},            {"", true, false},
        {"-1", true, false},          {"-15000", true, false},      {"99999999999", false, false},
    };
    for (const Count& count : counts) {
        SCOPED_TRACE(std::string("SampleCountTotal \"") + count.text + "\"");
        auto document = m_manager.CreateDocument(
            Write("count.xml", Replaced(fd, ">1500</SampleCountTotal>", std::string(">") + count.text + "</SampleCountTotal>")),
            {});
        EXPECT_EQ(document->m_expectedECGs, 1);
        // Stays in the failure message when atoi cannot be asked; no comparison uses this text as
        // an expected end.
        std::string atoiEnd = "undefined";
        // 15000 / 500.0 / 3 is 10 s. For -1 the quotient is a small negative fraction that trunc
        // brings to 0, so the end would equal the start; for -15000 it is -10 s, which gives
        // 09:04:50, before the start.
        if (count.definedForAtoi)
            atoiEnd = endAfter(static_cast<int>(std::trunc(std::atoi(count.text) / 500.0 / 3)));
        EXPECT_EQ(End(*document), count.asAtoi ? atoiEnd : "-") << "atoi's count ends it at " << atoiEnd;
        if (count.definedForAtoi && !count.asAtoi) {
            // Both texts have fourteen digits from year down to second, so comparing them as
            // strings orders them by time.
            EXPECT_LE(atoiEnd, "20080307090500") << "atoi's count ends it as it starts, or before";
        }
    }
    // Checks the helper itself against fixed texts, since the expectations above are only as good
    // as endAfter.
    EXPECT_EQ(endAfter(10), "20080307090510");
    EXPECT_EQ(endAfter(0), "20080307090500");
}

// A field that is missing, empty or unusable is left unset, which the getters show as their
// default "-", and the document is still created. Only a text that cannot be parsed as XML stops
// the reading.
TEST_F(CorthaneReader, HeaderFieldsAsTheFileGivesThem)
{
    const std::string resting = CardioSoftXml(Small());
    // A two-digit year shifts every later field: the start is no time and is not stored.
    auto shortYear = m_manager.CreateDocument(Write("year.xml", Replaced(resting, "<Year>2008</Year>", "<Year>08</Year>")), {});
    EXPECT_EQ(Start(*shortYear), "-");
    auto noGender = m_manager.CreateDocument(Write("gender.xml", Replaced(resting, "<Gender>Female</Gender>", "<Gender/>")), {});
    EXPECT_EQ(TESSARK::Subject::GetGender(noGender->m_annotatedECG, "-"), "-");
    // Cuts from BirthDateTime up to the closing tag of PatientInfo, which stays in place, so the
    // text remains well-formed XML without a birth date.
    const std::size_t from = resting.find("    <BirthDateTime>");
    const std::size_t to = resting.find("  </PatientInfo>");
    auto noBirth = m_manager.CreateDocument(Write("birth.xml", resting.substr(0, from) + resting.substr(to)), {});
    EXPECT_EQ(TESSARK::Subject::GetDob(noBirth->m_annotatedECG, "%Y%m%d", "-"), "-");
    // A file the parser cannot read is refused with its reason, never opened empty.
    try {
        Load(Write("not.xml", "<CardiologyXML><StripData><NumberOfLeads>"));
        // Reached only if Load returns. An exception that is not a runtime_error passes the catch
        // below and fails the test too.
        ADD_FAILURE() << "a file that is not XML opened";
    } catch (const std::runtime_error& e) {
        // Only the beginning is compared, because the rest is the parser's reason. The full text
        // is printed when the check fails.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot parse document: ", 0), 0u) << e.what();
    }
}

// Uses the default options, so this is the full picture of a resting file: twelve leads of 10 s,
// the device, the rhythm's measurements and interpretation, and the median beat with its markers.
TEST_F(CorthaneReader, StripLeadsMedianAndAnnotations)
{
    auto document = Load(Write("resting.xml", CardioSoftXml(CardioSoftOptions{})));
    const CECG& ecg = *document->at(0);
    EXPECT_EQ(ecg.m_text, "None");
    ASSERT_EQ(ecg.size(), 12u);
    for (unsigned k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ecg[k]->m_lead.m_code, LeadSpecification::I + static_cast<int>(k));
        EXPECT_EQ(ecg[k]->m_sampleRate, 500u);
        // The model keeps units per millivolt where the file gives microvolts per unit: 1000 / 5 =
        // 200.
        EXPECT_EQ(ecg[k]->m_resolution, 200) << "5 uV per unit";
        ASSERT_EQ(ecg[k]->m_samples.size(), 5000u);
        // The first sample, one within the beat and the last one: enough to show a shift or a lead
        // mix-up without comparing all 60000 values.
        for (std::size_t i : {0u, 160u, 4999u})
            EXPECT_EQ(ecg[k]->m_samples[i], Sample(static_cast<int>(k), static_cast<std::int64_t>(i), 500));
    }
    EXPECT_EQ(TESSARK::Waveform::GetDeviceName(document->m_annotatedECG, 0, "-"), "MAC 5500");
    EXPECT_EQ(TESSARK::Waveform::GetDeviceSoftware(document->m_annotatedECG, 0, "-"), "010A - 243");
    EXPECT_EQ(TESSARK::Waveform::GetDeviceManufacturer(document->m_annotatedECG, 0, "-"), "GE Healthcare");
    EXPECT_EQ(TESSARK::Waveform::Annotation::GetAuthorDeviceSoftwareName(document->m_annotatedECG, 0, 0, "-"), "010A - 243");

    // Writes the annotation tree as flat texts of depth, label and value. Depth 0 is a group and
    // depth 1 an entry in it, so the comparison covers nesting and order as well as the values.
    std::vector<std::string> rhythm;
    const auto& set = *ecg.m_annotationSets.at(0);
    for (auto it = set.begin(); it != set.end(); ++it)
        rhythm.push_back(std::to_string(set.depth(it)) + " " + (*it)->m_id.m_label + "=" + (*it)->m_text);
    EXPECT_EQ(rhythm, (std::vector<std::string>{
                          "0 Measurements=", "1 PR=160 ms", "1 Pdur=104 ms", "1 QRS=92 ms", "1 QT=384 ms",
                          "1 QTcB=428 ms", "1 PP=800 ms", "1 P Axis=52 degrees", "1 R Axis=-8 degrees",
                          "1 T Axis=41 degrees", "1 HR=75 BPM", "1 RR=800 ms", "0 Interpretation=",
                          "1 Interpretation Statement=Sinus rhythm", "1 Interpretation Statement=Normal ECG"}));

    ASSERT_EQ(ecg.m_medians.size(), 1u);
    const CMedianECG& median = *ecg.m_medians[0];
    // The interval follows from the ventricular rate: 60000 ms / 75 beats per minute = 800 ms.
    EXPECT_FLOAT_EQ(median.m_rrInterval, 800.0f);
    ASSERT_EQ(median.size(), 12u);
    // The median lasts 600 ms, which at 500 Hz makes 300 samples.
    EXPECT_EQ(median[0]->m_samples.size(), 300u);
    std::vector<std::string> markers;
    const auto& medianSet = *median.m_annotationSets.at(0);
    // A marker has a position in x1, counted in samples of the median; an annotation without a
    // position has NaN there and is shown by its text. The test for NaN must come first, because
    // converting NaN to int is undefined.
    for (auto it = medianSet.begin(); it != medianSet.end(); ++it)
        markers.push_back(std::to_string(medianSet.depth(it)) + " " + (*it)->m_id.m_label + "=" +
                          (std::isnan((*it)->x1) ? (*it)->m_text : std::to_string(static_cast<int>((*it)->x1))));
    // Markers in ms at the median's 500 Hz: QOnset 280 ms is sample 140; QOffset is an S offset.
    EXPECT_EQ(markers, (std::vector<std::string>{"0 P onset=60", "0 P offset=112", "0 Q onset=140", "0 S offset=186",
                                                 "0 T offset=332", "0 HR=75 BPM", "0 RR=800 ms"}));
    EXPECT_EQ(TESSARK::RepresentativeBeat::Annotation::GetAuthorDeviceModelName(document->m_annotatedECG, 0, 0, 0, "-"),
              "MAC 5500");
}

// Builds on one base file with two strip leads and no median, and varies in turn the lead name,
// the resolution and the text between the samples.
TEST_F(CorthaneReader, LeadNamesResolutionsAndSampleTexts)
{
    CardioSoftOptions options = Small();
    options.stripLeads = {"I", "v4"};
    options.median = false;
    const std::string base = CardioSoftXml(options);
    auto lower = Load(Write("lower.xml", base));
    // Lead names are matched with their case: v4 is not V4, so it becomes a custom lead that keeps
    // the file's spelling as its label.
    EXPECT_EQ(lower->at(0)->at(1)->m_lead.m_code, LeadSpecification::CUSTOM_LEAD);
    EXPECT_EQ(lower->at(0)->at(1)->m_lead.m_label, "v4");

    // Units per millivolt are 1000 divided by the whole part of the resolution. 4.88 therefore
    // counts as 4 and gives 250, where the full number would give about 205.
    for (const auto& [resolution, unitsPerMv] : {std::pair<const char*, int>{"2", 500}, {"4.88", 250}, {"5", 200}}) {
        SCOPED_TRACE(resolution);
        auto document = Load(Write("resolution.xml", ReplacedAll(base, "<Resolution units=\"uVperLsb\">5<",
                                                              std::string("<Resolution units=\"uVperLsb\">") + resolution + "<")));
        EXPECT_EQ(document->at(0)->at(0)->m_resolution, unitsPerMv);
    }

    // Commas, blanks, line breaks, quotes and runs of separators all part samples alike.
    options.separator = ", \r\n\t\"";
    auto separated = Load(Write("separators.xml", CardioSoftXml(options)));
    // Only the separators differ between the two files, so equal samples show that a run of them
    // neither adds an empty sample nor joins two numbers.
    EXPECT_EQ(separated->at(0)->at(0)->m_samples, lower->at(0)->at(0)->m_samples);
    EXPECT_EQ(separated->at(0)->at(0)->m_samples.size(), 100u);

    CPluginRecordCapture capture;
    // 70000 is above 32767, the largest 16-bit value. The lead ends before it: the samples that
    // follow are dropped even though they are valid, because skipping one would move all later
    // samples in time.
    auto outOfRange = Load(Write("range.xml", Replaced(base, "<WaveformData lead=\"I\">-3,-2,", "<WaveformData lead=\"I\">-3,70000,")));
    EXPECT_EQ(outOfRange->at(0)->at(0)->m_samples, std::vector<short>{-3});
    // Two records in this order: first why the reading stopped, then how far the lead falls short
    // of its declared count.
    EXPECT_EQ(capture.Messages(Logging::WARNING),
              (std::vector<std::string>{"CCorthaneECG:: Lead I keeps its first 1 samples: the next is not a 16-bit sample",
                                        "CCorthaneECG:: Lead I holds 1 samples where ChannelSampleCountTotal gives 100"}));
}

TEST_F(CorthaneReader, FullDisclosureSecondsGoToTheirChannels)
{
    const std::string text = CardioSoftXml(FullDisclosureOnly({"I", "II", "V5"}, 2));
    auto document = Load(Write("fd.xml", text));
    const CECG& ecg = *document->at(0);
    ASSERT_EQ(ecg.size(), 3u);
    EXPECT_EQ(ecg[2]->m_lead.m_code, LeadSpecification::V5);
    for (unsigned k = 0; k < 3; ++k) {
        ASSERT_EQ(ecg[k]->m_samples.size(), 1000u);
        // Samples 499 and 500 lie on either side of the joint between two seconds, where a wrong
        // block order or offset would show.
        for (std::size_t i : {0u, 499u, 500u, 999u})
            EXPECT_EQ(ecg[k]->m_samples[i], Sample(static_cast<int>(k), static_cast<std::int64_t>(i), 500)) << k << " " << i;
    }
    // A count beyond the samples present: only the whole seconds that are there.
    auto longer = Load(Write("count.xml", Replaced(text, ">3000</SampleCountTotal>", ">3200</SampleCountTotal>")));
    // The count promises 200 samples more than the 3000 in the file. They are neither invented nor
    // filled with zeros, and the lead keeps its two seconds.
    EXPECT_EQ(longer->at(0)->at(0)->m_samples.size(), 1000u);
    // A count that cuts the data: the last 200 samples make no whole second and are dropped.
    auto shorter = Load(Write("cut.xml", Replaced(text, ">3000</SampleCountTotal>", ">2800</SampleCountTotal>")));
    EXPECT_EQ(shorter->at(0)->at(0)->m_samples.size(), 1000u);
    EXPECT_EQ(shorter->at(0)->at(2)->m_samples.size(), 500u);

}

// A full disclosure of fewer whole seconds than channels leaves the last channels without a
// sample; each says so.
TEST_F(CorthaneReader, FullDisclosureChannelsWithoutASecondSaySo)
{
    const std::vector<std::string> twelve = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    struct Case {
        std::vector<std::string> leads;
        int total; // samples kept of the full disclosure
        std::vector<std::string> empty;
    };
    // 2501 samples hold five whole blocks, so the first five of twelve leads get a second and the
    // other seven get none. 1200 samples hold two blocks and leave V5 empty. 1500 samples are
    // exactly one block for each of three leads, so no warning is due.
    const Case cases[] = {
        {twelve, 2501, {"aVF", "V1", "V2", "V3", "V4", "V5", "V6"}},
        {{"I", "II", "V5"}, 1200, {"V5"}},
        {{"I", "II", "V5"}, 1500, {}},
    };
    for (const Case& c : cases) {
        CardioSoftOptions options;
        options.stripLeads.clear();
        options.median = false;
        options.fullDisclosureLeads = c.leads;
        options.fullDisclosureSeconds = 1;
        // The generator declares 500 samples per lead for one second, 6000 for twelve leads and
        // 1500 for three. Only this number is replaced; the samples in the file stay, so the
        // declared count alone decides what is kept.
        const std::string declared = ">" + std::to_string(500 * c.leads.size()) + "</SampleCountTotal>";
        const std::string text =
            Replaced(CardioSoftXml(options), declared, ">" + std::to_string(c.total) + "</SampleCountTotal>");
        CPluginRecordCapture capture;
        auto document = Load(Write("seconds.xml", text));
        const CECG& ecg = *document->at(0);
        ASSERT_EQ(ecg.size(), c.leads.size());
        std::vector<std::string> expected;
        for (std::size_t k = 0; k < ecg.size(); ++k) {
            // Integer division gives the number of whole blocks. Since a single second was
            // written, lead k has samples exactly when k lies below that number.
            const bool empty = k >= static_cast<std::size_t>(c.total / 500);
            EXPECT_EQ(ecg[k]->m_samples.size(), empty ? 0u : 500u) << k;
            if (empty)
                expected.push_back("CCorthaneECG:: Lead " + c.leads[k] + " of the full disclosure holds no samples.");
        }
        // Holds the computed list against the one written by hand in the case, so that an error in
        // the formula above does not go unnoticed.
        EXPECT_EQ(expected.size(), c.empty.size());
        // Comparing the whole list also shows that the leads are reported in file order and that
        // no other warning appears.
        EXPECT_EQ(capture.Messages(Logging::WARNING), expected) << c.leads.size() << " leads, " << c.total;
    }
}

// Full disclosure long enough for its leads' pages to be mapped beside the parse (and, for leads of
// more than 2 MB, to be large pages): every sample in its place, also when a bad sample ends the
// parse halfway.
TEST_F(CorthaneReader, LongFullDisclosureKeepsEverySample)
{
    const std::vector<std::string> twelve = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    // Twelve leads of 400 s have 200000 samples each, which is 400 KB. Two leads of 2200 s have
    // 1100000 samples each, which is 2.2 MB and so more than a large page of 2 MB.
    const struct {
        std::vector<std::string> leads;
        std::int64_t seconds;
    } lengths[] = {{twelve, 400}, {{"I", "II"}, 2200}};
    for (const auto& length : lengths) {
        CardioSoftOptions options;
        options.stripLeads.clear();
        options.median = false;
        options.fullDisclosureLeads = length.leads;
        options.fullDisclosureSeconds = length.seconds;
        const std::size_t perLead = static_cast<std::size_t>(length.seconds) * 500u;
        auto document = Load(Write("long.xml", CardioSoftXml(options)));
        const CECG& ecg = *document->at(0);
        ASSERT_EQ(ecg.size(), length.leads.size());
        for (unsigned k = 0; k < ecg.size(); ++k) {
            ASSERT_EQ(ecg[k]->m_samples.size(), perLead);
            // Counts the differences instead of checking sample by sample, so that a shift in a
            // lead gives one failure and not a million.
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < perLead; ++i)
                wrong += ecg[k]->m_samples[i] != Sample(static_cast<int>(k), static_cast<std::int64_t>(i), 500);
            EXPECT_EQ(wrong, 0u) << "lead " << k << " of " << ecg.size();
        }
    }
    CardioSoftOptions options;
    options.stripLeads.clear();
    options.median = false;
    options.fullDisclosureLeads = twelve;
    options.fullDisclosureSeconds = 400;
    const std::string text = CardioSoftXml(options);
    // A bad sample after 150 whole seconds of every channel and 1234 more: the whole seconds stay.
    std::size_t at = text.find("</SampleCountTotal>", text.find("<FullDisclosureData>"));
    ASSERT_NE(at, std::string::npos);
    at = text.find_first_of("-0123456789", at);
    // Each step goes to the next comma and from there to the first character of the next number.
    // After 900000 + 1234 steps, at stands on the sample with index 901234, with exactly that many
    // good samples before it.
    for (std::size_t sample = 0; sample < 150u * 12u * 500u + 1234u; ++sample)
        at = text.find_first_of("-0123456789", text.find(',', at));
    std::string broken = text;
    // One character is replaced by another, so the text keeps its length and every other sample
    // its place.
    broken.replace(at, 1, "x");
    CPluginRecordCapture capture;
    auto document = Load(Write("broken.xml", broken));
    const CECG& ecg = *document->at(0);
    for (unsigned k = 0; k < 12; ++k) {
        ASSERT_EQ(ecg[k]->m_samples.size(), (k < 2 ? 151u : 150u) * 500u) << k;
        // The last sample kept must be the right one for its index, which shows that the leads
        // were cut at the end and not moved.
        EXPECT_EQ(ecg[k]->m_samples.back(),
                  Sample(static_cast<int>(k), static_cast<std::int64_t>(ecg[k]->m_samples.size() - 1), 500));
    }
    // Only the first record is compared here; the reason for the stop must come before any other
    // warning.
    EXPECT_EQ(capture.Messages(Logging::WARNING).front(),
              "CCorthaneECG:: The full disclosure keeps its first 901234 samples: the next is not a 16-bit sample");
}

// Full-disclosure leads too short to fill a large page each are advised onto large pages together,
// where the system gives large pages: the first writes of small pages may cost more than decoding
// the samples that fill them.
TEST_F(CorthaneReader, ShortFullDisclosureLeadsShareLargePages)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator, which stands in for the C library's, sets guard zones "
                    "between the leads' blocks, so that they never lie side by side";
#endif
    if (!Testing::LargePagesOffered())
        GTEST_SKIP() << "the system gives no large pages";
    CardioSoftOptions options;
    options.stripLeads.clear();
    options.median = false;
    options.fullDisclosureLeads = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    options.fullDisclosureSeconds = 600; // 300 000 samples a lead: 600 KB, 7.2 MB in all
    auto document = Load(Write("ten_minutes.xml", CardioSoftXml(options)));
    const CECG& ecg = *document->at(0);
    ASSERT_EQ(ecg.size(), 12u);
    // Finds the lowest and the highest address used by any lead. The leads are separate
    // allocations, and for pointers into different arrays only std::less promises a consistent
    // order, not the built-in operator.
    const std::int16_t* first = ecg[0]->m_samples.data();
    const std::int16_t* last = first;
    for (unsigned k = 0; k < ecg.size(); ++k) {
        ASSERT_EQ(ecg[k]->m_samples.size(), 300000u);
        const std::int16_t* samples = ecg[k]->m_samples.data();
        first = std::min(first, samples, std::less<>());
        last = std::max(last, samples + ecg[k]->m_samples.size(), std::less<>());
    }
    // What the reader decides is the advice over the leads; whether the system then finds a free
    // large page for each advised span depends on how its memory lies at that moment (a busy machine
    // may have none), which the memory benchmarks measure.
    std::size_t advised = 0;
    // A mapping can begin before the first lead and reach beyond the last one, so each is clipped
    // to the leads' span before its length is added. Addresses as integers allow this arithmetic
    // across allocations.
    const auto from = reinterpret_cast<std::uintptr_t>(first), to = reinterpret_cast<std::uintptr_t>(last);
    for (const Testing::MappedRange& range : Testing::MappingsOver(first, last))
        if (range.largePagesAdvised)
            advised += std::min(range.end, to) - std::max(range.begin, from);
    // 2 MB is the size of one large page. A lead has only 600 KB, so this much can be reached only
    // when the advice covers several neighbouring leads together.
    EXPECT_GE(advised, 2u << 20) << "no large page of the leads is advised";
}

// Files whose declared rate or sample total lies far beyond what their bytes hold take memory for
// their bytes only. Each is read in a child whose address space may grow by 64 MB and 1.3 times
// what the samples it keeps need, and whose resident memory may grow as much.
TEST_F(CorthaneReader, DeclaredRatesAndTotalsBeyondTheBytesTakeNoRoom)
{
    // 300 channels at 1.1 MHz that declare 2 000 000 000 samples and hold 1 200 000: one second of
    // the first channel.
    CardioSoftOptions channels;
    // The generator writes a small valid frame of 300 channels with one sample each. The samples,
    // the rate and the total are then exchanged in the text, because a whole second of all
    // channels at 1.1 MHz would take 330 million samples.
    channels.stripLeads.clear();
    channels.median = false;
    for (int k = 0; k < 300; ++k)
        channels.fullDisclosureLeads.push_back("C" + std::to_string(k));
    channels.fullDisclosureRate = 1;
    channels.fullDisclosureSeconds = 1;
    std::string many = CardioSoftXml(channels);
    // 20 is the length of the closing tag with its line break, so data is the position of the
    // first sample.
    const std::size_t data = many.find("</SampleCountTotal>\n") + 20;
    std::string samples;
    for (int i = 0; i < 1200000; ++i)
        samples += "1,";
    // Joins the text up to the samples, the 1200000 new samples and the text from the end of the
    // data on. 1100000 of them fill one second of the first channel; the other 100000 are no whole
    // second of the next channel and are dropped.
    many = Replaced(Replaced(many.substr(0, data) + samples + many.substr(many.find("\n    </FullDisclosureData>")),
                             "\">1</SampleRate>", "\">1100000</SampleRate>"),
                    ">300</SampleCountTotal>", ">2000000000</SampleCountTotal>");
    // Strip leads of 100 samples that declare 2 000 000 000 of them at 2 000 000 000 Hz.
    const std::string strip = ReplacedAll(ReplacedAll(CardioSoftXml(Small()), "\">500</SampleRate>", "\">2000000000</SampleRate>"),
                                          ">100</ChannelSampleCountTotal>", ">2000000000</ChannelSampleCountTotal>");
    struct Case {
        const char* name;
        std::string path;
        std::size_t keptSamples; // in all leads
        std::string outcome;     // the leads' sample counts, or the reader's error
    };
    // The full disclosure needs whole seconds, so 8 samples at 2 GHz are an error. Strip data has
    // no such rule: each lead keeps its 100 samples whatever rate is declared.
    const Case cases[] = {
        {"8 samples at 2 GHz", std::string(TEST_DATA_DIR) + "/cardiosoft_rate_beyond_samples.xml", 0,
         "CCorthaneECG:: Cannot read the full disclosure because its 8 samples make no whole second at SampleRate "
         "2000000000"},
        {"300 channels at 1.1 MHz", Write("channels.xml", many), 1100000, "1100000 0 0 (297 more)"},
        {"strip data at 2 GHz", Write("strip.xml", strip), 200, "100 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the 300 channels this is 64 MB and 1100000 x 2 x 1.3 bytes, about 2.9 MB more. Room
        // for the declared 2000000000 samples would take 4 GB and break the bound at once.
        const std::size_t bound = (64u << 20) + c.keptSamples * sizeof(std::int16_t) * 13 / 10;
        const std::string outcome = Testing::RunUnderMemoryLimit(bound, [&] {
            // On Linux, writing 5 to clear_refs sets the peak of resident memory back to the
            // present value. Without it, VmHWM could still show an earlier peak and be blamed on
            // this load. The temporary stream closes at the end of the statement, so the reset is
            // done before the next reading.
            std::ofstream("/proc/self/clear_refs") << "5";
            const std::size_t before = Testing::AddressSpaceBytes("VmRSS");
            std::string counts;
            try {
                auto document = Load(c.path);
                const CECG& ecg = *document->at(0);
                // Lists at most three leads by their sample counts and gives the rest as a number,
                // which keeps the expected text short for 300 channels.
                for (std::size_t k = 0; k < ecg.size() && k < 3; ++k)
                    counts += (k ? " " : "") + std::to_string(ecg[k]->m_samples.size());
                if (ecg.size() > 3)
                    counts += " (" + std::to_string(ecg.size() - 3) + " more)";
            } catch (const std::exception& e) {
                // The error text becomes the outcome, so a case can expect a refusal, and an
                // allocation that fails under the limit shows up as a wrong outcome.
                counts = e.what();
            }
            // Measures the peak and not the present use, so memory that the reader took and gave
            // back during the load counts too.
            const std::size_t grown = Testing::AddressSpaceBytes("VmHWM") - before;
            if (grown > bound)
                counts += ", resident memory grew by " + std::to_string(grown >> 20) + " MB";
            return counts;
        });
        EXPECT_EQ(outcome, c.outcome);
    }
}

// A recording that needs more memory than the process can be given is refused with what it needs
// and what is available.
TEST_F(CorthaneReader, FullDisclosureBeyondTheMemoryAvailableIsRefusedWithItsNeed)
{
    CardioSoftOptions options;
    options.stripLeads.clear();
    options.median = false;
    options.fullDisclosureLeads = {"I", "II"};
    options.fullDisclosureSeconds = 1000; // 1 000 000 samples: 2 MB
    const std::string path = Write("long.xml", CardioSoftXml(options));
    // A budget of 1 MB against two leads of 500000 samples with 2 bytes each, which is 2 MB. The
    // file is written before the budget is set, so the limit applies to the loading.
    Core::SetMemoryBudget(1 << 20);
    const std::string error = LoadError(path);
    // The budget holds for the whole process and must be lifted again, or the next load and later
    // tests would be refused as well.
    Core::SetMemoryBudget(0);
    EXPECT_EQ(error, "CCorthaneECG:: Cannot read the full disclosure because it needs 2 MB, 1 MB available");
    // The same file now loads, which shows that the refusal came from the budget alone and left
    // nothing behind that blocks a second attempt.
    EXPECT_EQ(LoadError(path), "no error");
}

// Each filter setting of the file becomes a control variable of the series, with the kind of
// filter in the outer variable and its value in a nested one.
TEST_F(CorthaneReader, FiltersBecomeControlVariables)
{
    const std::string base = CardioSoftXml(Small());
    auto document = Load(Write("filters.xml", base));
    CSeries& series = document->m_annotatedECG.component.GetOrGrow(0)->series;
    std::vector<std::string> variables;
    for (unsigned i = 0; i < series.controlVariable.GetCount(); ++i) {
        CControlVariable& variable = series.controlVariable.GetOrGrow(i)->controlVariable;
        CControlVariable& setting = variable.component.GetOrGrow(0)->controlVariable;
        // A setting of type PQ is a quantity with value and unit, such as a cut-off frequency. The
        // other type here, ST, is plain text, as for the baseline method, so the value is taken
        // from a different member.
        variables.push_back(variable.code.code.str() + "/" + variable.code.displayName.str() + ": " +
                            setting.code.code.str() + " " + setting.value.GetType() + " " +
                            (setting.value.GetType() == "PQ" ? setting.value.quantity.value.str() + " " +
                                                                   setting.value.quantity.unit.str()
                                                             : setting.value.text.text.str()));
    }
    EXPECT_EQ(variables, (std::vector<std::string>{
                             "MDC_ECG_CTL_VBL_ATTR_FILTER_LOW_PASS/Low Pass Filter: MDC_ECG_CTL_VBL_ATTR_FILTER_CUTOFF_FREQ PQ 150 Hz",
                             "MDC_ECG_CTL_VBL_ATTR_FILTER_HIGH_PASS/High Pass Filter: MDC_ECG_CTL_VBL_ATTR_FILTER_CUTOFF_FREQ PQ 0.04 Hz",
                             "MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH/Notch Filter: MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH_FREQ PQ 50 Hz",
                             "MDC_ECG_CTL_VBL_BASELINE/Baseline: MDC_ECG_CTL_VBL_BASELINE_DESC ST Cubic Spline"}));
    // A missing LowPass element gives no variable, and the notch filter counts only for Yes in
    // exactly this spelling, so yes leaves it out too. Two of the four variables remain.
    auto lower = Load(Write("lower.xml", Replaced(Replaced(base, "<Filter50Hz>Yes<", "<Filter50Hz>yes<"), "<LowPass units=\"Hz\">150</LowPass>", "")));
    CSeries& lowerSeries = lower->m_annotatedECG.component.GetOrGrow(0)->series;
    EXPECT_EQ(lowerSeries.controlVariable.GetCount(), 2u) << "high pass and baseline only";
}

// A stored file with several faulty items: each costs its own lead samples, marker or annotation
// and is reported where the reader has something to say, while everything beside it is read in
// full.
TEST_F(CorthaneReader, BrokenItemsCostOnlyThemselves)
{
    CPluginRecordCapture capture;
    auto document = Load(std::string(TEST_DATA_DIR) + "/cardiosoft_resting_bad_items.xml");
    const CECG& ecg = *document->at(0);
    ASSERT_EQ(ecg.size(), 3u);
    // The lead keeps -13 and ends there, because -12.5 is not a whole number; it is not rounded or
    // cut to one.
    EXPECT_EQ(ecg[1]->m_samples, (std::vector<short>{-13})) << "lead II stops at -12.5";
    EXPECT_EQ(ecg[0]->m_samples.size(), 1000u);
    // The exact list fixes the order as well: the strip lead comes first, then the median's
    // interval and its marker. The axis left out for want of units adds no record.
    EXPECT_EQ(capture.Messages(Logging::WARNING),
              (std::vector<std::string>{
                  "CCorthaneECG:: Lead II keeps its first 1 samples: the next is not a 16-bit sample",
                  "CCorthaneECG:: Lead II holds 1 samples where ChannelSampleCountTotal gives 1000",
                  "CCorthaneECG:: The median has no RR interval because VentricularRate '0' is not a rate",
                  "CCorthaneECG:: The median marker Q onset 'early' is left out: it is not a 16-bit time or the median "
                  "has no lead"}));
    const auto& set = *ecg.m_annotationSets.at(0);
    EXPECT_EQ(set.FindAnnotation(AnnotationType::P_AXIS), nullptr) << "no units, no annotation";
    EXPECT_NE(set.FindAnnotation(AnnotationType::R_AXIS), nullptr);
    // The rate of 0 is still shown as the file gives it. It only cannot serve to compute an
    // interval, since 60000 / 0 has no value, so the median's interval stays at 0 below.
    EXPECT_EQ(set.FindAnnotation(AnnotationType::HR)->m_text, "0 BPM");
    const CMedianECG& median = *ecg.m_medians.at(0);
    EXPECT_EQ(median.m_rrInterval, 0.0f);
    EXPECT_EQ(median.m_annotationSets.at(0)->FindAnnotation(AnnotationType::Q_ONSET), nullptr);
    EXPECT_NE(median.m_annotationSets.at(0)->FindAnnotation(AnnotationType::S_OFFSET), nullptr);
}

TEST_F(CorthaneReader, WithoutMedianSamplesTheMeasurementsStillCount)
{
    CardioSoftOptions options = Small();
    options.median = false;
    auto document = Load(Write("no_median.xml", CardioSoftXml(options)));
    const CECG& ecg = *document->at(0);
    EXPECT_TRUE(ecg.m_medians.empty());
    // The measurements belong to the recording's own annotation set and not to the median, so they
    // survive without one.
    ASSERT_EQ(ecg.m_annotationSets.size(), 1u);
    EXPECT_NE(ecg.m_annotationSets[0]->FindAnnotation(AnnotationType::QT), nullptr);
}

// A group of leads that cannot be read is an error only if no other group gives leads. With strip
// data and full disclosure in one file, the failure of one becomes a warning and the other is
// kept.
TEST_F(CorthaneReader, LeadsThatCannotBeCalibratedAreTheReadersErrorWhenNoneIsLeft)
{
    const std::string strip = CardioSoftXml(Small());
    CardioSoftOptions both = Small();
    both.fullDisclosureLeads = {"I", "II"};
    both.fullDisclosureSeconds = 1;
    const std::string mixed = CardioSoftXml(both);
    // The strip data and the median both declare 500 Hz. Including the next line with its count of
    // 100 makes the replacement hit the strip's rate and leaves the median's alone.
    const std::string stripRate = "<SampleRate units=\"Hz\">500</SampleRate>\n    <ChannelSampleCountTotal>100<";
    struct Case {
        const char* name;
        std::string text;
        const char* error; // null: read, with the full-disclosure leads only
    };
    // The two bad resolutions fail at different points: 0 is refused as a scale, while 3000
    // microvolts per unit gives 1000 / 3000, which is 0 in whole units per millivolt and is
    // refused as a resolution.
    const Case cases[] = {
        {"resolution 0", ReplacedAll(strip, "<Resolution units=\"uVperLsb\">5<", "<Resolution units=\"uVperLsb\">0<"),
         "CCorthaneECG:: Cannot read the strip data because Scale cannot be 0"},
        {"resolution 3000", ReplacedAll(strip, "<Resolution units=\"uVperLsb\">5<", "<Resolution units=\"uVperLsb\">3000<"),
         "CCorthaneECG:: Cannot read the strip data because Resolution cannot be <=0"},
        {"strip rate 0", Replaced(strip, stripRate, "<SampleRate units=\"Hz\">0</SampleRate>\n    <ChannelSampleCountTotal>100<"),
         "CCorthaneECG:: Cannot read the strip data because SampleRate cannot be 0"},
        {"strip rate not a number",
         Replaced(strip, stripRate, "<SampleRate units=\"Hz\">fast</SampleRate>\n    <ChannelSampleCountTotal>100<"),
         "CCorthaneECG:: Cannot read the strip data because SampleRate 'fast' is not a sample rate"},
        {"more channels than lead names", Replaced(mixed, "<LeadOrder>I,II<", "<LeadOrder>I<"), nullptr},
        {"strip names -12 leads",
         Replaced(strip, "<NumberOfLeads>2</NumberOfLeads>\n    <SampleRate units=\"Hz\">500",
                  "<NumberOfLeads>-12</NumberOfLeads>\n    <SampleRate units=\"Hz\">500"),
         "CCorthaneECG:: Cannot read the strip data because NumberOfLeads '-12' names no lead"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPluginRecordCapture capture;
        // Stands outside the try block: creating the document must succeed for all these files,
        // since the faults concern the leads and are found only when these are loaded.
        auto document = m_manager.CreateDocument(Write("broken.xml", c.text), {});
        if (c.error) {
            try {
                document->LoadECGs();
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), std::string(c.error));
            }
            EXPECT_TRUE(document->empty()) << "nothing half-built is left";
        } else {
            // For the case without an error, the two strip leads are loaded and the full
            // disclosure is left out with a single warning, because its two channels do not match
            // the one name in LeadOrder.
            document->LoadECGs();
            EXPECT_EQ(document->at(0)->size(), 2u) << "the strip leads stay";
            EXPECT_EQ(capture.Messages(Logging::WARNING),
                      std::vector<std::string>{"CCorthaneECG:: Cannot read the full disclosure because NumberOfChannels "
                                               "'2' does not match the 1 leads of LeadOrder"});
        }
    }
}

TEST_F(CorthaneReader, LoadsOnceAndStubsLoadOnDemand)
{
    ExpectStubsLoadOnDemand(Write("resting.xml", CardioSoftXml(Small())), 2);
}

TEST_F(CorthaneReader, SettingsFileCorrectsTheHeaderAfterEachRead)
{
    // The temporary stream is closed at the end of this statement, so the settings are complete on
    // disk before Load reads them. FIXED-INPUT gives the value itself, while SPECIAL-INPUT gives a
    // path into the source XML whose text is taken.
    std::ofstream(m_files.Path() + "/Corthane.ini")
        << "[FIXED-INPUT]\n/AnnotatedECG/componentOf/timepointEvent/code/@displayName=Baseline visit\n"
           "[SPECIAL-INPUT]\n/AnnotatedECG/componentOf/timepointEvent/code/@code=//CardiologyXML/ClinicalInfo/DeviceInfo/Desc\n";
    auto document = Load(Write("resting.xml", CardioSoftXml(Small())));
    EXPECT_EQ(TESSARK::Visit::GetDisplayName(document->m_annotatedECG, "-"), "Baseline visit");
    // The device description replaces the visit code that the header took from the file, which is
    // "Pre-operative" for the same text without settings.
    EXPECT_EQ(TESSARK::Visit::GetCode(document->m_annotatedECG, "-"), "MAC 5500");
}

// What recognition kept of a file for its document counts in the pool's memory while the document
// is not loaded, and goes when the pool closes its documents.
TEST_F(CorthaneReader, MarkupKeptForTheDocumentCountsInThePoolUntilItCloses)
{
    auto* pool = PluginSystem::CDocumentPool::Instance();
    // The pool is one object for the whole process. Closing its documents first makes the totals
    // below depend on this test's file alone.
    pool->CloseAllDocuments(false);
    PluginSystem::CKernel::Instance()->GetInputFileManager()->RegisterManager(new CCorthaneECGManager);
    const std::string path = Write("resting.xml", CardioSoftXml(Small()));
    const CECGDocument* document = pool->GetDocument(path, false);
    ASSERT_NE(document, nullptr);
    std::size_t kept = 0;
    // The handle lives only within this if statement, so the test itself does not hold the markup
    // when the pool closes later. The capacity is taken rather than the length, because it is the
    // memory really occupied.
    if (const auto markup = InputPlugins::CFilteredMarkup::Kept(path, Corthane::CorthaneWaveforms()))
        kept = markup->Markup().capacity();
    ASSERT_GT(kept, 0u) << "recognition kept the markup for the document";
    EXPECT_EQ(Core::GetHeldMemory(), kept);
    // The pool's total is the document's own size plus the kept markup, so the markup is counted
    // once and not also within the document.
    EXPECT_EQ(pool->GetMemoryUsage(), document->GetMemorySize() + kept);

    pool->CloseAllDocuments(false);
    EXPECT_EQ(Core::GetHeldMemory(), 0u);
    EXPECT_EQ(pool->GetMemoryUsage(), 0u);
    // A total of 0 alone could come from a count that was merely reset; this shows that the markup
    // itself can no longer be found.
    EXPECT_EQ(InputPlugins::CFilteredMarkup::Kept(path, Corthane::CorthaneWaveforms()), nullptr);
}

// Leads read from where their text lies in the file are those of the whole file read as a tree,
// whatever the text holds and wherever it stands.
TEST_F(CorthaneReader, LeadsFromTheFileAreThoseOfTheTree)
{
    CardioSoftOptions options = Small();
    options.fullDisclosureLeads = {"I", "II"};
    // Two leads at 10 Hz for 3 s give 60 samples, the number that one of the texts below lowers to
    // 25.
    options.fullDisclosureRate = 10;
    options.fullDisclosureSeconds = 3;
    const std::string both = CardioSoftXml(options);
    const std::string lead = "<WaveformData lead=\"II\">";
    const std::string data = "<FullDisclosureData>\n";
    const std::string count = "</SampleCountTotal>\n";
    // The variants cover what lets a direct scan of the bytes differ from an XML tree: character
    // references, comments, CDATA and child elements among the samples, numbers at the edge of 16
    // bits, elements of the right name in the wrong place, repeated data elements, and namespaces
    // with and without a prefix.
    const std::vector<std::string> texts = {
        both,
        Replaced(both, lead, lead + "1 +2 \"3\"\r\n4&#10;5&#x9;-6&#32;,"),
        Replaced(both, lead, lead + "1 2 +-3 4,"),
        Replaced(both, lead, lead + "1 2 32768 4,"),
        Replaced(both, lead, lead + "1 2 00000000000000000007 -32768 - 4,"),
        Replaced(both, lead, lead + "1 2 x,"),
        Replaced(both, lead, lead + "1 <!-- c --> 2,"),
        Replaced(both, lead, lead + "1 <x>2</x> 3,"),
        Replaced(both, lead, lead + "1 <![CDATA[2]]> 3,"),
        Replaced(both, lead, lead + "1 &amp; 2,"),
        Replaced(both, "<StripData>", "<StripData><X>" + lead + "9</WaveformData></X>"),
        Replaced(both, count, count + "1 2<!-- c -->3 4 "),
        Replaced(both, count, count + "1 2<Y a=\"1\">7</Y>3 4 "),
        Replaced(both, count, count + "<Y/>3 4 x "),
        Replaced(both, count + "", "</SampleCountTotal>5<Z/>6"),
        Replaced(both, data, data + "1 2 3</FullDisclosureData><FullDisclosureData>"),
        Replaced(both, "</FullDisclosure>", "<FullDisclosureData>9 9</FullDisclosureData></FullDisclosure>"),
        Replaced(both, "<SampleCountTotal>60<", "<SampleCountTotal>25<"),
        Replaced(both, "<CardiologyXML>", "<CardiologyXML xmlns=\"urn:c\">"),
        Replaced(Replaced(both, "<CardiologyXML>", "<c:CardiologyXML xmlns:c=\"urn:c\">"), "</CardiologyXML>",
                 "</c:CardiologyXML>"),
        Replaced(both, "<PatientInfo>", "<CardiologyXML><StripData><WaveformData>1</WaveformData></StripData></CardiologyXML><PatientInfo>"),
        ReadText(std::string(TEST_DATA_DIR) + "/cardiosoft_resting_bad_items.xml"),
        ReadText(std::string(TEST_DATA_DIR) + "/cardiosoft_full_disclosure_3lead_4s.xml"),
    };
    ReaderTests::ExpectSameAsTheTree(m_manager, m_files, texts, "CardiologyXML");

    // Every cut of a small file.
    CardioSoftOptions tiny = options;
    // Kept very small because a cut file is read for each position tried: 8 strip samples, 6
    // median samples from 600 ms at 10 Hz, and 2 x 4 x 2 = 16 samples of full disclosure.
    tiny.stripSamples = 8;
    tiny.medianRate = 10;
    tiny.fullDisclosureRate = 4;
    tiny.fullDisclosureSeconds = 2;
    ReaderTests::ExpectCutsSameAsTheTree(m_manager, m_files, CardioSoftXml(tiny), "CardiologyXML", 11);
}

// A file cut or rewritten while its samples are read is an error that says so, never a
// recording of what was read before and after the change.
TEST_F(CorthaneReader, FileChangedWhileReadIsAnError)
{
    CardioSoftOptions options = Small();
    options.fullDisclosureLeads = {"I", "II"};
    options.fullDisclosureSeconds = 2;
    const std::string text = CardioSoftXml(options);
    // 24 is the length of the opening tag, so the search begins with the samples of lead II.
    // Looking for digits only skips a minus sign, so the position can take another digit and the
    // text remains a valid number.
    const std::size_t digit = text.find_first_of("0123456789", text.find("<WaveformData lead=\"II\">") + 24);
    // The change is one since the document was opened: the load refuses the file as it would before reading.
    ReaderTests::ExpectChangesWhileReadAreErrors(m_manager, m_files, text, digit, [](const std::string& path) {
        // The expected message depends on the path, so it is built for each file instead of being
        // a fixed text.
        return PluginSystem::ChangedFileText(path);
    });
}

// Every cut of a good file is refused, or read without a crash.
TEST_F(CorthaneReader, EveryPrefixOfAGoodFileFailsCleanly)
{
    // All three kinds of data are present but tiny, so that cuts fall inside the header, the strip
    // data, the median and the full disclosure while the number of prefixes stays small.
    CardioSoftOptions options = Small();
    options.stripSamples = 8;
    options.medianRate = 10;
    options.fullDisclosureLeads = {"I", "II"};
    options.fullDisclosureRate = 4;
    options.fullDisclosureSeconds = 2;
    const std::string text = CardioSoftXml(options);
    // Takes in the records that the many broken prefixes cause. They are not compared here, since
    // which warnings appear depends on where the cut falls.
    CPluginRecordCapture capture;
    ReaderTests::ExpectEveryPrefixFailsCleanly(m_manager, m_files, text);
}
