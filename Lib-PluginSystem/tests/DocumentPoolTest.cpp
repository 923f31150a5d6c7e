#include "Lib-PluginSystem/CDocumentPool.h"

#include "Lib-PluginSystem/tests/ErrorOf.h"
#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/DocumentState.h"
#include "Lib-PluginSystem/tests/CFakeReader.h"
#include "core/MemoryBudget.h"
#include "core/TempFiles.h"
#include "core/tests/AllocationSeam.h"
#include "ecgmodel/CECGManager.h"
#include "ecgmodel/RecognitionNotes.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CMedianECG.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <type_traits>

using ZEVO::PluginSystem::CDocumentPool;
using ZEVO::PluginSystem::CKernel;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A mebibyte of samples in one lead.
constexpr int kSamplesPerMiB = 1048576 / 2;

std::string RootOf(ZEVO::CECGDocument* document)
{
    std::string root;
    document->m_annotatedECG.GetTag("/AnnotatedECG/id/@root", &root, nullptr);
    return root;
}

// The pool and the kernel are process-wide: every test starts from an empty pool without a limit,
// with the fake reader registered for ".fake" files.
class DocumentPoolTest : public ::testing::Test
{
protected:
    DocumentPoolTest()
    {
        CKernel::Instance()->GetInputFileManager()->RegisterManager(new CFakeReader("Fake", "fake", m_Count));
        m_Pool.CloseAllDocuments(false);
        CDocumentPool::Instance(0xFFFFFFFFu);
        m_Connections.push_back(m_Pool.FileAdded.connect([this](const std::string& p) { Events.push_back("added " + p); }));
        m_Connections.push_back(m_Pool.DocumentOpened.connect(
            [this](const std::string& p, ZEVO::CECGDocument*) { Events.push_back("opened " + p); }));
        m_Connections.push_back(m_Pool.DocumentLoaded.connect(
            [this](const std::string& p, ZEVO::CECGDocument*) { Events.push_back("loaded " + p); }));
        m_Connections.push_back(m_Pool.DocumentUnloaded.connect(
            [this](const std::string& p, ZEVO::CECGDocument*) { Events.push_back("unloaded " + p); }));
        m_Connections.push_back(m_Pool.PoolCleared.connect([this] { Events.push_back("cleared"); }));
    }

    ~DocumentPoolTest() override
    {
        for (auto& connection : m_Connections)
            connection.disconnect();
        m_Pool.CloseAllDocuments(false);
        CDocumentPool::Instance(0xFFFFFFFFu);
    }

    std::string WriteFake(const std::string& name, const std::string& content)
    {
        const std::string path = m_Folder.File(name);
        std::ofstream(path) << content;
        return path;
    }

    // A document of ecgs ECGs with one lead of the given size each.
    std::string WriteSized(const std::string& name, int mebibytes, const std::string& id, int ecgs = 1)
    {
        return WriteFake(name, "ecgs " + std::to_string(ecgs) + "\nsamples " +
                                   std::to_string(mebibytes * kSamplesPerMiB) + "\nid " + id + "\n");
    }

    std::shared_ptr<CFakeReader::Counters> m_Count = std::make_shared<CFakeReader::Counters>();
    CDocumentPool& m_Pool = *CDocumentPool::Instance();
    ZEVO::Core::CTempFolder m_Folder{"pooltest"};
    std::vector<std::string> Events;
    std::vector<boost::signals2::connection> m_Connections;
};

TEST_F(DocumentPoolTest, RefusesBadPathsWithTheirTexts)
{
    const std::string text = WriteFake("notes.txt", "hello\n");
    std::filesystem::create_directory(m_Folder.File("abc."));
    std::filesystem::create_directory(m_Folder.File("folder.fake"));
    const std::string dotted = WriteFake("abc./x.fake", "ecgs 1\n");
    struct Case
    {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {dotted, "Cannot understand path '" + dotted + "' ("},
        {m_Folder.File(" lead.fake"), "Cannot understand path '" + m_Folder.File(" lead.fake") + "' ("},
        {m_Folder.File("a|b.fake"), "Cannot understand path '" + m_Folder.File("a|b.fake") + "' ("},
        {m_Folder.File("missing.fake"), "Path '" + m_Folder.File("missing.fake") + "' does not exist."},
        {m_Folder.File("folder.fake"), "Path '" + m_Folder.File("folder.fake") + "' is a directory."},
        {text, "Unsupported file '" + text + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_THAT(ErrorOf([&] { m_Pool.GetDocument(c.path, true); }), StartsWith(c.expected));
    }
    EXPECT_EQ(0u, m_Pool.GetDocumentCount(false));
    EXPECT_TRUE(Events.empty());
}

namespace {

// Knows ".refused" files for its own and refuses each with a reason.
class CRefusingReader final : public ZEVO::CECGManager
{
public:
    bool CanOpenFile(const std::string& path) override
    {
        if (path.size() > 8 && path.compare(path.size() - 8, 8, ".refused") == 0)
            ZEVO::RecognitionNotes::NoteRefusal(path, "The value in '" + path + "' cannot serve");
        return false;
    }
    std::unique_ptr<ZEVO::CECGDocument> CreateDocument(const std::string&, ZEVO::ProgressFunction) override
    {
        return nullptr;
    }
    std::unique_ptr<ZEVO::CECGDocument> CreateDocumentStub(const std::string&, int) override { return nullptr; }
    const char* GetFileExtension() override { return "refused"; }
    const char* GetFormatName() override { return "Refusing"; }
};

} // namespace

// A reader that knew the file for its own says why it refused it, wherever the file is opened; a
// file no reader knows stays unsupported, and a reason is never carried over to another file.
TEST_F(DocumentPoolTest, ARefusedFileGivesTheReadersReason)
{
    CKernel::Instance()->GetInputFileManager()->RegisterManager(new CRefusingReader);
    const std::string refused = WriteFake("bad.refused", "x\n");
    const std::string text = WriteFake("notes.txt", "hello\n");
    const std::string reason = "The value in '" + refused + "' cannot serve";
    ZEVO::PluginSystem::CInputFileManager* manager = CKernel::Instance()->GetInputFileManager();
    EXPECT_EQ(ErrorOf([&] { m_Pool.AddFile(refused, false); }), reason);
    EXPECT_EQ(ErrorOf([&] { m_Pool.GetLoadedDocument(refused, false); }), reason);
    EXPECT_EQ(ErrorOf([&] { manager->OpenFile(refused, nullptr); }), reason);
    EXPECT_FALSE(manager->CanOpenFile(refused));
    EXPECT_EQ(ErrorOf([&] { m_Pool.AddFile(text, false); }), "Unsupported file '" + text + "'");
    EXPECT_EQ(0u, m_Pool.GetDocumentCount(false));
}

// A limit of the pool also bounds what one recording may take, so readers can refuse one that
// could not fit even with every other document unloaded; 0 and the initial limit bound nothing.
TEST_F(DocumentPoolTest, ALimitBoundsWhatOneRecordingMayTake)
{
    const std::pair<unsigned, std::uint64_t> cases[] = {
        {64, std::uint64_t{64} << 20}, {0, 0}, {4096, std::uint64_t{4096} << 20}, {0xFFFFFFFFu, 0}};
    for (const auto& [limit, budget] : cases) {
        CDocumentPool::Instance(limit);
        EXPECT_EQ(ZEVO::Core::GetMemoryBudget(), budget) << limit;
        EXPECT_LE(ZEVO::Core::GetAvailableMemory(), budget == 0 ? UINT64_MAX : budget) << limit;
    }
}

TEST_F(DocumentPoolTest, CachesOneDocumentPerPathAsWritten)
{
    const std::string path = WriteFake("a.fake", "ecgs 1\nid first\n");
    ZEVO::CECGDocument* first = m_Pool.GetDocument(path, true);
    ZEVO::CECGDocument* again = m_Pool.GetDocument(path, true);

    EXPECT_EQ(first, again);
    EXPECT_EQ(1, m_Count->created);
    EXPECT_EQ(1, m_Count->asked) << "the reader that accepted the file in AddFile opens it";
    EXPECT_EQ((std::vector<std::string>{"added " + path, "opened " + path, "added " + path, "opened " + path}), Events);

    // The same file under another spelling is another entry (paths compare byte-wise).
    const std::string other = m_Folder.Path() + "/./a.fake";
    EXPECT_NE(first, m_Pool.GetDocument(other, false));
    EXPECT_EQ(2u, m_Pool.GetDocumentCount(false));
    EXPECT_EQ(path, m_Pool.GetFileName(first));
    std::vector<std::string> walked;
    for (const auto& entry : m_Pool)
        walked.push_back(entry.first);
    EXPECT_EQ((std::vector<std::string>{other, path}), walked);
}

TEST_F(DocumentPoolTest, FailedOpenLeavesNoEntryWhateverTheError)
{
    const std::string runtime = WriteFake("runtime.fake", "open-error runtime\n");
    const std::string logic = WriteFake("logic.fake", "open-error logic\n");
    EXPECT_THROW(m_Pool.GetDocument(runtime, false), std::runtime_error);
    EXPECT_THROW(m_Pool.GetDocument(logic, false), std::logic_error);
    EXPECT_EQ(0u, m_Pool.GetDocumentCount(false));
    EXPECT_EQ(0u, m_Pool.GetMemoryUsage());
}

TEST_F(DocumentPoolTest, LoadsECGsOnlyWhenAsked)
{
    const std::string path = WriteSized("lazy.fake", 1, "lazy", 2);
    ZEVO::CECGDocument* document = m_Pool.GetDocument(path, false);
    EXPECT_TRUE(document->empty());
    EXPECT_EQ(0u, m_Pool.GetDocumentCount(true));
    EXPECT_EQ(0, m_Count->loads);

    EXPECT_EQ(document, m_Pool.GetLoadedDocument(path, true));
    EXPECT_EQ(2u, document->size());
    EXPECT_EQ(1u, m_Pool.GetDocumentCount(true));
    EXPECT_EQ(2u * 1048576u, m_Pool.GetMemoryUsage());
    EXPECT_EQ((std::vector<std::string>{"added " + path, "added " + path, "opened " + path, "loaded " + path}), Events);

    m_Pool.GetLoadedDocument(path, false);
    EXPECT_EQ(1, m_Count->loads);
}

TEST_F(DocumentPoolTest, FailedLoadKeepsTheOpenedEntry)
{
    const std::string path = WriteFake("broken.fake", "ecgs 1\nload-error\n");
    EXPECT_EQ("cannot read waveforms", ErrorOf([&] { m_Pool.GetLoadedDocument(path, false); }));
    EXPECT_EQ(1u, m_Pool.GetDocumentCount(false));
    EXPECT_EQ(0u, m_Pool.GetDocumentCount(true));
}

TEST_F(DocumentPoolTest, UnloadsTheOldestDocumentAtTheLimitAndKeepsItsBriefInformation)
{
    CDocumentPool::Instance(4);
    const std::string first = WriteSized("first.fake", 3, "1.2.840.1");
    const std::string second = WriteSized("second.fake", 3, "1.2.840.2");
    ZEVO::CECGDocument* a = m_Pool.GetLoadedDocument(first, false);
    setenv("ZEVO_DEBUG", "1", 1);
    ::testing::internal::CaptureStderr();

    ZEVO::CECGDocument* b = m_Pool.GetLoadedDocument(second, true);

    const std::string trace = ::testing::internal::GetCapturedStderr();
    unsetenv("ZEVO_DEBUG");
    EXPECT_EQ("Unloading file " + first + " (6291456/4194304 - 2/2)\n", trace);
    EXPECT_EQ("unloaded " + first, Events.at(Events.size() - 2));
    EXPECT_TRUE(a->empty());
    EXPECT_EQ(1, a->m_expectedECGs);
    EXPECT_EQ(3u * 1048576u, m_Pool.GetMemoryUsage());
    EXPECT_EQ(1u, m_Pool.GetDocumentCount(true));
    EXPECT_EQ("1.2.840.1", RootOf(a));

    // Asked for again, the first is read anew and the second goes.
    EXPECT_EQ(a, m_Pool.GetLoadedDocument(first, false));
    EXPECT_EQ(3, m_Count->loads);
    EXPECT_TRUE(b->empty());
    EXPECT_EQ("1.2.840.2", RootOf(b));
}

TEST_F(DocumentPoolTest, WithoutLimitNothingIsUnloaded)
{
    CDocumentPool::Instance(0);
    for (const char* name : {"a.fake", "b.fake", "c.fake"})
        m_Pool.GetLoadedDocument(WriteSized(name, 2, name), false);
    EXPECT_EQ(3u, m_Pool.GetDocumentCount(true));
}

TEST_F(DocumentPoolTest, DocumentAboveTheLimitAloneIsHandedOutLoaded)
{
    CDocumentPool::Instance(1);
    const std::string path = WriteSized("big.fake", 2, "big");
    ZEVO::CECGDocument* document = m_Pool.GetLoadedDocument(path, false);
    EXPECT_EQ(1u, document->size());
    EXPECT_EQ(1u, m_Pool.GetDocumentCount(true));
}

TEST_F(DocumentPoolTest, SampleMemoryIsCountedIn64Bits)
{
    static_assert(std::is_same_v<std::uint64_t, decltype(m_Pool.GetMemoryUsage())>);
    // A median beat counts with its ECG.
    const std::string path = WriteSized("median.fake", 1, "median");
    ZEVO::CECGDocument* document = m_Pool.GetLoadedDocument(path, false);
    ZEVO::CMedianECG* median = document->front()->AddMedian();
    median->AddChannel(ZEVO::CLeadID(ZEVO::LeadSpecification::II, ""), 200, 500, 0)->m_samples.assign(512, 0);
    EXPECT_EQ(1048576u + 1024u, m_Pool.GetMemoryUsage());
}

TEST_F(DocumentPoolTest, AddsADocumentBuiltElsewhereOnce)
{
    const std::string path = m_Folder.File("stub.fake");
    auto stub = CKernel::Instance()->GetInputFileManager()->CreateDocumentStub("Fake", path, 0);
    ZEVO::CECGDocument* document = stub.release();

    m_Pool.AddDocument(document, true);
    EXPECT_EQ((std::vector<std::string>{"added " + path, "opened " + path}), Events);
    EXPECT_EQ(1u, m_Pool.GetDocumentCount(true)) << "a document expecting no ECG is loaded at once";

    EXPECT_EQ("Document already cached", ErrorOf([&] { m_Pool.AddDocument(document, true); }));
    EXPECT_EQ(2u, Events.size());
    EXPECT_EQ(1u, m_Pool.GetDocumentCount(false));
    EXPECT_EQ(document, m_Pool.GetDocument(path, false)) << "the cached stub is used, the file is not opened";
}

TEST_F(DocumentPoolTest, ClosingEmptiesThePoolAndSignalsOnlyWhenAsked)
{
    const std::string path = WriteFake("x.fake", "ecgs 1\n");
    ZEVO::CECGDocument* document = m_Pool.GetDocument(path, false);
    m_Pool.CloseAllDocuments(false);
    EXPECT_EQ(0u, m_Pool.GetDocumentCount(false));
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ("Document is not cached", ErrorOf([&] { m_Pool.GetFileName(document); }));

    m_Pool.GetDocument(path, false);
    m_Pool.CloseAllDocuments(true);
    EXPECT_EQ(std::vector<std::string>{"cleared"}, Events);
}

TEST_F(DocumentPoolTest, RestoresTheVeryDocumentsOfAnEarlierCopy)
{
    const std::string first = WriteFake("a.fake", "ecgs 1\n");
    const std::string second = WriteFake("b.fake", "ecgs 1\n");
    ZEVO::CECGDocument* document = m_Pool.GetDocument(first, false);
    m_Pool.GetDocument(second, false);
    const CDocumentPool::Entries before(m_Pool.begin(), m_Pool.end());

    m_Pool.CloseAllDocuments(false);
    m_Pool.GetDocument(WriteFake("other.fake", "ecgs 1\n"), false);
    m_Pool.RestoreEntries(before, true);

    EXPECT_EQ(2u, m_Pool.GetDocumentCount(false));
    EXPECT_EQ(document, m_Pool.GetDocument(first, false)) << "the same object, not a reopened file";
    EXPECT_EQ((std::vector<std::string>{"cleared", "added " + first, "opened " + first, "added " + second,
                                        "opened " + second}),
              Events);
}

// Rewritten in place after a pause, so that the file's stamp moves.
void Rewrite(const std::string& path, const std::string& content)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The plain reading of GetFileName: the first entry, in path order, that holds the document.
std::string WalkedFileName(const CDocumentPool& pool, const ZEVO::CECGDocument* document)
{
    for (const auto& [path, entry] : pool)
        if (entry.document.get() == document)
            return path;
    return "Document is not cached";
}

// The pool's lookups through its index answer as a walk over every entry would: GetFileName of each
// document asked (null and documents it never held among them), and AddDocument refuses every
// document an entry holds, changing nothing.
void ExpectLookupsAsAWalk(CDocumentPool& pool, const std::vector<const ZEVO::CECGDocument*>& asked)
{
    for (const ZEVO::CECGDocument* document : asked) {
        std::string found;
        try {
            found = pool.GetFileName(document);
        } catch (const std::runtime_error& error) {
            found = error.what();
        }
        EXPECT_EQ(found, WalkedFileName(pool, document));
    }
    const std::size_t entries = pool.GetDocumentCount(false);
    for (const auto& [path, entry] : CDocumentPool::Entries(pool.begin(), pool.end())) {
        // A document the index lost would be taken a second time, and freed twice.
        if (entry.document && ErrorOf([&] { pool.GetFileName(entry.document.get()); }) == "no error") {
            EXPECT_EQ(ErrorOf([&] { pool.AddDocument(entry.document.get(), false); }), "Document already cached");
        }
    }
    EXPECT_EQ(pool.GetDocumentCount(false), entries);
}

// The pool finds a document's entry through an index of its own: over a table of the operations
// that make, change and take away entries, the path GetFileName gives (or its error) is the one a
// walk over every entry gives, for every document the pool ever held, for null and for a document
// it never held, and AddDocument refuses exactly the documents a walk finds.
TEST_F(DocumentPoolTest, FindsADocumentsPathAsAWalkOverEveryEntryWould)
{
    const std::string a = WriteFake("a.fake", "ecgs 1\nid A\n");
    const std::string b = WriteFake("b.fake", "ecgs 1\nid B\n");
    const std::string c = WriteFake("c.fake", "ecgs 1\nsamples 100\nid C\n");
    const std::string failing = WriteFake("failing.fake", "open-error runtime\n");
    const auto stub = [](const std::string& path) {
        return CKernel::Instance()->GetInputFileManager()->CreateDocumentStub("Fake", path, 0).release();
    };
    std::vector<const ZEVO::CECGDocument*> seen;
    const std::unique_ptr<ZEVO::CECGDocument> never(stub(m_Folder.File("never.fake")));
    CDocumentPool::Entries copy;
    ZEVO::CECGDocument* added = nullptr;
    struct Step
    {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"AddFile", [&] { m_Pool.AddFile(a, true); }},
        {"GetDocument of a file added", [&] { m_Pool.GetDocument(a, true); }},
        {"GetLoadedDocument", [&] { m_Pool.GetLoadedDocument(c, true); }},
        {"AddDocument on a new path", [&] { m_Pool.AddDocument(added = stub(m_Folder.File("stub.fake")), true); }},
        {"AddDocument of a document cached", [&] { ErrorOf([&] { m_Pool.AddDocument(added, true); }); }},
        {"AddDocument over another document", [&] { m_Pool.AddDocument(stub(a), true); }},
        {"AddOpenedDocument on a new path", [&] { m_Pool.AddOpenedDocument(b, m_Pool.OpenDocument(b), true); }},
        {"AddOpenedDocument on a path that holds one", [&] { m_Pool.AddOpenedDocument(b, m_Pool.OpenDocument(b), true); }},
        {"AddOpenedDocument of nothing", [&] { ErrorOf([&] { m_Pool.AddOpenedDocument(m_Folder.File("none.fake"), nullptr, true); }); }},
        {"a failed GetDocument", [&] { ErrorOf([&] { m_Pool.GetDocument(failing, true); }); }},
        {"UnloadOldest", [&] { m_Pool.UnloadOldest({}, true); }},
        {"ForgetChangedDocument, told",
         [&] {
             Rewrite(b, "ecgs 1\nid other\n");
             m_Pool.ForgetChangedDocument(b, true);
         }},
        {"ForgetChangedDocument, untold",
         [&] {
             m_Pool.GetDocument(b, false);
             Rewrite(b, "ecgs 1\nid B\n");
             m_Pool.ForgetChangedDocument(b, false);
         }},
        {"a copy taken", [&] { copy = CDocumentPool::Entries(m_Pool.begin(), m_Pool.end()); }},
        {"CloseAllDocuments", [&] { m_Pool.CloseAllDocuments(true); }},
        {"RestoreEntries", [&] { m_Pool.RestoreEntries(copy, true); }},
        {"RestoreEntries with a document under two paths and a path without one",
         [&] {
             copy.emplace("0-first", copy.rbegin()->second);
             copy.emplace("zz-last", copy.begin()->second);
             copy.emplace("no-document", CDocumentPool::Entry{});
             m_Pool.RestoreEntries(copy, false);
         }},
        {"AddDocument over one of the two paths", [&] { m_Pool.AddDocument(stub("0-first"), false); }},
        {"GetDocument of a file added after", [&] { m_Pool.GetDocument(c, false); }},
        {"CloseAllDocuments, untold", [&] { m_Pool.CloseAllDocuments(false); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        for (const auto& [path, entry] : m_Pool)
            if (entry.document && std::find(seen.begin(), seen.end(), entry.document.get()) == seen.end())
                seen.push_back(entry.document.get());
        std::vector<const ZEVO::CECGDocument*> asked = seen;
        asked.push_back(nullptr);
        asked.push_back(never.get());
        ExpectLookupsAsAWalk(m_Pool, asked);
    }
}

// Memory runs out in the middle of a change of the pool's entries: each allocation of the change
// fails in turn. Whatever failed, the change was made whole or not at all: the index still finds
// every document's entry as a walk does (an entry's document lost from the index would be taken a
// second time and freed twice), the kept sample memory is still the walk's, and a change that made
// no entry leaves no entry behind.
TEST_F(DocumentPoolTest, AChangeOfTheEntriesThatRunsOutOfMemoryIsWholeOrNone)
{
    const std::string loaded = WriteFake("a.fake", "ecgs 1\nsamples 100\nid A\n");
    const std::string opened = WriteFake("b.fake", "ecgs 1\nsamples 200\nid B\n");
    const std::string checked = WriteFake("c.fake", "ecgs 1\nsamples 300\nid C\n");
    const std::string fresh = WriteFake("d.fake", "ecgs 1\nsamples 400\nid D\n");
    const auto stub = [](const std::string& path) {
        return CKernel::Instance()->GetInputFileManager()->CreateDocumentStub("Fake", path, 0).release();
    };
    // A pool holding a loaded document, an opened one, a checked file and a stub.
    const auto fill = [&] {
        m_Pool.CloseAllDocuments(false);
        m_Pool.GetLoadedDocument(loaded, false);
        m_Pool.GetDocument(opened, false);
        m_Pool.AddFile(checked, false);
        m_Pool.AddDocument(stub(m_Folder.File("stub.fake")), false);
    };
    CDocumentPool::Entries copy;
    struct Case
    {
        const char* name;
        std::function<void()> run;
        bool makesAnEntry; // a failure leaves the paths as they were
    };
    const Case cases[] = {
        {"AddFile", [&] { m_Pool.AddFile(fresh, false); }, true},
        {"GetDocument of a new file", [&] { m_Pool.GetDocument(fresh, false); }, true},
        {"GetDocument of a checked file", [&] { m_Pool.GetDocument(checked, false); }, false},
        {"GetLoadedDocument of a new file", [&] { m_Pool.GetLoadedDocument(fresh, false); }, false},
        {"GetLoadedDocument of an opened file", [&] { m_Pool.GetLoadedDocument(opened, false); }, false},
        {"AddDocument on a new path", [&] { m_Pool.AddDocument(stub(fresh), false); }, true},
        {"AddDocument over a loaded document", [&] { m_Pool.AddDocument(stub(loaded), false); }, false},
        {"AddDocument over a checked file", [&] { m_Pool.AddDocument(stub(checked), false); }, false},
        {"AddOpenedDocument", [&] { m_Pool.AddOpenedDocument(fresh, m_Pool.OpenDocument(fresh), false); }, true},
        {"UnloadOldest", [&] { m_Pool.UnloadOldest({}, false); }, false},
        {"ForgetChangedDocument, untold",
         [&] {
             Rewrite(opened, "ecgs 1\nsamples 200\nid B\n");
             m_Pool.ForgetChangedDocument(opened, false);
         },
         false},
        {"RestoreEntries", [&] { m_Pool.RestoreEntries(copy, false); }, false},
    };
    const auto faults = [] { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); };
    for (const Case& c : cases) {
        // The first allocation whose failure shows a fault ends the case.
        const int faultsBefore = faults();
        for (std::uint64_t nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(c.name) + ", allocation " + std::to_string(nth) + " failing");
            fill();
            copy = CDocumentPool::Entries(m_Pool.begin(), m_Pool.end());
            std::vector<const ZEVO::CECGDocument*> asked{nullptr};
            std::vector<std::string> before;
            for (const auto& [path, entry] : m_Pool) {
                asked.push_back(entry.document.get());
                before.push_back(path);
            }
            bool failed = false;
            {
                const ZEVO::Testing::CFailingAllocation failing(nth);
                ErrorOf(c.run);
                failed = failing.Failed();
            }
            for (const auto& [path, entry] : m_Pool)
                asked.push_back(entry.document.get());
            ExpectLookupsAsAWalk(m_Pool, asked);
            EXPECT_EQ(m_Pool.GetKeptMemoryUsage(), m_Pool.GetMemoryUsage());
            if (failed && c.makesAnEntry) {
                std::vector<std::string> after;
                for (const auto& [path, entry] : m_Pool)
                    after.push_back(path);
                EXPECT_EQ(after, before);
            }
            if (!failed || faults() != faultsBefore)
                break;
        }
    }
}

// With a memory limit (the largest one after construction), every load weighs the pool's sample
// memory against it. The pool keeps that figure and walks no entry for it, so that a load takes
// the same in a pool of hundreds of loaded documents as in an empty one: counted in allocations,
// which no other work on the machine changes.
TEST_F(DocumentPoolTest, ALoadUnderTheLimitCostsAsMuchInAPoolOfHundredsAsInAnEmptyOne)
{
    ASSERT_EQ(m_Pool.GetMemoryLimit(), 0xFFFFFFFFu);
    std::vector<std::string> paths;
    for (int i = 0; i < 400; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "ecg%04d.fake", i);
        paths.push_back(WriteFake(name, "ecgs 1\nsamples 50\nid " + std::to_string(10000 + i) + "\n"));
    }
    // What the first load of a process sets up is not counted.
    m_Pool.GetLoadedDocument(paths.back(), false);
    m_Pool.CloseAllDocuments(false);
    std::size_t next = 0;
    std::vector<std::uint64_t> costs;
    for (const std::size_t held : {0, 10, 300}) {
        while (next < held)
            m_Pool.GetLoadedDocument(paths[next++], false);
        ASSERT_EQ(m_Pool.GetDocumentCount(true), held);
        costs.push_back(ZEVO::Testing::AllocationsOf([&] { m_Pool.GetLoadedDocument(paths[next++], false); }));
    }
    EXPECT_EQ(costs[1], costs[0]) << "a load into a pool of 10 loaded documents against an empty one";
    EXPECT_EQ(costs[2], costs[0]) << "a load into a pool of 300 loaded documents against an empty one";
}

// A file opened again is read as the progress dialog's worker reads it (OpenDocument, its ECGs
// loaded) and put in as the shell puts it (ForgetChangedDocument with that document, then
// AddOpenedDocument and GetLoadedDocument). Whatever the pool held for the path, the file is read no
// more than a first open reads it (one header pass and one load, the caller's), and the pool holds
// one document of the path with the ECGs of the file as it is now: the one it had where that one
// was loaded from the file in the state the caller read, otherwise the caller's (a file touched
// may hold anything else anew), the pages told of the one that went.
TEST_F(DocumentPoolTest, AFileOpenedAgainIsReadOnlyByTheCaller)
{
    const std::string first = "ecgs 1\nsamples 200\nid A\n";
    const std::string otherSamples = "ecgs 1\nsamples 300\nid A\n";
    struct Case
    {
        const char* name;
        bool loadedBefore;
        const char* content; // null: untouched; the first content: touched
        std::size_t samples;  // of the file as it is now
        bool kept;
    };
    const Case cases[] = {
        {"header only, untouched", false, nullptr, 200, false},
        {"header only, touched", false, first.c_str(), 200, false},
        {"header only, the same recording with other samples", false, otherSamples.c_str(), 300, false},
        {"loaded, untouched", true, nullptr, 200, true},
        {"loaded, touched", true, first.c_str(), 200, false},
        {"loaded, the same recording with other samples", true, otherSamples.c_str(), 300, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFake("recording.fake", first);
        ZEVO::CECGDocument* before =
            c.loadedBefore ? m_Pool.GetLoadedDocument(path, false) : m_Pool.GetDocument(path, false);
        if (c.content != nullptr)
            Rewrite(path, c.content);
        std::vector<std::string> forgotten;
        boost::signals2::scoped_connection heard = m_Pool.DocumentForgotten.connect(
            [&](const std::string&, ZEVO::CECGDocument* document) {
                forgotten.push_back(document == before ? "before" : "?");
            });
        *m_Count = CFakeReader::Counters{};

        std::shared_ptr<ZEVO::CECGDocument> read = m_Pool.OpenDocument(path);
        read->LoadECGs();
        ZEVO::CECGDocument* const caller = read.get();
        EXPECT_EQ(m_Pool.ForgetChangedDocument(path, true, caller), !c.kept);
        m_Pool.AddOpenedDocument(path, std::move(read), false);
        ZEVO::CECGDocument* now = m_Pool.GetLoadedDocument(path, true);

        EXPECT_EQ(m_Count->created, 1) << "header passes";
        EXPECT_EQ(m_Count->loads, 1);
        EXPECT_EQ(now, c.kept ? before : caller);
        EXPECT_EQ(forgotten, c.kept ? std::vector<std::string>{} : std::vector<std::string>{"before"});
        ASSERT_EQ(now->size(), 1u);
        EXPECT_EQ(now->front()->front()->m_samples.size(), c.samples);
        EXPECT_EQ(m_Pool.GetDocumentCount(false), 1u);
        EXPECT_EQ(m_Pool.GetMemoryUsage(), now->GetMemorySize()) << "one copy";
        m_Pool.CloseAllDocuments(false);
    }
}

// The slots of DocumentForgotten get a path and a document that live until the last of them has
// returned, also where the caller passes the entry's own key, which goes with the entry; the
// document goes after them.
TEST_F(DocumentPoolTest, WhatDocumentForgottenHandsOutOutlivesEverySlot)
{
    for (const bool withTheCallersDocument : {false, true}) {
        SCOPED_TRACE(withTheCallersDocument ? "the caller read the file" : "the pool reads the header");
        // Longer than a string keeps in place.
        const std::string path = WriteFake("a-recording-whose-name-is-long-enough.fake", "ecgs 1\nid A\n");
        m_Pool.GetDocument(path, false);
        const std::weak_ptr<ZEVO::CECGDocument> held = m_Pool.begin()->second.document;
        Rewrite(path, "ecgs 1\nid B\n");
        const std::unique_ptr<ZEVO::CECGDocument> read = withTheCallersDocument ? m_Pool.OpenDocument(path) : nullptr;
        std::vector<std::string> heard;
        const auto slot = [&](const std::string& forgottenPath, ZEVO::CECGDocument* document) {
            heard.push_back(forgottenPath + (held.expired() ? " gone" : " " + document->m_path));
        };
        boost::signals2::scoped_connection one = m_Pool.DocumentForgotten.connect(slot);
        boost::signals2::scoped_connection two = m_Pool.DocumentForgotten.connect(slot);
        EXPECT_TRUE(m_Pool.ForgetChangedDocument(m_Pool.begin()->first, true, read.get()));
        EXPECT_EQ(heard, (std::vector<std::string>{path + " " + path, path + " " + path}));
        EXPECT_TRUE(held.expired());
        EXPECT_EQ(m_Pool.GetDocumentCount(false), 0u);
    }
}

} // namespace
