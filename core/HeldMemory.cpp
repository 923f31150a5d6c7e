#include "core/HeldMemory.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace ZEVO::Core {

namespace {

struct Hold {
    std::uint64_t bytes = 0;
    std::function<void()> release;
    const void* library = nullptr; // the loaded object that holds the owner; null when none does
};
// An owner with an exit release: the loaded object that holds it and its place in g_ownersAtExit.
struct Owner {
    const void* library = nullptr;
    std::size_t atExit = 0;
};
std::mutex g_holdsMutex;
std::map<const void*, Hold> g_holds;
// Every owner that held since its library was loaded, and the owners in the order their exit
// releases were registered (null where an owner's library was unloaded); both under g_holdsMutex.
std::map<const void*, Owner> g_ownersSeen;
std::vector<const void*> g_ownersAtExit;

// The loaded object (executable or library) whose memory holds address, as its link map.
const void* LibraryOfAddress(const void* address)
{
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
        return nullptr;
    return map;
}

// Takes the holds for which take answers true out of the record and releases them, outside the lock.
template <class Take>
void Release(Take take)
{
    std::vector<std::function<void()>> releases;
    {
        std::lock_guard<std::mutex> lock(g_holdsMutex);
        for (auto it = g_holds.begin(); it != g_holds.end();) {
            if (take(it->first, it->second)) {
                releases.push_back(std::move(it->second.release));
                it = g_holds.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& release : releases)
        if (release)
            release();
}

// An exit handler: releases the hold of the owner whose handler was registered last. Exit handlers
// run in the reverse order of their registration, so each call meets its own owner at the end.
void ReleaseLastOwnerAtExit()
{
    const void* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_holdsMutex);
        if (g_ownersAtExit.empty())
            return;
        owner = g_ownersAtExit.back();
        g_ownersAtExit.pop_back();
    }
    if (owner == nullptr)
        return;
    Release([owner](const void* held, const Hold&) { return held == owner; });
}

} // namespace

void HoldMemory(const void* owner, std::uint64_t bytes, std::function<void()> release)
{
    const void* library = LibraryOfAddress(owner);
    std::function<void()> replaced;
    std::lock_guard<std::mutex> lock(g_holdsMutex);
    // At process exit the statics of every library end, in the reverse order of their making,
    // before the kernel unloads its plugins (a function-local static made before any plugin was
    // loaded), and a release run then would work on statics already gone. A handler registered
    // after the owner was made runs before the owner ends, and releases the hold while its
    // library's code and statics are all there: one handler per owner, at its first hold.
    if (!g_ownersSeen.contains(owner)) {
        g_ownersAtExit.push_back(owner);
        if (std::atexit(ReleaseLastOwnerAtExit) == 0)
            g_ownersSeen[owner] = Owner{library, g_ownersAtExit.size() - 1};
        else
            g_ownersAtExit.pop_back();
    }
    Hold& hold = g_holds[owner];
    // What a release function keeps goes after the lock is given back: its owner may take locks
    // of its own as it goes.
    replaced = std::move(hold.release);
    hold = Hold{bytes, std::move(release), library};
}

void ForgetMemory(const void* owner)
{
    std::function<void()> forgotten;
    std::lock_guard<std::mutex> lock(g_holdsMutex);
    if (const auto found = g_holds.find(owner); found != g_holds.end()) {
        forgotten = std::move(found->second.release);
        g_holds.erase(found);
    }
}

std::uint64_t GetHeldMemory()
{
    std::lock_guard<std::mutex> lock(g_holdsMutex);
    std::uint64_t bytes = 0;
    for (const auto& hold : g_holds)
        bytes += hold.second.bytes;
    return bytes;
}

void ReleaseHeldMemory()
{
    Release([](const void*, const Hold&) { return true; });
}

void ReleaseHeldMemoryOf(void* library)
{
    link_map* map = nullptr;
    if (!library || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return;
    Release([map](const void*, const Hold& hold) { return hold.library == map; });
    // The library goes, and its statics with it: loaded again, perhaps at the same address, its
    // owners are made anew, after their old exit releases. Those would run after the new statics
    // ended, so they release nothing from now on, and each owner's next hold registers its own.
    std::lock_guard<std::mutex> lock(g_holdsMutex);
    for (auto it = g_ownersSeen.begin(); it != g_ownersSeen.end();) {
        if (it->second.library != map) {
            ++it;
            continue;
        }
        // Exit releases that already ran have taken their places.
        if (it->second.atExit < g_ownersAtExit.size() && g_ownersAtExit[it->second.atExit] == it->first)
            g_ownersAtExit[it->second.atExit] = nullptr;
        it = g_ownersSeen.erase(it);
    }
}

} // namespace ZEVO::Core
