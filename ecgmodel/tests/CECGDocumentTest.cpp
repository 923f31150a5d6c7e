/*
 * Follows a document that reads its ECGs late: created with a header alone, loaded on first use,
 * unloaded down to a kept summary, and loaded again. FakeReader and FakeDocument supply a tiny
 * text format, so the behaviour of the base classes can be tested without a real one. Control runs
 * from the reader through CreateDocument or CreateDocumentStub to Use, which calls LoadECGs when
 * size() differs from m_expectedECGs. The ECGs point into series held by the document's
 * m_annotatedECG, so they have to be destroyed before it. The last test covers the record of
 * changed documents, which all documents and threads share.
 */
#include "ecgmodel/CECGDocument.h"

#include "ecgmodel/CECGManager.h"
#include "hl7model/CAnnotatedECG.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace ZEVO;

namespace {

const std::string DataDir = TEST_DATA_DIR;

// Reads "FAKE <count>": the header at creation, one ECG per series on loading.
class FakeDocument : public CECGDocument
{
public:
    FakeDocument(const std::string& path, ProgressFunction progress, int expected)
        : CECGDocument("FAKE", path, std::move(progress))
    {
        // Loses nothing for a count from ReadHeader, which admits 0 to 0xFFFF.
        m_expectedECGs = static_cast<std::uint16_t>(expected);
    }

    void LoadECGs() override
    {
        // Counts calls, not ECGs, so a test can tell whether loading was repeated.
        ++m_loads;
        // Starting at size() completes a partly filled document and adds nothing to a full one.
        for (int i = static_cast<int>(size()); i < m_expectedECGs; ++i) {
            // The ECG borrows this series without owning it, so growing the list must not move the
            // series handed out in earlier rounds.
            CSeries* series = &m_annotatedECG.component.GetOrGrow(static_cast<unsigned>(i))->series;
            auto ecg = std::make_shared<CECG>(m_path, series, static_cast<std::uint16_t>(i + 1), m_progress);
            ecg->m_text = "None";
            ecg->AddChannel(CLeadID(LeadSpecification::II, ""), 200, 500, 0)->m_samples.assign(10, 0);
            push_back(ecg);
            if (m_progress)
                m_progress(i + 1, m_expectedECGs);
        }
    }

    int m_loads = 0;
};

class FakeReader : public CECGManager
{
public:
    bool CanOpenFile(const std::string& path) override
    {
        int count = 0;
        return ReadHeader(path, count);
    }

    std::unique_ptr<CECGDocument> CreateDocument(const std::string& path, ProgressFunction progress) override
    {
        int count = 0;
        // Reads the header again, so creation does not depend on an earlier call of CanOpenFile.
        if (!ReadHeader(path, count))
            throw std::runtime_error("Not a fake file: " + path);
        return std::make_unique<FakeDocument>(path, std::move(progress), count);
    }

    std::unique_ptr<CECGDocument> CreateDocumentStub(const std::string& path, int ecgCount) override
    {
        // The count comes from the caller and the path is not opened, so a stub can be made for a
        // file that does not exist.
        return std::make_unique<FakeDocument>(path, ProgressFunction(), ecgCount);
    }

    const char* GetFileExtension() override { return "fake"; }
    const char* GetFormatName() override { return "FAKE"; }

private:
    static bool ReadHeader(const std::string& path, int& count)
    {
        std::ifstream in(path);
        std::string magic;
        // When reading fails, as it does for a missing file, && stops before magic and count are
        // judged. The upper bound is what the 16-bit m_expectedECGs can hold.
        return static_cast<bool>(in >> magic >> count) && magic == "FAKE" && count >= 0 && count <= 0xFFFF;
    }
};

// There is no separate flag: the state follows from the two counts, so unloading needs no more
// than to empty the list.
bool IsLoaded(const CECGDocument& document)
{
    return document.size() == document.m_expectedECGs;
}

// What the document pool does before it hands a document out.
void Use(CECGDocument& document)
{
    if (!IsLoaded(document))
        document.LoadECGs();
}

} // namespace

TEST(CECGManager, FakeReaderRecognisesItsFiles)
{
    std::unique_ptr<CECGManager> reader = std::make_unique<FakeReader>();
    EXPECT_TRUE(reader->CanOpenFile(DataDir + "/two_ecgs.fake"));
    EXPECT_FALSE(reader->CanOpenFile(DataDir + "/other_format.fake"));
    EXPECT_FALSE(reader->CanOpenFile(DataDir + "/missing.fake"));
    EXPECT_STREQ(reader->GetFileExtension(), "fake");
    EXPECT_THROW(reader->CreateDocument(DataDir + "/other_format.fake", {}), std::runtime_error);
}

TEST(CECGDocument, LoadsLazilyOnFirstUse)
{
    FakeReader reader;
    std::vector<std::pair<int, int>> progress;
    std::unique_ptr<CECGDocument> document =
        reader.CreateDocument(DataDir + "/two_ecgs.fake", [&](int done, int total) { progress.emplace_back(done, total); });
    auto& fake = static_cast<FakeDocument&>(*document);
    EXPECT_EQ(document->m_formatName, reader.GetFormatName());
    EXPECT_EQ(document->m_path, DataDir + "/two_ecgs.fake");
    EXPECT_EQ(document->m_expectedECGs, 2);
    EXPECT_TRUE(document->empty());
    EXPECT_EQ(fake.m_loads, 0);

    Use(*document);
    // The second use finds two of two ECGs and must not load again.
    Use(*document);
    EXPECT_EQ(fake.m_loads, 1);
    ASSERT_EQ(document->size(), 2u);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}), progress);
    EXPECT_EQ((*document)[1]->m_number, 2);
    EXPECT_EQ((*document)[1]->m_series, &document->m_annotatedECG.component[1].series);
    EXPECT_FALSE((*document)[1]->m_ownsSeries);
    // Two ECGs with one channel of ten samples each, at 2 bytes a sample, make 40 bytes.
    EXPECT_EQ(document->GetMemorySize(), 2u * 2 * 10);
}

TEST(CECGDocument, EmptyDocumentCountsAsLoaded)
{
    FakeReader reader;
    std::unique_ptr<CECGDocument> document = reader.CreateDocument(DataDir + "/no_ecgs.fake", {});
    Use(*document);
    // Zero of zero ECGs is already the full number. A test on empty() alone would call LoadECGs on
    // every use.
    EXPECT_EQ(static_cast<FakeDocument&>(*document).m_loads, 0);
}

namespace {

// Keeps the id's root across an unload, as the pool keeps the brief information.
class KeepIdRoot final : public CHeaderSummary
{
public:
    // Collect has to run before the header is cleaned and Restore after it; m_root carries the
    // value across.
    void Collect(CAnnotatedECG& header) override { header.GetTag("/AnnotatedECG/id/@root", &m_root); }
    void Restore(CAnnotatedECG& header) override { header.SetTag("/AnnotatedECG/id/@root", m_root.c_str()); }

private:
    std::string m_root;
};

} // namespace

TEST(CECGDocument, UnloadDropsTheECGsAndTheHeaderSaveTheSummaryAndLoadsAgain)
{
    FakeReader reader;
    std::unique_ptr<CECGDocument> stub = reader.CreateDocumentStub("/nowhere/three.fake", 3);
    auto& fake = static_cast<FakeDocument&>(*stub);
    EXPECT_EQ(stub->m_expectedECGs, 3);
    EXPECT_FALSE(IsLoaded(*stub));
    // Room for the three expected ECGs is not set aside before they are loaded.
    EXPECT_EQ(stub->capacity(), 1u);
    Use(*stub);
    EXPECT_TRUE(IsLoaded(*stub));
    // Of these two tags the summary keeps just the first. The second shows that the header really
    // was cleaned, so the first can have come back through Restore alone.
    ASSERT_TRUE(stub->m_annotatedECG.SetTag("/AnnotatedECG/id/@root", "1.2.3"));
    ASSERT_TRUE(stub->m_annotatedECG.SetTag("/AnnotatedECG/effectiveTime/low/@value", "20100304140509"));

    KeepIdRoot summary;
    stub->Unload(summary);
    EXPECT_TRUE(stub->empty());
    // The expected count outlives the unload; 0 of 3 ECGs is what makes the next use load again.
    EXPECT_EQ(stub->m_expectedECGs, 3);
    EXPECT_FALSE(IsLoaded(*stub));
    std::string value = "unread";
    EXPECT_TRUE(stub->m_annotatedECG.GetTag("/AnnotatedECG/id/@root", &value));
    EXPECT_EQ(value, "1.2.3");
    // value still holds "1.2.3" here, so an empty string afterwards shows that GetTag wrote it.
    stub->m_annotatedECG.GetTag("/AnnotatedECG/effectiveTime/low/@value", &value);
    EXPECT_EQ(value, ""); // cleaned with the rest of the header
    EXPECT_EQ(stub->m_annotatedECG.component.GetCount(), 0u);

    Use(*stub);
    EXPECT_EQ(fake.m_loads, 2);
    EXPECT_EQ(stub->size(), 3u);
}

namespace {

// An ECG that reads its series while it is destroyed.
class SeriesReadingECG : public CECG
{
public:
    // The result goes into a string of the caller, because the ECG is gone by the time the test
    // looks.
    SeriesReadingECG(CSeries* series, std::string* seen)
        : CECG("", series, 1, {})
        , m_seen(seen)
    {
    }
    // Runs ahead of the CECG destructor, so m_series is still set. Whether the series behind it is
    // alive depends on the order in which the document destroys its parts.
    ~SeriesReadingECG() override { *m_seen = m_series->GetTagName().str(); }

    std::string* m_seen;
};

} // namespace

TEST(CECGDocument, DestroysECGsBeforeTheirSeries)
{
    std::string seen;
    {
        auto document = std::make_unique<FakeDocument>("x.fake", ProgressFunction(), 1);
        CSeries* series = &document->m_annotatedECG.component.GetOrGrow(0)->series;
        document->push_back(std::make_shared<SeriesReadingECG>(series, &seen));
        // The document dies through this base pointer at the end of the block. If the header went
        // first, the ECG's destructor would read a dead series.
        std::unique_ptr<CECGDocumentBase> base = std::move(document);
    }
    EXPECT_EQ(seen, "series"); // read while the annotated ECG still stood (checked under ASan)
}

namespace {

// What TakeChangedECGs hands out, by document.
std::map<const CECGDocument*, std::vector<std::uint64_t>> TakeChanged()
{
    // A vector for each document makes a second hand-out show up as a second entry instead of
    // overwriting the first.
    std::map<const CECGDocument*, std::vector<std::uint64_t>> taken;
    CECGDocument::TakeChangedECGs(
        [&](const CECGDocument& document, std::uint64_t samples) { taken[&document].push_back(samples); });
    return taken;
}

} // namespace

// Documents loaded on several threads at once, one loaded twice between two takes, one unloaded,
// one destroyed after its load: each document that changed is handed out once, with what its ECGs
// took at its last change, a destroyed one not at all, and nothing twice.
TEST(CECGDocument, HandsOutEachChangeOfItsECGsOnceWhateverTheThread)
{
    TakeChanged(); // what other tests left
    // The ECG counts run 1, 2, 3, 1 and so on, which gives 20, 40 or 60 bytes. Neighbours differ,
    // so sizes mixed up between them would be noticed.
    std::vector<std::unique_ptr<FakeDocument>> documents;
    for (int i = 0; i < 40; ++i)
        documents.push_back(std::make_unique<FakeDocument>("x.fake", ProgressFunction(), 1 + i % 3));
    std::vector<std::thread> threads;
    // Four threads take ten documents each, so no document is touched by two threads and they meet
    // just in the shared record of changes. first is captured by value because the loop goes on
    // changing it.
    for (std::size_t first = 0; first < documents.size(); first += 10)
        threads.emplace_back([&documents, first] {
            for (std::size_t i = first; i < first + 10; ++i) {
                documents[i]->LoadECGs();
                // Called after loading, so that the size handed out includes the new ECGs.
                documents[i]->ECGsChanged();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    KeepIdRoot summary;
    // The unload is a second change of document 0: it must appear once, with its last size of 0
    // and not the 20 bytes it had after loading.
    documents[0]->Unload(summary);
    documents[1]->ECGsChanged();
    // Kept as a map key and not dereferenced after the document is gone.
    const CECGDocument* destroyed = documents.back().get();
    documents.pop_back();

    const auto taken = TakeChanged();
    EXPECT_EQ(taken.size(), documents.size());
    EXPECT_EQ(taken.count(destroyed), 0u);
    for (const auto& document : documents) {
        const auto found = taken.find(document.get());
        ASSERT_NE(found, taken.end());
        EXPECT_EQ(found->second, std::vector<std::uint64_t>{document->GetMemorySize()});
    }
    // The braces make a list with the single value 0; parentheses would make an empty vector.
    EXPECT_EQ(taken.at(documents[0].get()), std::vector<std::uint64_t>{0});
    EXPECT_TRUE(TakeChanged().empty());
}
