/*
 * Checks how a page on the message bus turns bus messages and document pool signals into calls of
 * its own operations. A recording page writes down each call as text together with the thread it
 * ran on, a probe module sends the messages, and the tests compare the texts in order. The fixture
 * gives a test a fresh bus and probe, while the pool is one shared instance that is emptied before
 * and after. The bus needs its "DocumentPool" property before a page is registered, and the
 * fixture takes a page off the bus before destroying it.
 */
#include "pages/Frame/CPageFrame.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "ecgmodel/CECGDocument.h"
#include "lib-mostrel/CAnnotationItem.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "lib-mostrel/CRootItem.h"
#include "lib-mostrel/CSiteItem.h"
#include "lib-mostrel/CSubjectItem.h"
#include "lib-mostrel/CTrialCodeItem.h"
#include "lib-mostrel/CVisitItem.h"
#include "lib-mostrel/tests/RecordingModule.h"
#include "lib-mostrel/tests/TestApplication.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

using namespace ZEVO::Framework;

namespace {

// Loading reads nothing, so made-up paths such as /frame/a.xml can stand for documents without a
// file behind them.
class CEmptyDocument : public ZEVO::CECGDocument
{
public:
    explicit CEmptyDocument(const std::string& path) : CECGDocument("Test", path, {}) {}
    void LoadECGs() override {}
};

// A page that notes each operation it receives with the fields that tell the items apart.
class CTestPage : public ZEVO::Pages::CPageFrame
{
public:
    // listen goes on to CPageFrame and decides whether the page hears of opened documents;
    // ownFilters chooses between the base class's filter handling and the noting one below.
    CTestPage(bool listen, bool ownFilters = false)
        : CPageFrame("TestPage", "Test", listen), m_ownFilters(ownFilters)
    {
    }

    void OnDocumentAdded(const std::string& path, ZEVO::CECGDocument*) override
    {
        Note("OnDocumentAdded(" + path + ")");
    }
    void OnDocumentsCleared() override { Note("OnDocumentsCleared"); }
    void OnDocumentUnloaded(const std::string& path, ZEVO::CECGDocument*) override
    {
        Note("OnDocumentUnloaded(" + path + ")");
    }
    void OnUnselect() override { Note("OnUnselect"); }
    void OnSelectAnnotation(CAnnotationItem& item) override
    {
        Note("OnSelectAnnotation " + Fields(item) + " set " + Ptr(item.m_pAnnotationSet) + "/"
             + std::to_string(item.m_iAnnotationSetIndex) + " ann " + Ptr(item.m_pAnnotation));
    }
    void OnSelectAnnotationSet(CAnnotationSetItem& item) override
    {
        Note("OnSelectAnnotationSet " + Fields(item) + " set " + Ptr(item.m_pAnnotationSet) + "/"
             + std::to_string(item.m_iAnnotationSetIndex));
    }
    void OnSelectDerivedTimeSession(CDerivedTimeSessionItem& item) override
    {
        Note("OnSelectDerivedTimeSession " + Fields(item));
    }
    void OnSelectTimeSession(CTimeSessionItem& item) override
    {
        Note("OnSelectTimeSession " + Ptr(item.m_pDocument) + " " + Ptr(item.m_pSeries) + "/"
             + std::to_string(item.m_iSeriesIndex));
    }
    void OnSelectVisit(CVisitItem& item) override { Note("OnSelectVisit " + Multi(item)); }
    void OnSelectSubject(CSubjectItem& item) override { Note("OnSelectSubject " + Multi(item)); }
    void OnSelectSite(CSiteItem& item) override { Note("OnSelectSite " + Multi(item)); }
    void OnSelectTrial(CTrialCodeItem& item) override { Note("OnSelectTrial " + Multi(item)); }
    void OnSelectRoot(CRootItem&) override { Note("OnSelectRoot"); }

    std::vector<std::string> m_calls;
    // Threads the operations ran on.
    std::vector<QThread*> m_threads;

protected:
    void OnFilterOn(boost::any* payload) override
    {
        // Without its own handling the page lets the base class answer, and the case table below
        // expects that answer to arrive as OnUnselect.
        if (!m_ownFilters)
            return CPageFrame::OnFilterOn(payload);
        std::vector<ZEVO::CECGDocument*> documents;
        // GetData takes the wanted type from its second argument, here a vector of document
        // pointers.
        GetData(payload, documents);
        Note("own FilterOn " + std::to_string(documents.size()));
    }
    void OnFilterOff() override
    {
        if (!m_ownFilters)
            return CPageFrame::OnFilterOff();
        Note("own FilterOff");
    }

private:
    // Shortens a pointer to its address modulo 1000, so the made-up address 202002 prints as p2.
    // Null prints as 0, which stays distinct from a multiple of 1000, printed as p0.
    static std::string Ptr(const void* p) { return p == nullptr ? "0" : "p" + std::to_string(reinterpret_cast<std::uintptr_t>(p) % 1000); }
    static std::string Multi(const CMultiDocSelectedItem& item)
    {
        // An item with an empty label and no documents gives " x0", which is why the null-data
        // cases expect two spaces, as in "OnSelectTrial  x0".
        return item.m_label + " x" + std::to_string(item.m_documents.size());
    }
    // Annotation and annotation set items are passed in as the derived time session item they
    // extend, so the part they share is written in one place.
    static std::string Fields(const CDerivedTimeSessionItem& item)
    {
        return Ptr(item.m_pDocument) + " " + Ptr(item.m_pSeries) + "/" + std::to_string(item.m_iSeriesIndex)
            + " " + Ptr(item.m_pDerivedSeries) + "/" + std::to_string(item.m_iDerivedIndex);
    }
    void Note(const std::string& call)
    {
        // Both lists grow together, so entries at the same index belong to the same call until one
        // list is cleared on its own.
        m_calls.push_back(call);
        m_threads.push_back(QThread::currentThread());
    }

    bool m_ownFilters;
};

class PageFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Testing::EnsureApplication();
        m_pool = ZEVO::PluginSystem::CDocumentPool::Instance();
        // The pool outlives the single test, so documents left by an earlier one are dropped here;
        // false keeps the cleared signal from being sent.
        m_pool->CloseAllDocuments(false);
        // Has to be set before a page is registered: without this property the registration
        // throws, as the last test shows.
        m_bus.SetProperty("DocumentPool", m_pool);
        m_bus.RegisterModule(&m_probe);
    }
    void TearDown() override
    {
        // Some tests have already unregistered the page by name; this call then passes a page that
        // the bus no longer holds.
        if (m_page)
            m_bus.UnRegisterModule(m_page.get());
        m_page.reset();
        m_pool->CloseAllDocuments(false);
    }

    // A page on the bus; destroyed before the bus.
    CTestPage& Page(bool listen = false, bool ownFilters = false)
    {
        // The new page is built first and the assignment then destroys the previous one, so a
        // caller that wants a second page must take the first off the bus beforehand.
        m_page = std::make_unique<CTestPage>(listen, ownFilters);
        m_bus.RegisterModule(m_page.get());
        return *m_page;
    }

    // Declared ahead of the probe, which is handed this journal. Destruction runs in reverse:
    // page, bus, probe, journal.
    std::vector<std::string> m_journal;
    Testing::CRecordingModule m_probe{"Probe", m_journal};
    CCommunicationManager m_bus;
    std::unique_ptr<CTestPage> m_page;
    ZEVO::PluginSystem::CDocumentPool* m_pool = nullptr;
};

} // namespace

// The names are sent with null data, so the item operations are expected to run with default
// items: null pointers, zero indices, empty labels and no documents.
TEST_F(PageFrame, SendsEachMessageNameToItsOperationComparingWholeNamesWithCase)
{
    CTestPage& page = Page();
    struct Case
    {
        const char* name;
        const char* call; // "" when the message is ignored
    };
    const Case cases[] = {
        {"OnUnselect", "OnUnselect"},
        {"FilterOn", "OnUnselect"},
        {"FilterOff", "OnUnselect"},
        {"OnSelectRoot", "OnSelectRoot"},
        {"OnSelectTrial", "OnSelectTrial  x0"},
        {"OnSelectSite", "OnSelectSite  x0"},
        {"OnSelectSubjet", "OnSelectSubject  x0"},
        {"OnSelectVisit", "OnSelectVisit  x0"},
        {"OnSelectTimeSession", "OnSelectTimeSession 0 0/0"},
        {"OnSelectDerivedTimeSession", "OnSelectDerivedTimeSession 0 0/0 0/0"},
        {"OnSelectAnnotationSet", "OnSelectAnnotationSet 0 0/0 0/0 set 0/0"},
        {"OnSelectAnnotation", "OnSelectAnnotation 0 0/0 0/0 set 0/0 ann 0"},
        // A page that does not say why the selected recording is missing still drops what it shows.
        {"OnSelectNotLoaded", "OnUnselect"},
        // The subject message has one name only; case and prefixes count.
        {"OnSelectSubject", ""},
        {"onselecttrial", ""},
        {"ONUNSELECT", ""},
        {"filteron", ""},
        {"OnSelectAnnotationSets", ""},
        {"OnSelect", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // One page serves the whole table, so the calls of the case before must be dropped first.
        page.m_calls.clear();
        m_probe.SendNullData(c.name);
        // *c.call is the first character of the text: an empty text expects no call at all, not a
        // list with one empty entry.
        const std::vector<std::string> expected =
            *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
        EXPECT_EQ(page.m_calls, expected) << c.name;
    }
}

TEST_F(PageFrame, HandsEachOperationACopyOfTheItemItWasSent)
{
    CTestPage& page = Page();
    // Made-up addresses that the page prints but does not dereference. Their last three digits
    // differ from field to field, so a mixed-up pointer shows in the text: p0 for the document,
    // then p2, p3, p4 and p5.
    auto* document = reinterpret_cast<ZEVO::CECGDocument*>(std::uintptr_t{101000});
    CAnnotationItem annotation;
    annotation.m_pDocument = document;
    annotation.m_pSeries = reinterpret_cast<ZEVO::CECG*>(std::uintptr_t{202000 + 2});
    annotation.m_iSeriesIndex = 20; // more than four bits
    annotation.m_pDerivedSeries = reinterpret_cast<ZEVO::CMedianECG*>(std::uintptr_t{303000 + 3});
    annotation.m_iDerivedIndex = 17;
    annotation.m_pAnnotationSet = reinterpret_cast<ZEVO::CECGAnnotationSet*>(std::uintptr_t{404000 + 4});
    annotation.m_iAnnotationSetIndex = 300;
    annotation.m_pAnnotation = reinterpret_cast<ZEVO::CECGAnnotation*>(std::uintptr_t{505000 + 5});
    m_probe.SendData("OnSelectAnnotation", annotation);
    // A boost::any is matched on the exact type, so the annotation item is sliced down to a plain
    // set item before it is sent.
    m_probe.SendData("OnSelectAnnotationSet", static_cast<CAnnotationSetItem>(annotation));
    CSubjectItem subject;
    subject.m_label = "Subject: P-1";
    // The same document twice is expected as x2: the list arrives with its duplicates.
    subject.m_documents = {document, document};
    m_probe.SendData("OnSelectSubjet", subject);
    EXPECT_EQ(page.m_calls, (std::vector<std::string>{
                                "OnSelectAnnotation p0 p2/20 p3/17 set p4/300 ann p5",
                                "OnSelectAnnotationSet p0 p2/20 p3/17 set p4/300",
                                "OnSelectSubject Subject: P-1 x2"}));
}

TEST_F(PageFrame, RefusesAPayloadOfAnotherTypeThanTheMessagePromises)
{
    CTestPage& page = Page();
    // A visit item is sent under the time session message, whose operation takes another item
    // type.
    boost::any wrong = CVisitItem{};
    EXPECT_THROW(
        {
            try {
                // Called straight on the page and not through the bus, so the check covers what
                // the page itself throws.
                page.OnData("Probe", "OnSelectTimeSession", &wrong);
            } catch (const std::runtime_error& e) {
                // rfind with position 0 can match only at the very start, so a result of 0 means
                // that the text begins this way; whatever follows is left open.
                EXPECT_EQ(std::string(e.what()).rfind("Cannot cast data to requested type: ", 0), 0u);
                // Thrown again so that the surrounding EXPECT_THROW sees it as well.
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE(page.m_calls.empty());
}

TEST_F(PageFrame, APageWithItsOwnFilterHandlingGetsTheFilteredDocuments)
{
    CTestPage& page = Page(false, true);
    // Null entries are enough here, because the page counts the documents without touching them.
    std::vector<ZEVO::CECGDocument*> passed(3, nullptr);
    m_probe.SendData("FilterOn", passed);
    m_probe.SendNullData("FilterOff");
    EXPECT_EQ(page.m_calls, (std::vector<std::string>{"own FilterOn 3", "own FilterOff"}));
}

// Both kinds of page hear the pool being cleared; the opened document reaches the listening one
// alone.
TEST_F(PageFrame, HearsTheClearedPoolAndOpenedDocumentsOnlyWhenItAsks)
{
    for (bool listen : {false, true}) {
        CTestPage& page = Page(listen);
        m_pool->AddDocument(new CEmptyDocument("/frame/a.xml"), true);
        m_pool->CloseAllDocuments(false); // no signal
        // The pool is already empty at this point, yet the signal is expected: it follows the
        // flag, not the number of documents closed.
        m_pool->CloseAllDocuments(true);
        const std::vector<std::string> expected = listen
            ? std::vector<std::string>{"OnDocumentAdded(/frame/a.xml)", "OnDocumentsCleared"}
            : std::vector<std::string>{"OnDocumentsCleared"};
        EXPECT_EQ(page.m_calls, expected) << listen;
        // The next round's Page() destroys this page, so it has to be off the bus by then.
        m_bus.UnRegisterModule("TestPage");
    }
}

TEST_F(PageFrame, APageGoneFromThePoolsLifeIsNoLongerCalled)
{
    const auto connections = [this] {
        // Counts the slots connected to the two pool signals. The tests compare with a count taken
        // beforehand and not with zero, so slots connected elsewhere do not matter.
        return std::make_pair(m_pool->DocumentOpened.num_slots(), m_pool->PoolCleared.num_slots());
    };
    const auto before = connections();
    CTestPage& page = Page(true);
    EXPECT_EQ(connections(), std::make_pair(before.first + 1, before.second + 1));

    // Unregistered, the page hears nothing more from the pool.
    m_bus.UnRegisterModule("TestPage");
    EXPECT_EQ(connections(), before);
    m_pool->AddDocument(new CEmptyDocument("/frame/b.xml"), true);
    m_pool->CloseAllDocuments(true);
    // The page is off the bus but still alive, so its list can be asked directly whether anything
    // arrived.
    EXPECT_TRUE(page.m_calls.empty());

    // Would call into the destroyed page if a connection outlived it (caught under ASan).
    m_page.reset();
    m_pool->AddDocument(new CEmptyDocument("/frame/c.xml"), true);
    m_pool->CloseAllDocuments(true);
    EXPECT_EQ(connections(), before);
}

TEST_F(PageFrame, RunsPoolSignalsFromAnOpeningThreadOnThePageThread)
{
    CTestPage& page = Page(true);
    // Set last by the opener and polled below. A plain join in place of the loop would leave both
    // threads waiting: this one for the opener, the opener for this thread's event loop.
    std::atomic<bool> done = false;
    std::thread opener([&] {
        m_pool->AddDocument(new CEmptyDocument("/frame/c.xml"), true);
        m_pool->CloseAllDocuments(true);
        done = true;
    });
    // The opening thread waits for the page's thread, which turns its event loop meanwhile.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    opener.join();
    EXPECT_EQ(page.m_calls, (std::vector<std::string>{"OnDocumentAdded(/frame/c.xml)", "OnDocumentsCleared"}));
    // page.thread() is the thread the page was created on, here the test's own, so a call run on
    // the opener would differ.
    for (QThread* thread : page.m_threads)
        EXPECT_EQ(thread, page.thread());
}

TEST_F(PageFrame, HearsAnUnloadedDocumentOnThePageThreadUntilItLeavesTheBus)
{
    // Not listening for opened documents makes no difference here: the unloaded signal is heard
    // all the same.
    CTestPage& page = Page(false);
    // The signal is raised by hand and the document is not added to the pool, so it can live on
    // the stack.
    CEmptyDocument document("/frame/d.xml");
    // Raised on the page's own thread, where waiting for that thread's event loop would block for
    // good; this call must not wait the way the one from the unloader does.
    m_pool->DocumentUnloaded("/frame/d.xml", &document);
    std::atomic<bool> done = false;
    std::thread unloader([&] {
        m_pool->DocumentUnloaded("/frame/e.xml", &document);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    unloader.join();
    EXPECT_EQ(page.m_calls,
              (std::vector<std::string>{"OnDocumentUnloaded(/frame/d.xml)", "OnDocumentUnloaded(/frame/e.xml)"}));
    for (QThread* thread : page.m_threads)
        EXPECT_EQ(thread, page.thread());

    m_bus.UnRegisterModule("TestPage");
    m_pool->DocumentUnloaded("/frame/f.xml", &document);
    // Still the two calls from before: the third signal came after the page had left the bus.
    EXPECT_EQ(page.m_calls.size(), 2u);
}

TEST_F(PageFrame, IsNotAddedWithoutThePoolProperty)
{
    CCommunicationManager bus; // no "DocumentPool"
    CTestPage page(false);
    // A failed registration must leave nothing behind, so the bus is asked afterwards whether it
    // lists the page.
    EXPECT_THROW(bus.RegisterModule(&page), std::runtime_error);
    EXPECT_FALSE(bus.IsModuleRegistered("TestPage"));
    // Title and object name come from the constructor, so they hold for a page that did not get
    // onto a bus.
    EXPECT_EQ(page.windowTitle().toStdString(), "Test");
    EXPECT_EQ(page.objectName().toStdString(), "TestPage");
}
