/*
 * Defines the C library's opening functions again, so that calls to them in the test program
 * arrive here first. Each one runs the before-hook and then calls the real function found through
 * dlsym; open and open64 also hand a new descriptor to the after-hook. Both hooks are atomics
 * shared by all threads and swapped by the setters at the end.
 */
#include "core/tests/OpenInterposer.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace {

std::atomic<ZEVO::Testing::BeforeOpening> g_beforeOpening{nullptr};
std::atomic<ZEVO::Testing::AfterOpen> g_afterOpen{nullptr};

template <typename Function>
Function RealFunction(const char* name)
{
    // RTLD_NEXT looks past this object for the next definition; calling the name directly would
    // come straight back here without end.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The mode argument of an open, which is there only where the flags make a file.
mode_t ModeOf(int flags, std::va_list arguments)
{
    // va_arg may only be read when the caller passed a mode. O_TMPFILE holds several bits,
    // O_DIRECTORY among them, so the whole pattern is compared; a plain O_DIRECTORY opening passes
    // no mode and yields 0.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

void Before(const char* name)
{
    // One load serves both the test and the call, so a hook taken away meanwhile by another thread
    // cannot lead to a null call.
    if (const ZEVO::Testing::BeforeOpening hook = g_beforeOpening.load())
        hook(name);
}

int Opened(int descriptor)
{
    if (descriptor < 0)
        return descriptor;
    if (const ZEVO::Testing::AfterOpen hook = g_afterOpen.load()) {
        // The hook may make system calls that change errno; the caller must see it as the real
        // open left it.
        const int saved = errno;
        hook(descriptor);
        errno = saved;
    }
    return descriptor;
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using StreamFunction = std::FILE* (*)(const char*, const char*);

} // namespace

extern "C" int open(const char* name, int flags, ...)
{
    std::va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    static const auto real = RealFunction<OpenFunction>("open");
    Before(name);
    return Opened(real(name, flags, mode));
}

extern "C" int open64(const char* name, int flags, ...)
{
    std::va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    static const auto real = RealFunction<OpenFunction>("open64");
    Before(name);
    return Opened(real(name, flags, mode));
}

extern "C" int openat(int folder, const char* name, int flags, ...)
{
    std::va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    static const auto real = RealFunction<OpenAtFunction>("openat");
    Before(name);
    // The after-hook covers only open and open64, so this descriptor is returned without going
    // through Opened.
    return real(folder, name, flags, mode);
}

extern "C" int openat64(int folder, const char* name, int flags, ...)
{
    std::va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    static const auto real = RealFunction<OpenAtFunction>("openat64");
    Before(name);
    return real(folder, name, flags, mode);
}

extern "C" std::FILE* fopen(const char* name, const char* how)
{
    static const auto real = RealFunction<StreamFunction>("fopen");
    Before(name);
    return real(name, how);
}

extern "C" std::FILE* fopen64(const char* name, const char* how)
{
    static const auto real = RealFunction<StreamFunction>("fopen64");
    Before(name);
    return real(name, how);
}

namespace ZEVO::Testing {

BeforeOpening SetBeforeOpening(BeforeOpening hook)
{
    // exchange puts the new hook in and returns the old one in a single step, so a caller can
    // restore it later.
    return g_beforeOpening.exchange(hook);
}

AfterOpen SetAfterOpen(AfterOpen hook)
{
    return g_afterOpen.exchange(hook);
}

} // namespace ZEVO::Testing
