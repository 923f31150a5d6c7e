// A document rebuilt from a suite state file's stub, and one loaded again after the pool unloaded
// it, show what a fresh read of their file shows: every reader's files, through the plugins of the
// run folder and the document pool, as the suite saves and loads a state and frees memory.

#include "Lib-PluginSystem/BriefInformation.h"
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CECGDocumentStubSerializer.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/tests/ContainerWriter.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/tests/MuseFixture.h"
#include "ecgmodel/CECGDocument.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"
#include "tools/ecgdump/tests/ShownDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using ZEVO::PluginSystem::CDocumentPool;
using ZEVO::PluginSystem::CKernel;
using ZEVO::Tools::Tests::DifferenceOf;
using ZEVO::Tools::Tests::ShownDump;

namespace {

const std::string kPlugins = INPUT_PLUGINS_DIR;

// The age as the pages show it: value and unit, or "none".
std::string AgeOf(ZEVO::CECGDocument& document)
{
    const std::string value = ZEVO::TESSARK::Subject::GetAge(document.m_annotatedECG, "");
    const std::string unit = ZEVO::TESSARK::Subject::GetAgeUnit(document.m_annotatedECG, "");
    return value.empty() && unit.empty() ? "none" : value + " " + unit;
}

// What the pages show of a document's header through the header facade before its recordings are
// read: the study tree's keys, the summaries of its trial, site, subject and visit, and the start
// (or the id) and end of each recording whose times the brief information keeps, by name.
std::map<std::string, std::string> HeaderShown(ZEVO::CECGDocument& document)
{
    namespace T = ZEVO::TESSARK;
    CAnnotatedECG& header = document.m_annotatedECG;
    std::map<std::string, std::string> shown = {
        {"Subject id", T::Subject::GetId(header, "")},
        {"Subject OID", T::Subject::GetOID(header, "")},
        {"Subject name", T::Subject::GetFullName(header, "")},
        {"Subject birth", T::Subject::GetDob(header, "%FDA", "")},
        {"Subject age", T::Subject::GetAge(header, "")},
        {"Subject age unit", T::Subject::GetAgeUnit(header, "")},
        {"Subject gender", T::Subject::GetGender(header, "")},
        {"Subject race", T::Subject::GetRaceCode(header, "")},
        {"Study id", T::Study::GetId(header, "")},
        {"Study OID", T::Study::GetOID(header, "")},
        {"Study name", T::Study::GetName(header, "")},
        {"Site id", T::Site::GetId(header, "")},
        {"Site OID", T::Site::GetOID(header, "")},
        {"Site name", T::Site::GetName(header, "")},
        {"Site address", T::Site::GetAddress(header, "")},
        {"Investigator id", T::Investigator::GetId(header, "")},
        {"Investigator OID", T::Investigator::GetOID(header, "")},
        {"Investigator name", T::Investigator::GetName(header, "")},
        {"Visit code", T::Visit::GetCode(header, "")},
        {"Visit reason", T::Visit::GetReasonCode(header, "")},
    };
    // The visit summary's dosage.
    const std::string point = "/AnnotatedECG/definition/relativeTimePoint";
    for (const std::string& path : {point + "/code/@code", point + "/componentOf/pauseQuantity/@value",
                                    point + "/componentOf/pauseQuantity/@unit",
                                    point + "/componentOf/protocolTimePointEvent/code/@code"}) {
        std::string value;
        header.GetTag(path.c_str(), &value);
        shown.emplace(path, value);
    }
    for (unsigned i = 0; i < std::min<unsigned>(document.m_expectedECGs, 3); ++i) {
        std::string start = T::Waveform::GetRecordingStartDateTime(header, "%FDA", i, "");
        shown.emplace("Recording " + std::to_string(i) + " start",
                      start.empty() ? T::Waveform::GetId(header, i, "") : start);
        shown.emplace("Recording " + std::to_string(i) + " end",
                      T::Waveform::GetRecordingEndDateTime(header, "%FDA", i, ""));
    }
    return shown;
}

// The stub text the suite keeps for a document in its state file.
std::string StubOf(ZEVO::CECGDocument& document)
{
    std::ostringstream out;
    ZEVO::CECGDocumentStubSerializer().Save(&document, out);
    return out.str();
}

std::unique_ptr<ZEVO::CECGDocument> Rebuilt(const std::string& stub)
{
    std::istringstream in(stub);
    return ZEVO::CECGDocumentStubSerializer().Load(in, CKernel::Instance());
}

// A dump with the ids set aside that a reader makes anew at every opening of a file that names none
// (UUIDs in upper case): the document's, kept by its stub, and its series', which no two openings
// share and which nothing keeps.
std::string WithoutIdsOfTheOpening(const std::string& dump)
{
    static const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    static const std::regex seriesId("\n\\s*<id root=\"\\(an id of this opening\\)\"/>");
    return std::regex_replace(std::regex_replace(dump, uuid, "(an id of this opening)"), seriesId, "");
}

// What the study tree and the summaries show of a document before it is loaded: its brief
// information, and the age as the header facade reads it.
struct Brief
{
    ZEVO::PluginSystem::BriefValues values;
    std::string age;

    bool operator==(const Brief&) const = default;
};

void PrintTo(const Brief& brief, std::ostream* out)
{
    *out << "age " << brief.age << ", " << ::testing::PrintToString(brief.values);
}

Brief BriefOf(ZEVO::CECGDocument& document)
{
    return {ZEVO::PluginSystem::CollectBriefValues(document.m_annotatedECG, false), AgeOf(document)};
}

struct ReaderFixture
{
    std::string path;
    std::string age; // as a fresh read gives it
};

// Every reader's files, the real ones of the project among them (a Sierra 1.03 resting ECG, the HL7
// example, an ISHNE excerpt), with an age where the file gives one; those that are made are made in
// folder.
std::vector<ReaderFixture> ReaderFixtures(ReaderTests::CTestFolder& folder)
{
    namespace Kulvane = ZEVO::Kulvane::Tests;
    Kulvane::WriteArchive(folder.Path() + "/resting.zevo", {{"ecg.bin", Kulvane::RecordingBytes({})}});
    return {
        {kPlugins + "/Vandry/tests/data/sierra_104_base64.xml", "63 a"},
        {kPlugins + "/Vandry/tests/data/sierra_103_base64.xml", "none"},
        {kPlugins + "/Vandry/tests/data/sierra_104_utf16_xli.xml", "63 a"},
        {TESTDATA_DIR "/sierra-1.03-example.xml", "50 a"},
        {kPlugins + "/Tolveen/tests/data/resting_12lead_500hz.xml", "54 Years"},
        {kPlugins + "/Tolveen/tests/data/holter_3lead_200hz.xml", "66 Years"},
        {kPlugins + "/Tolveen/tests/data/resting_wrapped_base64.xml", "54 Years"},
        {folder.Write("muse.xml", ZEVO::Prevane::Tests::MuseXml()), "45 a"},
        {MUSE_MEDIAN_FILE, "45 a"},
        {folder.Path() + "/resting.zevo", "none"},
        {TESTDATA_DIR "/hl7-example-aecg.xml", "46 a"},
        {kPlugins + "/Harnel/tests/data/five_series.xml", "none"},
        {kPlugins + "/Harnel/tests/data/annotations_realistic.xml", "none"},
        {kPlugins + "/Corthane/tests/data/cardiosoft_resting_12lead_500hz.xml", "none"},
        {kPlugins + "/Corthane/tests/data/cardiosoft_strip_and_full_disclosure.xml", "none"},
        {kPlugins + "/Xorlan/tests/data/text_two_leads.xml", "none"},
        {kPlugins + "/Xorlan/tests/data/base64_twelve_leads.xml", "none"},
        {SAMPLES_DIR "/ishne-12lead-1000hz-first10s.ecg", "none"},
        {kPlugins + "/Beltrane/tests/data/two_leads_250hz.ecg", "none"},
    };
}

// How the pool comes to hold the document a page then shows loaded.
enum class Rebuilding
{
    StubOfTheLoadedDocument, // Save State with the recording shown, Load State
    StubOfTheHeader,         // Save State with the recording not yet shown, Load State
    UnloadAndReload,         // unloaded under the memory limit, then shown again
};

const char* RebuildingName(Rebuilding rebuilding)
{
    switch (rebuilding) {
    case Rebuilding::StubOfTheLoadedDocument: return "stub of the loaded document";
    case Rebuilding::StubOfTheHeader: return "stub of the header only";
    case Rebuilding::UnloadAndReload: return "unloaded and loaded again";
    }
    return "";
}

class RebuiltDocuments : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { CKernel::Instance()->LoadPlugins(TEST_RUN_PLUGIN_DIR, ".so", false); }
    void SetUp() override { m_pool.CloseAllDocuments(false); }
    void TearDown() override { m_pool.CloseAllDocuments(false); }

    // The pool's document of path, brought there that way and then loaded as a page shows it.
    // before: the brief information of the document the pool held before, and of the one it then
    // holds before it is loaded.
    ZEVO::CECGDocument* Shown(const std::string& path, Rebuilding rebuilding,
                              std::pair<Brief, Brief>& before)
    {
        ZEVO::CECGDocument* held = rebuilding == Rebuilding::StubOfTheHeader ? m_pool.GetDocument(path, false)
                                                                             : m_pool.GetLoadedDocument(path, false);
        before.first = BriefOf(*held);
        if (rebuilding == Rebuilding::UnloadAndReload) {
            m_pool.UnloadOldest({}, false);
            ZEVO::CECGDocument* unloaded = m_pool.GetDocument(path, false);
            EXPECT_TRUE(unloaded->empty()) << "unloaded";
            before.second = BriefOf(*unloaded);
            return m_pool.GetLoadedDocument(path, false);
        }
        const std::string stub = StubOf(*held);
        m_pool.CloseAllDocuments(false);
        std::unique_ptr<ZEVO::CECGDocument> rebuilt = Rebuilt(stub);
        before.second = BriefOf(*rebuilt);
        m_pool.AddDocument(rebuilt.release(), false);
        return m_pool.GetLoadedDocument(path, false);
    }

    CDocumentPool& m_pool = *CDocumentPool::Instance();
    ReaderTests::CTestFolder m_files;
};

// Every reader's files (ReaderFiles): a document a page shows after a Load State, or after it was
// unloaded, equals a fresh read of its file in everything a page shows (header tree, types of values
// included, leads, samples, median beats, annotations), and so does its header before it is loaded
// in what the brief information keeps. The age is said on its own.
TEST_F(RebuiltDocuments, ShowWhatAFreshReadOfTheirFileShows)
{
    const std::vector<ReaderFixture> files = ReaderFixtures(m_files);
    for (const ReaderFixture& file : files) {
        SCOPED_TRACE(file.path);
        auto read = [&] {
            std::unique_ptr<ZEVO::CECGDocument> document =
                CKernel::Instance()->GetInputFileManager()->OpenFile(file.path, {});
            document->LoadECGs();
            return document;
        };
        const std::unique_ptr<ZEVO::CECGDocument> fresh = read();
        EXPECT_EQ(AgeOf(*fresh), file.age) << "a fresh read";
        // Where two reads differ, they differ in the ids the reader gives each opening, and only there.
        const std::unique_ptr<ZEVO::CECGDocument> again = read();
        const bool idOfEachRead = ShownDump(*fresh) != ShownDump(*again);
        auto shownOf = [&](ZEVO::CECGDocument& document) {
            return idOfEachRead ? WithoutIdsOfTheOpening(ShownDump(document)) : ShownDump(document);
        };
        const std::string freshShown = shownOf(*fresh);
        ASSERT_EQ(DifferenceOf(shownOf(*again), freshShown), "") << "two fresh reads";
        for (const Rebuilding rebuilding :
             {Rebuilding::StubOfTheLoadedDocument, Rebuilding::StubOfTheHeader, Rebuilding::UnloadAndReload}) {
            SCOPED_TRACE(RebuildingName(rebuilding));
            std::pair<Brief, Brief> before;
            ZEVO::CECGDocument* shown = Shown(file.path, rebuilding, before);
            EXPECT_EQ(AgeOf(*shown), file.age);
            EXPECT_EQ(DifferenceOf(shownOf(*shown), freshShown), "");
            EXPECT_EQ(before.second, before.first) << "before it is loaded";
            m_pool.CloseAllDocuments(false);
        }
    }
}

// Before its recordings are read (Open Study), a document's header shows the pages what it shows
// once they are: every reader's files, every value, the HL7 reader's age, a site's address made of
// parts and the Sierra reader's visit reason and dosage among them. So does a study of all of them,
// opened on a worker as Open Study opens its files and held by the pool.
TEST_F(RebuiltDocuments, ShowTheirHeaderBeforeTheLoadAsAfterIt)
{
    const std::vector<ReaderFixture> files = ReaderFixtures(m_files);
    for (const ReaderFixture& file : files) {
        SCOPED_TRACE(file.path);
        std::unique_ptr<ZEVO::CECGDocument> opened =
            CKernel::Instance()->GetInputFileManager()->OpenFile(file.path, {});
        ASSERT_TRUE(opened);
        const auto beforeTheLoad = HeaderShown(*opened);
        opened->LoadECGs();
        const auto loaded = HeaderShown(*opened);
        EXPECT_EQ(loaded.at("Subject age") + " " + loaded.at("Subject age unit"),
                  file.age == "none" ? " " : file.age);
        EXPECT_EQ(beforeTheLoad, loaded);
    }

    std::vector<std::unique_ptr<ZEVO::CECGDocument>> study;
    std::string failure;
    std::thread worker([&] {
        try {
            for (const ReaderFixture& file : files)
                study.push_back(m_pool.OpenDocument(file.path));
        } catch (const std::exception& error) {
            failure = error.what();
        }
    });
    worker.join();
    ASSERT_EQ(failure, "");
    ASSERT_EQ(study.size(), files.size());
    std::vector<std::map<std::string, std::string>> beforeTheLoad;
    for (std::size_t i = 0; i < files.size(); ++i) {
        ZEVO::CECGDocument* held = m_pool.AddOpenedDocument(files[i].path, std::move(study[i]), false);
        ASSERT_TRUE(held && held->empty()) << files[i].path;
        beforeTheLoad.push_back(HeaderShown(*held));
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(HeaderShown(*m_pool.GetLoadedDocument(files[i].path, false)), beforeTheLoad[i]) << files[i].path;
}

// A stub kept in a state file saved by an earlier build, which kept the age's value and unit but not
// the type they stand under: the document rebuilt from it gives the age, before it is loaded and
// after, and shows what a fresh read of its file shows. The stub names the file without its folder.
TEST_F(RebuiltDocuments, AStubOfAnEarlierBuildGivesTheAge)
{
    const std::string path = kPlugins + "/Vandry/tests/data/sierra_104_base64.xml";
    std::string stub = ReaderTests::ReadText(STUB_TEST_DATA_DIR "/sierra_104_base64.earlier-build.stub");
    const std::string savedPath = " 21 sierra_104_base64.xml ";
    ASSERT_NE(stub.find(savedPath), std::string::npos);
    stub.replace(stub.find(savedPath), savedPath.size(), " " + std::to_string(path.size()) + " " + path + " ");
    ASSERT_EQ(stub.find("xsi:type"), std::string::npos) << "the earlier build kept no type";

    std::unique_ptr<ZEVO::CECGDocument> rebuilt = Rebuilt(stub);
    EXPECT_EQ(AgeOf(*rebuilt), "63 a") << "before it is loaded";
    m_pool.AddDocument(rebuilt.release(), false);
    ZEVO::CECGDocument* shown = m_pool.GetLoadedDocument(path, false);
    EXPECT_EQ(AgeOf(*shown), "63 a");
    EXPECT_EQ(DifferenceOf(ShownDump(*shown), ZEVO::Tools::Tests::FreshShownDump(path, true)), "");
}

} // namespace
