// A file that another program replaces (mv) while the suite opens it, right before any one of the
// openings of it that the open makes: the readers' recognition, the reader's read and the load of
// the ECGs. Whatever the opening, the file is either read (as it is now) or said to have changed
// since it was opened: a readable file is never said to be one that no reader takes, nor given what
// a reader said of the file before it.

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/tests/MuseFixture.h"
#include "Lib-PluginSystem/InputPlugins/tests/SwapAtOpening.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"
#include "tools/ecgdump/EcgDump.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using ZEVO::PluginSystem::CDocumentPool;

namespace {

std::string FileText(const std::string& path)
{
    std::string text = ReaderTests::ReadText(path);
    if (text.empty())
        throw std::runtime_error("no fixture " + path);
    return text;
}

// A file replaced by a file of another reader's.
struct SwapPair
{
    const char* name;
    std::string before; // content
    std::string after;  // content
    // What the open of the file before says, the path in place of $: empty where it opens.
    std::string beforeSays;
};

std::string WithPath(std::string text, const std::string& path)
{
    if (const std::size_t at = text.find('$'); at != std::string::npos)
        text.replace(at, 1, path);
    return text;
}

// The file with elements nested deeper than any real file's right inside its root element: its
// reader knows it for one of its own and refuses it with its reason.
std::string NestedDeep(std::string text)
{
    const std::size_t root = text.find('>', text.find("<restingecgdata"));
    if (root == std::string::npos)
        throw std::runtime_error("no root element");
    std::string nested;
    for (int k = 0; k < 40; ++k)
        nested += "<a>";
    for (int k = 0; k < 40; ++k)
        nested += "</a>";
    return text.insert(root + 1, nested);
}

std::vector<SwapPair> SwapPairs()
{
    const std::string plugins = INPUT_PLUGINS_DIR;
    const std::string hl7 = FileText(std::string(TESTDATA_DIR) + "/hl7-example-aecg.xml");
    const std::string ishne = FileText(plugins + "/Beltrane/tests/data/ishne-12lead-1000hz-first10s.ecg");
    const std::string sierra = FileText(plugins + "/Vandry/tests/data/sierra_104_base64.xml");
    const std::string cardioSoft = FileText(plugins + "/Corthane/tests/data/cardiosoft_full_disclosure_3lead_4s.xml");
    return {
        {"an HL7 file replaced by the ISHNE example", hl7, ishne, ""},
        {"a Sierra file replaced by an HL7 one", sierra, hl7, ""},
        {"an ISHNE file replaced by a CardioSoft one", ishne, cardioSoft, ""},
        {"a MUSE file replaced by a Sierra one", ZEVO::Prevane::Tests::MuseXml(), sierra, ""},
        // What was said of the file before is not said of the file that took its place.
        {"a file of no recording replaced by the ISHNE example", "no recording here\n", ishne, "Unsupported file '$'"},
        {"a Sierra file its reader refuses replaced by the ISHNE example", NestedDeep(sierra), ishne,
         "'$' cannot be read: its elements are nested deeper than 16 levels"},
    };
}

// The roads on which the suite opens a file and loads its ECGs.
enum class Road { Dump, WindowThread, BehindTheDialog };

const char* NameOf(Road road)
{
    switch (road) {
    case Road::Dump:
        return "ecgdump";
    case Road::WindowThread:
        return "an open on the window's thread";
    case Road::BehindTheDialog:
        return "an open or a -k reopen behind the progress dialog";
    }
    return "";
}

// What the open of path on the road said: empty where it gave a loaded document, whose format is
// then in format.
std::string OpenOn(Road road, CDocumentPool& pool, const std::string& path, std::string& format)
{
    try {
        switch (road) {
        case Road::Dump:
            format = pool.GetLoadedDocument(path, true)->m_formatName;
            break;
        case Road::WindowThread:
            pool.GetDocument(path, false);
            format = pool.GetLoadedDocument(path, true)->m_formatName;
            break;
        case Road::BehindTheDialog: {
            // Touches no entry: the same read for a first open and for a reopen of a loaded file.
            const std::unique_ptr<ZEVO::CECGDocument> document = pool.OpenDocument(path);
            document->LoadECGs();
            format = document->m_formatName;
            break;
        }
        }
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

class SwapAtOpening : public ::testing::Test
{
protected:
    void SetUp() override { m_pool.CloseAllDocuments(false); }
    void TearDown() override { m_pool.CloseAllDocuments(false); }

    CDocumentPool& m_pool = *CDocumentPool::Instance();
    ReaderTests::CTestFolder m_files;
};

} // namespace

// Every pair, on every road, with the swap right before each opening in turn: the open reads the
// file or says that it changed, never "Unsupported file" nor the reason of a reader that refused the
// file before (the readers were asked while the file was replaced, so that none saw one file whole).
TEST_F(SwapAtOpening, AFileReplacedAtAnyOpeningIsReadOrSaidToHaveChanged)
{
    const std::string path = m_files.Path() + "/recording.xml";
    const std::string changed = "The file '" + path + "' has changed since it was opened; open it again.";
    for (const SwapPair& pair : SwapPairs()) {
        for (const Road road : {Road::Dump, Road::WindowThread, Road::BehindTheDialog}) {
            SCOPED_TRACE(std::string(pair.name) + ", " + NameOf(road));
            // The file that takes the place is readable under the name; the open of the file before
            // opens it so many times.
            std::string beforeFormat;
            std::string afterFormat;
            m_files.Write("recording.xml", pair.after);
            ASSERT_EQ(OpenOn(road, m_pool, path, afterFormat), "");
            m_pool.CloseAllDocuments(false);
            m_files.Write("recording.xml", pair.before);
            unsigned openings = 0;
            {
                const ZEVO::Testing::CSwapAtOpening count(path, path + ".new", 0);
                ASSERT_EQ(OpenOn(road, m_pool, path, beforeFormat), WithPath(pair.beforeSays, path));
                openings = count.Openings();
            }
            m_pool.CloseAllDocuments(false);
            ASSERT_NE(beforeFormat, afterFormat);
            ASSERT_GT(openings, 1u) << "the openings are seen";

            for (unsigned at = 1; at <= openings; ++at) {
                SCOPED_TRACE("swapped at opening " + std::to_string(at) + " of " + std::to_string(openings));
                m_files.Write("recording.xml", pair.before);
                m_files.Write("recording.xml.new", pair.after);
                std::string format;
                std::string said;
                {
                    const ZEVO::Testing::CSwapAtOpening swap(path, path + ".new", at);
                    said = OpenOn(road, m_pool, path, format);
                    EXPECT_TRUE(swap.Swapped());
                }
                if (said.empty())
                    EXPECT_EQ(format, afterFormat) << "read as the file is now";
                else
                    EXPECT_EQ(said, changed);
                m_pool.CloseAllDocuments(false);
            }
        }
    }
}

namespace {

// What the open of path on the road gave: "read" for a document that holds its one ECG with leads,
// "refused" for an open that said why it could not read the file, anything else for what it made.
std::string OpenedOn(Road road, CDocumentPool& pool, const std::string& path)
{
    const auto held = [](const ZEVO::CECGDocument& document) {
        return document.size() == 1 && document.front() && !document.front()->empty()
                   ? std::string("read")
                   : "a document of " + std::to_string(document.size()) + " ECGs";
    };
    try {
        switch (road) {
        case Road::Dump: {
            // As ecgdump prints it: a dump said to be read holds an ECG.
            std::ostringstream out;
            if (!ZEVO::Tools::DumpFile(path, out))
                return "refused";
            const std::string dump = out.str();
            return dump.find("\nECG 1 ") != std::string::npos && dump.find("\nLEAD 1.1 ") != std::string::npos
                       ? "read"
                       : "a dump without an ECG:\n" + dump;
        }
        case Road::WindowThread:
            pool.GetDocument(path, false);
            return held(*pool.GetLoadedDocument(path, true));
        case Road::BehindTheDialog: {
            const std::unique_ptr<ZEVO::CECGDocument> document = pool.OpenDocument(path);
            document->LoadECGs();
            return held(*document);
        }
        }
    } catch (const std::exception&) {
        return "refused";
    }
    return "no road";
}

} // namespace

// A MUSE export replaced, right before any one of the openings its open makes, by the same export
// without its demographics, which recognition refuses: the open reads the export it met first or
// refuses; it never gives a document, or a dump said to be read, without an ECG.
TEST_F(SwapAtOpening, AMuseFileReplacedByAnExportWithoutDemographicsIsReadOrRefused)
{
    const std::string path = m_files.Path() + "/recording.xml";
    const std::string muse = ZEVO::Prevane::Tests::MuseXml();
    const std::string bare = ZEVO::Prevane::Tests::WithoutElements(
        ZEVO::Prevane::Tests::WithoutElements(muse, "PatientDemographics"), "TestDemographics");
    for (const Road road : {Road::Dump, Road::WindowThread, Road::BehindTheDialog}) {
        SCOPED_TRACE(NameOf(road));
        m_files.Write("recording.xml", bare);
        ASSERT_EQ(OpenedOn(road, m_pool, path), "refused");
        m_pool.CloseAllDocuments(false);
        m_files.Write("recording.xml", muse);
        unsigned openings = 0;
        {
            const ZEVO::Testing::CSwapAtOpening count(path, path + ".new", 0);
            ASSERT_EQ(OpenedOn(road, m_pool, path), "read");
            openings = count.Openings();
        }
        m_pool.CloseAllDocuments(false);
        ASSERT_GT(openings, 1u) << "the openings are seen";
        for (unsigned at = 1; at <= openings; ++at) {
            SCOPED_TRACE("swapped at opening " + std::to_string(at) + " of " + std::to_string(openings));
            m_files.Write("recording.xml", muse);
            m_files.Write("recording.xml.new", bare);
            std::string opened;
            {
                const ZEVO::Testing::CSwapAtOpening swap(path, path + ".new", at);
                opened = OpenedOn(road, m_pool, path);
                EXPECT_TRUE(swap.Swapped());
            }
            EXPECT_TRUE(opened == "read" || opened == "refused") << opened;
            m_pool.CloseAllDocuments(false);
        }
    }
}
