// The settings of jemalloc, the heap of the programs that show the window, which it reads as it
// starts (MALLOC_CONF in the environment still changes them). The window's thread never gives
// memory back to the system nor waits while another thread does: jemalloc's background threads
// give back what the other threads freed, a slice at a time outside the locks a thread that
// allocates takes, whatever thread freed it and however large the block.
//
// - background_thread: those threads are on. Without them the threads that free or allocate
//   would give back what is due on their own, the window's among them.
// - dirty_decay_ms: freed pages stay for reuse for about a second, then go back gradually: the
//   memory of a study or recording closed is back within a few seconds (about two). Only what is
//   allocated again within that second takes them without faulting them in (the next study's rows,
//   the next recording read at once after a close); a recording opened at a reviewer's pace, seconds
//   after the last was closed, maps its samples afresh (an hour of 12 leads: some 10,600 pages,
//   0.2-0.4 s more for the open; see PoolReopen in Lib-PluginSystem/tests).
// - muzzy_decay_ms 0: pages given back are really gone from the process's resident memory, not
//   only marked for the system to take when it runs short.
// - oversize_threshold 0: jemalloc's own arena for blocks from 8 MB on gives each back at once on
//   the thread that frees it (a study tree's row list of tens of megabytes freed by the window's
//   thread); without it those blocks go back in the background like all others.

#include "core/JemallocControl.h"

#include <cstddef>
#include <cstdint>

extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0,oversize_threshold:0";
}

namespace {

// jemalloc makes its first arena, the one of the thread that allocates first (the window's), before
// it reads oversize_threshold: that arena keeps jemalloc's own bound of 8 MB, and gives back a
// freed block at once on the thread that frees it wherever the block and the free memory beside it
// come to that much together. The window's thread would then give back what a closed hour-long
// recording freed (its leads lie side by side) while it frees it, and the next open would fault it
// all in again. That arena's bound is set past every block jemalloc hands out, as the arenas made
// later have it.
const bool FirstArenaGivesBackInTheBackground = [] {
    std::size_t never = SIZE_MAX;
    return mallctl("arena.0.oversize_threshold", nullptr, nullptr, &never, sizeof never) == 0;
}();

} // namespace
