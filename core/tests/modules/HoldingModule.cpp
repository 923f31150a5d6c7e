#include "core/HeldMemory.h"

#include <unistd.h>

#include <cstdint>
#include <string>

// A library that keeps memory outside any document, as a reader keeps what it read at recognition.
namespace {
std::string g_kept;
void (*g_released)() = nullptr;
// Set when the library's statics end (g_kept with them): a release after that would work on a
// string that is gone.
bool g_statics_ended = false;
struct CMarksStaticsEnded
{
    ~CMarksStaticsEnded() { g_statics_ended = true; }
} g_marksStaticsEnded;
} // namespace

// Keeps bytes and records the hold; released() is called when the hold is given back.
extern "C" __attribute__((visibility("default"))) void KeepBytes(std::uint64_t bytes, void (*released)())
{
    g_kept.assign(bytes, 'k');
    g_released = released;
    ZEVO::Core::HoldMemory(&g_kept, g_kept.size(), [] {
        if (g_statics_ended) {
            const char text[] = "the hold was released after the library's statics ended\n";
            [[maybe_unused]] const auto written = write(STDERR_FILENO, text, sizeof text - 1);
            _exit(3);
        }
        g_kept.clear();
        g_kept.shrink_to_fit();
        g_released();
    });
}
