#include "Source/tests/ShellTest.h"

#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "core/CStudyRecordHeap.h"
#include "ecgmodel/CECGDocument.h"

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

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
        EXPECT_GT(CStudyRecordHeap::BytesInUse() - start, Count * 1000u);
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
