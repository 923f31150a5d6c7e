#include "core/LargeMemory.h"

#include "core/JemallocControl.h"
#include "core/MemoryBudget.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the bytes its allocator has handed out and not had back
// (sanitizer/allocator_interface.h, which not every compiler ships).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace ZEVO::Core {

namespace {

// jemalloc's index for the statistics of all its arenas together.
constexpr unsigned AllArenas = 4096;

bool OnJemalloc()
{
    return mallctl != nullptr;
}

// A figure of jemalloc's statistics as they stand now; 0 where it has none.
template <class Figure>
Figure JemallocFigure(const char* name)
{
    std::uint64_t epoch = 1;
    std::size_t length = sizeof epoch;
    if (mallctl("epoch", &epoch, &length, &epoch, sizeof epoch) != 0)
        return 0;
    Figure figure = 0;
    length = sizeof figure;
    return mallctl(name, &figure, &length, nullptr, 0) == 0 ? figure : 0;
}

std::uint64_t JemallocPages(const char* figure)
{
    const std::string name = "stats.arenas." + std::to_string(AllArenas) + "." + figure;
    return JemallocFigure<std::uint64_t>(name.c_str());
}

// The size of a transparent huge page on x86-64 and arm64 with 4 KiB pages.
constexpr std::uintptr_t LargePage = 2u << 20;

// Blocks from this size on are mapped on their own by the C library's allocator, so the advice
// never reaches memory that other allocations share.
constexpr std::size_t AdvisedFrom = 32u << 20;

// The bound the C library settles on after freeing a block it mapped on its own.
static_assert(FreedMemoryKeptForReuse == 2 * AdvisedFrom);

// A small page: the C library's header of a block of its own lies in the first one.
constexpr std::uintptr_t SmallPage = 4096;

// Room the C library's header of a block takes, and its rounding of a block's size, at most.
constexpr std::uintptr_t LibraryHeader = 32;

// Makes the pages of a range one large page at once, keeping what they hold (Linux 6.1 on; older
// systems refuse it).
constexpr int CollapseAdvice = 25;

} // namespace

std::size_t LargePageRoom(std::size_t bytes, std::size_t written)
{
#ifdef MADV_HUGEPAGE
    if (written < LargePage)
        return bytes;
    const std::size_t own = std::max(bytes, AdvisedFrom + LargePage - SmallPage);
    if (own > std::numeric_limits<std::size_t>::max() - LargePage - SmallPage)
        return bytes;
    return ((own + SmallPage + LargePage - 1) & ~std::size_t(LargePage - 1)) - SmallPage;
#else
    (void)written;
    return bytes;
#endif
}

void AdviseLargePagesForWriting(void* data, std::size_t capacity, std::size_t written)
{
#ifdef MADV_HUGEPAGE
    if (!data || capacity < AdvisedFrom || written > capacity)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t first = begin & ~(LargePage - 1);
    const bool header = begin != first && begin - first < SmallPage;
    if (begin != first && !header)
        first += LargePage;
    const std::uintptr_t last = std::min((begin + written + LargePage - 1) & ~(LargePage - 1), (begin + capacity) & ~(LargePage - 1));
    if (last <= first)
        return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // only advice: failure changes nothing
    // The library wrote its header before the advice, so the first large page already holds a
    // small one and its other pages would be small ones too: it is made one large page now.
    if (header)
        madvise(reinterpret_cast<void*>(first), LargePage, CollapseAdvice); // failure costs only the small pages
#else
    (void)data;
    (void)capacity;
    (void)written;
#endif
}

void AdviseLargePagesSideBySide(std::vector<WrittenBlock> blocks)
{
#ifdef MADV_HUGEPAGE
    std::erase_if(blocks, [](const WrittenBlock& block) { return !block.data || block.bytes == 0; });
    if (blocks.empty())
        return;
    std::sort(blocks.begin(), blocks.end(),
              [](const WrittenBlock& a, const WrittenBlock& b) { return std::less<>()(a.data, b.data); });
    const auto begin = reinterpret_cast<std::uintptr_t>(blocks.front().data);
    std::uintptr_t end = begin;
    for (const WrittenBlock& block : blocks) {
        const auto start = reinterpret_cast<std::uintptr_t>(block.data);
        // Blocks that overlap, or leave room for another block the library maps between them, are
        // not one span.
        if (start < end || start - end > SmallPage + LibraryHeader ||
            block.bytes > std::numeric_limits<std::uintptr_t>::max() - start)
            return;
        end = start + block.bytes;
    }
    const std::uintptr_t first = (begin + LargePage - 1) & ~(LargePage - 1);
    const std::uintptr_t last = end & ~(LargePage - 1);
    if (last <= first)
        return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // only advice: failure changes nothing
    // Each block's header took a small page in the large page that holds it before the advice, so
    // that its other pages would be small ones too: those large pages are made whole now.
    madvise(reinterpret_cast<void*>(first), last - first, CollapseAdvice); // failure costs only the small pages
#else
    (void)blocks;
#endif
}

void KeepFreedMemoryForReuse()
{
#if defined(__GLIBC__)
    if (OnJemalloc())
        return;
    static const bool kept = [] {
        // Blocks from AdvisedFrom on stay mapped on their own, as the advice for large pages
        // expects.
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(AdvisedFrom));
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(FreedMemoryKeptForReuse));
        return true;
    }();
    (void)kept;
#endif
}

std::uint64_t GetHeapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator serves every allocation, and the C library's statistics stay 0.
    return __sanitizer_get_current_allocated_bytes();
#endif
    if (OnJemalloc())
        return JemallocFigure<std::size_t>("stats.allocated");
#if defined(__GLIBC__)
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
#else
    return 0;
#endif
}

bool FreedMemoryGoesBackOnItsOwn()
{
    if (!OnJemalloc())
        return false;
    bool background = false;
    std::size_t length = sizeof background;
    return mallctl("background_thread", &background, &length, nullptr, 0) == 0 && background;
}

std::uint64_t GetFreedHeapBytesHeld()
{
    if (OnJemalloc()) {
        // Dirty and muzzy pages are counted apart: the statistics' figures for all arenas at once.
        // (stats.arenas.<i>.pdirty are pages of jemalloc's own size, the system's page here.)
        const std::string all = "stats.arenas." + std::to_string(AllArenas);
        const std::size_t dirty = JemallocFigure<std::size_t>((all + ".pdirty").c_str());
        const std::size_t muzzy = JemallocFigure<std::size_t>((all + ".pmuzzy").c_str());
        return (static_cast<std::uint64_t>(dirty) + muzzy) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    }
#if defined(__GLIBC__)
    return mallinfo2().fordblks;
#else
    return 0;
#endif
}

std::uint64_t GetHeapPagesGivenBack()
{
    if (!OnJemalloc())
        return 0;
    return JemallocPages("dirty_purged") + JemallocPages("muzzy_purged");
}

void GiveBackFreedMemoryNow()
{
    if (OnJemalloc()) {
        const std::string purge = "arena." + std::to_string(AllArenas) + ".purge";
        mallctl(purge.c_str(), nullptr, nullptr, nullptr, 0);
        return;
    }
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

bool WaitForFreedMemoryGivenBack(std::chrono::milliseconds timeout, std::uint64_t kept)
{
    if (!FreedMemoryGoesBackOnItsOwn()) {
        GiveBackFreedMemoryNow();
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (GetFreedHeapBytesHeld() <= kept)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void AdviseLargePages(void* data, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (!data || bytes < AdvisedFrom)
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + LargePage - 1) & ~(LargePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(LargePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // only advice: failure changes nothing
#else
    (void)data;
    (void)bytes;
#endif
}

bool MapForWriting(void* data, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    if (!data || page == 0 || bytes < page)
        return true;
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + bytes) & ~(page - 1);
    if (last > first)
        return madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0; // failure only costs the faults
    return true;
#else
    (void)data;
    (void)bytes;
    return false;
#endif
}

SpareRoom SpareRoomForAll(const std::vector<PlannedBlock>& blocks)
{
    std::uint64_t bytes = 0;
    std::uint64_t room = 0;
    for (const PlannedBlock& block : blocks) {
        bytes += block.bytes;
        room += LargePageRoom(block.bytes, block.written);
    }
    return room > bytes && room <= GetAvailableMemory() ? SpareRoom::Granted : SpareRoom::Refused;
}

std::size_t RoomForWriting(std::size_t bytes, std::size_t written, SpareRoom rule)
{
    const std::size_t room = LargePageRoom(bytes, written);
    if (room == bytes)
        return bytes;
    // The room beyond the bytes is address space all the same; the rule says when it is to spare.
    switch (rule) {
    case SpareRoom::AtMostALargePage: return room - bytes <= LargePage && room <= GetAvailableMemory() ? room : bytes;
    case SpareRoom::WhenAvailable: return room <= GetAvailableMemory() ? room : bytes;
    case SpareRoom::Granted: return room;
    case SpareRoom::Refused: return bytes;
    }
    return bytes;
}

void ReserveForWriting(std::vector<std::int16_t>& samples, std::size_t count, std::size_t written, SpareRoom rule)
{
    const std::size_t writtenBytes = written * sizeof(std::int16_t);
    samples.reserve(RoomForWriting(count * sizeof(std::int16_t), writtenBytes, rule) / sizeof(std::int16_t));
    AdviseLargePagesForWriting(samples.data(), samples.capacity() * sizeof(std::int16_t), writtenBytes);
}

void ReserveForWriting(std::vector<std::int16_t>& samples, std::size_t count)
{
    ReserveForWriting(samples, count, count, SpareRoom::AtMostALargePage);
}

std::unique_ptr<unsigned char[]> AllocateForWriting(std::size_t bytes, SpareRoom rule)
{
    const std::size_t room = RoomForWriting(bytes, bytes, rule);
    auto data = std::make_unique_for_overwrite<unsigned char[]>(room);
    AdviseLargePagesForWriting(data.get(), room, bytes);
    return data;
}

} // namespace ZEVO::Core
