#include "core/MappedMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ZEVO::Core {

namespace {

// The leak checker of a sanitizer build looks for pointers in the heap, the stacks and the static
// data, not in memory mapped by hand: a block's pages are shown to it for as long as they are
// mapped, or what only objects in them point to would be taken for leaked.
void Watched(void* block, std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_register_root_region(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

void Unwatched(void* block, std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_unregister_root_region(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

class MappedMemoryResource final : public std::pmr::memory_resource
{
private:
    static std::size_t PageSize()
    {
        static const std::size_t page = [] {
            const long size = sysconf(_SC_PAGESIZE);
            return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
        }();
        return page;
    }

    // The bytes mapped for a block: whole pages, at least one.
    static std::size_t Mapped(std::size_t bytes)
    {
        const std::size_t page = PageSize();
        if (bytes == 0)
            return page;
        if (bytes > static_cast<std::size_t>(-1) - page)
            throw std::bad_alloc();
        return (bytes + page - 1) / page * page;
    }

    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        const std::size_t page = PageSize();
        const std::size_t mapped = Mapped(bytes);
        // A larger alignment (a pool aligns its chunks to their blocks' size) is found in a
        // mapping that much longer, whose ends are then unmapped.
        const std::size_t extra = alignment > page ? alignment - page : 0;
        if ((alignment & (alignment - 1)) != 0 || mapped > static_cast<std::size_t>(-1) - extra)
            throw std::bad_alloc();
        void* block = mmap(nullptr, mapped + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        if (extra == 0) {
            Watched(block, mapped);
            return block;
        }
        const auto start = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t aligned = (start + alignment - 1) & ~std::uintptr_t(alignment - 1);
        if (aligned > start)
            munmap(block, aligned - start);
        if (const std::size_t after = start + mapped + extra - (aligned + mapped); after > 0)
            munmap(reinterpret_cast<void*>(aligned + mapped), after);
        Watched(reinterpret_cast<void*>(aligned), mapped);
        return reinterpret_cast<void*>(aligned);
    }

    void do_deallocate(void* block, std::size_t bytes, std::size_t) override
    {
        if (block == nullptr)
            return;
        Unwatched(block, Mapped(bytes));
        munmap(block, Mapped(bytes));
    }

    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

} // namespace

std::pmr::memory_resource* MappedMemory()
{
    // Never ended: blocks may be freed while the process's static objects end.
    static MappedMemoryResource* const resource = new MappedMemoryResource;
    return resource;
}

} // namespace ZEVO::Core
