// A document shows the header of one file and reads its ECGs from that file only: every reader,
// through the plugins of the run folder and the document pool, opened from the file or rebuilt
// from a state file's stub, with the file replaced between the header and the ECGs.

#include "Lib-PluginSystem/BriefInformation.h"
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CECGDocumentStubSerializer.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/DocumentState.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/tests/ContainerWriter.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/tests/MuseFixture.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"
#include "core/tests/PlatformTestSupport.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using ZEVO::PluginSystem::CDocumentPool;
using ZEVO::PluginSystem::CKernel;

namespace {

std::string ChangedText(const std::string& path)
{
    return "The file '" + path + "' has changed since it was opened; open it again.";
}

// What a document shows: its header's brief values and the samples of every lead of every ECG.
struct Shown
{
    ZEVO::PluginSystem::BriefValues header;
    std::vector<std::vector<short>> samples;

    bool operator==(const Shown&) const = default;
};

Shown ShownBy(ZEVO::CECGDocument& document)
{
    Shown shown{ZEVO::PluginSystem::CollectBriefValues(document.m_annotatedECG, true), {}};
    for (const auto& ecg : document)
        for (const auto& lead : *ecg)
            shown.samples.push_back(lead ? lead->m_samples : std::vector<short>());
    return shown;
}

// Two distinct files that one reader reads: the document is opened on the first, and the second
// takes its place.
struct ReaderPair
{
    const char* formatName;
    const char* extension;
    std::string first;  // content
    std::string second; // content
};

std::vector<ReaderPair> ReaderPairs()
{
    const std::string dir = INPUT_PLUGINS_DIR;
    auto file = [](const std::string& path) {
        const std::string text = ReaderTests::ReadText(path);
        if (text.empty())
            throw std::runtime_error("no fixture " + path);
        return text;
    };
    ReaderTests::CTestFolder scratch;
    namespace Kulvane = ZEVO::Kulvane::Tests;
    Kulvane::RecordingOptions other;
    other.subjectId = "SUBJ-8";
    other.fullName = "Vogt Berta";
    other.rhythm = 4000;
    Kulvane::WriteArchive(scratch.Path() + "/first.zevo", {{"ecg.bin", Kulvane::RecordingBytes({})}});
    Kulvane::WriteArchive(scratch.Path() + "/second.zevo", {{"ecg.bin", Kulvane::RecordingBytes(other)}});
    ZEVO::Prevane::Tests::MuseOptions shorter;
    shorter.rhythmSamples = 4000;
    return {
        {"Harnel", "xml", file(dir + "/Harnel/tests/data/one_series_500hz.xml"),
         file(dir + "/Harnel/tests/data/reviewed_two_leads.xml")},
        {"Xorlan", "xml", file(dir + "/Xorlan/tests/data/text_two_leads.xml"),
         file(dir + "/Xorlan/tests/data/base64_twelve_leads.xml")},
        {"Kulvane", "zevo", file(scratch.Path() + "/first.zevo"), file(scratch.Path() + "/second.zevo")},
        {"Vandry_103_104", "xml", file(dir + "/Vandry/tests/data/sierra_104_base64.xml"),
         file(dir + "/Vandry/tests/data/sierra_103_base64.xml")},
        {"Prevane", "xml", ZEVO::Prevane::Tests::MuseXml(),
         ZEVO::Prevane::Tests::Replaced(ZEVO::Prevane::Tests::MuseXml(shorter), "MRN-4711", "MRN-5822")},
        {"Corthane", "xml", file(dir + "/Corthane/tests/data/cardiosoft_resting_12lead_500hz.xml"),
         file(dir + "/Corthane/tests/data/cardiosoft_full_disclosure_3lead_4s.xml")},
        {"Tolveen", "xml", file(dir + "/Tolveen/tests/data/resting_12lead_500hz.xml"),
         file(dir + "/Tolveen/tests/data/holter_3lead_200hz.xml")},
        {"Beltrane", "ecg", file(dir + "/Beltrane/tests/data/two_leads_250hz.ecg"),
         file(dir + "/Beltrane/tests/data/unused_lead_slots.ecg")},
    };
}

// The files of a pair are made as long as each other, so that a rewrite in place keeps the size and
// only the file's time of change tells them apart: blank lines after an XML text's root element, an
// archive comment of blanks in a container's last record.
void EvenLengths(ReaderPair& pair)
{
    std::string& shorter = pair.first.size() < pair.second.size() ? pair.first : pair.second;
    const std::size_t missing = std::max(pair.first.size(), pair.second.size()) - shorter.size();
    if (missing == 0)
        return;
    const std::string extension = pair.extension;
    if (extension == "xml") {
        shorter.append(missing, '\n');
    } else if (extension == "zevo") {
        // The end record is the last 22 bytes while the archive has no comment; its last two bytes
        // give the comment's length.
        ASSERT_GE(shorter.size(), 22u);
        ASSERT_EQ(shorter.compare(shorter.size() - 22, 4, "PK\x05\x06"), 0);
        ASSERT_LT(missing, 0x10000u);
        shorter[shorter.size() - 2] = static_cast<char>(missing & 0xFF);
        shorter[shorter.size() - 1] = static_cast<char>(missing >> 8);
        shorter.append(missing, ' ');
    }
    ASSERT_EQ(pair.first.size(), pair.second.size()) << "no way to even the lengths of this pair";
}

enum class Change { Moved, RewrittenInPlace, LeftAlone };
enum class Way { Opened, StateFileStub };

const char* NameOf(Change change)
{
    return change == Change::Moved ? "replaced by mv" : change == Change::RewrittenInPlace ? "rewritten in place" : "left alone";
}

const char* NameOf(Way way)
{
    return way == Way::Opened ? "opened" : "restored from a state file's stub";
}

// The file at path takes the second file's content: another file moved onto its name (mv), or
// written into it in place with its access and modification times put back.
void ApplyChange(Change change, const std::string& path, const std::string& second)
{
    if (change == Change::Moved) {
        std::ofstream(path + ".new", std::ios::binary | std::ios::trunc) << second;
        std::filesystem::rename(path + ".new", path);
    } else if (change == Change::RewrittenInPlace) {
        ASSERT_TRUE(ZEVO::Testing::RewriteKeepingTimes(path, second));
    }
}

// A stub as a state file of an earlier build keeps it: format name, path, ECG count and brief values,
// nothing of the file's identity.
struct EarlierStub
{
    std::string formatName;
    std::string path;
    std::uint16_t ECGNr = 0;
    std::map<std::string, std::string> BriefXPaths;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int)
    {
        ar & boost::serialization::make_nvp("formatName", formatName);
        ar & boost::serialization::make_nvp("path", path);
        ar & BOOST_SERIALIZATION_NVP(ECGNr);
        ar & BOOST_SERIALIZATION_NVP(BriefXPaths);
    }
};

// What a load attempt of a document opened on the first file showed, in words.
std::string Outcome(const std::string& failure, const std::string& path, const Shown& before, const Shown& after,
                    const Shown& first, const Shown& second)
{
    // The header is told apart by its brief values; the samples by every lead.
    const bool headerKept = after.header == before.header;
    if (!failure.empty()) {
        if (failure != ChangedText(path))
            return "failed: " + failure;
        return headerKept && after.samples.empty() ? "refused; header kept, not loaded" : "refused, but the document changed";
    }
    // A load may add to the header what only the full read gives.
    if (after.samples == first.samples)
        return "the first file's samples";
    if (after.samples == second.samples)
        return headerKept ? "the second file's samples under the first file's header" : "the second file's samples and header";
    return "samples of neither file";
}

class SameFile : public ::testing::Test
{
protected:
    void SetUp() override { m_pool.CloseAllDocuments(false); }
    void TearDown() override { m_pool.CloseAllDocuments(false); }

    // What opening the content as a file of its own and loading it shows.
    Shown ShownByFile(const std::string& name, const std::string& content)
    {
        const std::string path = m_files.Write(name, content);
        const Shown shown = ShownBy(*m_pool.GetLoadedDocument(path, false));
        m_pool.CloseAllDocuments(false);
        return shown;
    }

    // The document of path in the pool, opened from the file or rebuilt from the stub a state file
    // saved of it.
    ZEVO::CECGDocument* Open(Way way, const std::string& path)
    {
        ZEVO::CECGDocument* document = m_pool.GetDocument(path, false);
        if (way == Way::Opened)
            return document;
        std::ostringstream saved;
        ZEVO::CECGDocumentStubSerializer().Save(document, saved);
        m_pool.CloseAllDocuments(false);
        std::istringstream stub(saved.str());
        auto restored = ZEVO::CECGDocumentStubSerializer().Load(stub, CKernel::Instance());
        ZEVO::CECGDocument* raw = restored.release();
        m_pool.AddDocument(raw, false);
        return raw;
    }

    CDocumentPool& m_pool = *CDocumentPool::Instance();
    ReaderTests::CTestFolder m_files;
};

// Every reader, however the document came into the pool: a file that is no longer the one whose
// header the document shows is not read; the load fails with a reason naming the file, and the
// document keeps its header, stays in the pool and stays not loaded. The file left alone loads.
TEST_F(SameFile, EveryReaderLoadsOnlyFromTheFileItsHeaderCameFrom)
{
    for (ReaderPair pair : ReaderPairs()) {
        SCOPED_TRACE(pair.formatName);
        EvenLengths(pair);
        const std::string ext = std::string(".") + pair.extension;
        const Shown first = ShownByFile(std::string("first") + ext, pair.first);
        const Shown second = ShownByFile(std::string("second") + ext, pair.second);
        ASSERT_FALSE(first.samples.empty());
        ASSERT_NE(first.samples, second.samples) << "the pair's files hold distinct recordings";
        for (Way way : {Way::Opened, Way::StateFileStub}) {
            for (Change change : {Change::Moved, Change::RewrittenInPlace, Change::LeftAlone}) {
                SCOPED_TRACE(std::string(NameOf(way)) + ", " + NameOf(change));
                const std::string path = m_files.Write(std::string("recording") + ext, pair.first);
                ZEVO::CECGDocument* document = Open(way, path);
                const Shown before = ShownBy(*document);
                ApplyChange(change, path, pair.second);

                std::string failure;
                try {
                    m_pool.GetLoadedDocument(path, false);
                } catch (const std::runtime_error& error) {
                    failure = error.what();
                }
                ASSERT_EQ(m_pool.GetDocument(path, false), document) << "the document stays in the pool";
                EXPECT_EQ(Outcome(failure, path, before, ShownBy(*document), first, second),
                          change == Change::LeftAlone ? "the first file's samples" : "refused; header kept, not loaded");
                EXPECT_EQ(document->empty(), change != Change::LeftAlone);
                m_pool.CloseAllDocuments(false);
            }
        }
    }
}

// A state file written before documents kept their file's identity still loads its documents; the
// first load takes the identity of the file it reads, and a later load (after the pool unloaded
// the document) refuses a file that has been replaced since.
TEST_F(SameFile, EarlierStateFileStubTakesItsFileAtItsFirstLoad)
{
    const std::string content = ReaderTests::ReadText(INPUT_PLUGINS_DIR "/Beltrane/tests/data/two_leads_250hz.ecg");
    const std::string other = ReaderTests::ReadText(INPUT_PLUGINS_DIR "/Beltrane/tests/data/unused_lead_slots.ecg");
    const Shown first = ShownByFile("first.ecg", content);
    const std::string path = m_files.Write("recording.ecg", content);

    EarlierStub earlier{"Beltrane", path, 1, {}};
    std::ostringstream text;
    {
        boost::archive::text_oarchive archive(text);
        archive << boost::serialization::make_nvp("CECGDocumentStub", earlier);
    }
    std::istringstream stub(text.str());
    ZEVO::CECGDocument* document = ZEVO::CECGDocumentStubSerializer().Load(stub, CKernel::Instance()).release();
    m_pool.AddDocument(document, false);
    EXPECT_EQ(ShownBy(*m_pool.GetLoadedDocument(path, false)).samples, first.samples);

    m_pool.UnloadOldest({}, false);
    ASSERT_TRUE(document->empty());
    ApplyChange(Change::Moved, path, other);
    std::string failure;
    try {
        m_pool.GetLoadedDocument(path, false);
    } catch (const std::runtime_error& error) {
        failure = error.what();
    }
    EXPECT_EQ(failure, ChangedText(path));
    EXPECT_TRUE(document->empty());
}

} // namespace
