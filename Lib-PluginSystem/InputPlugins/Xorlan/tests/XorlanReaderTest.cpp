/*
 * Tests the Xorlan reader through its manager in the three steps a file passes: recognition
 * (CanOpenFile), the header pass (CreateDocument) and the load of the samples (LoadECGs), with a
 * stub as the way to load without a header pass first. Input comes from stored data files or from
 * texts written into a temporary folder. The results are checked as header tags, leads, digitiser
 * settings, exception texts and captured log records. Further tests compare the filtered reading
 * with a plain parse, bound memory and bytes read, and change files between the steps. The last
 * ones check the number parsers and the stored fixtures.
 */
#include "Lib-PluginSystem/DocumentFileTexts.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/PluginRecordCapture.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderChecks.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestChecks.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanECG_INPUT_Document.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanModule.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/XorlanParsing.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/tests/XorlanFileWriter.h"
#include "Lib-PluginSystem/InputPlugins/Xorlan/tests/XorlanFixtures.h"
#include "core/LogLevel.h"
#include "core/TempFiles.h"
#include "core/tests/MemoryLimitedRun.h"
#include "core/tests/PlatformTestSupport.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace ZEVO;
using namespace ZEVO::Xorlan;
using namespace ZEVO::Xorlan::Testing;

namespace {

// TEST_DATA_DIR comes from the build, so the tests do not depend on the folder they are started
// in.
std::string Data(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

std::string ReadText(const std::string& path)
{
    // Binary, so that offsets found in the text are offsets in the file and the fixture comparison
    // sees the bytes as stored.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text)
{
    // The stream is a temporary: it is flushed and closed at the end of the statement, before a
    // reader opens the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}


// The text a load throws when parsing fails. With an empty message it is the opening that such a
// text must start with, whatever the reason.
std::string ParseFailure(const std::string& path, const std::string& message)
{
    return "Error during parsing: '" + path + "'\n Exception message is:\n" + message;
}

// A short file of the format around the given elements.
std::string Around(const std::string& elements)
{
    // Holds the root, FILE_NAME, DATE and TIME but no CHANNEL, so the caller's elements decide
    // whether the file is recognised. The recording starts at 14:30:00 on 15 March 2007, the base
    // of the end times expected below. The XML declaration stands alone on the first line, which
    // lets a test insert a document type declaration after it.
    return "<?xml version=\"1.0\"?>\n<PLAXEN_ECG>\n<FILE_NAME value=\"f\"/>\n<DATE VALUE=\"20070315\"/>\n"
           "<TIME VALUE=\"143000\"/>\n" +
           elements + "\n</PLAXEN_ECG>\n";
}

// Gives each test a fresh temporary folder, log capture and manager. The folder for Xorlan.ini is
// a setting outside the fixture, so SetUp points it at the temporary folder and TearDown takes it
// back before that folder goes.
class XorlanReader : public ::testing::Test
{
protected:
    // No Xorlan.ini unless a test writes one.
    void SetUp() override { SetXorlanFolder(m_folder.Path()); }
    void TearDown() override { SetXorlanFolder({}); }

    // Without a name the text replaces the file.xml of the call before, so a test that needs two
    // files at once has to name one of them.
    std::string Write(const std::string& text, const std::string& name = "file.xml")
    {
        const std::string path = m_folder.File(name);
        WriteText(path, text);
        return path;
    }

    // Runs the header pass and then the load, and lets the exceptions of both through. The cast
    // gives the test access to the digitiser state, which the general document type does not show.
    std::unique_ptr<CXorlanECG_INPUT_Document> Load(const std::string& path)
    {
        std::unique_ptr<CECGDocument> document = m_manager.CreateDocument(path, {});
        document->LoadECGs();
        return std::unique_ptr<CXorlanECG_INPUT_Document>(
            dynamic_cast<CXorlanECG_INPUT_Document*>(document.release()));
    }

    Core::CTempFolder m_folder{"xorlan"};
    CPluginRecordCapture m_log;

    std::vector<std::string> Warnings() const { return m_log.Messages(Logging::WARNING); }
    // The warnings after the first `mark` ones.
    std::vector<std::string> WarningsAfter(std::size_t mark) const
    {
        // A mark beyond the end gives an empty list instead of an iterator outside the vector.
        const auto all = Warnings();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
    }
    CXorlanECGManager m_manager;
};

std::vector<short> Samples(const CECG& ecg, unsigned index)
{
    return ecg.GetChannel(index)->m_samples;
}

// The value that stands for a sample not recorded; inside a lead it stays among the samples.
const short Missing = -32768;

} // namespace

TEST_F(XorlanReader, RecognisesFilesWithTheFormatsThreeElements)
{
    // bad_sample_comma.xml belongs here although its load fails: recognition looks for the
    // elements and does not judge the samples.
    for (const char* name : {"text_two_leads.xml", "base64_twelve_leads.xml", "lower_case_names.xml",
                             "bad_sample_comma.xml"})
        EXPECT_TRUE(m_manager.CanOpenFile(Data(name))) << name;
    EXPECT_TRUE(Warnings().empty());

    EXPECT_FALSE(m_manager.CanOpenFile(Data("no_file_name.xml")));
    // Refusal for a missing element logs one warning with an empty text, unlike a parser error,
    // which logs its message.
    EXPECT_EQ(Warnings(), std::vector<std::string>{""}) << "a missing element leaves no reason";

    struct Refused {
        const char* name;
        const char* reason; // in the parser's message
    };
    for (const Refused& c : {Refused{"plain_text.xml", "invalid document structure"},
                             Refused{"external_entity.xml", "External entities are not read"}}) {
        // The log grows over the whole test, so the mark separates this file's warnings from those
        // of the files before.
        const std::size_t mark = Warnings().size();
        EXPECT_FALSE(m_manager.CanOpenFile(Data(c.name))) << c.name;
        const auto fresh = WarningsAfter(mark);
        ASSERT_EQ(fresh.size(), 1u) << c.name;
        const std::string opening = "Error during parsing: '" + Data(c.name) + "'\n Exception message is:\n";
        // rfind with position 0 looks at the start only, so this asks whether the text begins with
        // the opening.
        EXPECT_EQ(fresh[0].rfind(opening, 0), 0u) << fresh[0];
        EXPECT_NE(fresh[0].find(c.reason), std::string::npos) << fresh[0];
    }
    // A path that does not exist and a folder are refused with false; recognition does not throw
    // for them.
    EXPECT_FALSE(m_manager.CanOpenFile(m_folder.File("missing.xml")));
    EXPECT_FALSE(m_manager.CanOpenFile(m_folder.Path()));
    EXPECT_STREQ(m_manager.GetFormatName(), "Xorlan");
    EXPECT_STREQ(m_manager.GetFileExtension(), "xml");
}

// A pipe would block the parser for ever: only regular files are read.
TEST_F(XorlanReader, PipesAreRefusedWithoutBlocking)
{
    const std::string pipe = m_folder.File("pipe.xml");
    ASSERT_TRUE(ZEVO::Testing::MakeNamedPipe(pipe));
    EXPECT_FALSE(m_manager.CanOpenFile(pipe));
    EXPECT_THROW(m_manager.CreateDocument(pipe, {}), std::runtime_error);
    // The stub has no header pass that could meet the pipe first, so this covers the load's own
    // refusal.
    EXPECT_THROW(m_manager.CreateDocumentStub(pipe, 1)->LoadECGs(), std::runtime_error);
}

TEST_F(XorlanReader, HeaderPassFillsTheHeaderWithFreshIdentities)
{
    const std::string path = Data("text_two_leads.xml");
    std::unique_ptr<CECGDocument> document = m_manager.CreateDocument(path, {});
    CAnnotatedECG& header = document->m_annotatedECG;
    EXPECT_EQ(document->m_formatName, "Xorlan");
    EXPECT_EQ(document->m_expectedECGs, 1);
    // The header pass announces one ECG but adds none; the samples wait for LoadECGs.
    EXPECT_TRUE(document->empty());
    EXPECT_EQ(TESSARK::Subject::GetId(header, ""), "SUBJ-3");
    EXPECT_EQ(TESSARK::Subject::GetOID(header, ""), "2.16.840.1.113883.3.1");
    EXPECT_EQ(TESSARK::Subject::GetFullName(header, ""), "JS");
    EXPECT_EQ(TESSARK::Subject::GetGender(header, ""), "Male");
    EXPECT_EQ(TESSARK::Subject::GetDob(header, "%Y%m%d", ""), "19650412");
    EXPECT_EQ(TESSARK::Investigator::GetId(header, ""), "INV-11");
    EXPECT_EQ(TESSARK::Study::GetId(header, ""), "TRIAL-7");
    EXPECT_EQ(TESSARK::Study::GetOID(header, ""), "2.16.840.1.113883.3.3");
    EXPECT_EQ(TESSARK::Site::GetId(header, ""), "SITE-2");
    EXPECT_EQ(TESSARK::Visit::GetCode(header, ""), "WEEK4");
    EXPECT_EQ(TESSARK::Visit::GetCodeSystem(header, ""), "2.16.840.1.113883.3.5");
    EXPECT_EQ(TESSARK::Waveform::GetRecordingStartDateTime(header, "%FDA", 0, ""), "20070315143000.000");
    // The end comes from the channels' OFFSET and DURATION: 20 samples at 500 Hz last 40 ms, hence
    // .040 after the start.
    EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(header, "%FDA", 0, ""), "20070315143000.040");
    EXPECT_EQ(TESSARK::Sponsor::GetId(header, "-"), "-") << "the sponsor belongs to the full pass";

    std::string root;
    // The document and its series get separate ids, and opening the same file again gives a new
    // series id. An id taken from the file's content would fail the last check.
    header.GetTag("/AnnotatedECG/id/@root", &root, nullptr);
    const std::string series = TESSARK::Waveform::GetId(header, 0, "");
    EXPECT_EQ(root.size(), 36u);
    EXPECT_EQ(series.size(), 36u);
    EXPECT_NE(root, series);
    std::unique_ptr<CECGDocument> again = m_manager.CreateDocument(path, {});
    EXPECT_NE(TESSARK::Waveform::GetId(again->m_annotatedECG, 0, ""), series);
}

// The end is the start plus OFFSET + DURATION of a channel; the last channel that moves it decides.
TEST_F(XorlanReader, RecordingEndFollowsTheChannels)
{
    struct Case {
        const char* channels;
        const char* end;
    };
    // In the second case the first channel puts the end at 250 + 10000 ms, 14:30:10.250, and the
    // second moves it back to 14:30:02.500: the last one counts, not the latest time. A DURATION
    // of 0 moves nothing, so the third case keeps 2500 ms. The others leave no end at all: nothing
    // but a zero, text in place of a number, 40000, and a sum of -4000 ms that would lie before
    // the start.
    const Case cases[] = {
        {R"(<CHANNEL OFFSET="0" DURATION="10000"/>)", "20070315143010.000"},
        {R"(<CHANNEL OFFSET="250" DURATION="10000"/><CHANNEL OFFSET="0" DURATION="2500"/>)", "20070315143002.500"},
        {R"(<CHANNEL OFFSET="0" DURATION="2500"/><CHANNEL OFFSET="0" DURATION="0"/>)", "20070315143002.500"},
        {R"(<CHANNEL OFFSET="0" DURATION="0"/>)", "-"},
        {R"(<CHANNEL OFFSET="0" DURATION="ten"/>)", "-"},
        {R"(<CHANNEL OFFSET="0" DURATION="40000"/>)", "-"},
        {R"(<CHANNEL OFFSET="-5000" DURATION="1000"/>)", "-"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CECGDocument> document = m_manager.CreateDocument(Write(Around(c.channels)), {});
        // The default "-" tells a header without an end from one with an empty value.
        EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(document->m_annotatedECG, "%FDA", 0, "-"), c.end)
            << c.channels;
    }

    // Many channels: the start is decoded once, and still the last channel decides.
    std::string many;
    // Gives 1750 channels, from 20000 down to 2510 ms, each moving the end back by 10 ms. The 2500
    // ms channel after them must still win, and the 0 ms one at the very end must leave that
    // alone.
    for (int duration = 20000; duration > 2500; duration -= 10)
        many += "<CHANNEL OFFSET=\"0\" DURATION=\"" + std::to_string(duration) + "\"/>";
    many += R"(<CHANNEL OFFSET="0" DURATION="2500"/><CHANNEL OFFSET="0" DURATION="0"/>)";
    std::unique_ptr<CECGDocument> document = m_manager.CreateDocument(Write(Around(many)), {});
    EXPECT_EQ(TESSARK::Waveform::GetRecordingEndDateTime(document->m_annotatedECG, "%FDA", 0, "-"),
              "20070315143002.500");
}

TEST_F(XorlanReader, FullPassBuildsTheLeadsAndKeepsTheDigitiserState)
{
    const std::string path = Data("text_two_leads.xml");
    auto document = Load(path);
    ASSERT_EQ(document->size(), 1u);
    const CECG& ecg = *document->front();
    ASSERT_EQ(ecg.size(), 2u);
    EXPECT_EQ(ecg.GetChannel(0)->m_lead.m_label, "I");
    EXPECT_EQ(ecg.GetChannel(1)->m_lead.m_label, "II");
    EXPECT_EQ(ecg.GetChannel(1)->m_resolution, 200);
    EXPECT_EQ(ecg.GetChannel(1)->m_sampleRate, 500u);
    // The fixture's ramp from -40 in steps of 7, with its wrap from 51 to -39 after the fourteenth
    // sample.
    EXPECT_EQ(Samples(ecg, 0), (std::vector<short>{-40, -33, -26, -19, -12, -5, 2, 9, 16, 23, 30, 37, 44, 51, -39, -32,
                                                   -25, -18, -11, -4}));
    EXPECT_EQ(ecg.m_number, 1);
    EXPECT_EQ(ecg.m_path, path) << "the file name inside the file is never a path";
    // The header pass left the sponsor out; the load fills it in and keeps the subject read
    // before.
    EXPECT_EQ(TESSARK::Sponsor::GetId(document->m_annotatedECG, ""), "SPONSOR-1");
    EXPECT_EQ(TESSARK::Subject::GetId(document->m_annotatedECG, ""), "SUBJ-3");

    // The digitiser's settings sit in the document's base class. The expected values are the
    // constants WriteXml puts into the header, so the two have to change together.
    const CXorlanECGDocument& state = *document;
    EXPECT_EQ(state.m_fileName, "scan_0042.tif");
    EXPECT_EQ(state.m_inputFileName, "C:\\scans\\0042.tif");
    EXPECT_EQ(state.m_user, "reader2");
    EXPECT_EQ(state.m_digitizationStart, "2007-03-16 09:00");
    EXPECT_EQ(state.m_digitizationEnd, "2007-03-16 09:12");
    EXPECT_EQ(state.m_speed, 25.0f);
    EXPECT_EQ(state.m_gain, 10.0f);
    EXPECT_EQ(state.m_dpi, 200);
    EXPECT_EQ(state.m_gridLength, 5.5f);
    EXPECT_EQ(state.m_gridRange, 3);
    EXPECT_EQ(state.m_gridMode, 1);
    EXPECT_EQ(state.m_limbDerivationMode, 2);
    EXPECT_EQ(state.m_contrast, 1.25);
    EXPECT_EQ(state.m_brightness, -0.5);
    EXPECT_EQ(state.m_angle, 0.75f);
    EXPECT_TRUE(state.m_flipHorizontal);
    EXPECT_FALSE(state.m_flipVertical);
    EXPECT_EQ(state.m_newWidth, 2400);
    EXPECT_EQ(state.m_newHeight, 1800);
    EXPECT_EQ(state.m_synchronizationStart, 120);
    EXPECT_EQ(state.m_synchronizationStop, 9880);
    // Traces are numbered from 0, so LEAD2 fills index 1. Index 0 stays empty because the writer
    // gives no traces for lead I.
    EXPECT_EQ(state.m_xTraces[1], (std::vector<std::int16_t>{10, 11, 12, 13}));
    EXPECT_EQ(state.m_yTraces[1], (std::vector<std::int16_t>{400, 398, 395, 401}));
    EXPECT_TRUE(state.m_xTraces[0].empty());
}

TEST_F(XorlanReader, Base64ChannelsReadAsLittleEndianSamples)
{
    auto document = Load(Data("base64_twelve_leads.xml"));
    const CECG& ecg = *document->front();
    const char* labels[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    ASSERT_EQ(ecg.size(), 12u);
    for (unsigned k = 0; k < 12; ++k) {
        EXPECT_EQ(ecg.GetChannel(k)->m_lead.m_label, labels[k]);
        EXPECT_EQ(ecg.GetChannel(k)->m_resolution, 400);
        EXPECT_EQ(ecg.GetChannel(k)->m_sampleRate, 250u);
        EXPECT_EQ(ecg.GetChannel(k)->m_samples.size(), 40u);
    }
    const auto i = Samples(ecg, 0), ii = Samples(ecg, 1), iii = Samples(ecg, 2);
    // The fixture computed II as I + III before encoding, so the sum holds only if the three leads
    // were decoded alike and kept their order.
    for (std::size_t n = 0; n < 40; ++n)
        EXPECT_EQ(i[n] + iii[n], ii[n]) << n;
    // Shows the byte order: 1100 is 0x044C, stored as 4C 04. Read high byte first it would be
    // 19460.
    EXPECT_EQ(Samples(ecg, 11).front(), 1100);
}

// Samples not recorded at the start move the lead's start; inside they keep their place.
TEST_F(XorlanReader, MissingSamplesAtTheStartMoveTheLead)
{
    auto document = Load(Data("missing_samples.xml"));
    const CECG& ecg = *document->front();
    // The start offset counts samples, not milliseconds: 100 ms at 500 Hz are 50. The missing
    // samples at the start are added to it and dropped from the list, so what remains keeps its
    // time.
    EXPECT_EQ(ecg.GetChannel(0)->m_startOffset, 50 + 3); // 100 ms at 500 Hz, then three missing
    EXPECT_EQ(Samples(ecg, 0), (std::vector<short>{5, 6, Missing, Missing, 7, 8}));
    EXPECT_EQ(ecg.GetChannel(1)->m_startOffset, 50 + 2);
    EXPECT_EQ(Samples(ecg, 1), (std::vector<short>{40, Missing, 42, 43}));
}

// Element names and lead names in any letter case; attribute names exactly; an unknown lead
// name fills the lead selected last, lead I at first.
TEST_F(XorlanReader, NamesInAnyLetterCase)
{
    const std::string path = Data("lower_case_names.xml");
    auto document = Load(path);
    const CECG& ecg = *document->front();
    ASSERT_EQ(ecg.size(), 2u);
    EXPECT_EQ(ecg.GetChannel(0)->m_lead.m_label, "I");
    EXPECT_EQ(Samples(ecg, 0), (std::vector<short>{7, 8}));
    EXPECT_EQ(ecg.GetChannel(1)->m_lead.m_label, "V1");
    EXPECT_EQ(Samples(ecg, 1), (std::vector<short>{10, -20, 30})) << "read as text: ENCODING, not encoding";
    EXPECT_EQ(TESSARK::Subject::GetId(document->m_annotatedECG, ""), "SUBJ-5");
    EXPECT_EQ(TESSARK::Subject::GetGender(document->m_annotatedECG, "-"), "-") << "gender, not GENDER";
    // The name is kept as the text the file holds, and the ECG's path below remains the one that
    // was opened.
    EXPECT_EQ(document->m_fileName, "../../../../etc/passwd");
    EXPECT_EQ(ecg.m_path, path);
}

TEST_F(XorlanReader, LaterChannelOfALeadReplacesItsSamples)
{
    // V1 and v1 are the same lead. The second CHANNEL brings new samples and a new offset, while
    // resolution and rate stay as the first one set them. So the 10 ms count at 500 Hz, which is 5
    // samples, plus the missing one in front: 6. At the second channel's 1000 Hz it would be 11.
    // The trace leaves out -32768 and stops at x, so the 7 is not taken. A speed that is no number
    // reads as 0.
    auto document = Load(Write(Around(
        R"(<CHANNEL NAME="V1" OFFSET="0" UNITS_PER_MV="100" SAMPLE_FREQ="500" ENCODING="TEXT" DATA="1 2 3"/>
           <LEAD7/><XPOS>5 -32768 6 x 7</XPOS>
           <CHANNEL NAME="v1" OFFSET="10" UNITS_PER_MV="50" SAMPLE_FREQ="1000" ENCODING="TEXT" DATA="-32768 4 5"/>
           <SPEED_FROM_NEXALP value="fast"/>)")));
    const CECG& ecg = *document->front();
    ASSERT_EQ(ecg.size(), 1u);
    EXPECT_EQ(Samples(ecg, 0), (std::vector<short>{4, 5}));
    EXPECT_EQ(ecg.GetChannel(0)->m_resolution, 100);
    EXPECT_EQ(ecg.GetChannel(0)->m_sampleRate, 500u);
    EXPECT_EQ(ecg.GetChannel(0)->m_startOffset, 6) << "10 ms at 500 Hz and one missing sample";
    EXPECT_EQ(document->m_xTraces[6], (std::vector<std::int16_t>{5, 6})) << "a trace ends at its first bad value";
    EXPECT_EQ(document->m_speed, 0.0f);
    // Never without a word: the repeated lead is named.
    const auto warnings = Warnings();
    // Searched for among the warnings instead of compared with the whole list, so other warnings
    // of this file do not matter here.
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "CHANNEL V1 is given again: its later samples replace the earlier ones"),
              warnings.end());
}

// One broken file per kind of damage: the load fails with the reason and keeps no ECG; the
// header the document read stays.
TEST_F(XorlanReader, BrokenFilesGiveTheReadersTexts)
{
    struct Case {
        const char* name;
        const char* reason;
    };
    // Two kinds of text: a number that was read but is not allowed gives "Invalid" with its value,
    // as 0, -500 and -20 do, while one that cannot be read as the expected number gives "Bad
    // Lexical cast", as "ten" and 40000 do. Each text names the CHANNEL, so the user finds the
    // place.
    const Case cases[] = {
        {"bad_units_per_mv_zero.xml", "Invalid UNITS_PER_MV in CHANNEL I: 0"},
        {"bad_rate_negative.xml", "Invalid SAMPLE_FREQ in CHANNEL II: -500 Hz"},
        {"bad_offset_text.xml", "Bad Lexical cast reading ZEVO XML: OFFSET \"ten\" in CHANNEL III"},
        {"bad_offset_negative.xml", "Invalid OFFSET in CHANNEL V2: -20 ms"},
        {"bad_rate_too_large.xml", "Bad Lexical cast reading ZEVO XML: SAMPLE_FREQ \"40000\" in CHANNEL V3"},
        {"bad_sample_comma.xml", "Invalid sample \"10,\" in CHANNEL aVR"},
        {"bad_sample_range.xml", "Invalid sample \"40000\" in CHANNEL aVL"},
        {"bad_base64.xml", "Invalid Base64 data in CHANNEL V4"},
        {"base64_odd_bytes.xml", "Base64 data of CHANNEL V5 ends inside a sample"},
    };
    for (const Case& c : cases) {
        const std::string path = Data(c.name);
        // Recognition and the header pass accept these files; the damage lies in values that the
        // load is the first to check.
        EXPECT_TRUE(m_manager.CanOpenFile(path)) << c.name;
        std::unique_ptr<CECGDocument> document = m_manager.CreateDocument(path, {});
        try {
            document->LoadECGs();
            ADD_FAILURE() << c.name << " loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), ParseFailure(path, c.reason));
        }
        // The load must not leave the leads read before the damage, while the subject from the
        // header pass remains usable.
        EXPECT_TRUE(document->empty()) << c.name;
        EXPECT_EQ(TESSARK::Subject::GetId(document->m_annotatedECG, ""), "SUBJ-9") << c.name;
    }
}

// A file cut or rewritten while its samples are read is an error that says so, never a
// recording of what was read before and after the change.
TEST_F(XorlanReader, FileChangedWhileReadIsAnError)
{
    ReaderTests::CTestFolder folder;
    for (const char* name : {"text_two_leads.xml", "base64_twelve_leads.xml"}) {
        SCOPED_TRACE(name);
        const std::string text = ReadText(Data(name));
        // The closing quote after II keeps the search from matching III.
        const std::size_t data = text.find("DATA=\"", text.find("<CHANNEL NAME=\"II\""));
        ASSERT_NE(data, std::string::npos);
        // The offset handed over is that of the first digit in lead II's data. In both files this
        // is the data's first character: the 1 of 10 in the text file, and a 9 in the Base64 file,
        // where the first sample, -10, is the bytes F6 FF.
        ReaderTests::ExpectChangesWhileReadAreErrors(m_manager, folder, text, text.find_first_of("0123456789", data),
                                                     [](const std::string& path) {
                                                         // A change since the document was opened: refused
                                                         // as it would be before reading.
                                                         return PluginSystem::ChangedFileText(path);
                                                     });
    }
}

TEST_F(XorlanReader, EveryPrefixOfAGoodFileFailsCleanly)
{
    const std::string good = ReadText(Data("missing_samples.xml"));
    // The document is whole at the last '>'; the line break after it is not needed. Each shorter
    // length is tried, the empty file included.
    const std::size_t complete = good.rfind('>') + 1;
    // Recognition reads up to the first CHANNEL and FILE_NAME; the reading finds the break.
    const std::size_t recognisedFrom = good.find('>', good.find("<CHANNEL")) + 1;
    for (std::size_t length = 0; length < complete; ++length) {
        const std::string path = Write(good.substr(0, length));
        // From the first CHANNEL's closing '>' on, the prefix is recognised, although it is still
        // broken. An assertion, so that one wrong boundary ends the test instead of failing for
        // each length after it.
        ASSERT_EQ(m_manager.CanOpenFile(path), length >= recognisedFrom) << length;
        try {
            // The header pass reads to the end of the file, so it finds the break even where
            // recognition succeeded.
            m_manager.CreateDocument(path, {});
            ADD_FAILURE() << "prefix of " << length << " bytes became a document";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Error during parsing: '" + path + "'", 0), 0u) << length;
        }
        // Making the stub reads nothing and must not throw; the error belongs to its load, which
        // leaves it without an ECG.
        auto stub = m_manager.CreateDocumentStub(path, 1);
        EXPECT_THROW(stub->LoadECGs(), std::runtime_error) << length;
        EXPECT_TRUE(stub->empty());
    }
    EXPECT_TRUE(m_manager.CanOpenFile(Write(good.substr(0, complete))));
}

TEST_F(XorlanReader, StubExpectsOneEcgAndReadsOnce)
{
    const std::string path = Write(ReadText(Data("text_two_leads.xml")));
    // The stub expects one ECG although 3 is passed: a file of this format holds one recording.
    auto stub = m_manager.CreateDocumentStub(path, 3);
    EXPECT_EQ(stub->m_formatName, "Xorlan");
    EXPECT_EQ(stub->m_expectedECGs, 1);
    EXPECT_TRUE(stub->empty());
    std::string root;
    stub->m_annotatedECG.GetTag("/AnnotatedECG/id/@root", &root, nullptr);
    // An empty root shows that no header pass has run for the stub.
    EXPECT_EQ(root, "");
    stub->LoadECGs();
    ASSERT_EQ(stub->size(), 1u);
    // With the file gone, a second reading would throw, so the call below passes only if the
    // document is content with the ECG it holds.
    std::filesystem::remove(path);
    stub->LoadECGs(); // holds its ECG: the file is not read again
    EXPECT_EQ(stub->size(), 1u);
    EXPECT_EQ(stub->front()->size(), 2u);

    // Only a file that changed after it was recognised can hold no channel: the load refuses it
    // as recognition does.
    const std::string noChannel = Write(Around(""), "no_channel.xml");
    auto empty = m_manager.CreateDocumentStub(noChannel, 1);
    try {
        empty->LoadECGs();
        ADD_FAILURE() << "a file without leads loaded";
    } catch (const std::runtime_error& e) {
        // The document itself is well formed, so the text is not the one of a parser failure but
        // says which element is absent.
        EXPECT_EQ(std::string(e.what()), "'" + noChannel + "' is not a ZEVO XML file: it has no CHANNEL element");
    }
    EXPECT_TRUE(empty->empty());
}

TEST_F(XorlanReader, IniFileCompletesTheHeaderAfterEveryPass)
{
    const std::string trial = "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/"
                              "clinicalTrial/id/@extension";
    const std::string subject = "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/"
                                "trialSubject/id/@extension";
    const std::string visit = "/AnnotatedECG/componentOf/timepointEvent/code/@displayName";
    // Written before the document is created, since the header pass already applies it. The
    // sections work in turn: FIXED-INPUT sets a constant, SWITCH-INPUT copies one header tag to
    // another, and SPECIAL-INPUT fetches a value from the XML file. The subject id is the source
    // of the copy and then the target of the fetch, so the order can be seen: the visit gets
    // SUBJ-3 before the subject becomes SPONSOR-1.
    WriteText(GetXorlanIniPath(), "[FIXED-INPUT]\n" + trial + "=FIXED-TRIAL\n[SWITCH-INPUT]\n" + visit + "=" +
                                      subject + "\n[SPECIAL-INPUT]\n" + subject +
                                      "=/PLAXEN_ECG/SPONSOR/@ID\n");
    std::unique_ptr<CECGDocument> document = m_manager.CreateDocument(Data("text_two_leads.xml"), {});
    CAnnotatedECG& header = document->m_annotatedECG;
    std::string value;
    header.GetTag(trial.c_str(), &value, nullptr);
    EXPECT_EQ(value, "FIXED-TRIAL");
    EXPECT_EQ(TESSARK::Subject::GetId(header, ""), "SPONSOR-1") << "SPECIAL-INPUT reads the file";
    header.GetTag(visit.c_str(), &value, nullptr);
    EXPECT_EQ(value, "SUBJ-3") << "SWITCH-INPUT copies before SPECIAL-INPUT";

    // A changed tag has to come back to the fixed value, which shows that the load applies the
    // file again.
    header.SetTag(trial.c_str(), "changed");
    document->LoadECGs();
    header.GetTag(trial.c_str(), &value, nullptr);
    EXPECT_EQ(value, "FIXED-TRIAL");
}

// Recognition reads the head of a file of the format only: its first PLAXEN_ECG, CHANNEL and
// FILE_NAME settle it, wherever they stand (inside another root too), and what follows is left to
// the reading. A file that cannot hold the three is refused unparsed.
TEST_F(XorlanReader, RecognitionReadsTheHeadOnly)
{
    // Has the three elements recognition needs and is left open, so a case can go on with broken
    // markup or close the root itself.
    const std::string head = "<?xml version=\"1.0\"?>\n<PLAXEN_ECG>\n<FILE_NAME value=\"f\"/>\n"
                             "<CHANNEL NAME=\"I\" OFFSET=\"0\" UNITS_PER_MV=\"200\" SAMPLE_FREQ=\"500\" DATA=\"1 2\"/>\n";
    struct Case {
        const char* name;
        std::string text;
        bool recognised;
    };
    // The first case repeats an attribute and ends in stray '<' signs, both errors to a parser,
    // yet it is recognised because they follow the head. The last has a CHANNEL but neither
    // PLAXEN_ECG nor FILE_NAME. It is broken too, but its warning is the empty one for missing
    // elements and not a parser message.
    const Case cases[] = {
        {"broken after the head", head + "<PATIENT ID=\"a\" ID=\"b\"/>\n<<<", true},
        {"truncated fixture", ReadText(Data("truncated.xml")), true},
        {"the elements inside another root", "<ROOT>" + head.substr(head.find("<PLAXEN_ECG>")) + "</PLAXEN_ECG></ROOT>",
         true},
        {"another root, broken after it", "<ECG><CHANNEL/>\n<<<", false},
    };
    for (const Case& c : cases) {
        const std::size_t mark = Warnings().size();
        const std::string path = Write(c.text);
        EXPECT_EQ(m_manager.CanOpenFile(path), c.recognised) << c.name;
        if (!c.recognised) {
            EXPECT_EQ(WarningsAfter(mark), std::vector<std::string>{""}) << c.name;
        }
    }
    // The reading still parses the whole file and gives its reason.
    const std::string path = Write(cases[0].text);
    // The same text that recognition accepted fails here. The comparison covers the opening alone,
    // as the reason after it is the parser's own wording.
    try {
        m_manager.CreateDocument(path, {});
        ADD_FAILURE() << "a broken file became a document";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(ParseFailure(path, ""), 0), 0u) << e.what();
    }
}

// The samples are decoded from where they lie in the file, around the parser; the document is
// the one the parser gives when it reads every byte, over files chosen to trip the filter that
// takes them out: references, entities, quotes, declarations, comments, prefixes, letter cases,
// long texts cut into pieces, and every kind of bad sample.
TEST_F(XorlanReader, SamplesReadAroundTheParserGiveTheParsersDocument)
{
    // element is put in as given, so it can bring attributes with it, as the case with a prefix
    // does to declare its namespace. The tag closes itself, so there is no end tag to match.
    auto channel = [](const std::string& name, const std::string& encoding, const std::string& data,
                      const std::string& element = "CHANNEL", char quote = '"') {
        return "<" + element + " NAME=\"" + name + "\" OFFSET=\"0\" UNITS_PER_MV=\"200\" SAMPLE_FREQ=\"500\" ENCODING=\"" +
               encoding + "\" DATA=" + quote + data + quote + "/>\n";
    };
    std::string longText, longTextBroken, longBase64;
    {
        std::vector<short> samples;
        // 7919 is odd, so the first 65536 samples take each 16-bit value once, -32768 among them.
        // The product passes 32 bits near the end of the loop (399999 * 7919 is over 3 thousand
        // million), hence the LL.
        for (int i = 0; i < 400000; ++i)
            samples.push_back(static_cast<short>((i * 7919LL) % 65536 - 32768));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            longText += std::to_string(samples[i]) + (i % 13 == 12 ? "\n" : " ");
            // A reference after each fifth number gives the reads many places where they may cut
            // one in two.
            longTextBroken += std::to_string(samples[i]) + (i % 5 == 4 ? "&#10;" : "\t");
        }
        longBase64 = Base64Samples(samples);
    }
    std::string base64WithReferences = Base64Samples({1, -2, 3, 4, -32768, 6, 7, 8, 9});
    // Both insertions fall between groups of four. The second position, 9, is just behind the five
    // characters of &#13;, so the text starts AQD+&#13;&#x20;&#10; with three references in a row.
    base64WithReferences.insert(4, "&#13;&#10;");
    base64WithReferences.insert(9, "&#x20;");
    // Stands before the channels of the cases that may be read twice: traces left over from a
    // first reading would appear doubled in the outcome.
    const std::string trace = "<LEAD3/><XPOS>1 2 3</XPOS><YPOS>4 5</YPOS>\n";

    struct Case {
        const char* name;
        std::string elements;
        std::string before = {}; // between the XML declaration and the root
        // The filter cannot follow the samples, so the file is read again; nothing where that
        // depends on how the parser's reads cut the file.
        std::optional<bool> readAgain = false;
    };
    // White space written as a reference is followed; a reference to a letter or an entity makes
    // the filter give up, as do an internal subset, a prefixed name, and bytes or signs the data
    // cannot hold. The spelling cHaNnEl is not followed either, but it reaches the parser whole,
    // so nothing has to be read again. Many bad samples are taken out like good ones and fail when
    // decoded: AQID is the bytes 01 02 03, one and a half samples. The error then has to be the
    // plain parse's.
    const Case cases[] = {
        {"text and Base64 as the writer writes them",
         channel("I", "TEXT", "1 -2 3\n4 +5 -0") + channel("II", "BASE64", Base64Samples({-32768, 7, -32768, 8}))},
        {"white space written as references", trace + channel("V1", "TEXT", "1&#10;2&#x9;3&#32;4") +
                                                  channel("V2", "base64", base64WithReferences)},
        {"a reference to a letter", trace + channel("I", "BASE64", "AQ&#65;C"), {}, true},
        {"an entity", trace + channel("I", "TEXT", "1&amp;2"), {}, true},
        {"a double quote inside single quotes", trace + channel("I", "TEXT", "1\"2\" 3", "CHANNEL", '\''), {}, true},
        {"a character beyond ASCII", trace + channel("I", "TEXT", "1 2 \xC3\xA9"), {}, true},
        {"a declaration without an internal subset", trace + channel("I", "TEXT", "1 2"),
         "<!DOCTYPE PLAXEN_ECG SYSTEM \"plaxen.dtd\">\n", false},
        {"a declaration with an internal subset", trace + channel("I", "TEXT", "1 2"),
         "<!DOCTYPE PLAXEN_ECG [<!ELEMENT NOTE ANY>]>\n", true},
        {"letter cases", channel("I", "TEXT", "1 2", "channel") + channel("II", "TEXT", "3 4", "Channel") +
                             channel("III", "TEXT", "5 6", "cHaNnEl") + channel("aVR", "TEXT", "7 8", "CHANNEL")},
        {"a prefix", channel("I", "TEXT", "1 2") + channel("II", "TEXT", "3 4", "x:CHANNEL xmlns:x=\"urn:x\""), {},
         true},
        {"markup that is not a channel",
         "<!-- <CHANNEL DATA=\"9 9\"/> -->\n<?pi <CHANNEL DATA=\"9\"?>\n<NOTE><![CDATA[<CHANNEL DATA=\"9\"/>]]></NOTE>\n" +
             channel("I", "TEXT", "1 2")},
        {"no DATA and empty DATA", "<CHANNEL NAME=\"I\" OFFSET=\"0\" UNITS_PER_MV=\"200\" SAMPLE_FREQ=\"500\"/>\n" +
                                       channel("II", "TEXT", "") + channel("III", "BASE64", " \n ")},
        {"a lead read twice", channel("I", "TEXT", "1 2 3") + channel("I", "TEXT", "-32768 -32768 4 -32768 5")},
        {"long texts", channel("I", "TEXT", longText) + channel("II", "BASE64", longBase64)},
        {"long text with references", trace + channel("I", "TEXT", longTextBroken), {}, std::nullopt},
        {"a sample with letters", channel("I", "TEXT", "1 2 12a 3")},
        {"a long sample", channel("I", "TEXT", "1 1234567890123456789012345678901234567890")},
        {"a sign out of place", channel("I", "TEXT", "1 +-5")},
        {"two signs", channel("I", "TEXT", "--5")},
        {"a sign alone", channel("I", "TEXT", "4 -")},
        {"beyond 16 bits", channel("I", "TEXT", "32767 -32768 32768")},
        {"below 16 bits", channel("I", "TEXT", "-32769")},
        {"leading zeros", channel("I", "TEXT", "000000000000000000000000000000000012 -0000032768")},
        {"a comma", channel("I", "TEXT", "10, 20")},
        {"Base64 cut inside a sample", channel("I", "BASE64", "AQID")},
        {"Base64 with a bad character", channel("I", "BASE64", "AQ%D"), {}, true},
        {"Base64 with padding inside", channel("I", "BASE64", "AQ==AQID")},
        {"Base64 of a single character", channel("I", "BASE64", "AQIDB")},
    };
    for (const Case& c : cases) {
        std::string text = Around(c.elements);
        // A document type declaration may stand only between the XML declaration and the root,
        // which is just behind the first line break.
        text.insert(text.find('\n') + 1, c.before);
        const std::string path = Write(text);
        // Reads the file into a new stub and writes down everything that is compared: leads,
        // traces, file name, and the error if there is one. With plainParse the parser gets every
        // byte; otherwise the filter takes the samples out first.
        auto outcome = [&](bool plainParse) {
            auto document = m_manager.CreateDocumentStub(path, 1);
            auto& xorlan = dynamic_cast<CXorlanECG_INPUT_Document&>(*document);
            std::ostringstream out;
            try {
                xorlan.ReadECG(plainParse);
            } catch (const std::exception& e) {
                // The error becomes part of the text, so both ways must fail with the same words,
                // and whatever the document holds after it is compared as well.
                out << "error: " << e.what() << "\n";
            }
            for (const auto& ecg : xorlan)
                for (const auto& lead : *ecg) {
                    out << lead->m_lead.m_label << " " << lead->m_resolution << " " << lead->m_sampleRate << " from "
                        << lead->m_startOffset << ":";
                    for (const short sample : lead->m_samples)
                        out << " " << sample;
                    out << "\n";
                }
            for (std::size_t k = 0; k < 12; ++k) {
                for (const std::int16_t x : xorlan.m_xTraces[k])
                    out << " x" << x;
                for (const std::int16_t y : xorlan.m_yTraces[k])
                    out << " y" << y;
            }
            out << "\nfile " << xorlan.m_fileName << "\n";
            return out.str();
        };
        const std::string plain = outcome(true);
        // Counted after the plain parse, so a higher count below comes from the filtered reading
        // alone. A new FINE record is the sign that the filter gave up and the file was read
        // again.
        const std::size_t fine = m_log.Messages(Logging::FINE).size();
        EXPECT_EQ(outcome(false), plain) << c.name;
        if (c.readAgain) {
            EXPECT_EQ(m_log.Messages(Logging::FINE).size() > fine, *c.readAgain) << c.name;
        }
    }
}

// A value the parser would have to hold whole that is longer than any the format has is refused
// before the parser holds it, in little memory; samples of that length are read.
TEST_F(XorlanReader, HugeValuesAreRefusedInLittleMemory)
{
    // Well above the 16 MiB a value may have, and a quarter of the memory allowed below, so
    // keeping a few copies of one value would break the limit.
    const std::size_t huge = std::size_t(100) << 20;
    // Files of 100 MiB, written one at a time.
    auto filler = [huge] { return std::string(huge, 'A'); };
    auto samples = [huge] {
        // 1500 samples are 3000 bytes, a multiple of three, so the text has no '=' and can be
        // repeated as one run of data. Padding in the middle would make it invalid.
        const std::string base64 = Base64Samples(std::vector<short>(1500, 1234)); // no padding
        std::string text;
        while (text.size() < huge)
            text += base64 + "\n";
        return text;
    };
    struct Case {
        const char* name;
        // A function and not a string, so that the texts do not all exist at once.
        std::function<std::string()> text;
        const char* outcome;
    };
    const std::string refused = "A value, text or comment longer than 16 MiB is not read";
    // The place of the value decides which step meets it. In the root's attribute it comes before
    // the first CHANNEL, so recognition fails. The patient and the note follow that CHANNEL, so
    // the file is recognised and the header pass throws. Samples are taken out ahead of the parser
    // and do not count as a long value, so the last case loads with its one lead.
    const Case cases[] = {
        {"an attribute of the root",
         [&] { return "<PLAXEN_ECG NOTE=\"" + filler() + "\"><FILE_NAME value=\"f\"/><CHANNEL/>"; }, "refused: "},
        {"a patient", [&] { return Around("<CHANNEL NAME=\"I\"/><PATIENT ID=\"" + filler() + "\"/>"); }, "read: "},
        {"a text", [&] { return Around("<CHANNEL NAME=\"I\"/><NOTE>" + filler() + "</NOTE>"); }, "read: "},
        {"samples",
         [&] {
             return Around("<CHANNEL NAME=\"I\" OFFSET=\"0\" UNITS_PER_MV=\"200\" SAMPLE_FREQ=\"500\" "
                           "ENCODING=\"BASE64\" DATA=\"" + samples() + "\"/>");
         },
         "read: 1 leads"},
    };
    for (const Case& c : cases) {
        const std::string path = Write(c.text(), "huge.xml");
        // The run may use 400 MiB and gives its result back as text: the last warning of a
        // refusal, the exception of a failed reading, or the number of leads.
        const std::string outcome = ZEVO::Testing::RunUnderMemoryLimit(400u << 20, [&]() -> std::string {
            CPluginRecordCapture capture;
            if (!m_manager.CanOpenFile(path)) {
                const auto warnings = capture.Messages(Logging::WARNING);
                return "refused: " + (warnings.empty() ? std::string() : warnings.back());
            }
            try {
                return "read: " + std::to_string(Load(path)->front()->size()) + " leads";
            } catch (const std::runtime_error& e) {
                return std::string("read: ") + e.what();
            }
        });
        EXPECT_EQ(outcome.rfind(c.outcome, 0), 0u) << c.name << ": " << outcome.substr(0, 300);
        // The outcome's opening shows which step ended the reading; this makes sure that the
        // value's length was the reason and not some other failure.
        if (std::string(c.outcome) != "read: 1 leads") {
            EXPECT_NE(outcome.find(refused), std::string::npos) << c.name << ": " << outcome.substr(0, 300);
        }
        // Removed at once, so the 100 MiB files do not add up on the disk.
        std::filesystem::remove(path);
    }
}

// Recognition, the header pass and the load read a recording's bytes at most twice: recognition
// reads the head, up to the end of the first CHANNEL (a twelfth of the samples here), the header
// pass goes on from there to the file's end, and the load reads its markup as that pass kept it
// and the samples where they lie. A file changed after it was recognised or after its header was
// read is read again whole, as it now stands.
TEST_F(XorlanReader, ReadsARecordingAtMostTwice)
{
    const char* const leads[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    for (const bool base64 : {false, true}) {
        SCOPED_TRACE(base64 ? "Base64" : "text");
        XorlanFile file;
        for (int lead = 0; lead < 12; ++lead) {
            XorlanChannel channel;
            channel.name = leads[lead];
            channel.base64 = base64;
            channel.samples.resize(60000);
            // Values run from -1000 to 1000, and each lead is shifted by 101 against the one
            // before, so samples given to the wrong lead would not match.
            for (std::size_t i = 0; i < channel.samples.size(); ++i)
                channel.samples[i] = static_cast<short>((i * 37 + static_cast<std::size_t>(lead) * 101) % 2001) - 1000;
            file.channels.push_back(std::move(channel));
        }
        const std::string path = Write(ToXml(file), "long.xml");
        double reads = 0.0;
        // Takes the file through recognition, header pass and load, and sets reads to the bytes
        // read as a multiple of the file's size.
        const auto document = InputPlugins::Tests::OpenCountingReads(m_manager, path, reads);
        // Recognition first looks through the file's first 4 KiB for the elements it needs.
        EXPECT_LE(reads, 2.0 + 4096.0 / static_cast<double>(std::filesystem::file_size(path))) << reads;
        ASSERT_TRUE(document);
        ASSERT_EQ(document->size(), 1u);
        ASSERT_EQ(document->front()->size(), 12u);
        for (unsigned lead = 0; lead < 12; ++lead)
            EXPECT_EQ(Samples(*document->front(), lead), file.channels[lead].samples) << leads[lead];

        // Changed in its head between recognition and the header pass: the document is the file's
        // as it is now.
        ASSERT_TRUE(m_manager.CanOpenFile(path));
        // In Base64 the new samples take as many characters as the old ones, so the longer file
        // name is what changes the file's size there.
        file.fileName = "scan_0042_again.tif";
        file.channels[0].samples.assign(file.channels[0].samples.size(), -3);
        WriteText(path, ToXml(file));
        const std::unique_ptr<CXorlanECG_INPUT_Document> recognised = Load(path);
        EXPECT_EQ(recognised->m_fileName, "scan_0042_again.tif");
        ASSERT_EQ(recognised->size(), 1u);
        ASSERT_EQ(recognised->front()->size(), 12u);
        for (unsigned lead = 0; lead < 12; ++lead)
            EXPECT_EQ(Samples(*recognised->front(), lead), file.channels[lead].samples) << leads[lead];

        // Changed between the header pass and the load: the header shown is no longer the file's,
        // and the load refuses the file.
        std::unique_ptr<CECGDocument> changed = m_manager.CreateDocument(path, {});
        file.channels[1].samples.assign(file.channels[1].samples.size(), 7);
        // Shortens lead II from 60000 to 50000 samples, so the samples of the leads after it no
        // longer lie where the header pass found them.
        file.channels[1].samples.resize(50000, 7);
        WriteText(path, ToXml(file));
        // Stays empty when the load does not throw, and the comparison below then fails.
        std::string refused;
        try {
            changed->LoadECGs();
        } catch (const std::runtime_error& error) {
            refused = error.what();
        }
        EXPECT_EQ(refused, PluginSystem::ChangedFileText(path));
        EXPECT_TRUE(changed->empty());
        Core::ReleaseHeldMemory();
    }
}

TEST(XorlanNumbers, StrictAndLeadingForms)
{
    // ToInt16 wants the whole text to be one number: a single sign is allowed, but no space on
    // either side, no second sign and no hexadecimal form. Both ends of the 16-bit range pass, and
    // 32768, one above it, gives nothing rather than a wrapped value.
    const std::pair<const char*, std::optional<std::int16_t>> strict[] = {
        {"5", 5}, {"+5", 5}, {"-32768", -32768}, {"32767", 32767}, {"32768", std::nullopt}, {"5 ", std::nullopt},
        {" 5", std::nullopt}, {"", std::nullopt}, {"+-5", std::nullopt}, {"0x10", std::nullopt}};
    for (const auto& [text, value] : strict)
        EXPECT_EQ(ToInt16(text), value) << text;
    // The Leading forms take the number at the start and ignore what follows, so " 12px" is 12.
    // They have no way to report failure: text without a number gives 0, and so does one too large
    // for an int.
    EXPECT_EQ(LeadingInt(" 12px"), 12);
    EXPECT_EQ(LeadingInt("px"), 0);
    EXPECT_EQ(LeadingInt("99999999999"), 0);
    // The exponent belongs to the number and the unit does not: 1.5e1 is 15, and mm is left over.
    EXPECT_EQ(LeadingDouble("1.5e1mm"), 15.0);
    EXPECT_EQ(LeadingDouble(""), 0.0);
}

// The good fixtures in data/ are what the writer makes; regenerate them with
// build/bin/xorlanfixtures <data folder>.
TEST(XorlanFixtures, AreWhatTheWriterWrites)
{
    // Compared inside EXPECT_TRUE, so that a difference reports the fixture's name instead of
    // printing both texts in full.
    for (const auto& [name, text] : XorlanFixtures())
        EXPECT_TRUE(ReadText(Data(name)) == text) << name;
}
