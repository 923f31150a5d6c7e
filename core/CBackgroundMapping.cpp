/*
 * Cuts the given blocks down to their whole pages and passes them to MapForWriting ahead of the
 * writer: at once when they are small in all, otherwise on a thread that goes round the blocks one
 * step at a time. The thread owns its list of pages and shares nothing but a stop token with the
 * object, so no lock is needed.
 */
#include "core/CBackgroundMapping.h"

#include "core/LargeMemory.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <unistd.h>

namespace ZEVO::Core {

namespace {

// The whole pages of each block, as page-aligned ranges.
std::vector<CBackgroundMapping::Block> WholePages(const std::vector<CBackgroundMapping::Block>& blocks, std::uintptr_t page)
{
    std::vector<CBackgroundMapping::Block> pages;
    for (const CBackgroundMapping::Block& block : blocks) {
        const auto begin = reinterpret_cast<std::uintptr_t>(block.data);
        if (!block.data || block.bytes < page)
            continue;
        // The start is rounded up and the end down, so no byte outside the block is in the range.
        // With pages of 4096, a block of 8192 bytes at 4100 gives 8192 to 12288, a single page.
        const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
        const std::uintptr_t last = (begin + block.bytes) & ~(page - 1);
        if (last > first)
            pages.push_back({reinterpret_cast<void*>(first), last - first});
    }
    return pages;
}

void MapInTurns(const std::stop_token& stop, const std::vector<CBackgroundMapping::Block>& pages, std::size_t step)
{
    // Set again by each block that reaches this offset; a round in which none does ends the loop.
    bool left = true;
    for (std::size_t offset = 0; left; offset += step) {
        left = false;
        for (const CBackgroundMapping::Block& block : pages) {
            if (stop.stop_requested())
                return;
            if (offset >= block.bytes)
                continue;
            if (!MapForWriting(static_cast<char*>(block.data) + offset, std::min(step, block.bytes - offset)))
                return; // the system cannot map ahead: the writer's faults map the rest
            left = true;
        }
    }
}

} // namespace

CBackgroundMapping::CBackgroundMapping(std::vector<Block> blocks, std::size_t step)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // The masks need a power of two. A failed sysconf gives -1, all bits set, which is turned away
    // here too.
    if (page == 0 || (page & (page - 1)) != 0)
        return;
    std::vector<Block> pages = WholePages(blocks, page);
    std::size_t total = 0;
    for (const Block& block : pages)
        total += block.bytes;
    if (total < ThreadFrom) {
        for (const Block& block : pages)
            MapForWriting(block.data, block.bytes);
        return;
    }
    // Whole pages per turn, so that no page falls between two turns.
    step = std::max<std::size_t>(page, step & ~(page - 1));
    try {
        m_thread = std::jthread([pages = std::move(pages), step](const std::stop_token& stop) { MapInTurns(stop, pages, step); });
    } catch (const std::system_error&) {
        // No thread to spare: the writer's faults map the blocks.
    }
}

CBackgroundMapping::~CBackgroundMapping()
{
    Stop();
}

void CBackgroundMapping::Stop()
{
    // After the join the thread is no longer joinable, so a second call ends here.
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_thread.join();
}

} // namespace ZEVO::Core
