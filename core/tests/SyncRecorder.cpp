#include "core/tests/SyncRecorder.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>

namespace {

std::mutex g_syncRecordLock;
std::vector<std::string>* g_syncedPaths = nullptr;

std::string SyncedPathOf(int descriptor)
{
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

} // namespace

// Takes the place of the C library's fsync in the whole test program.
extern "C" int fsync(int descriptor)
{
    using Sync = int (*)(int);
    static const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fsync"));
    {
        const std::lock_guard<std::mutex> lock(g_syncRecordLock);
        if (g_syncedPaths)
            g_syncedPaths->push_back(SyncedPathOf(descriptor));
    }
    return real(descriptor);
}

// Takes the place of the C library's syncfs in the whole test program; noted as "file system of"
// and the path of what it was asked through.
extern "C" int syncfs(int descriptor)
{
    using Sync = int (*)(int);
    static const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "syncfs"));
    {
        const std::lock_guard<std::mutex> lock(g_syncRecordLock);
        if (g_syncedPaths)
            g_syncedPaths->push_back("file system of " + SyncedPathOf(descriptor));
    }
    return real(descriptor);
}

namespace ZEVO::Testing {

CSyncRecorder::CSyncRecorder()
{
    const std::lock_guard<std::mutex> lock(g_syncRecordLock);
    g_syncedPaths = new std::vector<std::string>;
}

CSyncRecorder::~CSyncRecorder()
{
    const std::lock_guard<std::mutex> lock(g_syncRecordLock);
    delete g_syncedPaths;
    g_syncedPaths = nullptr;
}

std::vector<std::string> CSyncRecorder::Synced() const
{
    const std::lock_guard<std::mutex> lock(g_syncRecordLock);
    return *g_syncedPaths;
}

} // namespace ZEVO::Testing
