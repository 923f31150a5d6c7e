#include "core/HeldMemory.h"

#include <cstdint>
#include <string>

// A library that keeps memory outside any document, as a reader keeps what it read at recognition.
namespace {
std::string g_kept;
void (*g_released)() = nullptr;
} // namespace

// Keeps bytes and records the hold; released() is called when the hold is given back.
extern "C" __attribute__((visibility("default"))) void KeepBytes(std::uint64_t bytes, void (*released)())
{
    g_kept.assign(bytes, 'k');
    g_released = released;
    ZEVO::Core::HoldMemory(&g_kept, g_kept.size(), [] {
        g_kept.clear();
        g_kept.shrink_to_fit();
        g_released();
    });
}
