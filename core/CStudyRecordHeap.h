#pragma once

#include <cstddef>
#include <cstdint>

// Builds with an address sanitizer keep its new and delete, which check every block: there every
// record stays in the C library's heap.
#if defined(__SANITIZE_ADDRESS__)
#define ZEVO_STUDY_RECORDS_IN_THE_C_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEVO_STUDY_RECORDS_IN_THE_C_HEAP 1
#endif
#endif

namespace ZEVO::Core {

// A heap of its own, outside the C library's, for the records the window's thread makes a few of
// for each document of a study: those the modules make while a document enters the pool (the
// pool's entry and path, the pages' indexes, lists and rows, a few hundred bytes each, some twenty
// a document), Qt's record of the study tree's rows expanded, the summary page's text as it is
// parsed, and the lists of files and jobs of a study opened or loaded. In the window's heap
// those of a study of thousands lie among what the window's thread keeps longer; when a study
// replaces another, the new one's records take the old one's places, and what the rest leaves
// free lies in hundreds of pieces between them, which CGiveBackFreedMemory gives back one piece at
// a time under the heap's lock while the window's thread waits. Here they lie together, and each
// of their sizes reuses the blocks the last study freed: nothing of them is given back, the heap
// keeps what the largest study took (some 2 kB a document) for the next one.
//
// The heap serves the program's new while a CScope lives on the allocating thread, where the
// program takes its blocks from here (StudyRecordNew.cpp, linked into the programs that show the
// window); elsewhere a CScope changes nothing. Blocks of more than MaxBlock bytes, and any block
// once the system maps no more, come from the C library's heap as ever.
class CStudyRecordHeap
{
public:
    static constexpr std::size_t MaxBlock = 1024;

    // The allocations of this thread while it lives, nested or not, are records of the study.
    class CScope
    {
    public:
        CScope();
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;
    };

    // Whether a CScope lives on this thread.
    static bool InScope() noexcept;
    // A block of at least bytes, aligned for any object of its size; null where the heap takes
    // no such block (larger than MaxBlock, no memory left): the caller takes it elsewhere.
    static void* Allocate(std::size_t bytes) noexcept;
    // Whether block came from Allocate; any address, of any heap, or null, may be asked.
    static bool Owns(const void* block) noexcept;
    // Gives back a block that came from Allocate, from any thread.
    static void Free(void* block) noexcept;
    // The bytes of the blocks in use, and of those mapped from the system for the heap.
    static std::size_t BytesInUse() noexcept;
    static std::size_t BytesMapped() noexcept;
    // The blocks Allocate handed out since the program started, those given back since included:
    // what a step that frees all it makes before it ends took of the heap.
    static std::uint64_t BlocksTaken() noexcept;
};

} // namespace ZEVO::Core
