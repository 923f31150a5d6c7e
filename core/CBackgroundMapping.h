#pragma once

#include <cstddef>
#include <thread>
#include <vector>

namespace ZEVO::Core {

// Maps the pages of blocks that are about to be written on a thread of its own, while the caller
// goes on writing them: the first touch of fresh memory costs the writer little once the thread
// has gone ahead of it. The blocks are mapped a step of each in turn, as a writer that fills them
// side by side reaches them. Mapping never changes what the memory holds, so the caller may write
// any byte of the blocks at any time. The blocks must stay allocated until Stop() returns or the
// object is destroyed; both stop the thread and wait for it.
//
// Small blocks (a few MB in all) are mapped at once on the calling thread, as a thread costs more
// than it saves there; systems that cannot map ahead leave the blocks as they are.
class CBackgroundMapping final {
public:
    struct Block {
        void* data = nullptr;
        std::size_t bytes = 0;
    };

    explicit CBackgroundMapping(std::vector<Block> blocks, std::size_t step = DefaultStep);
    ~CBackgroundMapping();
    CBackgroundMapping(const CBackgroundMapping&) = delete;
    CBackgroundMapping& operator=(const CBackgroundMapping&) = delete;

    // Stops mapping what is left and waits for the thread. Idempotent.
    void Stop();

    // Whether a thread maps the blocks (false once stopped, for small blocks and where threads fail).
    bool Running() const { return m_thread.joinable(); }

    // Bytes of each block mapped in one turn.
    static constexpr std::size_t DefaultStep = 64u << 10;
    // Blocks below this many bytes in all are mapped on the calling thread.
    static constexpr std::size_t ThreadFrom = 4u << 20;

private:
    std::jthread m_thread;
};

} // namespace ZEVO::Core
