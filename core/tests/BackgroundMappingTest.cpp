#include "core/CBackgroundMapping.h"

#include "core/LargeMemory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace ZEVO::Core;

namespace {

std::uint8_t Pattern(std::size_t block, std::size_t i)
{
    return static_cast<std::uint8_t>(i * 7 + block * 13 + 3);
}

// How many of the whole pages of the bytes are resident, and of how many; nothing when the system
// cannot tell.
std::optional<std::pair<std::size_t, std::size_t>> ResidentPages(const void* data, std::size_t bytes)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (last <= first)
        return std::make_pair(std::size_t(0), std::size_t(0));
    std::vector<unsigned char> pages((last - first) / page);
    if (mincore(reinterpret_cast<void*>(first), last - first, pages.data()) != 0)
        return std::nullopt;
    std::size_t resident = 0;
    for (const unsigned char flags : pages)
        resident += flags & 1;
    return std::make_pair(resident, pages.size());
}

// Whether every whole page of the bytes is resident.
bool Resident(const std::uint8_t* data, std::size_t bytes)
{
    const auto pages = ResidentPages(data, bytes);
    return pages && pages->first == pages->second;
}

// Fresh pages that, when they are given back, note how many more of them became resident in
// the moment before: none, unless something still maps them.
class CWatchedBlock
{
public:
    CWatchedBlock(std::size_t size, std::optional<std::size_t>& mappedWhileGoing)
        : m_data(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)), m_bytes(size),
          m_mappedWhileGoing(mappedWhileGoing)
    {
        if (m_data == MAP_FAILED)
            throw std::bad_alloc();
    }
    ~CWatchedBlock()
    {
        const auto before = ResidentPages(m_data, m_bytes);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto after = ResidentPages(m_data, m_bytes);
        if (before && after)
            m_mappedWhileGoing = after->first - before->first;
        munmap(m_data, m_bytes);
    }
    CWatchedBlock(const CWatchedBlock&) = delete;
    CWatchedBlock& operator=(const CWatchedBlock&) = delete;

    CBackgroundMapping::Block Block() const { return {m_data, m_bytes}; }

private:
    void* m_data;
    std::size_t m_bytes;
    std::optional<std::size_t>& m_mappedWhileGoing;
};

} // namespace

// Blocks written while the thread maps them, at odd offsets and sizes, hold exactly what was
// written; stopping halfway or at the end leaves them as written too.
TEST(CBackgroundMapping, WritesBesideTheMappingAreKept)
{
    for (const std::size_t stopAfter : {std::size_t(0), std::size_t(1) << 20, ~std::size_t(0)}) {
        const std::size_t sizes[] = {(3u << 20) + 17, (5u << 20) + 4093, 1, (2u << 20) + 1};
        std::vector<std::vector<std::uint8_t>> storage;
        std::vector<CBackgroundMapping::Block> blocks;
        for (const std::size_t size : sizes) {
            storage.emplace_back();
            storage.back().reserve(size + 3);
            blocks.push_back({storage.back().data() + 3, size});
        }
        CBackgroundMapping mapping(blocks, 12345);
        EXPECT_TRUE(mapping.Running());
        // The writer fills the blocks side by side, as the full-disclosure reader does.
        for (std::size_t at = 0, written = 0;; at += 1000) {
            bool left = false;
            for (std::size_t b = 0; b < storage.size(); ++b) {
                auto& block = storage[b];
                for (std::size_t i = block.size(); i < std::min(at + 1000, sizes[b] + 3); ++i, ++written)
                    block.push_back(Pattern(b, i));
                left = left || block.size() < sizes[b] + 3;
            }
            if (written >= stopAfter)
                mapping.Stop();
            if (!left)
                break;
        }
        mapping.Stop();
        mapping.Stop();
        EXPECT_FALSE(mapping.Running());
        for (std::size_t b = 0; b < storage.size(); ++b) {
            std::size_t changed = 0;
            for (std::size_t i = 0; i < storage[b].size(); ++i)
                changed += storage[b][i] != Pattern(b, i);
            ASSERT_EQ(changed, 0u) << "block " << b << " stopped after " << stopAfter;
        }
    }
}

// A mapping left by an exception stops before its blocks go; small blocks are mapped at once on
// the calling thread, with no thread to wait for.
TEST(CBackgroundMapping, StopsWhenLeftAndMapsSmallBlocksAtOnce)
{
    std::optional<std::size_t> mappedWhileGoing;
    try {
        // Declared before the mapping, so it goes after it.
        CWatchedBlock block(64u << 20, mappedWhileGoing);
        CBackgroundMapping mapping({block.Block()}, 4096);
        EXPECT_TRUE(mapping.Running());
        throw std::runtime_error("parse failed");
    } catch (const std::runtime_error&) {
    }
    if (mappedWhileGoing) { // where the system tells which pages are resident
        EXPECT_EQ(*mappedWhileGoing, 0u) << "the mapping went on after it was left";
    }

    std::vector<std::uint8_t> small;
    small.reserve(256u << 10);
    CBackgroundMapping mapping({{small.data(), small.capacity()}, {nullptr, 1u << 20}});
    EXPECT_FALSE(mapping.Running());
    std::vector<std::uint8_t> probe;
    probe.reserve(64u << 10);
    if (MapForWriting(probe.data(), probe.capacity())) { // where the system maps ahead at all
        EXPECT_TRUE(Resident(small.data(), small.capacity()));
    }
    CBackgroundMapping nothing({});
    EXPECT_FALSE(nothing.Running());
}
