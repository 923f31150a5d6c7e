// Documents rebuilt from a suite state file's stubs, through the plugins of the run folder and the
// document pool, as the suite loads a state file and then shows its documents.

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CECGDocumentStubSerializer.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/DocumentState.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/tests/ContainerWriter.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/tests/MuseFixture.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGDocument.h"

#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using ZEVO::PluginSystem::CDocumentPool;
using ZEVO::PluginSystem::CKernel;

namespace {

// The leads of each ECG of a document.
std::vector<std::size_t> LeadsOf(const ZEVO::CECGDocument& document)
{
    std::vector<std::size_t> leads;
    for (const auto& ecg : document)
        leads.push_back(ecg ? ecg->size() : 0);
    return leads;
}

// The stub of a state file naming the file with the reader's format and an ECG count.
std::string StubText(const std::string& formatName, const std::string& path, int ecgCount)
{
    ZEVO::CECGDocumentStubSerializer record;
    record.m_formatName = formatName;
    record.m_path = path;
    record.ECGNr = static_cast<std::uint16_t>(ecgCount);
    std::ostringstream out;
    boost::archive::text_oarchive archive(out);
    archive << boost::serialization::make_nvp("CECGDocumentStub", record);
    return out.str();
}

// A file of one reader's format and the ECGs it holds.
struct ReaderFile
{
    const char* formatName;
    std::string path;
    std::size_t ecgs;
};

class ReaderStubs : public ::testing::Test
{
protected:
    void TearDown() override { m_pool.CloseAllDocuments(false); }

    // The leads of each ECG that opening the file through the pool gives.
    std::vector<std::size_t> OpenedLeads(const ReaderFile& file)
    {
        const ZEVO::CECGDocument* opened = m_pool.GetLoadedDocument(file.path, false);
        EXPECT_EQ(opened->m_formatName, file.formatName);
        EXPECT_EQ(opened->size(), file.ecgs);
        std::vector<std::size_t> leads = LeadsOf(*opened);
        m_pool.CloseAllDocuments(false);
        return leads;
    }

    // The file's document rebuilt from a stub of count ECGs, loaded three times, unloaded, loaded
    // again and saved as a stub again.
    void ExpectStubLoads(const ReaderFile& file, int count, const std::vector<std::size_t>& leads)
    {
        std::istringstream stub(StubText(file.formatName, file.path, count));
        m_pool.AddDocument(ZEVO::CECGDocumentStubSerializer().Load(stub, CKernel::Instance()).release(), false);
        const ZEVO::CECG* first = nullptr;
        for (int load = 1; load <= 3; ++load) {
            SCOPED_TRACE("load " + std::to_string(load));
            ZEVO::CECGDocument* document = m_pool.GetLoadedDocument(file.path, false);
            ASSERT_EQ(LeadsOf(*document), leads);
            EXPECT_TRUE(ZEVO::PluginSystem::IsDocumentLoaded(*document));
            if (load == 1)
                first = document->front().get();
            EXPECT_EQ(document->front().get(), first) << "a loaded document is not read again";
        }

        m_pool.UnloadOldest({}, false);
        ZEVO::CECGDocument* document = m_pool.GetDocument(file.path, false);
        EXPECT_TRUE(document->empty()) << "the loaded document gives its ECGs back under the memory limit";
        EXPECT_EQ(LeadsOf(*m_pool.GetLoadedDocument(file.path, false)), leads) << "and reads them again";

        std::ostringstream saved;
        ZEVO::CECGDocumentStubSerializer record;
        record.Save(document, saved);
        EXPECT_EQ(record.ECGNr, file.ecgs) << "the state saved again";
    }

    CDocumentPool& m_pool = *CDocumentPool::Instance();
    ReaderTests::CTestFolder m_files;
};

// A stub's count is what its file held when the state file was saved, or what the state file was
// made to say. Whatever it says, every load of the document through the pool gives the ECGs that
// opening the file gives, and the document counts as loaded.
TEST_F(ReaderStubs, EveryReaderBuildsWhatItsFileHoldsLoadAfterLoad)
{
    ZEVO::Kulvane::Tests::WriteArchive(m_files.Path() + "/resting.zevo",
                                       {{"ecg.bin", ZEVO::Kulvane::Tests::RecordingBytes({})}});
    const std::vector<ReaderFile> files{
        {"Harnel", INPUT_PLUGINS_DIR "/Harnel/tests/data/five_series.xml", 5},
        {"Harnel", INPUT_PLUGINS_DIR "/Harnel/tests/data/one_series_500hz.xml", 1},
        {"Vandry_103_104", INPUT_PLUGINS_DIR "/Vandry/tests/data/sierra_104_base64.xml", 1},
        {"Prevane", m_files.Write("muse.xml", ZEVO::Prevane::Tests::MuseXml()), 1},
        {"Corthane", INPUT_PLUGINS_DIR "/Corthane/tests/data/cardiosoft_resting_12lead_500hz.xml", 1},
        {"Xorlan", INPUT_PLUGINS_DIR "/Xorlan/tests/data/text_two_leads.xml", 1},
        {"Tolveen", INPUT_PLUGINS_DIR "/Tolveen/tests/data/resting_12lead_500hz.xml", 1},
        {"Beltrane", INPUT_PLUGINS_DIR "/Beltrane/tests/data/two_leads_250hz.ecg", 1},
        {"Kulvane", m_files.Path() + "/resting.zevo", 1},
    };
    for (const ReaderFile& file : files) {
        SCOPED_TRACE(file.path);
        const std::vector<std::size_t> leads = OpenedLeads(file);
        for (int count : {1, 2, 3}) {
            SCOPED_TRACE("a stub of " + std::to_string(count) + " ECGs");
            ExpectStubLoads(file, count, leads);
            m_pool.CloseAllDocuments(false);
        }
    }
}

} // namespace
