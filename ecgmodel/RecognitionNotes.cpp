#include "ecgmodel/RecognitionNotes.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace ZEVO::RecognitionNotes {

namespace {

struct Refusal {
    std::string path;
    std::string reason;
};
thread_local std::optional<Refusal> t_refusal;

struct Hold {
    std::uint64_t bytes = 0;
    std::function<void()> release;
};
std::mutex g_holdsMutex;
std::map<const void*, Hold> g_holds;

} // namespace

void NoteRefusal(const std::string& path, const std::string& reason)
{
    if (!t_refusal)
        t_refusal = Refusal{path, reason};
}

std::optional<std::string> TakeRefusal(const std::string& path)
{
    std::optional<Refusal> refusal = std::move(t_refusal);
    t_refusal.reset();
    if (refusal && refusal->path == path)
        return refusal->reason;
    return std::nullopt;
}

void ClearRefusals()
{
    t_refusal.reset();
}

void HoldMemory(const void* owner, std::uint64_t bytes, std::function<void()> release)
{
    std::lock_guard<std::mutex> lock(g_holdsMutex);
    g_holds[owner] = Hold{bytes, std::move(release)};
}

void ForgetMemory(const void* owner)
{
    std::lock_guard<std::mutex> lock(g_holdsMutex);
    g_holds.erase(owner);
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
    std::vector<std::function<void()>> releases;
    {
        std::lock_guard<std::mutex> lock(g_holdsMutex);
        for (auto& hold : g_holds)
            releases.push_back(std::move(hold.second.release));
        g_holds.clear();
    }
    for (auto& release : releases)
        if (release)
            release();
}

} // namespace ZEVO::RecognitionNotes
