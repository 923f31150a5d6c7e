// The program's new and delete: the blocks a thread allocates while a CStudyRecordHeap::CScope
// lives on it (a document entering the pool, a row of the study tree opened, ...) come from the
// heap of documents' records, all others from the C library's heap as ever. Linked into the
// programs that show the window.
#include "core/CStudyRecordHeap.h"

#include <cstdlib>
#include <new>

#if !defined(ZEVO_STUDY_RECORDS_IN_THE_C_HEAP)

namespace {

using ZEVO::Core::CStudyRecordHeap;

void* TryAllocate(std::size_t bytes) noexcept
{
    if (CStudyRecordHeap::InScope())
        if (void* block = CStudyRecordHeap::Allocate(bytes))
            return block;
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void* Allocate(std::size_t bytes)
{
    for (;;) {
        if (void* block = TryAllocate(bytes))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw std::bad_alloc();
        handler();
    }
}

void Release(void* block) noexcept
{
    if (CStudyRecordHeap::Owns(block))
        CStudyRecordHeap::Free(block);
    else
        std::free(block);
}

} // namespace

void* operator new(std::size_t bytes)
{
    return Allocate(bytes);
}

void* operator new[](std::size_t bytes)
{
    return Allocate(bytes);
}

void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(bytes);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(bytes);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* block) noexcept
{
    Release(block);
}

void operator delete[](void* block) noexcept
{
    Release(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    Release(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    Release(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    Release(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    Release(block);
}

#endif
