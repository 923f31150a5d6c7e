#include "Source/CLeavingDocuments.h"

#include <chrono>
#include <utility>

CLeavingDocuments::CLeavingDocuments(ZEVO::PluginSystem::CDocumentPool::Entries entries)
{
    m_giveBack.emplace();
    m_entries = std::move(entries);
}

bool CLeavingDocuments::FreeSlice()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(MaxSliceMs);
    for (std::size_t freed = 0; !m_entries.empty() && freed < MaxPerSlice && Clock::now() < end; ++freed)
        m_entries.erase(m_entries.begin());
    if (!m_entries.empty())
        return false;
    m_giveBack.reset();
    return true;
}

void CLeavingDocuments::FreeAll(const std::function<void(const std::function<void()>&)>& onGuiThread)
{
    bool done = false;
    while (!done)
        onGuiThread([this, &done] { done = FreeSlice(); });
}
