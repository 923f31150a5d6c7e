#include "core/CStudyRecordHeap.h"

#include <pthread.h>
#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace ZEVO::Core {

namespace {

// Blocks are carved from chunks of 1 MB mapped from the system, each at an address that is a
// multiple of its size, so that a table of chunk numbers tells the heap's blocks from all others
// without a lock. A block has a header of 16 bytes before it that names its size class; classes
// step by 16 bytes.
constexpr std::size_t ChunkShift = 20;
constexpr std::size_t ChunkBytes = std::size_t(1) << ChunkShift;
constexpr std::size_t HeaderBytes = 16;
constexpr std::size_t ClassStep = 16;
constexpr std::size_t ClassCount = CStudyRecordHeap::MaxBlock / ClassStep;
// Chunk numbers of a 47-bit address space, in leaves of 2^14 bits.
constexpr std::size_t LeafShift = 14;
constexpr std::size_t LeafWords = (std::size_t(1) << LeafShift) / 64;
constexpr std::size_t RootEntries = std::size_t(1) << (47 - ChunkShift - LeafShift);

struct FreeBlock
{
    FreeBlock* next;
};

// 16 bytes, so that the block after it keeps new's alignment.
struct alignas(16) Header
{
    std::size_t sizeClass;
};
static_assert(sizeof(Header) == HeaderBytes);

using Leaf = std::array<std::atomic<std::uint64_t>, LeafWords>;

// Made once, never ended: blocks may be freed while the process's static objects end.
class CHeap
{
public:
    static CHeap& Instance()
    {
        static CHeap* const heap = [] {
            static CHeap instance;
            // A child made while another thread held the lock would wait on it for ever.
            pthread_atfork([] { Instance().m_lock.lock(); }, [] { Instance().m_lock.unlock(); },
                           [] { Instance().m_lock.unlock(); });
            return &instance;
        }();
        return *heap;
    }

    void* Allocate(std::size_t bytes) noexcept
    {
        const std::size_t sizeClass = (bytes + ClassStep - 1) / ClassStep;
        const std::size_t index = sizeClass == 0 ? 0 : sizeClass - 1;
        const std::size_t blockBytes = HeaderBytes + (index + 1) * ClassStep;
        const std::lock_guard lock(m_lock);
        void* block = nullptr;
        if (FreeBlock* free = m_free[index]) {
            m_free[index] = free->next;
            block = free;
        } else {
            if (m_left < blockBytes && !NewChunk())
                return nullptr;
            auto* header = reinterpret_cast<Header*>(m_next);
            header->sizeClass = index;
            block = m_next + HeaderBytes;
            m_next += blockBytes;
            m_left -= blockBytes;
        }
        m_inUse += blockBytes;
        ++m_taken;
        return block;
    }

    void Free(void* block) noexcept
    {
        const auto* header = reinterpret_cast<const Header*>(static_cast<char*>(block) - HeaderBytes);
        const std::size_t index = header->sizeClass;
        const std::lock_guard lock(m_lock);
        auto* free = static_cast<FreeBlock*>(block);
        free->next = m_free[index];
        m_free[index] = free;
        m_inUse -= HeaderBytes + (index + 1) * ClassStep;
    }

    bool Owns(const void* block) const noexcept
    {
        const std::uintptr_t chunk = reinterpret_cast<std::uintptr_t>(block) >> ChunkShift;
        const std::size_t root = chunk >> LeafShift;
        if (root >= RootEntries)
            return false;
        const Leaf* leaf = m_root[root].load(std::memory_order_acquire);
        if (leaf == nullptr)
            return false;
        const std::size_t bit = chunk & ((std::size_t(1) << LeafShift) - 1);
        return ((*leaf)[bit / 64].load(std::memory_order_relaxed) >> (bit % 64)) & 1;
    }

    std::size_t InUse()
    {
        const std::lock_guard lock(m_lock);
        return m_inUse;
    }

    std::size_t Mapped()
    {
        const std::lock_guard lock(m_lock);
        return m_mapped;
    }

    std::uint64_t Taken()
    {
        const std::lock_guard lock(m_lock);
        return m_taken;
    }

private:
    CHeap() = default;

    // Under the lock: maps the next chunk and enters it in the table. What was left of the last
    // chunk, less than a block, stays unused.
    bool NewChunk() noexcept
    {
        void* mapped = mmap(nullptr, 2 * ChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            return false;
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + ChunkBytes - 1) & ~(ChunkBytes - 1);
        if (aligned > start)
            munmap(mapped, aligned - start);
        if (const std::uintptr_t end = start + 2 * ChunkBytes; end > aligned + ChunkBytes)
            munmap(reinterpret_cast<void*>(aligned + ChunkBytes), end - aligned - ChunkBytes);
        const std::uintptr_t chunk = aligned >> ChunkShift;
        const std::size_t root = chunk >> LeafShift;
        if (root >= RootEntries) {
            munmap(reinterpret_cast<void*>(aligned), ChunkBytes);
            return false;
        }
        Leaf* leaf = m_root[root].load(std::memory_order_relaxed);
        if (leaf == nullptr) {
            void* leafMemory = mmap(nullptr, sizeof(Leaf), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (leafMemory == MAP_FAILED) {
                munmap(reinterpret_cast<void*>(aligned), ChunkBytes);
                return false;
            }
            // Zeroed by the system: no chunk of the leaf is the heap's yet.
            leaf = static_cast<Leaf*>(leafMemory);
            m_root[root].store(leaf, std::memory_order_release);
        }
        const std::size_t bit = chunk & ((std::size_t(1) << LeafShift) - 1);
        (*leaf)[bit / 64].fetch_or(std::uint64_t(1) << (bit % 64), std::memory_order_release);
        m_next = reinterpret_cast<char*>(aligned);
        m_left = ChunkBytes;
        m_mapped += ChunkBytes;
        return true;
    }

    std::mutex m_lock;
    std::array<FreeBlock*, ClassCount> m_free{};
    char* m_next = nullptr;
    std::size_t m_left = 0;
    std::size_t m_inUse = 0;
    std::size_t m_mapped = 0;
    std::uint64_t m_taken = 0;
    std::array<std::atomic<Leaf*>, RootEntries> m_root{};
};

thread_local int t_scopes __attribute__((tls_model("initial-exec"))) = 0;

} // namespace

CStudyRecordHeap::CScope::CScope()
{
    ++t_scopes;
}

CStudyRecordHeap::CScope::~CScope()
{
    --t_scopes;
}

bool CStudyRecordHeap::InScope() noexcept
{
    return t_scopes > 0;
}

void* CStudyRecordHeap::Allocate(std::size_t bytes) noexcept
{
    if (bytes > MaxBlock)
        return nullptr;
    return CHeap::Instance().Allocate(bytes);
}

bool CStudyRecordHeap::Owns(const void* block) noexcept
{
    return block != nullptr && CHeap::Instance().Owns(block);
}

void CStudyRecordHeap::Free(void* block) noexcept
{
    CHeap::Instance().Free(block);
}

std::size_t CStudyRecordHeap::BytesInUse() noexcept
{
    return CHeap::Instance().InUse();
}

std::size_t CStudyRecordHeap::BytesMapped() noexcept
{
    return CHeap::Instance().Mapped();
}

std::uint64_t CStudyRecordHeap::BlocksTaken() noexcept
{
    return CHeap::Instance().Taken();
}

} // namespace ZEVO::Core
