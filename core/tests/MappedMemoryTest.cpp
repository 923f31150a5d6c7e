#include "core/LargeMemory.h"
#include "core/MappedMemory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Whether the page at address is mapped: mincore answers ENOMEM for an address nothing maps.
bool Mapped(const void* address)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    unsigned char resident = 0;
    void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(page - 1));
    return mincore(start, page, &resident) == 0 || errno != ENOMEM;
}

} // namespace

// Each block lies at the alignment asked for, holds all its bytes and is unmapped when freed;
// a larger alignment leaves nothing mapped around the block either.
TEST(MappedMemory, BlocksHaveTheirAlignmentAndGoBackToTheSystemWhenFreed)
{
    std::pmr::memory_resource* memory = ZEVO::Core::MappedMemory();
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        std::size_t bytes;
        std::size_t alignment;
    };
    for (const Case& c : std::vector<Case>{{0, 8}, {1, 1}, {100, 8}, {page, page}, {page + 1, 16}, {3 * page, 8 * page},
                                           {61448, 65536}, {5 << 20, 2 << 20}}) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes at " << c.alignment);
        void* block = memory->allocate(c.bytes, c.alignment);
        ASSERT_NE(block, nullptr);
        const auto start = reinterpret_cast<std::uintptr_t>(block);
        EXPECT_EQ(start % c.alignment, 0u);
        if (c.bytes > 0) {
            std::memset(block, 0x5A, c.bytes);
            EXPECT_EQ(static_cast<unsigned char*>(block)[c.bytes - 1], 0x5A);
        }
        memory->deallocate(block, c.bytes, c.alignment);
        EXPECT_FALSE(Mapped(block));
        if (c.bytes > page) {
            EXPECT_FALSE(Mapped(static_cast<char*>(block) + c.bytes - 1));
        }
    }
}

TEST(MappedMemory, RefusesWhatCannotBeMapped)
{
    std::pmr::memory_resource* memory = ZEVO::Core::MappedMemory();
    EXPECT_THROW(static_cast<void>(memory->allocate(static_cast<std::size_t>(-1) - 16)), std::bad_alloc);
    EXPECT_THROW(static_cast<void>(memory->allocate(64, 48)), std::bad_alloc);
}

// A pool over it takes nothing from the C library's heap for its objects: what many small
// objects leave when they go is not free memory among the heap's other blocks.
TEST(MappedMemory, APoolOverItLeavesTheHeapAsItWas)
{
    const std::uint64_t before = ZEVO::Core::GetHeapBytesInUse();
    {
        std::pmr::unsynchronized_pool_resource pool(ZEVO::Core::MappedMemory());
        std::pmr::vector<std::pmr::vector<int>> lists(&pool);
        for (int i = 0; i < 20000; ++i)
            lists.emplace_back(std::size_t{50}, i);
        EXPECT_LT(ZEVO::Core::GetHeapBytesInUse(), before + (1u << 20)) << "some 4 MB of lists came from the heap";
    }
}

#if defined(__SANITIZE_ADDRESS__)
namespace {

// Puts a new vector in the slot, from a frame of its own that ends before the check.
[[gnu::noinline]] void HoldIn(std::vector<int>** slot)
{
    *slot = new std::vector<int>(1000, 7);
}

// Writes over the stack the frame above used, so that no stale copy of the pointer stays there.
[[gnu::noinline]] void ClearStack()
{
    volatile char room[16384];
    for (char& c : const_cast<char(&)[16384]>(room))
        c = 0;
}

} // namespace
#endif

// In a sanitizer build the leak checker finds what objects in mapped blocks point to, at any
// alignment: the rows of a study tree that lives to the process's end are no leak.
TEST(MappedMemory, TheLeakCheckerSeesWhatItsBlocksPointTo)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only a sanitizer build checks for leaks";
#else
    std::pmr::memory_resource* memory = ZEVO::Core::MappedMemory();
    for (const std::size_t alignment : {std::size_t{8}, std::size_t{65536}}) {
        SCOPED_TRACE(alignment);
        auto** block = static_cast<std::vector<int>**>(memory->allocate(4096, alignment));
        HoldIn(block + 100);
        ClearStack();
        EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a vector held in a mapped block was taken for leaked";
        delete block[100];
        memory->deallocate(block, 4096, alignment);
    }
#endif
}
