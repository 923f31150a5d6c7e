#include "core/CStudyRecordHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using ZEVO::Core::CStudyRecordHeap;

// Blocks of every size the heap takes hold all their bytes at new's alignment, are told from
// every other address, and a freed block is what the next of its size gets; larger blocks are
// left to the caller.
TEST(StudyRecordHeap, TakesSmallBlocksTellsThemFromOthersAndReusesThem)
{
    for (const std::size_t bytes : {std::size_t(0), std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(17),
                                    std::size_t(200), CStudyRecordHeap::MaxBlock - 1, CStudyRecordHeap::MaxBlock}) {
        SCOPED_TRACE(bytes);
        void* block = CStudyRecordHeap::Allocate(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
        std::memset(block, 0xA5, bytes);
        EXPECT_TRUE(CStudyRecordHeap::Owns(block));
        // The bytes just past a block belong to the next one's header or to no block.
        void* neighbour = CStudyRecordHeap::Allocate(bytes);
        ASSERT_NE(neighbour, nullptr);
        EXPECT_GE(std::abs(static_cast<char*>(neighbour) - static_cast<char*>(block)),
                  static_cast<std::ptrdiff_t>(bytes));
        CStudyRecordHeap::Free(block);
        EXPECT_EQ(CStudyRecordHeap::Allocate(bytes), block);
        CStudyRecordHeap::Free(block);
        CStudyRecordHeap::Free(neighbour);
    }
    EXPECT_EQ(CStudyRecordHeap::Allocate(CStudyRecordHeap::MaxBlock + 1), nullptr);

    const auto fromTheCHeap = std::make_unique<char[]>(64);
    int onTheStack = 0;
    for (const void* other : {static_cast<const void*>(fromTheCHeap.get()), static_cast<const void*>(&onTheStack),
                              static_cast<const void*>(nullptr), reinterpret_cast<const void*>(std::uintptr_t(1)),
                              reinterpret_cast<const void*>(~std::uintptr_t(0) - 4095)})
        EXPECT_FALSE(CStudyRecordHeap::Owns(other)) << other;
}

// Only a thread with a scope, and only while one lives, asks for the heap's blocks.
TEST(StudyRecordHeap, AScopeHoldsForItsOwnThreadAlone)
{
    EXPECT_FALSE(CStudyRecordHeap::InScope());
    {
        const CStudyRecordHeap::CScope outer;
        {
            const CStudyRecordHeap::CScope inner;
            EXPECT_TRUE(CStudyRecordHeap::InScope());
        }
        EXPECT_TRUE(CStudyRecordHeap::InScope());
        bool elsewhere = true;
        std::thread([&elsewhere] { elsewhere = CStudyRecordHeap::InScope(); }).join();
        EXPECT_FALSE(elsewhere);
    }
    EXPECT_FALSE(CStudyRecordHeap::InScope());
}

// Threads that make and free blocks at once, also each other's, get blocks no other holds, and
// the heap counts every byte back.
TEST(StudyRecordHeap, ThreadsShareItWithoutLosingABlock)
{
    const std::size_t before = CStudyRecordHeap::BytesInUse();
    constexpr int Threads = 4;
    constexpr int Blocks = 20000;
    std::vector<std::vector<unsigned char*>> made(Threads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([t, &made, &wrong] {
            for (int i = 0; i < Blocks; ++i) {
                const std::size_t bytes = 8 + (i * 37 + t * 11) % 600;
                auto* block = static_cast<unsigned char*>(CStudyRecordHeap::Allocate(bytes));
                if (block == nullptr) {
                    ++wrong;
                    continue;
                }
                std::memset(block, t + 1, bytes);
                made[t].push_back(block);
                // Every third block goes again at once, while the others make theirs.
                if (i % 3 == 0) {
                    CStudyRecordHeap::Free(made[t].back());
                    made[t].pop_back();
                }
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(CStudyRecordHeap::BytesInUse(), before);
    // Each thread frees the blocks of the next one; a block another had overwritten shows here.
    workers.clear();
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([t, &made, &wrong] {
            const int owner = (t + 1) % Threads;
            for (unsigned char* block : made[owner]) {
                for (int i = 0; i < 8; ++i)
                    if (block[i] != owner + 1)
                        ++wrong;
                CStudyRecordHeap::Free(block);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(CStudyRecordHeap::BytesInUse(), before);
}
