// A document shows the header of one file and reads its ECGs from that file only: every reader,
// through the plugins of the run folder and the document pool, opened from the file or rebuilt
// from a state file's stub, with the file replaced between the header and the ECGs.

#include "Lib-PluginSystem/BriefInformation.h"
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CECGDocumentStubSerializer.h"
#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/tests/ContainerWriter.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/tests/MuseFixture.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CECGManager.h"
#include "core/CChildProcess.h"
#include "core/tests/MemoryLimitedRun.h"
#include "core/tests/PlatformTestSupport.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/version.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using ZEVO::PluginSystem::CDocumentPool;
using ZEVO::PluginSystem::CKernel;

namespace {

std::string ChangedText(const std::string& path)
{
    return "The file '" + path + "' has changed since it was opened; open it again.";
}

std::string MissingText(const std::string& path)
{
    return "The file '" + path + "' no longer exists.";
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
enum class Way { Opened, LoadedAndUnloaded, StateFileStub, Version1StateFileStub, EarlierStateFileStub };

const char* NameOf(Change change)
{
    return change == Change::Moved ? "replaced by mv" : change == Change::RewrittenInPlace ? "rewritten in place" : "left alone";
}

const char* NameOf(Way way)
{
    switch (way) {
    case Way::Opened:
        return "opened";
    case Way::LoadedAndUnloaded:
        return "loaded, then unloaded by the pool";
    case Way::StateFileStub:
        return "restored from a state file's stub";
    case Way::Version1StateFileStub:
        return "restored from a stub of a state file of version 1";
    case Way::EarlierStateFileStub:
        return "restored from a stub of an earlier state file";
    }
    return "";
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

} // namespace

namespace SameFileTestStubs {

// A stub as a state file of the build before the recording's shape was kept writes it: version 1,
// the file's stamp, nothing of the recording's shape.
struct Version1Stub
{
    EarlierStub earlier;
    ZEVO::Core::FileStamp stamp;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int version)
    {
        earlier.serialize(ar, version);
        ar & boost::serialization::make_nvp("fileExists", stamp.exists);
        ar & boost::serialization::make_nvp("fileDevice", stamp.device);
        ar & boost::serialization::make_nvp("fileInode", stamp.inode);
        ar & boost::serialization::make_nvp("fileSize", stamp.size);
        ar & boost::serialization::make_nvp("fileChanged", stamp.changedSeconds);
        ar & boost::serialization::make_nvp("fileChangedNs", stamp.changedNanoseconds);
        ar & boost::serialization::make_nvp("fileStatusChanged", stamp.statusChangedSeconds);
        ar & boost::serialization::make_nvp("fileStatusChangedNs", stamp.statusChangedNanoseconds);
    }
};

} // namespace SameFileTestStubs

BOOST_CLASS_VERSION(SameFileTestStubs::Version1Stub, 1)

namespace {

// What a load attempt of a document opened on the first file showed, in words. otherSamples: what
// the first file with the same header and other samples shows, where the test has one.
std::string Outcome(const std::string& failure, const std::string& path, const Shown& before, const Shown& after,
                    const Shown& first, const Shown& second, const Shown* otherSamples = nullptr)
{
    // The header is told apart by its brief values; the samples by every lead.
    const bool headerKept = after.header == before.header;
    if (!failure.empty()) {
        const bool kept = headerKept && after.samples.empty();
        if (failure == ChangedText(path))
            return kept ? "refused; header kept, not loaded" : "refused, but the document changed";
        if (failure == MissingText(path))
            return kept ? "no longer exists; header kept, not loaded" : "no longer exists, but the document changed";
        return "failed: " + failure;
    }
    // A load may add to the header what only the full read gives.
    if (after.samples == first.samples)
        return "the first file's samples";
    if (after.samples == second.samples)
        return headerKept ? "the second file's samples under the first file's header" : "the second file's samples and header";
    if (otherSamples && after.samples == otherSamples->samples)
        return "the other samples under the same header";
    return "samples of neither file";
}

// The first file of a reader's pair with other samples and the same header: one sample changed in
// place, the length kept.
std::string WithOtherSamples(const std::string& formatName, const std::string& first)
{
    const std::string format = formatName;
    // The last place of marker, the character after it changed.
    auto changedAfter = [&](const std::string& marker, char from, char to) {
        std::string text = first;
        const std::size_t at = text.rfind(marker);
        if (at == std::string::npos || text[at + marker.size()] != from)
            throw std::runtime_error("no sample to change in the " + format + " fixture");
        text[at + marker.size()] = to;
        return text;
    };
    if (format == "Harnel")
        return changedAfter("<digits>1", '0', '2');
    if (format == "Xorlan")
        return changedAfter("DATA=\"-4", '0', '1');
    if (format == "Vandry_103_104")
        return changedAfter("<parsedwaveforms durationperchannel=\"8\">", 'Z', 'Y');
    if (format == "Prevane")
        return changedAfter("<WaveFormData>", first[first.rfind("<WaveFormData>") + 14],
                            first[first.rfind("<WaveFormData>") + 14] == 'A' ? 'B' : 'A');
    if (format == "Corthane")
        return changedAfter("<WaveformData lead=\"I\">-", '3', '4');
    if (format == "Tolveen")
        return changedAfter("NAME=\"I\" DATA=\"/", 'f', 'v');
    if (format == "Beltrane") {
        // The last byte is the high byte of the last sample of the last lead.
        std::string text = first;
        text.back() = static_cast<char>(text.back() ^ 1);
        return text;
    }
    if (format == "Kulvane") {
        // The container's entry, its last sample changed, in a container of its own.
        std::string recording = ZEVO::Kulvane::Tests::RecordingBytes({});
        recording.back() = static_cast<char>(recording.back() ^ 1);
        ReaderTests::CTestFolder scratch;
        ZEVO::Kulvane::Tests::WriteArchive(scratch.Path() + "/other.zevo", {{"ecg.bin", recording}});
        return ReaderTests::ReadText(scratch.Path() + "/other.zevo");
    }
    throw std::runtime_error("no fixture with other samples for " + format);
}

// The brief values without the document's own identity, which the XML reader of the maker makes new
// at each opening.
ZEVO::PluginSystem::BriefValues WithoutOpeningIdentity(ZEVO::PluginSystem::BriefValues values)
{
    values.erase("/AnnotatedECG/id/@root");
    return values;
}

// A recording other than the pair's first file, with a header of its own: the pair's second file,
// but for the ISHNE reader, whose second file tells itself from the first by its leads only, which
// the stub of a state file written before the recording's shape was kept does not keep.
std::string AnotherRecording(const ReaderPair& pair)
{
    if (std::string(pair.formatName) == "Beltrane")
        return ReaderTests::ReadText(INPUT_PLUGINS_DIR "/Beltrane/tests/data/ishne-12lead-1000hz-first10s.ecg");
    return pair.second;
}

// What may happen to a study's file between its header and its ECGs: touched without a byte of it
// changed, restored from a backup, given other samples, replaced by another recording, removed.
enum class Touch {
    RightsChangedAndBack,
    HardLinkMadeAndRemoved,
    CopiedOverKeepingTimes,
    RestoredByCopyArchive,
    RestoredByTar,
    SameHeaderOtherSamples,
    AnotherRecordingMovedOver,
    Removed
};

const char* NameOf(Touch touch)
{
    switch (touch) {
    case Touch::RightsChangedAndBack:
        return "chmod 640 and back";
    case Touch::HardLinkMadeAndRemoved:
        return "a hard link made and removed";
    case Touch::CopiedOverKeepingTimes:
        return "cp -p of its backup over it";
    case Touch::RestoredByCopyArchive:
        return "removed and restored by cp -a";
    case Touch::RestoredByTar:
        return "removed and restored by tar";
    case Touch::SameHeaderOtherSamples:
        return "the same header with other samples moved over it";
    case Touch::AnotherRecordingMovedOver:
        return "another recording moved over it";
    case Touch::Removed:
        return "removed";
    }
    return "";
}

void RunTool(const std::vector<std::string>& arguments)
{
    std::string output, error;
    ASSERT_EQ(ZEVO::Core::CChildProcess::Run(arguments, output, error), 0) << arguments.front() << ": " << error;
}

// Does the touch to path, whose backups (cp -p) and tar archive of its folder were made before the
// document was opened. The clock of file times moves in ticks of a few milliseconds: the touch waits
// past one, so that the file's time of its last change really moves.
void ApplyTouch(Touch touch, const std::string& path, const std::string& backup, const std::string& archive,
                const std::string& otherSamples, const std::string& anotherRecording)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    namespace fs = std::filesystem;
    const fs::path file(path);
    switch (touch) {
    case Touch::RightsChangedAndBack: {
        const fs::perms rights = fs::status(file).permissions();
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        fs::permissions(file, rights);
        break;
    }
    case Touch::HardLinkMadeAndRemoved:
        fs::create_hard_link(file, path + ".link");
        fs::remove(path + ".link");
        break;
    case Touch::CopiedOverKeepingTimes:
        RunTool({"cp", "-p", backup, path});
        break;
    case Touch::RestoredByCopyArchive:
        fs::remove(file);
        RunTool({"cp", "-a", backup, path});
        break;
    case Touch::RestoredByTar:
        fs::remove(file);
        RunTool({"tar", "-xf", archive, "-C", file.parent_path().string()});
        break;
    case Touch::SameHeaderOtherSamples:
        std::ofstream(path + ".new", std::ios::binary | std::ios::trunc) << otherSamples;
        fs::rename(path + ".new", path);
        break;
    case Touch::AnotherRecordingMovedOver:
        std::ofstream(path + ".new", std::ios::binary | std::ios::trunc) << anotherRecording;
        fs::rename(path + ".new", path);
        break;
    case Touch::Removed:
        fs::remove(file);
        break;
    }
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
        if (way == Way::LoadedAndUnloaded) {
            m_pool.GetLoadedDocument(path, false);
            m_pool.UnloadOldest({}, false);
            EXPECT_TRUE(document->empty());
            return document;
        }
        std::ostringstream saved;
        if (way == Way::StateFileStub) {
            ZEVO::CECGDocumentStubSerializer().Save(document, saved);
        } else if (way == Way::Version1StateFileStub) {
            SameFileTestStubs::Version1Stub version1{
                {document->m_formatName, path, document->m_expectedECGs,
                 ZEVO::PluginSystem::CollectBriefValues(document->m_annotatedECG, false)},
                document->m_fileStamp};
            boost::archive::text_oarchive archive(saved);
            archive << boost::serialization::make_nvp("CECGDocumentStub", version1);
        } else {
            EarlierStub earlier{document->m_formatName, path, document->m_expectedECGs,
                                ZEVO::PluginSystem::CollectBriefValues(document->m_annotatedECG, false)};
            boost::archive::text_oarchive archive(saved);
            archive << boost::serialization::make_nvp("CECGDocumentStub", earlier);
        }
        m_pool.CloseAllDocuments(false);
        std::istringstream stub(saved.str());
        auto restored = ZEVO::CECGDocumentStubSerializer().Load(stub, CKernel::Instance());
        ZEVO::CECGDocument* raw = restored.release();
        m_pool.AddDocument(raw, false);
        return raw;
    }

    // The pool's own hold of the path's document, which tells whether the document still lives.
    std::weak_ptr<ZEVO::CECGDocument> HeldDocument(const std::string& path) const
    {
        for (const auto& [entryPath, entry] : m_pool)
            if (entryPath == path)
                return entry.document;
        return {};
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

// The recording, not the file's identity, decides: every reader, however the document came into the
// pool, loads the samples it loaded untouched after the file was only touched or restored from a
// backup; loads the new samples of a file that holds the same header with other samples; refuses
// another recording; and says that a removed file no longer exists. A refused document keeps its
// header and stays not loaded.
TEST_F(SameFile, EveryReaderLoadsTheSameRecordingWhateverTouchedItsFile)
{
    const Touch touches[] = {Touch::RightsChangedAndBack,     Touch::HardLinkMadeAndRemoved,
                             Touch::CopiedOverKeepingTimes,   Touch::RestoredByCopyArchive,
                             Touch::RestoredByTar,            Touch::SameHeaderOtherSamples,
                             Touch::AnotherRecordingMovedOver, Touch::Removed};
    for (const ReaderPair& pair : ReaderPairs()) {
        SCOPED_TRACE(pair.formatName);
        const std::string ext = std::string(".") + pair.extension;
        const std::string otherSamples = WithOtherSamples(pair.formatName, pair.first);
        const Shown first = ShownByFile(std::string("first") + ext, pair.first);
        const Shown other = ShownByFile(std::string("other") + ext, otherSamples);
        EXPECT_EQ(WithoutOpeningIdentity(other.header), WithoutOpeningIdentity(first.header))
            << "the file with other samples shows the same header";
        ASSERT_NE(other.samples, first.samples) << "the file with other samples shows other samples";
        const std::string anotherRecording = AnotherRecording(pair);
        const Shown another = ShownByFile(std::string("another") + ext, anotherRecording);
        ASSERT_NE(WithoutOpeningIdentity(another.header), WithoutOpeningIdentity(first.header))
            << "another recording shows another header";
        // The backups of the study's file, taken before it is opened.
        const std::string name = std::string("recording") + ext;
        const std::string backup = m_files.Path() + "/backup" + ext;
        const std::string archive = m_files.Path() + "/study.tar";
        {
            ReaderTests::CTestFolder study;
            RunTool({"cp", "-p", study.Write(name, pair.first), backup});
            RunTool({"tar", "-cf", archive, "-C", study.Path(), name});
        }
        for (Way way : {Way::Opened, Way::LoadedAndUnloaded, Way::StateFileStub, Way::Version1StateFileStub,
                        Way::EarlierStateFileStub}) {
            for (Touch touch : touches) {
                SCOPED_TRACE(std::string(NameOf(way)) + ", " + NameOf(touch));
                ReaderTests::CTestFolder study;
                const std::string path = study.Write(name, pair.first);
                ZEVO::CECGDocument* document = Open(way, path);
                const Shown before = ShownBy(*document);
                ApplyTouch(touch, path, backup, archive, otherSamples, anotherRecording);

                std::string failure;
                try {
                    m_pool.GetLoadedDocument(path, false);
                } catch (const std::runtime_error& error) {
                    failure = error.what();
                }
                const std::string expected =
                    touch == Touch::SameHeaderOtherSamples      ? "the other samples under the same header"
                    : touch == Touch::AnotherRecordingMovedOver ? "refused; header kept, not loaded"
                    : touch == Touch::Removed                   ? "no longer exists; header kept, not loaded"
                                                                : "the first file's samples";
                EXPECT_EQ(Outcome(failure, path, before, ShownBy(*document), first, another, &other), expected);
                m_pool.CloseAllDocuments(false);
            }
        }
    }
}

// A path opened again: a document whose file is no longer in the state it stamped (its load was
// refused here) goes, with the pages told of it alone, and the open makes a new document from the
// file as it is now. A document whose file is untouched stays.
TEST_F(SameFile, OpeningAgainReplacesOnlyADocumentWhoseFileChanged)
{
    const ReaderPair pair = ReaderPairs().front();
    const std::string ext = std::string(".") + pair.extension;
    const Shown second = ShownByFile(std::string("second") + ext, pair.second);
    const std::string path = m_files.Write(std::string("recording") + ext, pair.first);
    const std::string untouched = m_files.Write(std::string("untouched") + ext, pair.first);
    ZEVO::CECGDocument* kept = m_pool.GetLoadedDocument(untouched, false);
    ZEVO::CECGDocument* refused = m_pool.GetLoadedDocument(path, false);
    const std::weak_ptr<ZEVO::CECGDocument> held = HeldDocument(path);
    EXPECT_FALSE(m_pool.ForgetChangedDocument(path, true));
    EXPECT_EQ(m_pool.GetDocument(path, false), refused);

    m_pool.UnloadOldest({untouched}, false);
    ApplyChange(Change::Moved, path, pair.second);
    EXPECT_THROW(m_pool.GetLoadedDocument(path, false), std::runtime_error);

    std::vector<std::string> heard;
    boost::signals2::scoped_connection cleared = m_pool.PoolCleared.connect([&] { heard.push_back("cleared"); });
    boost::signals2::scoped_connection added =
        m_pool.FileAdded.connect([&](const std::string& addedPath) { heard.push_back("added " + addedPath); });
    boost::signals2::scoped_connection opened = m_pool.DocumentOpened.connect(
        [&](const std::string& openedPath, ZEVO::CECGDocument*) { heard.push_back("opened " + openedPath); });
    boost::signals2::scoped_connection forgotten =
        m_pool.DocumentForgotten.connect([&](const std::string& forgottenPath, ZEVO::CECGDocument* document) {
            heard.push_back("forgotten " + forgottenPath + (document == refused ? " (the refused one)" : ""));
        });
    EXPECT_TRUE(m_pool.ForgetChangedDocument(path, true));
    EXPECT_EQ(heard, (std::vector<std::string>{"forgotten " + path + " (the refused one)"}));
    EXPECT_FALSE(m_pool.ForgetChangedDocument(untouched, true));
    EXPECT_TRUE(held.expired()) << "the document that went is gone";
    ZEVO::CECGDocument* anew = m_pool.GetLoadedDocument(path, false);
    EXPECT_EQ(ShownBy(*anew).samples, second.samples);
    EXPECT_EQ(m_pool.GetDocument(untouched, false), kept);
    EXPECT_EQ(m_pool.GetDocumentCount(false), 2u);
}

// A file opened again is read as it is now, by every reader: what the pool then shows is what a
// read of the file of its own shows. A document that read the file in the state it is in (loaded
// after the change, as the lazy load reads the same recording) stays; one whose file moved on since
// it read it (loaded before the change), goes, and the opener's document or the pool's new open of
// the file takes its place. Another recording, or a recording of another format at the path, is
// read anew by the reader that takes it now. A document opened before the change and loaded after
// it is refused as changed, not read by its reader as one of its own files.
TEST_F(SameFile, OpeningAgainReadsTheFileAsItIsNow)
{
    const std::vector<ReaderPair> pairs = ReaderPairs();
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const ReaderPair& pair = pairs[k];
        const ReaderPair& otherFormat = pairs[(k + 1) % pairs.size()];
        SCOPED_TRACE(pair.formatName);
        const std::string ext = std::string(".") + pair.extension;
        struct Case
        {
            const char* name;
            std::string content; // empty: the file touched
            bool sameRecording;  // a load of the document opened before the change reads it
            const char* formatName;
            Shown shown;
        };
        std::vector<Case> cases = {
            {"touched", "", true, pair.formatName, {}},
            {"the same header with other samples", WithOtherSamples(pair.formatName, pair.first), true,
             pair.formatName, {}},
            {"another recording", AnotherRecording(pair), false, pair.formatName, {}},
            {"a recording of another format", otherFormat.first, false, otherFormat.formatName, {}},
        };
        for (Case& change : cases) {
            const std::string name =
                std::string("shown") + (change.sameRecording ? ext : std::string(".") + otherFormat.extension);
            change.shown = ShownByFile(name, change.content.empty() ? pair.first : change.content);
        }
        for (const auto& [loadedBefore, opener] :
             {std::pair{true, false}, {true, true}, {false, false}, {false, true}}) {
            for (const Case& change : cases) {
                SCOPED_TRACE(std::string(change.name) + (loadedBefore ? ", loaded before" : ", opened before") +
                             (opener ? ", read by the opener" : ""));
                ReaderTests::CTestFolder study;
                const std::string path = study.Write(std::string("recording") + ext, pair.first);
                ZEVO::CECGDocument* document =
                    loadedBefore ? m_pool.GetLoadedDocument(path, false) : m_pool.GetDocument(path, false);
                const std::weak_ptr<ZEVO::CECGDocument> held = HeldDocument(path);
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
                if (change.content.empty()) {
                    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now());
                } else {
                    std::ofstream(path + ".new", std::ios::binary | std::ios::trunc) << change.content;
                    std::filesystem::rename(path + ".new", path);
                }
                if (!loadedBefore) {
                    std::string failure;
                    try {
                        m_pool.GetLoadedDocument(path, false);
                    } catch (const std::runtime_error& error) {
                        failure = error.what();
                    }
                    EXPECT_EQ(failure, change.sameRecording ? "" : ChangedText(path));
                }

                std::shared_ptr<ZEVO::CECGDocument> read;
                if (opener) {
                    read = m_pool.OpenDocument(path);
                    read->LoadECGs();
                }
                // Only a document loaded from the file in the state it is in now holds what the file
                // holds: opened before and loaded after the change of the same recording.
                const bool kept = change.sameRecording && !loadedBefore;
                EXPECT_EQ(m_pool.ForgetChangedDocument(path, true, read.get()), !kept);
                if (kept)
                    EXPECT_EQ(m_pool.GetDocument(path, false), document);
                else
                    EXPECT_TRUE(held.expired()) << "the document that went is gone";
                if (opener) {
                    ZEVO::CECGDocument* const opened = read.get();
                    EXPECT_EQ(m_pool.AddOpenedDocument(path, std::move(read), false), kept ? document : opened);
                }
                ZEVO::CECGDocument* now = m_pool.GetLoadedDocument(path, false);
                EXPECT_EQ(now->m_formatName, change.formatName);
                // A read of the file of its own, not the pool's rule, says what the file holds.
                const Shown shown = ShownBy(*now);
                EXPECT_EQ(shown.samples, change.shown.samples);
                EXPECT_EQ(WithoutOpeningIdentity(shown.header), WithoutOpeningIdentity(change.shown.header));
                m_pool.CloseAllDocuments(false);
            }
        }
    }
}

// A document forgotten while the pages are told goes as soon as they were (they let go of it on
// the pool's announcement); forgotten without telling them, it stays, counted in the pool's memory,
// until the pool is emptied.
TEST_F(SameFile, AForgottenDocumentGoesOnceThePagesAreToldAndCountsUntilThen)
{
    const ReaderPair pair = ReaderPairs().front();
    const std::string ext = std::string(".") + pair.extension;
    for (const bool notify : {true, false}) {
        SCOPED_TRACE(notify ? "the pages told" : "nobody told");
        ReaderTests::CTestFolder study;
        const std::string path = study.Write(std::string("recording") + ext, pair.first);
        const std::string other = study.Write(std::string("other") + ext, pair.second);
        m_pool.GetLoadedDocument(other, false);
        ZEVO::CECGDocument* document = m_pool.GetLoadedDocument(path, false);
        const std::uint64_t size = document->GetMemorySize();
        ASSERT_GT(size, 0u);
        const std::uint64_t usage = m_pool.GetMemoryUsage();
        const std::weak_ptr<ZEVO::CECGDocument> held = HeldDocument(path);
        ASSERT_EQ(held.lock().get(), document);
        ApplyChange(Change::Moved, path, pair.second);

        bool aliveWhileTold = false;
        boost::signals2::scoped_connection forgotten = m_pool.DocumentForgotten.connect(
            [&](const std::string&, ZEVO::CECGDocument*) { aliveWhileTold = !held.expired(); });
        EXPECT_TRUE(m_pool.ForgetChangedDocument(path, notify));
        EXPECT_EQ(aliveWhileTold, notify);
        EXPECT_EQ(held.expired(), notify);
        EXPECT_EQ(m_pool.GetMemoryUsage(), notify ? usage - size : usage);
        m_pool.CloseAllDocuments(false);
        EXPECT_TRUE(held.expired());
        EXPECT_EQ(m_pool.GetMemoryUsage(), 0u);
    }
}

// A recording whose samples its reader now refuses, under the same header: the load fails with the
// reader's reason and the document keeps the stamp it had, so that the file opened again is read
// again (and refused again) rather than found unchanged. The document then made of the file as it
// is now stays at a later open, and its load is refused alike.
TEST_F(SameFile, ARefusedLoadKeepsTheStampTheDocumentHad)
{
    const ReaderPair pair = ReaderPairs().front();
    ASSERT_EQ(std::string(pair.formatName), "Harnel");
    std::string refused = pair.first;
    const std::size_t at = refused.find("<increment value=\"");
    ASSERT_NE(at, std::string::npos);
    refused.insert(at + 18, "ms ");
    ReaderTests::CTestFolder study;
    const std::string path = study.Write("recording.xml", pair.first);
    ZEVO::CECGDocument* document = m_pool.GetDocument(path, false);
    ApplyChange(Change::Moved, path, refused);
    const auto loadFailure = [&] {
        std::string failure;
        try {
            m_pool.GetLoadedDocument(path, false);
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
        return failure;
    };
    for (const bool openedAfterTheChange : {false, true}) {
        SCOPED_TRACE(openedAfterTheChange ? "opened again after the change" : "opened before the change");
        const ZEVO::Core::FileStamp stamp = document->m_fileStamp;
        const std::string failure = loadFailure();
        EXPECT_NE(failure, "");
        EXPECT_NE(failure, ChangedText(path));
        EXPECT_TRUE(document->m_fileStamp.IsSameState(stamp));
        EXPECT_EQ(m_pool.ForgetChangedDocument(path, true), !openedAfterTheChange)
            << "only a document of the file as it is now stays";
        if (openedAfterTheChange)
            EXPECT_EQ(m_pool.GetDocument(path, false), document);
        else
            document = m_pool.GetDocument(path, false);
        EXPECT_EQ(loadFailure(), failure) << "refused again";
    }
}

// A file its user may no longer read (its rights taken away) is said to be unreadable, with the
// system's reason, by the load of its document and by the open of it again. The superuser reads
// any file: the test then runs as user 65534 in a child process.
TEST_F(SameFile, AFileMadeUnreadableIsSaidToBeUnreadable)
{
    const ReaderPair pair = ReaderPairs().front();
    // In /tmp, which user 65534 can reach whatever the temporary folder.
    char folder[] = "/tmp/zevo-unreadable-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/recording.xml";
    std::ofstream(path, std::ios::binary) << pair.first;
    const bool superuser = ZEVO::Testing::IsSuperuser();
    if (superuser) {
        ASSERT_TRUE(ZEVO::Testing::GiveToUnprivileged(folder));
        ASSERT_TRUE(ZEVO::Testing::GiveToUnprivileged(path));
    }
    const std::string outcome = ZEVO::Testing::RunInChild(
        [superuser] {
            if (superuser)
                ZEVO::Testing::BecomeUnprivileged();
        },
        [&] {
            std::string said;
            auto attempt = [&](const std::function<void()>& step) {
                try {
                    step();
                    said += "no failure\n";
                } catch (const std::exception& error) {
                    said += std::string(error.what()) + "\n";
                }
            };
            m_pool.CloseAllDocuments(false);
            ZEVO::CECGDocument* document = m_pool.GetDocument(path, false);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            std::filesystem::permissions(path, std::filesystem::perms::none);
            attempt([&] { document->LoadECGs(); });
            attempt([&] { m_pool.ForgetChangedDocument(path, true); });
            attempt([&] { m_pool.GetLoadedDocument(path, false); });
            return said;
        });
    std::filesystem::remove_all(folder);
    const std::string unreadable = "The file '" + path + "' cannot be read: Permission denied.\n";
    EXPECT_EQ(outcome, unreadable + "no failure\n" + unreadable);
}

} // namespace

namespace {

// A reader of the run folder as the kernel holds it, which hands the file at the path to `swap`
// right after it recognised it, before it reads it: a file replaced between the pool's look at it
// and the reader's opening. Each swap is done once; otherwise it is the reader itself.
class CSwapAfterRecognition final : public ZEVO::CECGManager
{
public:
    explicit CSwapAfterRecognition(std::shared_ptr<ZEVO::CECGManager> reader) : m_reader(std::move(reader)) {}

    // The reader of formatName in the kernel, in place of the one the run folder gave: made once
    // and kept for the rest of the process (the kernel owns it).
    static CSwapAfterRecognition& In(const std::string& formatName)
    {
        auto* files = CKernel::Instance()->GetInputFileManager();
        auto* held = dynamic_cast<CSwapAfterRecognition*>(files->GetReaders().at(formatName).get());
        if (held == nullptr) {
            held = new CSwapAfterRecognition(files->GetReaders().at(formatName));
            files->RegisterManager(held);
        }
        return *held;
    }

    std::function<void(const std::string&)> m_swap;

    bool CanOpenFile(const std::string& path) override
    {
        const bool recognised = m_reader->CanOpenFile(path);
        if (recognised && m_swap)
            std::exchange(m_swap, nullptr)(path);
        return recognised;
    }
    std::unique_ptr<ZEVO::CECGDocument> CreateDocument(const std::string& path, ZEVO::ProgressFunction progress) override
    {
        return m_reader->CreateDocument(path, std::move(progress));
    }
    std::unique_ptr<ZEVO::CECGDocument> ReadHeaderAgain(const ZEVO::CECGDocument& shown) override
    {
        return m_reader->ReadHeaderAgain(shown);
    }
    std::unique_ptr<ZEVO::CECGDocument> CreateDocumentStub(const std::string& path, int ecgCount) override
    {
        return m_reader->CreateDocumentStub(path, ecgCount);
    }
    const char* GetFileExtension() override { return m_reader->GetFileExtension(); }
    const char* GetFormatName() override { return m_reader->GetFormatName(); }

private:
    std::shared_ptr<ZEVO::CECGManager> m_reader;
};

} // namespace

// Every reader, on both roads of an open (the worker's OpenDocument, the window's GetDocument): a
// file replaced by another file after its reader recognised it and before the reader read it is
// said to have changed since it was opened, not to be a broken file of the reader's own nor read as
// a recording of the reader's own (several readers make a document of another's file); another
// recording of the reader's own format in its place is read as it is.
TEST_F(SameFile, AFileReplacedBetweenItsRecognitionAndItsReadIsSaidToHaveChanged)
{
    const std::vector<ReaderPair> pairs = ReaderPairs();
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const ReaderPair& pair = pairs[k];
        SCOPED_TRACE(pair.formatName);
        const std::string ext = std::string(".") + pair.extension;
        struct Swap
        {
            const char* name;
            std::string content;
            bool changed; // said to have changed; otherwise it opens
        };
        const Swap swaps[] = {
            {"a file of no recording", "no recording here\n", true},
            {"a recording of another format", pairs[(k + 1) % pairs.size()].first, true},
            {"an empty file", "", true},
            {"another recording of its format", pair.second, false},
        };
        for (const Swap& swap : swaps) {
            for (const bool worker : {true, false}) {
                SCOPED_TRACE(std::string(swap.name) + (worker ? ", OpenDocument" : ", GetDocument"));
                const std::string path = m_files.Write(std::string("recording") + ext, pair.first);
                CSwapAfterRecognition::In(pair.formatName).m_swap = [&swap](const std::string& at) {
                    std::ofstream(at + ".new", std::ios::binary | std::ios::trunc) << swap.content;
                    std::filesystem::rename(at + ".new", at);
                };
                std::string failure;
                try {
                    if (worker)
                        m_pool.OpenDocument(path);
                    else
                        m_pool.GetDocument(path, false);
                } catch (const std::exception& error) {
                    failure = error.what();
                }
                EXPECT_FALSE(CSwapAfterRecognition::In(pair.formatName).m_swap) << "the file was recognised";
                EXPECT_EQ(failure, swap.changed ? ChangedText(path) : "");
                EXPECT_EQ(m_pool.GetDocumentCount(false), !worker && !swap.changed ? 1u : 0u)
                    << "a failed open leaves no entry";
                m_pool.CloseAllDocuments(false);
            }
        }
    }
}
