#include "core/CGiveBackFreedMemory.h"

#include "core/LargeMemory.h"

#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace ZEVO::Core {

namespace {

// Gives the C library's free memory back to the system on a thread of its own: for the heap of a
// large study that takes the system some hundred milliseconds (about 0.3 s for 1.5 GB), which the
// thread that closed the documents, the window's, does not wait for. The library locks each heap
// while it gives back its free memory, so the other threads meanwhile only wait where they
// allocate from that very heap.
class CFreedMemoryGiver
{
public:
    // Made once and never ended: its thread may be waiting for work when the process exits, and
    // documents may be closed while the process's static objects end.
    static CFreedMemoryGiver& Instance()
    {
        static CFreedMemoryGiver* const giver = new CFreedMemoryGiver;
        return *giver;
    }

    void Request()
    {
        std::unique_lock lock(m_mutex);
        m_pending = true;
        if (!m_started) {
            try {
                std::thread(&CFreedMemoryGiver::Run, this).detach();
                m_started = true;
            } catch (const std::system_error&) {
                // Without a thread of its own, the memory goes back here and now.
                m_pending = false;
                lock.unlock();
                GiveBack();
                lock.lock();
                ++m_count;
                return;
            }
        }
        m_wake.notify_one();
    }

    void Wait()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return !m_pending && !m_running; });
    }

    bool Busy()
    {
        const std::lock_guard lock(m_mutex);
        return m_pending || m_running;
    }

    std::uint64_t Count()
    {
        const std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    static void GiveBack()
    {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }

    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_pending; });
            m_pending = false;
            m_running = true;
            lock.unlock();
            GiveBack();
            lock.lock();
            m_running = false;
            ++m_count;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    bool m_started = false;
    bool m_pending = false;
    bool m_running = false;
    // Give-backs ended.
    std::uint64_t m_count = 0;
};

} // namespace

CGiveBackFreedMemory::CGiveBackFreedMemory(std::uint64_t leaving)
    : CGiveBackFreedMemory(leaving, FreedMemoryKeptForReuse)
{
}

CGiveBackFreedMemory::CGiveBackFreedMemory(std::uint64_t leaving, std::uint64_t kept)
    : m_leaving(leaving)
    , m_kept(kept)
{
#if defined(__GLIBC__)
    // The free top of the heap of another thread (a worker's) goes back only as blocks are
    // freed, and only past the bound: giving back all of it afterwards would not reach it. While
    // this lives, the bound is what the caller keeps.
    if (m_kept < FreedMemoryKeptForReuse) {
        KeepFreedMemoryForReuse();
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(m_kept));
    }
#endif
}

CGiveBackFreedMemory::~CGiveBackFreedMemory()
{
#if defined(__GLIBC__)
    // Less than that is what the next recording takes again, as the bound keeps it (unless the
    // caller gave up what it freed, kept 0).
    if (m_kept < FreedMemoryKeptForReuse)
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(FreedMemoryKeptForReuse));
    if (m_kept == 0 || m_leaving > m_kept)
        CFreedMemoryGiver::Instance().Request();
#endif
}

void WaitForFreedMemoryGivenBack()
{
    CFreedMemoryGiver::Instance().Wait();
}

bool IsGivingBackFreedMemory()
{
    return CFreedMemoryGiver::Instance().Busy();
}

std::uint64_t GetFreedMemoryGiveBacks()
{
    return CFreedMemoryGiver::Instance().Count();
}

} // namespace ZEVO::Core
