#include "Lib-PluginSystem/InputPlugins/Frame/SameFileLoad.h"

#include "Lib-PluginSystem/DocumentFileTexts.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "core/tests/PlatformTestSupport.h"
#include "ecgmodel/CECG.h"
#include "hl7model/TessarkHeader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

using ZEVO::PluginSystem::ChangedFileText;
using ZEVO::PluginSystem::MissingFileText;

namespace {

// Another file with text moved onto path's name (mv).
void ReplaceByMove(const std::string& path, const std::string& text)
{
    std::ofstream(path + ".new", std::ios::binary | std::ios::trunc) << text;
    std::filesystem::rename(path + ".new", path);
}

void RewriteKeepingTimes(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(ZEVO::Testing::RewriteKeepingTimes(path, text));
}

// A reader's document whose lazy load reads the whole file again, header included, as the HL7
// reader does: the header's id takes the file's text, one ECG is built and the count follows the
// file. What happens to the file as the reader opens it is the test's.
class CRereadingDocument final : public ZEVO::CECGDocument
{
public:
    CRereadingDocument(const std::string& path, std::function<void(const std::string&)> asOpened)
        : CECGDocument("SameFileTest", path, {}), m_asOpened(std::move(asOpened))
    {
        m_annotatedECG.id.root = ReaderTests::ReadText(path);
        m_expectedECGs = 1;
    }

    void LoadECGs() override
    {
        const ZEVO::InputPlugins::HeaderPass readHeader = [this] {
            return std::make_unique<CRereadingDocument>(m_path, [](const std::string&) {});
        };
        ZEVO::InputPlugins::LoadFromSameFile(*this, readHeader, [this] {
            m_asOpened(m_path);
            std::FILE* file = std::fopen(m_path.c_str(), "rb");
            if (!file)
                throw std::runtime_error("Cannot open input file");
            char text[64] = {};
            const std::size_t read = std::fread(text, 1, sizeof text - 1, file);
            std::fclose(file);
            m_annotatedECG.id.root = std::string(text, read);
            push_back(std::make_shared<ZEVO::CECG>());
            m_expectedECGs = 2;
            if (std::string(text, read).find("broken") != std::string::npos)
                throw std::runtime_error("Cannot parse document");
        });
    }

private:
    std::function<void(const std::string&)> m_asOpened;
};

struct LoadCase
{
    const char* name;
    // Done to the file between the header read and the load.
    std::function<void(const std::string& path)> before;
    // Done to the file after the load looked at it, as the reader opens it.
    std::function<void(const std::string& path)> asOpened;
    // "" for a load that succeeds; "changed" for ChangedFileText, "missing" for MissingFileText.
    std::string failure;
    // The header's id after the attempt.
    std::string header;
};

} // namespace

// A load that starts on the file the header came from, but whose reader then opens another file
// (a swap after the look at the file), is refused as a file changed before it: the document gets
// its header, its count and its empty ECG list back. A file that was touched but holds the same
// header loads and the document takes its stamp; a file that is gone says so.
TEST(SameFileLoad, RefusesAFileSwappedUnderTheReaderAndPutsTheDocumentBack)
{
    auto none = [](const std::string&) {};
    const LoadCase cases[] = {
        {"left alone", none, none, "", "first"},
        {"replaced by mv before the load", [](const std::string& p) { ReplaceByMove(p, "other"); }, none,
         "changed", "first"},
        {"rewritten in place, times put back, before the load",
         [](const std::string& p) { RewriteKeepingTimes(p, "fir5t"); }, none, "changed", "first"},
        {"replaced by mv as the reader opens it", none,
         [](const std::string& p) { ReplaceByMove(p, "other"); }, "changed", "first"},
        {"rewritten in place, times put back, as the reader opens it", none,
         [](const std::string& p) { RewriteKeepingTimes(p, "fir5t"); }, "changed", "first"},
        {"replaced by a file the reader fails on as it opens it", none,
         [](const std::string& p) { ReplaceByMove(p, "broken"); }, "changed", "first"},
        {"removed before the load", [](const std::string& p) { std::remove(p.c_str()); }, none, "missing", "first"},
        {"its rights changed and put back before the load",
         [](const std::string& p) {
             using std::filesystem::perms;
             std::filesystem::permissions(p, perms::owner_read | perms::owner_write);
             std::filesystem::permissions(p, perms::owner_read | perms::owner_write | perms::group_read);
         },
         none, "", "first"},
        {"the same text copied over it, times put back, before the load",
         [](const std::string& p) { RewriteKeepingTimes(p, "first"); }, none, "", "first"},
        {"the same text moved over it before the load", [](const std::string& p) { ReplaceByMove(p, "first"); },
         none, "", "first"},
        {"replaced by a named pipe before the load",
         [](const std::string& p) {
             std::remove(p.c_str());
             ASSERT_TRUE(ZEVO::Testing::MakeNamedPipe(p));
         },
         none, "changed", "first"},
        {"removed as the reader opens it", none, [](const std::string& p) { std::remove(p.c_str()); }, "changed",
         "first"},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderTests::CTestFolder folder;
        const std::string path = folder.Write("recording.txt", "first");
        CRereadingDocument document(path, c.asOpened);
        const ZEVO::Core::FileStamp stamped = document.m_fileStamp;
        c.before(path);

        std::string failure;
        try {
            document.LoadECGs();
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
        EXPECT_EQ(failure, c.failure == "changed"   ? ChangedFileText(path)
                           : c.failure == "missing" ? MissingFileText(path)
                                                    : c.failure);
        EXPECT_EQ(document.m_annotatedECG.id.root.str(), c.header);
        if (failure.empty()) {
            EXPECT_EQ(document.size(), 1u);
            EXPECT_TRUE(document.m_fileStamp.IsSameState(ZEVO::Core::StampOf(path))) << "the document takes the file's stamp";
            continue;
        }
        if (c.failure == "changed") {
            EXPECT_TRUE(document.empty());
            EXPECT_EQ(document.m_expectedECGs, 1u) << "the count is put back";
            EXPECT_TRUE(document.m_fileStamp.IsSameState(stamped)) << "the stamp is put back";
        }
    }
}

namespace {

// A reader's document whose header pass alone reads the header, as the ISHNE reader does, and whose
// lazy load reads the ECGs only: the file's first line is the subject, a second line its sex; a
// third line "broken" makes the load fail.
class CHeaderOnceDocument final : public ZEVO::CECGDocument
{
public:
    explicit CHeaderOnceDocument(const std::string& path) : CECGDocument("SameFileTest", path, {})
    {
        std::istringstream lines(ReaderTests::ReadText(path));
        std::string subject, sex, ecgs;
        std::getline(lines, subject);
        std::getline(lines, sex);
        std::getline(lines, ecgs);
        ZEVO::TESSARK::Subject::SetId(m_annotatedECG, subject);
        if (!sex.empty())
            ZEVO::TESSARK::Subject::SetGender(m_annotatedECG, sex);
        // The ECGs the file holds: one unless its third line says more.
        m_expectedECGs = ecgs == "2" ? 2 : 1;
    }

    void LoadECGs() override
    {
        const ZEVO::InputPlugins::HeaderPass readHeader = [this] { return std::make_unique<CHeaderOnceDocument>(m_path); };
        ZEVO::InputPlugins::LoadFromSameFile(*this, readHeader, [this] {
            if (ReaderTests::ReadText(m_path).find("broken") != std::string::npos)
                throw std::runtime_error("Cannot read the samples");
            // As many as the header it was read with says.
            while (size() < m_expectedECGs)
                push_back(std::make_shared<ZEVO::CECG>());
        });
    }
};

} // namespace

// The file of a document opened with its header changed since to another header of the same
// recording (the same subject, a sex given now, a second ECG): the load reads the ECGs and the
// document shows the header as the file has it now, as a document opened on the file now shows it,
// also where the reader's load reads no header. A load that fails leaves the document as it was: its
// header, the ECGs it expected, its stamp, no ECGs.
TEST(SameFileLoad, TheSameRecordingLoadsWithTheHeaderTheFileHasNow)
{
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "the samples refused" : "the samples read");
        ReaderTests::CTestFolder folder;
        const std::string path = folder.Write("recording.txt", "SUBJ-1\n");
        CHeaderOnceDocument document(path);
        const ZEVO::Core::FileStamp stamped = document.m_fileStamp;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        ReplaceByMove(path, broken ? "SUBJ-1\nM\n2\nbroken\n" : "SUBJ-1\nM\n2\n");
        std::string failure;
        try {
            document.LoadECGs();
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
        const std::string sex = ZEVO::TESSARK::Subject::GetGender(document.m_annotatedECG, "none");
        if (broken) {
            EXPECT_EQ(failure, "Cannot read the samples");
            EXPECT_EQ(sex, "none");
            EXPECT_TRUE(document.empty());
            EXPECT_EQ(document.m_expectedECGs, 1u);
            EXPECT_TRUE(document.m_fileStamp.IsSameState(stamped));
        } else {
            EXPECT_EQ(failure, "");
            CHeaderOnceDocument fresh(path);
            EXPECT_EQ(sex, ZEVO::TESSARK::Subject::GetGender(fresh.m_annotatedECG, "none"));
            EXPECT_NE(sex, "none");
            EXPECT_EQ(document.m_expectedECGs, fresh.m_expectedECGs);
            EXPECT_EQ(document.size(), 2u);
        }
    }
}
