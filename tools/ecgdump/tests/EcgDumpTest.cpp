#include "tools/ecgdump/EcgDump.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/InputPlugins/Corthane/tests/CardioSoftFixtures.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/tests/ContainerWriter.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/tests/MortaraFixtures.h"
#include "core/Folders.h"
#include "core/HeldMemory.h"
#include "core/TempFiles.h"
#include "core/tests/MemoryLimitedRun.h"
#include "core/tests/PlatformTestSupport.h"
#include "core/tests/ProgramUsage.h"
#include "ecgmodel/CECGDocument.h"
#include "tools/ecgsynth/AecgSynthesizer.h"
#include "tools/tests/ProgramAnswers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_exceptionsThrown{0};

} // namespace

// Takes the place of the C++ library's throw in the whole test program: counts each exception thrown
// anywhere in it, the libraries it loads included.
extern "C" [[noreturn]] void __cxa_throw(void* exception, void* type, void (*destroy)(void*))
{
    using Throw = void (*)(void*, void*, void (*)(void*));
    static const auto real = reinterpret_cast<Throw>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    ++g_exceptionsThrown;
    real(exception, type, destroy);
    __builtin_unreachable();
}

namespace {

// The plugins of the run folder, loaded once for every test of this program.
class PluginEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string folder;
        ZEVO::Core::GetModuleDir(nullptr, folder);
        ZEVO::PluginSystem::CKernel::Instance()->LoadPlugins(folder + "/Plugins", ".so", false);
    }
};

const auto* const g_plugins = ::testing::AddGlobalTestEnvironment(new PluginEnvironment);

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The dump of a file with its folder written as $DATA, so that goldens hold on any machine.
std::string Dump(const std::string& folder, const std::string& name, bool* ok = nullptr)
{
    std::ostringstream out;
    const bool read = ZEVO::Tools::DumpFile(folder + "/" + name, out);
    if (ok)
        *ok = read;
    ZEVO::PluginSystem::CDocumentPool::Instance()->CloseAllDocuments(false);
    std::string text = out.str();
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
        text.replace(at, folder.size(), "$DATA");
    return text;
}

// Identifiers a reader makes afresh on every opening, written as $GUID.
std::string MaskGuids(std::string text)
{
    static const std::regex guid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    return std::regex_replace(text, guid, "$$GUID");
}

// Compares with the golden dump; ECGDUMP_UPDATE_GOLDEN=1 writes the golden instead.
void ExpectGolden(const std::string& folder, const std::string& name, bool expectOk, bool maskGuids = false)
{
    bool ok = false;
    std::string dump = Dump(folder, name, &ok);
    if (maskGuids)
        dump = MaskGuids(dump);
    const std::string golden = std::string(TEST_DATA_DIR) + "/" + name + ".dump";
    if (std::getenv("ECGDUMP_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary | std::ios::trunc) << dump;
    }
    EXPECT_EQ(dump, ReadText(golden)) << name;
    EXPECT_EQ(ok, expectOk) << name;
}

} // namespace

TEST(EcgDump, GoldenDumpsOfReaderFixtures)
{
    for (const char* name : {"one_series_500hz.xml", "four_series.xml", "series_without_time.xml",
                             "relative_time_two_sets.xml", "scale_half_microvolt.xml", "median_with_heart_rate.xml",
                             "digits_out_of_range.xml", "bad_scale_zero.xml", "annotations_realistic.xml",
                             "five_series.xml", "series_all_without_time.xml", "digits_unreadable.xml",
                             "time_after_leads.xml", "prefixed_xsi_type.xml", "relative_head_without_series_start.xml"})
        ExpectGolden(HARNEL_DATA_DIR, name, true);
}

// Annotation sets as reviewers send them: waves, beats, measurements with their boundaries,
// global measurements and statements, and one set with malformed annotations among good ones.
TEST(EcgDump, GoldenDumpsOfAnnotationFixtures)
{
    for (const char* name : {"reviewed_two_leads.xml", "annotation_boundaries.xml", "annotation_malformed.xml"})
        ExpectGolden(HARNEL_DATA_DIR, name, true);
}

// Waves, beats and statements carry no value and measurements may carry no unit: the dump asks
// whether there is one instead of catching what reading one throws, once for each such annotation
// of a day.
TEST(EcgDump, AnnotationsWithoutValuesOrUnitsAreDumpedWithoutAnException)
{
    const struct {
        std::string path;
        const char* line; // a line of the dump with what the file has
    } files[] = {
        {std::string(HARNEL_DATA_DIR) + "/reviewed_two_leads.xml", " VALUE - UNIT - "},
        {std::string(SHARED_DATA_DIR) + "/sierra-1.03-example.xml", " VALUE 41 UNIT - "},
    };
    auto* pool = ZEVO::PluginSystem::CDocumentPool::Instance();
    for (const auto& file : files) {
        const ZEVO::CECGDocument* document = pool->GetLoadedDocument(file.path, false);
        ASSERT_NE(document, nullptr) << file.path;
        std::ostringstream out;
        const int before = g_exceptionsThrown;
        ZEVO::Tools::DumpDocument(*document, out);
        const int thrown = g_exceptionsThrown - before;
        pool->CloseAllDocuments(false);
        EXPECT_NE(out.str().find(file.line), std::string::npos) << file.path;
        EXPECT_EQ(thrown, 0) << file.path;
    }
}

TEST(EcgDump, GoldenDumpsOfFilesThatFail)
{
    for (const char* name : {"other_root.xml", "not_xml.xml", "bad_increment_zero.xml", "bad_head_date.xml", "bad_scale_text.xml",
                             "no_series.xml", "root_other_case.xml", "truncated_in_waveform.xml",
                             "external_entity_in_digits.xml", "bad_utf8_in_text.xml"})
        ExpectGolden(HARNEL_DATA_DIR, name, false);
}

TEST(EcgDump, GoldenDumpsOfIshneFixtures)
{
    for (const char* name : {"one_lead_200hz.ecg", "two_leads_250hz.ecg", "three_leads_einthoven.ecg",
                             "twelve_leads_1000hz.ecg", "variable_block.ecg", "unused_lead_slots.ecg",
                             "missing_samples_at_ends.ecg", "longer_than_limit.ecg", "truncated_in_samples.ecg",
                             "ishne-12lead-1000hz-first10s.ecg"})
        ExpectGolden(BELTRANE_DATA_DIR, name, true);
    for (const char* name : {"truncated_in_header.ecg", "bad_checksum.ecg", "bad_lead_count_zero.ecg",
                             "bad_lead_count_13.ecg", "bad_varblock_negative.ecg", "bad_varblock_beyond_file.ecg",
                             "bad_rate_zero.ecg", "bad_rate_negative.ecg", "bad_resolution_zero.ecg",
                             "bad_resolution_too_fine.ecg"})
        ExpectGolden(BELTRANE_DATA_DIR, name, false);
}

// Mortara resting and Holter exports; broken items cost only themselves, a zero resolution is
// the reader's error.
TEST(EcgDump, GoldenDumpsOfMortaraFixtures)
{
    for (const char* name : {"resting_12lead_500hz.xml", "holter_3lead_200hz.xml", "resting_offsets_bits12.xml",
                             "resting_bad_items.xml"})
        ExpectGolden(TOLVEEN_DATA_DIR, name, true);
    ExpectGolden(TOLVEEN_DATA_DIR, "bad_units_zero.xml", false);
}

// The maker's XML files get fresh recording and series identities on every opening.
TEST(EcgDump, GoldenDumpsOfMakersXmlFixtures)
{
    for (const char* name : {"text_two_leads.xml", "base64_twelve_leads.xml", "missing_samples.xml",
                             "lower_case_names.xml"})
        ExpectGolden(XORLAN_DATA_DIR, name, true, true);
    for (const char* name : {"bad_units_per_mv_zero.xml", "bad_rate_negative.xml", "bad_offset_text.xml",
                             "bad_offset_negative.xml", "bad_rate_too_large.xml", "bad_sample_comma.xml",
                             "bad_sample_range.xml", "bad_base64.xml", "base64_odd_bytes.xml", "no_file_name.xml",
                             "plain_text.xml", "truncated.xml", "external_entity.xml"})
        ExpectGolden(XORLAN_DATA_DIR, name, false, true);
}

// GE CardioSoft exports: strip data with a median, full disclosure, both, full disclosure without
// its sample count (no recording end); broken items cost only
// themselves, a zero resolution of the only leads is the reader's error.
TEST(EcgDump, GoldenDumpsOfCardioSoftFixtures)
{
    for (const char* name : {"cardiosoft_resting_12lead_500hz.xml", "cardiosoft_full_disclosure_3lead_4s.xml",
                             "cardiosoft_strip_and_full_disclosure.xml", "cardiosoft_resting_bad_items.xml",
                             "cardiosoft_empty_sample_count.xml"})
        ExpectGolden(CORTHANE_DATA_DIR, name, true);
    ExpectGolden(CORTHANE_DATA_DIR, "cardiosoft_bad_resolution_zero.xml", false);
}

// Philips Sierra 1.03 and 1.04 files: Base64 and XLI waveforms, UTF-16, representative beats;
// XLI data that does not decode and too few lead labels cost the rhythm leads only; broken
// waveform parameters and data are the reader's error.
TEST(EcgDump, GoldenDumpsOfSierraFixtures)
{
    for (const char* name : {"sierra_104_base64.xml", "sierra_103_base64.xml", "sierra_104_utf16_xli.xml",
                             "sierra_104_no_userdefines.xml", "sierra_few_labels.xml", "sierra_xli_broken_chunk.xml",
                             "sierra_missing_duration.xml"})
        ExpectGolden(VANDRY_DATA_DIR, name, true);
    for (const char* name : {"sierra_bad_base64.xml", "sierra_short_data.xml", "sierra_bad_samplingrate_text.xml",
                             "sierra_bad_samplingrate_zero.xml", "sierra_bad_resolution_zero.xml",
                             "sierra_103_xli_lowercase_true.xml", "sierra_version_102.xml",
                             "sierra_doctype_external_entity.xml"})
        ExpectGolden(VANDRY_DATA_DIR, name, false);
}

TEST(EcgDump, GoldenDumpOfTheRealSierraFile)
{
    ExpectGolden(SHARED_DATA_DIR, "sierra-1.03-example.xml", true);
}

TEST(EcgDump, GoldenDumpOfTheRealExampleFile)
{
    ExpectGolden(SHARED_DATA_DIR, "hl7-example-aecg.xml", true);
}

TEST(EcgDump, GoldenDumpOfTheSampleRecording)
{
    ExpectGolden(SAMPLES_DIR, "synthetic_12lead_10s.xml", true);
}

TEST(EcgDump, SampleRecordingIsWhatTheGeneratorWrites)
{
    std::ostringstream generated;
    ZEVO::Tools::WriteSyntheticAecg(ZEVO::Tools::SynthOptions{}, generated);
    EXPECT_TRUE(generated.str() == ReadText(std::string(SAMPLES_DIR) + "/synthetic_12lead_10s.xml"))
        << "regenerate samples/ with: build/bin/ecgsynth samples/synthetic_12lead_10s.xml";
}

TEST(EcgDump, MissingFileGivesThePoolsError)
{
    const std::string dump = Dump(HARNEL_DATA_DIR, "no_such_file.xml");
    EXPECT_NE(dump.find("ERROR Path '$DATA/no_such_file.xml' does not exist."), std::string::npos) << dump;
}

// What the readers log reaches the person running the dump, one line per record, apart from the dump.
TEST(EcgDump, ReadersWarningsGoToTheDiagnosticsStream)
{
    std::ostringstream out;
    std::ostringstream diagnostics;
    EXPECT_TRUE(ZEVO::Tools::DumpFile(std::string(HARNEL_DATA_DIR) + "/digits_out_of_range.xml", out, &diagnostics));
    ZEVO::PluginSystem::CDocumentPool::Instance()->CloseAllDocuments(false);
    EXPECT_NE(diagnostics.str().find("WARNING .\\Channels: Error while converting sample x\n"), std::string::npos)
        << diagnostics.str();
    EXPECT_EQ(out.str().find("WARNING"), std::string::npos) << "the dump itself holds no log line";

    const std::string before = diagnostics.str();
    std::ostringstream again;
    ZEVO::Tools::DumpFile(std::string(HARNEL_DATA_DIR) + "/digits_out_of_range.xml", again);
    ZEVO::PluginSystem::CDocumentPool::Instance()->CloseAllDocuments(false);
    EXPECT_EQ(diagnostics.str(), before) << "the handler is gone once the dump is over";
}

// A file one reader takes reads without a word from the readers that did not take it.
TEST(EcgDump, ReadersThatDoNotTakeTheFileSayNothing)
{
    for (const std::string& file : {std::string(SHARED_DATA_DIR) + "/hl7-example-aecg.xml",
                                    std::string(SHARED_DATA_DIR) + "/sierra-1.03-example.xml"}) {
        std::ostringstream out;
        std::ostringstream diagnostics;
        EXPECT_TRUE(ZEVO::Tools::DumpFile(file, out, &diagnostics)) << file;
        ZEVO::PluginSystem::CDocumentPool::Instance()->CloseAllDocuments(false);
        EXPECT_EQ(diagnostics.str(), "") << file;
    }
}

// A file that no reader takes: every reader says why, under its format name.
TEST(EcgDump, FileNoReaderTakesListsEveryReadersRefusal)
{
    std::ostringstream out;
    std::ostringstream diagnostics;
    EXPECT_FALSE(ZEVO::Tools::DumpFile(std::string(HARNEL_DATA_DIR) + "/not_xml.xml", out, &diagnostics));
    ZEVO::PluginSystem::CDocumentPool::Instance()->CloseAllDocuments(false);
    EXPECT_NE(out.str().find("ERROR Unsupported file"), std::string::npos) << out.str();

    std::list<std::string> formats;
    ZEVO::PluginSystem::CKernel::Instance()->GetInputFileManager()->GetFormatNames(formats);
    std::istringstream lines(diagnostics.str());
    std::set<std::string> named;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(": ");
        ASSERT_EQ(line.rfind("WARNING ", 0), 0u) << line;
        ASSERT_NE(colon, std::string::npos) << line;
        EXPECT_GT(line.size(), colon + 2) << "a refusal without a reason says so: " << line;
        named.insert(line.substr(8, colon - 8));
    }
    EXPECT_EQ(named, std::set<std::string>(formats.begin(), formats.end())) << diagnostics.str();
    EXPECT_NE(diagnostics.str().find(": not this format\n"), std::string::npos) << diagnostics.str();

    // A missing file is the pool's error alone.
    std::ostringstream missing;
    ZEVO::Tools::DumpFile(std::string(HARNEL_DATA_DIR) + "/no_such_file.xml", out, &missing);
    EXPECT_EQ(missing.str(), "");
}

namespace {

// The dump of a file in a child that may take `extraBytes` more memory, its folder written as $DATA.
std::string LimitedDump(const std::string& folder, const std::string& name, std::size_t extraBytes)
{
    std::string text = ZEVO::Testing::RunUnderMemoryLimit(extraBytes, [&] { return Dump(folder, name); });
    return text;
}

// Where the root element's start tag of an XML text ends.
std::size_t AfterRootStartTag(const std::string& text)
{
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
        if (at + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[at + 1])))
            return text.find('>', at) + 1;
    return std::string::npos;
}

} // namespace

// A file one reader knows for its own but cannot read gets that reader's reason, not "unsupported".
TEST(EcgDump, ARecognisedFileThatIsRefusedGivesTheReadersReason)
{
    ZEVO::Core::CTempFolder folder("ecgdump-refused");
    std::string mortara = ReadText(std::string(TOLVEEN_DATA_DIR) + "/resting_12lead_500hz.xml");
    const std::size_t units = mortara.find("UNITS_PER_MV=\"400\" DURATION");
    ASSERT_NE(units, std::string::npos);
    mortara.replace(units, 18, "UNITS_PER_MV=\"NaN\"");
    std::ofstream(folder.File("mortara_units_nan.xml"), std::ios::binary) << mortara;
    ZEVO::Kulvane::Tests::WriteArchive(folder.File("other_password.zevo"),
                                       {{"ecg.bin", ZEVO::Kulvane::Tests::RecordingBytes({})}}, "other");
    std::string shorter = ZEVO::Kulvane::Tests::RecordingBytes({});
    shorter.resize(shorter.size() / 2);
    ZEVO::Kulvane::Tests::WriteArchive(folder.File("shorter.zevo"), {{"ecg.bin", shorter}});

    const std::pair<const char*, std::string> cases[] = {
        {"mortara_units_nan.xml",
         "ERROR '$DATA/mortara_units_nan.xml' cannot be read: CHANNEL UNITS_PER_MV 'NaN' is not an integer"},
        {"other_password.zevo",
         "ERROR Cannot open the recording of the container '$DATA/other_password.zevo': wrong password or damaged entry"},
        {"shorter.zevo", "ERROR The container's recording is shorter than its head announces"},
    };
    for (const auto& [name, error] : cases)
        EXPECT_EQ(Dump(folder.Path(), name), "FILE $DATA/" + std::string(name) + "\n" + error + "\n");
}

// A vendor XML file cut short after it showed itself to be its reader's gets the parser's reason
// from that reader, not "unsupported".
TEST(EcgDump, AVendorFileCutShortGivesTheParsersReason)
{
    const struct {
        const char* name;
        std::string source;
        const char* message;
    } cases[] = {
        {"sierra_cut.xml", std::string(SHARED_DATA_DIR) + "/sierra-1.03-example.xml",
         "input ended before all started tags were ended; last tag started is 'parsedwaveforms'"},
        {"muse_cut.xml", std::string(TEST_DATA_DIR) + "/muse_3lead_median.xml", "unexpected end of input"},
        {"cardiosoft_cut.xml", std::string(CORTHANE_DATA_DIR) + "/cardiosoft_resting_12lead_500hz.xml",
         "input ended before all started tags were ended; last tag started is 'WaveformData'"},
        {"mortara_cut.xml", std::string(TOLVEEN_DATA_DIR) + "/resting_12lead_500hz.xml", "unexpected end of input"},
    };
    ZEVO::Core::CTempFolder folder("ecgdump-cut");
    for (const auto& c : cases) {
        const std::string text = ReadText(c.source);
        std::ofstream(folder.File(c.name), std::ios::binary) << text.substr(0, text.size() * 2 / 3);
        EXPECT_EQ(Dump(folder.Path(), c.name), "FILE $DATA/" + std::string(c.name) + "\nERROR Error during parsing: '$DATA/" +
                                                   c.name + "'\\n Exception message is:\\n" + c.message + "\\n\n");
    }
}

// Elements nested far deeper than in any real file of the four vendor XML formats: each reader
// refuses the file while parsing it, in a child that may take 400 MB more. (muse_3lead_median.xml
// was written with the MUSE reader's test writer, Prevane/tests/MuseFixture: leads I, II and V1.)
TEST(EcgDump, DeeplyNestedVendorFilesAreRefusedWhileParsed)
{
    const std::pair<const char*, std::string> sources[] = {
        {"sierra_deep.xml", std::string(SHARED_DATA_DIR) + "/sierra-1.03-example.xml"},
        {"muse_deep.xml", std::string(TEST_DATA_DIR) + "/muse_3lead_median.xml"},
        {"cardiosoft_deep.xml", std::string(CORTHANE_DATA_DIR) + "/cardiosoft_resting_12lead_500hz.xml"},
        {"mortara_deep.xml", std::string(TOLVEEN_DATA_DIR) + "/resting_12lead_500hz.xml"},
    };
    ZEVO::Core::CTempFolder folder("ecgdump-deep");
    constexpr std::size_t Depth = 2'000'000;
    for (const auto& [name, source] : sources) {
        std::string text = ReadText(source);
        const std::size_t root = AfterRootStartTag(text);
        ASSERT_NE(root, std::string::npos) << source;
        std::string nested;
        nested.reserve(Depth * 7);
        for (std::size_t k = 0; k < Depth; ++k)
            nested += "<a>";
        for (std::size_t k = 0; k < Depth; ++k)
            nested += "</a>";
        text.insert(root, nested);
        std::ofstream(folder.File(name), std::ios::binary) << text;
        EXPECT_EQ(LimitedDump(folder.Path(), name, std::size_t{400} << 20),
                  "FILE $DATA/" + std::string(name) + "\nERROR '$DATA/" + name +
                      "' cannot be read: its elements are nested deeper than 16 levels\n");
    }
}

// File names are bytes: a real Sierra file and a MUSE file under names in Latin-1 open as under any other.
TEST(EcgDump, FilesWhoseNamesAreNotUtf8Open)
{
    ZEVO::Core::CTempFolder folder("ecgdump-names");
    const std::pair<std::string, std::string> files[] = {
        {"M\xFCller sierra.xml", std::string(SHARED_DATA_DIR) + "/sierra-1.03-example.xml"},
        {"M\xFCller muse \xE9.xml", std::string(TEST_DATA_DIR) + "/muse_3lead_median.xml"},
    };
    for (const auto& [name, source] : files) {
        std::ofstream(folder.File(name), std::ios::binary) << ReadText(source);
        bool ok = false;
        const std::string dump = Dump(folder.Path(), name, &ok);
        EXPECT_TRUE(ok) << dump;
        EXPECT_EQ(dump.find("ERROR"), std::string::npos) << dump;
        EXPECT_NE(dump.find("\nECG 1 LEADS "), std::string::npos) << dump;
    }
}

// What the zip reader keeps from recognising a container counts in the pool's memory while it is
// kept for the document, and is given back when only the file was added.
TEST(EcgDump, TheContainerKeptFromARecognitionIsCountedUntilTheDocumentTakesIt)
{
    ZEVO::Core::CTempFolder folder("ecgdump-kept");
    const std::string recording = ZEVO::Kulvane::Tests::RecordingBytes({});
    const std::string path = folder.File("kept.zevo");
    ZEVO::Kulvane::Tests::WriteArchive(path, {{"ecg.bin", recording}});
    auto* pool = ZEVO::PluginSystem::CDocumentPool::Instance();
    pool->CloseAllDocuments(false);

    pool->AddFile(path, false);
    EXPECT_EQ(ZEVO::Core::GetHeldMemory(), 0u) << "nothing follows AddFile";
    EXPECT_EQ(pool->GetMemoryUsage(), 0u);
    pool->GetDocument(path, false);
    EXPECT_EQ(pool->GetMemoryUsage(), recording.size()) << "kept for the ECG";
    ZEVO::CECGDocument* document = pool->GetLoadedDocument(path, false);
    EXPECT_EQ(ZEVO::Core::GetHeldMemory(), 0u);
    EXPECT_EQ(pool->GetMemoryUsage(), document->GetMemorySize());
    pool->CloseAllDocuments(false);
}

// ecgdump over a study lets go of each file's document once its dump is written: over 320 files it
// takes no more memory than over 20, where keeping each document took the samples of the 300 more.
TEST(EcgDumpProgram, AStudyOfManyFilesTakesTheMemoryOfAFew)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator holds freed blocks back, so that what a program freed stays resident";
#endif
    ZEVO::Core::CTempFolder folder("ecgdump-study");
    const std::string recording = folder.File("recording.xml");
    {
        std::ofstream out(recording, std::ios::binary);
        ZEVO::Tools::WriteSyntheticAecg({}, out);
    }
    auto* pool = ZEVO::PluginSystem::CDocumentPool::Instance();
    const std::uint64_t samples = pool->GetLoadedDocument(recording, false)->GetMemorySize();
    pool->CloseAllDocuments(false);
    ASSERT_GT(samples, 100'000u);
    const auto study = [&](int files) {
        std::vector<std::string> arguments{ECGDUMP_PROGRAM};
        for (int i = 0; i < files; ++i) {
            arguments.push_back(folder.File("ecg" + std::to_string(i) + ".xml"));
            std::filesystem::create_symlink(recording, arguments.back());
        }
        return arguments;
    };
    const std::vector<std::string> all = study(320);
    rusage usage{};
    ASSERT_TRUE(ZEVO::Testing::RunForUsage({all.begin(), all.begin() + 21}, usage));
    const std::uint64_t few = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    ASSERT_TRUE(ZEVO::Testing::RunForUsage(all, usage));
    const std::uint64_t many = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
    EXPECT_LT(many, few + 300 * samples / 4) << "peak resident memory over 20 files " << few << " bytes, over 320 "
                                             << many << " bytes; " << samples << " bytes of samples a file";
}

// A CardioSoft full-disclosure export and a Mortara Holter export are dumped reading their bytes
// at most twice: the recognition's pass, whose markup the reading takes, and the samples where
// they lie (with the recognition's look at the file's head and the plugins' own files, a little more).
TEST(EcgDump, VendorFilesAreReadAtMostTwice)
{
    ZEVO::Core::CTempFolder folder("ecgdump-reads");
    ZEVO::Corthane::Fixtures::CardioSoftOptions cardioSoft;
    cardioSoft.fullDisclosureLeads = cardioSoft.stripLeads;
    cardioSoft.fullDisclosureSeconds = 120;
    ZEVO::Tolveen::Fixtures::MortaraOptions mortara;
    mortara.holter = true;
    mortara.sampleRate = 200;
    mortara.samplesPerLead = 3600LL * mortara.sampleRate;
    const std::pair<std::string, std::string> files[] = {
        {"cardiosoft_full_disclosure.xml", ZEVO::Corthane::Fixtures::CardioSoftXml(cardioSoft)},
        {"mortara_holter.xml", ZEVO::Tolveen::Fixtures::MortaraXml(mortara)},
    };
    for (const auto& [name, text] : files) {
        const std::string path = folder.File(name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        std::ostringstream out;
        const unsigned long long before = ZEVO::Testing::BytesReadByThisProcess();
        EXPECT_TRUE(ZEVO::Tools::DumpFile(path, out)) << out.str();
        const double reads = static_cast<double>(ZEVO::Testing::BytesReadByThisProcess() - before) / text.size();
        ZEVO::PluginSystem::CDocumentPool::Instance()->CloseAllDocuments(false);
        EXPECT_LE(reads, 2.1) << name;
        EXPECT_EQ(out.str().find("ERROR"), std::string::npos) << out.str();
    }
}

// A file rewritten in place between the reader taking it and reading it (the same file and size,
// other samples, gains or lead order, its access and modification times put back as `touch -r` or
// `cp -p` leave them) is dumped as it is now, when it was rewritten once the reader recognised it:
// never leads made of what the reader kept of the file before and the samples it holds now. Rewritten
// once the document's header was read, under the same header (subject, times), it is read whole as
// it is now too: the header read again is the document's.
TEST(EcgDump, AFileRewrittenInPlaceWithItsTimesPutBackUnderItsHeaderIsReadAsItIsNow)
{
    using ReaderTests::Replaced;
    using ReaderTests::ReplacedAll;
    ZEVO::Core::CTempFolder folder("ecgdump-rewritten");
    ZEVO::Core::CTempFolder reference("ecgdump-rewritten");
    ZEVO::Kulvane::Tests::RecordingOptions options;
    const std::string container = folder.File("container.zevo");
    const std::string otherContainer = reference.File("container.zevo");
    ZEVO::Kulvane::Tests::WriteArchive(container, {{"ecg.bin", ZEVO::Kulvane::Tests::RecordingBytes(options)}});
    // Another resolution whose container is of the same size.
    do {
        ASSERT_LT(++options.resolution, 400) << "no other resolution gives a container of the same size";
        ZEVO::Kulvane::Tests::WriteArchive(otherContainer, {{"ecg.bin", ZEVO::Kulvane::Tests::RecordingBytes(options)}});
    } while (std::filesystem::file_size(otherContainer) != std::filesystem::file_size(container));

    const std::string sierra = ReadText(std::string(VANDRY_DATA_DIR) + "/sierra_104_base64.xml");
    const std::string muse = ReadText(std::string(TEST_DATA_DIR) + "/muse_3lead_median.xml");
    const std::string makers = ReadText(std::string(XORLAN_DATA_DIR) + "/text_two_leads.xml");
    const std::string hl7 = ReadText(std::string(HARNEL_DATA_DIR) + "/one_series_500hz.xml");
    const std::string mortara = ReadText(std::string(TOLVEEN_DATA_DIR) + "/holter_3lead_200hz.xml");
    const std::string cardioSoft = ReadText(std::string(CORTHANE_DATA_DIR) + "/cardiosoft_full_disclosure_3lead_4s.xml");
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"sierra.xml", sierra,
         Replaced(Replaced(sierra, "<resolution>5<", "<resolution>2<"), "ZABgAFwA\nbQDIAMQA", "bQDIAMQA\nZABgAFwA")},
        {"muse.xml", muse, Replaced(Replaced(muse, ">4.88<", ">9.76<"), "xwDPANcA", "xwDPANgA")},
        {"makers.xml", makers,
         Replaced(Replaced(makers, "UNITS_PER_MV=\"200\"", "UNITS_PER_MV=\"400\""), "DATA=\"-40 -33", "DATA=\"-4 -333")},
        {"hl7.xml", hl7, Replaced(Replaced(hl7, "<scale value=\"5\"", "<scale value=\"2\""), "<digits>20 21", "<digits>29 21")},
        {"mortara.xml", mortara,
         Replaced(ReplacedAll(mortara, "UNITS_PER_MV=\"400\"", "UNITS_PER_MV=\"200\""), "DATA=\"6f/q", "DATA=\"6f/r")},
        {"cardiosoft.xml", cardioSoft,
         Replaced(Replaced(cardioSoft, "<LeadOrder>I,II,V5<", "<LeadOrder>II,I,V5<"), "-3 -2 -1 0 1", "-2 -3 -1 0 1")},
        {"container.zevo", ReadText(container), ReadText(otherContainer)},
    };
    auto* pool = ZEVO::PluginSystem::CDocumentPool::Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(reference.File(c.name), std::ios::binary | std::ios::trunc) << c.after;
        bool ok = false;
        const std::string now = MaskGuids(Dump(reference.Path(), c.name, &ok));
        ASSERT_TRUE(ok) << now;
        std::ofstream(folder.File(c.name), std::ios::binary | std::ios::trunc) << c.before;
        ASSERT_NE(MaskGuids(Dump(folder.Path(), c.name)), now) << "the rewrite changes what is read";

        for (const bool afterHeader : {false, true}) {
            SCOPED_TRACE(afterHeader ? "rewritten once the header was read" : "rewritten once recognised");
            const std::string path = folder.File(c.name);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << c.before;
            bool rewritten = false;
            const auto rewrite = [&](const std::string& at) {
                if (at == path && !rewritten)
                    rewritten = ZEVO::Testing::RewriteKeepingTimes(path, c.after);
            };
            const boost::signals2::scoped_connection connection =
                afterHeader ? pool->DocumentOpened.connect([&](const std::string& at, ZEVO::CECGDocument*) { rewrite(at); })
                            : pool->FileAdded.connect(rewrite);
            EXPECT_EQ(MaskGuids(Dump(folder.Path(), c.name)), now);
            EXPECT_TRUE(rewritten);
        }
    }
}

// A file that another program renames back and forth between two formats' files while it is dumped
// (A, then B, then A again, each a hard link of the same two files, so that the file that comes back
// is often the very one the readers recognised, in the same state as far as the clock can tell):
// every dump is that of one of the two files, whole, or an error (the file changed, or the reader
// refuses what it found); never a recording that is empty, or made of both files, read as the file.
// One of the two may be a file that no reader takes (a MUSE export without its demographics).
TEST(EcgDump, AFileRenamedBackAndForthBetweenTwoFormatsIsDumpedAsOneOfThemOrRefused)
{
    const struct {
        const char* name;
        std::string first, second; // the two files' paths
    } pairs[] = {
        {"HL7 and Sierra", std::string(HARNEL_DATA_DIR) + "/one_series_500hz.xml",
         std::string(VANDRY_DATA_DIR) + "/sierra_104_base64.xml"},
        {"Sierra and CardioSoft", std::string(VANDRY_DATA_DIR) + "/sierra_104_base64.xml",
         std::string(CORTHANE_DATA_DIR) + "/cardiosoft_full_disclosure_3lead_4s.xml"},
        {"MUSE and Mortara", std::string(TEST_DATA_DIR) + "/muse_3lead_median.xml",
         std::string(TOLVEEN_DATA_DIR) + "/holter_3lead_200hz.xml"},
        {"the maker's XML and Mortara", std::string(XORLAN_DATA_DIR) + "/text_two_leads.xml",
         std::string(TOLVEEN_DATA_DIR) + "/holter_3lead_200hz.xml"},
        {"MUSE and MUSE without demographics", std::string(TEST_DATA_DIR) + "/muse_3lead_median.xml",
         std::string(PREVANE_DATA_DIR) + "/muse_3lead_no_demographics.xml"},
    };
    constexpr int Dumps = 1000;
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.name);
        ZEVO::Core::CTempFolder folder("ecgdump-flipping");
        const std::string first = folder.File("first"), second = folder.File("second");
        std::filesystem::copy_file(pair.first, first);
        std::filesystem::copy_file(pair.second, second);
        const std::string path = folder.File("flipping.xml");
        // What each file that a reader takes dumps as under the name.
        std::set<std::string> whole;
        std::size_t taken = 0;
        for (const std::string& file : {first, second}) {
            std::filesystem::copy_file(file, path, std::filesystem::copy_options::overwrite_existing);
            bool ok = false;
            const std::string dump = MaskGuids(Dump(folder.Path(), "flipping.xml", &ok));
            if (ok) {
                whole.insert(dump);
                ++taken;
            } else {
                ASSERT_EQ(file, second) << dump;
            }
        }
        ASSERT_EQ(whole.size(), taken);
        ASSERT_GT(taken, 0u);

        std::atomic<bool> stop{false};
        std::atomic<long> renames{0};
        std::thread flipper([&] {
            const std::string link = folder.File("link");
            while (!stop) {
                for (const std::string* file : {&first, &second}) {
                    // A rename onto another name of the same file leaves both names.
                    ::unlink(link.c_str());
                    if (::link(file->c_str(), link.c_str()) != 0 || std::rename(link.c_str(), path.c_str()) != 0)
                        return;
                    ++renames;
                }
            }
        });
        int refused = 0;
        std::vector<std::string> bad;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        for (int k = 0; k < Dumps && std::chrono::steady_clock::now() < deadline; ++k) {
            bool ok = false;
            const std::string dump = MaskGuids(Dump(folder.Path(), "flipping.xml", &ok));
            if (!ok)
                ++refused;
            else if (whole.count(dump) == 0)
                bad.push_back(dump);
        }
        stop = true;
        flipper.join();
        EXPECT_GT(renames.load(), 0);
        EXPECT_TRUE(bad.empty()) << bad.size() << " dumps read neither file whole (" << refused
                                 << " refused), the first:\n" << (bad.empty() ? "" : bad.front());
    }
}

// The program as a user runs it: the help wherever --help stands, a line without a file and an
// option it does not know refused with the reason before any file is read, and the dump of a file
// on standard output.
TEST(EcgDumpProgram, AnswersEachCommandLine)
{
    const std::string usage = "usage: ecgdump FILE...\n";
    const std::string help =
        usage +
        "Prints what the suite reads from each file, one item a line: its format, header, ECGs, leads,\n"
        "median beats and annotations. The warnings and errors of the reader that reads a file go to\n"
        "standard error, and for a file that no reader takes, why each reader refused it.\n"
        "A file whose name starts with \"-\" is given as ./-name.\n"
        "  -h, --help  print this help and nothing else\n"
        "Exit code: 0 every file read, 1 a file not read, 2 a command line refused or the plugins not\n"
        "loaded.\n";
    const std::string missing = "/no/such/folder/recording.xml";
    const ZEVO::Tools::ProgramAnswer answers[] = {
        {{}, "", "ecgdump: no FILE\n" + usage, 2},
        {{"--help"}, help, "", 0},
        {{"-h"}, help, "", 0},
        {{missing, "-h"}, help, "", 0},
        {{"--bogus", "--help"}, help, "", 0},
        {{"--bogus"}, "", "ecgdump: unknown option '--bogus'\n" + usage, 2},
        {{missing, "-x"}, "", "ecgdump: unknown option '-x'\n" + usage, 2},
        {{missing}, "FILE " + missing + "\nERROR Path '" + missing + "' does not exist.\n", "", 1},
    };
    ZEVO::Tools::ExpectAnswers(ECGDUMP_PROGRAM, answers);
}
