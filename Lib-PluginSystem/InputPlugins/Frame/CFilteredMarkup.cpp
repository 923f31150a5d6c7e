#include "Lib-PluginSystem/InputPlugins/Frame/CFilteredMarkup.h"

#include "core/HeldMemory.h"

#include <mutex>
#include <utility>

namespace ZEVO::InputPlugins {

namespace {

// Recognition and loading may run on different threads.
std::mutex g_keptMutex;
std::shared_ptr<const CFilteredMarkup> g_kept;

} // namespace

CFilteredMarkup::CFilteredMarkup(std::string path, Core::FileStamp stamp, std::string markup, CWaveformFilter filter,
                                 std::uint64_t through)
    : m_path(std::move(path)), m_stamp(stamp), m_markup(std::move(markup)), m_filter(std::move(filter)),
      m_through(through)
{
}

void CFilteredMarkup::Keep(std::shared_ptr<const CFilteredMarkup> markup)
{
    const std::lock_guard<std::mutex> lock(g_keptMutex);
    g_kept = std::move(markup);
    // Counted as the process's memory while it is kept, and given back when no document wants
    // it; recorded under the lock, so the record always names the markup kept now. A release
    // that comes after another markup took this one's place leaves that one be.
    if (const CFilteredMarkup* kept = g_kept.get()) {
        Core::HoldMemory(&g_kept, kept->m_markup.capacity(), [kept] {
            const std::lock_guard<std::mutex> lock(g_keptMutex);
            if (g_kept.get() == kept)
                g_kept.reset();
        });
    } else {
        Core::ForgetMemory(&g_kept);
    }
}

std::shared_ptr<const CFilteredMarkup> CFilteredMarkup::Kept(const std::string& path,
                                                             const std::vector<WaveformPlace>& places)
{
    return KeptOf(path, places, false);
}

std::shared_ptr<const CFilteredMarkup> CFilteredMarkup::KeptHead(const std::string& path,
                                                                 const std::vector<WaveformPlace>& places)
{
    return KeptOf(path, places, true);
}

std::shared_ptr<const CFilteredMarkup> CFilteredMarkup::KeptOf(const std::string& path,
                                                               const std::vector<WaveformPlace>& places, bool head)
{
    std::shared_ptr<const CFilteredMarkup> kept;
    {
        const std::lock_guard<std::mutex> lock(g_keptMutex);
        kept = g_kept;
    }
    if (!kept || kept->m_path != path || kept->m_filter.Places() != places || (kept->m_through != WholeFile) != head)
        return nullptr;
    const Core::FileStamp now = Core::StampOf(path);
    if (!now.exists || !now.IsSameState(kept->m_stamp))
        return nullptr;
    return kept;
}

} // namespace ZEVO::InputPlugins
