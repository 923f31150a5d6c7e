#include "Lib-PluginSystem/InputPlugins/tests/SwapAtOpening.h"

#include "core/tests/OpenInterposer.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace {

// Whether a swap is set: the lock is taken only then, so that a child forked while another thread
// opens a file never finds it held.
std::atomic<bool> g_armed{false};
std::mutex g_swapLock;
struct SwapState
{
    std::string path;
    std::string replacement;
    unsigned swapAt = 0;
    unsigned openings = 0;
    bool swapped = false;
};
SwapState* g_swap = nullptr;

// Counts an opening of name; the replacement goes to the watched path right before the opening
// numbered swapAt.
void CountOpening(const char* name)
{
    if (!g_armed.load())
        return;
    const std::lock_guard<std::mutex> lock(g_swapLock);
    if (g_swap == nullptr || name == nullptr || g_swap->path != name)
        return;
    if (++g_swap->openings == g_swap->swapAt)
        g_swap->swapped = std::rename(g_swap->replacement.c_str(), g_swap->path.c_str()) == 0;
}

} // namespace

namespace ZEVO::Testing {

CSwapAtOpening::CSwapAtOpening(const std::string& path, const std::string& replacement, unsigned swapAt)
{
    const std::lock_guard<std::mutex> lock(g_swapLock);
    if (g_swap != nullptr)
        throw std::logic_error("one swap at a time");
    g_swap = new SwapState{path, replacement, swapAt};
    g_armed = true;
    SetBeforeOpening(&CountOpening);
}

CSwapAtOpening::~CSwapAtOpening()
{
    SetBeforeOpening(nullptr);
    const std::lock_guard<std::mutex> lock(g_swapLock);
    g_armed = false;
    delete g_swap;
    g_swap = nullptr;
}

unsigned CSwapAtOpening::Openings() const
{
    const std::lock_guard<std::mutex> lock(g_swapLock);
    return g_swap->openings;
}

bool CSwapAtOpening::Swapped() const
{
    const std::lock_guard<std::mutex> lock(g_swapLock);
    return g_swap->swapped;
}

} // namespace ZEVO::Testing
