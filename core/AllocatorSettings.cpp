// The settings of jemalloc, the heap of the programs that show the window, which it reads as it
// starts (MALLOC_CONF in the environment still changes them). The window's thread never gives
// memory back to the system nor waits while another thread does: jemalloc's background threads
// give back what the other threads freed, a slice at a time outside the locks a thread that
// allocates takes, whatever thread freed it and however large the block.
//
// - background_thread: those threads are on. Without them the threads that free or allocate
//   would give back what is due on their own, the window's among them.
// - dirty_decay_ms: freed pages stay for reuse for about a second (the next recording opened or
//   the next study's rows take them again without faulting them in), then go back gradually: the
//   memory of a study closed is back within a few seconds.
// - muzzy_decay_ms 0: pages given back are really gone from the process's resident memory, not
//   only marked for the system to take when it runs short.
// - oversize_threshold 0: jemalloc's own arena for blocks from 8 MB on gives each back at once on
//   the thread that frees it (a study tree's row list of tens of megabytes freed by the window's
//   thread); without it those blocks go back in the background like all others.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000,muzzy_decay_ms:0,oversize_threshold:0";
}
