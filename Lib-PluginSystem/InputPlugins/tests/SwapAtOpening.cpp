#include "Lib-PluginSystem/InputPlugins/tests/SwapAtOpening.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cstdarg>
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
void BeforeOpening(const char* name)
{
    if (!g_armed.load())
        return;
    const std::lock_guard<std::mutex> lock(g_swapLock);
    if (g_swap == nullptr || name == nullptr || g_swap->path != name)
        return;
    if (++g_swap->openings == g_swap->swapAt)
        g_swap->swapped = std::rename(g_swap->replacement.c_str(), g_swap->path.c_str()) == 0;
}

template <typename Function>
Function RealFunction(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The mode argument is there only when the flags create a file.
mode_t ModeOf(int flags, std::va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

} // namespace

// These take the place of the C library's functions in the whole test program. On this platform a
// file's offsets are 64-bit either way: the 64 names are the same functions.
extern "C" int open(const char* name, int flags, ...)
{
    static const auto real = RealFunction<int (*)(const char*, int, ...)>("open");
    std::va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    BeforeOpening(name);
    return real(name, flags, mode);
}

extern "C" int openat(int folder, const char* name, int flags, ...)
{
    static const auto real = RealFunction<int (*)(int, const char*, int, ...)>("openat");
    std::va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    BeforeOpening(name);
    return real(folder, name, flags, mode);
}

extern "C" std::FILE* fopen(const char* name, const char* how)
{
    static const auto real = RealFunction<std::FILE* (*)(const char*, const char*)>("fopen");
    BeforeOpening(name);
    return real(name, how);
}

extern "C" int open64(const char* name, int flags, ...) __attribute__((alias("open")));
extern "C" int openat64(int folder, const char* name, int flags, ...) __attribute__((alias("openat")));
extern "C" std::FILE* fopen64(const char* name, const char* how) __attribute__((alias("fopen")));

namespace ZEVO::Testing {

CSwapAtOpening::CSwapAtOpening(const std::string& path, const std::string& replacement, unsigned swapAt)
{
    const std::lock_guard<std::mutex> lock(g_swapLock);
    if (g_swap != nullptr)
        throw std::logic_error("one swap at a time");
    g_swap = new SwapState{path, replacement, swapAt};
    g_armed = true;
}

CSwapAtOpening::~CSwapAtOpening()
{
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
