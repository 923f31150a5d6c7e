#pragma once

#include <cstdint>

namespace ZEVO::Core {

// Made before many blocks are freed at once, such as the documents of a study, with the bytes
// they hold as their owner counts them (leaving). When it ends, and those took more than
// KeepFreedMemoryForReuse keeps for the next recording (FreedMemoryKeptForReuse,
// core/LargeMemory.h), the memory the C library holds free goes back to the system: also free
// memory between blocks still in use and in the heaps of other threads, which the library gives back
// on its own only where it lies at a heap's top. Only whole free pages go; what is still in use
// stays where it is. That runs on a thread of its own, as for gigabytes it takes the system a
// noticeable time: the thread that freed the blocks goes on at once. The owner's count, not the C
// library's statistics, decides: those walk every free block of the heap under its lock, a fifth
// of a second for the heap of a large study, which the window's thread would wait for.
class CGiveBackFreedMemory
{
public:
    explicit CGiveBackFreedMemory(std::uint64_t leaving);
    // The same for blocks freed when nothing is about to be read next (an operation given up): the
    // memory goes back once they took more than kept bytes, kept 0 giving back whatever was freed,
    // counted or not. While it lives, the free top of each heap goes back beyond kept bytes as
    // blocks are freed (the top of another thread's heap goes back no other way).
    CGiveBackFreedMemory(std::uint64_t leaving, std::uint64_t kept);
    ~CGiveBackFreedMemory();
    CGiveBackFreedMemory(const CGiveBackFreedMemory&) = delete;
    CGiveBackFreedMemory& operator=(const CGiveBackFreedMemory&) = delete;

private:
    std::uint64_t m_leaving = 0;
    std::uint64_t m_kept = 0;
};

// Waits until the memory that CGiveBackFreedMemory sent back is back with the system, for those
// that measure what the process holds.
void WaitForFreedMemoryGivenBack();
// For those that measure what the giving back costs the other threads: whether memory that
// CGiveBackFreedMemory sent back is still on its way to the system, and how many times the memory
// went back so far.
bool IsGivingBackFreedMemory();
std::uint64_t GetFreedMemoryGiveBacks();

} // namespace ZEVO::Core
