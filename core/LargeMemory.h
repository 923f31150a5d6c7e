#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ZEVO::Core {

// Asks the system to back a large block of memory (tens of MB, such as a day-long lead's samples)
// with large pages where it can: the block then costs a few hundred page faults in place of
// thousands as it is first written. Only whole large pages inside the block are concerned;
// smaller blocks, and systems that do not offer it, are left as they are.
void AdviseLargePages(void* data, std::size_t bytes);

// Lets the C library keep the memory of a closed recording for the next one. By its own rule it
// maps blocks on their own until it has freed one, and gives back the free top of its heap
// whenever a free finds it past a bound that moves with the blocks freed before: the next
// recording then faults its samples in page after page again (on a virtual machine about 10 us a
// page, more than a whole open of an hour of 12 leads). From here on, blocks below the size from
// which large pages are advised come from the heap, and the heap's free top goes back to the
// system from twice that size on: the bounds that rule settles on after such a block. Once per
// process; later calls change nothing. Programs that run on jemalloc (the window's, see
// core/AllocatorSettings.cpp) need nothing of it: there freed memory stays for reuse for the decay
// time its settings give, and nothing changes.
void KeepFreedMemoryForReuse();

// Bytes of free memory the C library keeps for the next allocations once KeepFreedMemoryForReuse ran:
// from that much on, its heap's free top goes back to the system.
inline constexpr std::size_t FreedMemoryKeptForReuse = 64u << 20;

// Bytes the heap has handed out and not had back, in the heaps of every thread and in blocks
// mapped on their own: its own count, whether they lie in RAM or not. Under jemalloc its
// statistics' count, refreshed for the call (a few microseconds); under the address sanitizer its
// allocator's.
std::uint64_t GetHeapBytesInUse();

// Whether the heap gives freed memory back to the system on threads of its own, so that no thread
// that frees or allocates ever does it or waits for it: jemalloc with its background threads on,
// as the programs that show the window run. Otherwise (the C library's heap, a sanitizer's) false.
bool FreedMemoryGoesBackOnItsOwn();

// Bytes of freed memory the heap holds in RAM for the next allocations, which have not gone back
// to the system yet: under jemalloc its dirty and muzzy pages, which its background threads give
// back within the decay time; with the C library's heap, its free bytes.
std::uint64_t GetFreedHeapBytesHeld();

// Pages of freed memory the heap has given back to the system since the process started, as
// jemalloc counts them; 0 with another heap.
std::uint64_t GetHeapPagesGivenBack();

// For those that measure what the process holds: where freed memory goes back on its own, waits
// until the heap holds at most kept bytes of it, for at most timeout; otherwise gives it back at
// once (the C library's malloc_trim). False when the time ran out first.
bool WaitForFreedMemoryGivenBack(std::chrono::milliseconds timeout, std::uint64_t kept = 8u << 20);

// For those that measure what a step adds to the process's memory: gives all the freed memory the
// heap holds back to the system now, on the calling thread (under jemalloc every arena's, which
// the threads that allocate there wait for; the C library's malloc_trim).
void GiveBackFreedMemoryNow();

// Room in bytes to reserve for a block of at least bytes whose first written bytes are all written
// soon. Where those span a large page, the room is made big enough that the C library maps the
// block on its own, and a whole number of large pages long less a small page for the library's
// header, so that the system can place it on a large page's boundary (Linux does so for such
// mappings); otherwise it is bytes. Only address space is added: what is never written takes no
// memory.
std::size_t LargePageRoom(std::size_t bytes, std::size_t written);
// AdviseLargePages for the first written bytes of a block of capacity bytes, reserved as
// LargePageRoom gives: also the large page that holds the block's start, when only the C
// library's header lies before the block in it, and the large page that holds the end of the
// written bytes, as far as the block holds it. So every page written is a large one, at the cost
// of less than a large page of memory that is never written.
void AdviseLargePagesForWriting(void* data, std::size_t capacity, std::size_t written);

// A block of memory that is about to be written: where it starts, and how many of its bytes.
struct WrittenBlock {
    void* data = nullptr;
    std::size_t bytes = 0;
};

// For blocks that are all written soon and that the C library placed side by side, in whatever
// order: between the end of one and the start of the next at most its header and the rounding of
// a block it mapped on its own to whole small pages. Blocks too small to fill a large page each are
// then written on large pages together: the whole large pages of their span are made large ones,
// also those whose small pages already hold a header. Memory outside the span is never concerned,
// nor are blocks that do not lie side by side.
void AdviseLargePagesSideBySide(std::vector<WrittenBlock> blocks);

// Maps the whole pages of a block that is about to be written, in one call: far cheaper than the
// page faults its first writes would cost one page after the other. Only for memory that is all
// written soon after, as every page counts as used from then on. Systems that do not offer it
// leave the block as it is. False when the system could not map the pages (the block is then
// mapped by its first writes as usual).
bool MapForWriting(void* data, std::size_t bytes);

// Whether a block about to be written is given the room LargePageRoom gives (address space beyond
// its bytes, so that the pages it is written on are large ones) or only the room its bytes need.
enum class SpareRoom {
    // When that adds at most a large page and the process can be given all of it.
    AtMostALargePage,
    // When the process can be given all of it.
    WhenAvailable,
    // The caller weighed the room of all its blocks together (SpareRoomForAll).
    Granted,
    Refused,
};

// A block to be reserved: its bytes, and how many of them, from the first on, are written soon.
struct PlannedBlock {
    std::size_t bytes = 0;
    std::size_t written = 0;
};

// For blocks reserved together: Granted when the process can be given the large-page room of all of
// them, otherwise (also when none of them takes more than its bytes) Refused.
SpareRoom SpareRoomForAll(const std::vector<PlannedBlock>& blocks);

// Room in bytes for a block of bytes whose first written bytes are written soon, by the rule.
std::size_t RoomForWriting(std::size_t bytes, std::size_t written, SpareRoom rule);

// Reserves room in samples, still empty, for count samples whose first written ones are written
// soon, as RoomForWriting gives by the rule, and advises large pages for those
// (AdviseLargePagesForWriting): with the room LargePageRoom gives, every page they are written on
// is a large one. Only address space and advice: no page is mapped, so room for samples that never
// come takes no memory. Throws std::bad_alloc as reserve does.
void ReserveForWriting(std::vector<std::int16_t>& samples, std::size_t count, std::size_t written, SpareRoom rule);
// All count samples written soon, the block weighed alone: SpareRoom::AtMostALargePage.
void ReserveForWriting(std::vector<std::int16_t>& samples, std::size_t count);
// A block of at least bytes, not cleared, all of whose bytes are written soon: room and advice as
// ReserveForWriting gives. Throws std::bad_alloc.
std::unique_ptr<unsigned char[]> AllocateForWriting(std::size_t bytes, SpareRoom rule);

} // namespace ZEVO::Core
