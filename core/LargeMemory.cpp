#include "core/LargeMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace ZEVO::Core {

namespace {

// The size of a transparent huge page on x86-64 and arm64 with 4 KiB pages.
constexpr std::uintptr_t LargePage = 2u << 20;

// Blocks from this size on are mapped on their own by the C library's allocator, so the advice
// never reaches memory that other allocations share.
constexpr std::size_t AdvisedFrom = 32u << 20;

} // namespace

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

} // namespace ZEVO::Core
