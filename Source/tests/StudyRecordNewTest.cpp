#include "Source/tests/ShellTest.h"

#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Source/CMainFrame.h"
#include "core/CStudyRecordHeap.h"
#include "core/TempFiles.h"
#include "ecgmodel/CECGDocument.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <QTest>
#include <QTextBrowser>
#include <QTreeView>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

using ZEVO::Core::CStudyRecordHeap;

// The program's new takes a block from the heap of documents' records exactly while a scope lives
// on the thread, and its delete gives each block back where it came from.
TEST_F(ShellTest, NewTakesDocumentsRecordsFromTheirHeapOnlyInAScope)
{
#if defined(ZEVO_STUDY_RECORDS_IN_THE_C_HEAP)
    GTEST_SKIP() << "the address sanitizer's new and delete";
#endif
    const std::size_t before = CStudyRecordHeap::BytesInUse();
    auto outside = std::make_unique<std::string>(100, 'o');
    std::unique_ptr<std::string> inside;
    std::unique_ptr<std::vector<char>> large;
    {
        const CStudyRecordHeap::CScope records;
        inside = std::make_unique<std::string>(100, 'i');
        large = std::make_unique<std::vector<char>>(CStudyRecordHeap::MaxBlock + 1);
    }
    EXPECT_FALSE(CStudyRecordHeap::Owns(outside.get()));
    EXPECT_FALSE(CStudyRecordHeap::Owns(outside->data()));
    EXPECT_TRUE(CStudyRecordHeap::Owns(inside.get()));
    EXPECT_TRUE(CStudyRecordHeap::Owns(inside->data()));
    EXPECT_TRUE(CStudyRecordHeap::Owns(large.get()));
    EXPECT_FALSE(CStudyRecordHeap::Owns(large->data())) << "a block larger than the heap takes";
    // Grown outside the scope, the text moves to the C library's heap.
    inside->append(200, 'j');
    EXPECT_FALSE(CStudyRecordHeap::Owns(inside->data()));
    EXPECT_EQ(*inside, std::string(100, 'i') + std::string(200, 'j'));
    inside.reset();
    large.reset();
    EXPECT_EQ(CStudyRecordHeap::BytesInUse(), before);
}

// Documents that enter the pool leave what the pool and the pages record of them with new in the heap
// of records (some 1.7 kB a document; Qt's own arrays and blocks of more than 1 kB stay in the C
// library's heap); once the pool lets go of them they are back, and the next study of as many
// documents takes the same memory again. The first study also leaves what the program makes once
// and keeps.
TEST_F(ShellTest, ADocumentsRecordsLieInTheirOwnHeapAndGoBackThere)
{
#if defined(ZEVO_STUDY_RECORDS_IN_THE_C_HEAP)
    GTEST_SKIP() << "the address sanitizer's new and delete";
#endif
    constexpr int Count = 400;
    std::size_t afterFirst = 0;
    std::size_t mappedAfterFirst = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<ZEVO::CECGDocument>> documents;
        for (int i = 0; i < Count; ++i)
            documents.push_back(ZEVO::PluginSystem::CKernel::Instance()->GetInputFileManager()->CreateDocumentStub(
                "Harnel", "/study/visit " + std::to_string(i % 20) + "/recording " + std::to_string(i) + ".xml",
                1));
        const std::size_t start = CStudyRecordHeap::BytesInUse();
        for (auto& document : documents)
            Pool()->AddDocument(document.release(), true);
        EXPECT_GT(CStudyRecordHeap::BytesInUse(), start + Count * 1000u);
        ASSERT_EQ(PoolPaths().size(), static_cast<std::size_t>(Count));
        Pool()->CloseAllDocuments(true);
        // The tree lets go of its rows between the window's events.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (std::size_t last = 0;
             last != CStudyRecordHeap::BytesInUse() && std::chrono::steady_clock::now() < deadline;) {
            last = CStudyRecordHeap::BytesInUse();
            QTest::qWait(50);
        }
        if (round == 0) {
            afterFirst = CStudyRecordHeap::BytesInUse();
            mappedAfterFirst = CStudyRecordHeap::BytesMapped();
            EXPECT_LT(static_cast<std::ptrdiff_t>(afterFirst) - static_cast<std::ptrdiff_t>(start), 16384)
                << "what the first study leaves for good";
        } else {
            EXPECT_EQ(CStudyRecordHeap::BytesInUse(), afterFirst);
            EXPECT_EQ(CStudyRecordHeap::BytesMapped(), mappedAfterFirst);
        }
    }
}

namespace {

// The heap's bytes in use once the window has nothing more to do for a while.
std::size_t RecordBytesOnceTheWindowRests()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::size_t last = 0;
    do {
        last = CStudyRecordHeap::BytesInUse();
        QTest::qWait(50);
    } while (last != CStudyRecordHeap::BytesInUse() && std::chrono::steady_clock::now() < deadline);
    return CStudyRecordHeap::BytesInUse();
}

} // namespace

// In the program's window, what a study makes a few of for each recording lies with the documents'
// records: what the pool and the pages record of each document Open Study reads, Qt's record of each row Expand All opens, and what the
// Summary page makes of a trial's text that lists every subject. All of it goes back there once
// the study is closed.
TEST_F(ShellTest, AStudysOpenRowsAndItsSummaryLieWithTheDocumentsRecords)
{
#if defined(ZEVO_STUDY_RECORDS_IN_THE_C_HEAP)
    GTEST_SKIP() << "the address sanitizer's new and delete";
#endif
    constexpr int Count = 120;
    const ZEVO::Core::CTempFolder study("record_heap_study.");
    for (int i = 0; i < Count; ++i) {
        ZEVO::Tools::SynthOptions options;
        options.seconds = 1.0;
        options.subjectId = "SUBJ-" + std::to_string(i);
        char start[32];
        std::snprintf(start, sizeof start, "20261214%02d%02d00", 8 + i / 60, i % 60);
        options.start = start;
        options.seed = static_cast<std::uint32_t>(i + 1);
        std::ofstream out(study.Path() + "/ecg" + std::to_string(i) + ".xml", std::ios::binary | std::ios::trunc);
        ZEVO::Tools::WriteSyntheticAecg(options, out);
    }
    QTreeView* tree = TestApp().GetMainFrame()->findChild<QTreeView*>("TREECTRL");
    auto* summary = TestApp().GetMainFrame()->findChild<QTextBrowser*>("DetailView");
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(summary, nullptr);

    // Open Study as the program runs it: the files read by the progress dialog's worker, the
    // documents put into the pool on the window's thread.
    TestApp().m_realJobs = true;
    const std::size_t empty = RecordBytesOnceTheWindowRests();
    TestApp().LoadFolder(study.Path(), false);
    ASSERT_EQ(PoolPaths().size(), static_cast<std::size_t>(Count));
    EXPECT_GT(RecordBytesOnceTheWindowRests(), empty + static_cast<std::size_t>(Count) * 1000u);

    // Expand All: the rows are filled and the recordings read before, so only what the opening
    // itself records is counted.
    ASSERT_TRUE(TestApp().ParseCommandLine({"-e", "999"}));
    const QAbstractItemModel* model = tree->model();
    std::vector<QModelIndex> open;
    for (std::vector<QModelIndex> pending{model->index(0, 0)}; !pending.empty();) {
        const QModelIndex row = pending.back();
        pending.pop_back();
        if (!tree->isExpanded(row))
            continue;
        open.push_back(row);
        for (int i = 0; i < model->rowCount(row); ++i)
            pending.push_back(model->index(i, 0, row));
    }
    ASSERT_GT(open.size(), static_cast<std::size_t>(3 * Count)) << "every recording's rows opened";
    for (const QModelIndex& row : open)
        tree->collapse(row);
    const std::size_t closed = RecordBytesOnceTheWindowRests();
    ASSERT_TRUE(TestApp().ParseCommandLine({"-e", "999"}));
    // Qt's record of an open row alone is some 40 bytes with its header.
    EXPECT_GT(RecordBytesOnceTheWindowRests(), closed + open.size() * 40u);

    // The trial's summary, shown after a subject's: the text of each subject listed is parsed
    // into blocks of its own, freed once the page has its text.
    const QModelIndex trial = model->index(0, 0, model->index(0, 0));
    const QModelIndex subject = model->index(0, 0, model->index(0, 0, trial));
    ASSERT_TRUE(subject.data().toString().startsWith("Subject: ")) << subject.data().toString().toStdString();
    tree->setCurrentIndex(subject);
    QTest::qWait(50);
    const std::uint64_t taken = CStudyRecordHeap::BlocksTaken();
    tree->setCurrentIndex(trial);
    QTest::qWait(50);
    ASSERT_NE(summary->toPlainText().indexOf(QString::fromStdString("SUBJ-" + std::to_string(Count - 1))), -1)
        << summary->toPlainText().toStdString();
    EXPECT_GT(CStudyRecordHeap::BlocksTaken() - taken, static_cast<std::uint64_t>(Count));

    Pool()->CloseAllDocuments(true);
    EXPECT_LE(RecordBytesOnceTheWindowRests(), empty + 16384u) << "what the study left";
}
