#pragma once

#include <memory_resource>

namespace ZEVO::Core {

// Memory mapped from the system for each block and unmapped when the block is freed, never from
// the C library's heap. For the blocks of a pool that holds many small objects and is let go of
// as a whole: freed, those go back to the system at once, and leave no free memory among the
// heap's blocks still in use, which the C library's heap gives back only in a walk of the whole
// heap under its lock (malloc_trim), while every thread that allocates there waits. Blocks are whole pages, at
// any alignment of a power of two. Throws std::bad_alloc when the system maps nothing.
std::pmr::memory_resource* MappedMemory();

} // namespace ZEVO::Core
