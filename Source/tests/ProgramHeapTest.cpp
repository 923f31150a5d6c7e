// The heap of the programs that show the window, as the tests are linked like them.
#include "core/LargeMemory.h"
#include "core/tests/PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Blocks of a study's sizes (records of a few hundred bytes, samples of some hundred kilobytes)
// made and written by another thread, as the progress dialog's worker reads documents, and freed
// by this one, as the window's thread frees a study: their memory goes back to the system within
// seconds while this thread only sleeps, so that no thread that frees or allocates gives it back.
TEST(ProgramHeap, MemoryFreedByOneThreadGoesBackWhileNoThreadOfTheProgramAllocates)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator stands in for jemalloc";
#endif
    ASSERT_TRUE(ZEVO::Core::FreedMemoryGoesBackOnItsOwn()) << "jemalloc with its background threads";
    constexpr std::size_t Total = 256u << 20;
    const std::size_t sizes[] = {48, 320, 1000, 120000};
    std::vector<std::unique_ptr<char[]>> blocks;
    ASSERT_TRUE(ZEVO::Core::WaitForFreedMemoryGivenBack(std::chrono::seconds(30)));
    const std::uint64_t before = ZEVO::Testing::ResidentBytes();
    const std::uint64_t pagesBefore = ZEVO::Core::GetHeapPagesGivenBack();
    std::thread([&blocks, &sizes] {
        std::size_t made = 0;
        for (std::size_t i = 0; made < Total; ++i) {
            const std::size_t bytes = sizes[i % std::size(sizes)];
            blocks.emplace_back(new char[bytes]);
            std::memset(blocks.back().get(), 1, bytes);
            made += bytes;
        }
    }).join();
    const std::uint64_t written = ZEVO::Testing::ResidentBytes();
    ASSERT_GT(written, before + Total / 2);
    EXPECT_GE(ZEVO::Core::GetHeapBytesInUse(), Total);
    std::vector<std::unique_ptr<char[]>>().swap(blocks);
    EXPECT_GT(ZEVO::Core::GetFreedHeapBytesHeld(), Total / 2) << "freed pages are kept for reuse a while";
    std::uint64_t resident = written;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (resident > before + Total / 8 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        resident = ZEVO::Testing::ResidentBytes();
    }
    EXPECT_LE(resident, before + Total / 8) << "resident " << (before >> 20) << " MiB before, " << (written >> 20)
                                            << " MiB written, " << (resident >> 20) << " MiB after the free";
    EXPECT_GE(ZEVO::Core::GetHeapPagesGivenBack() - pagesBefore, Total / 2 / 4096);
}

} // namespace
