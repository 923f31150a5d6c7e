/*
 * Replaces the global operator new and delete over malloc and free, numbering each thread's
 * requests so that a test can count those of a call or have a later one refused.
 */
#include "core/tests/AllocationSeam.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread: the allocations so far, the one that is to fail (0: none) and the last that failed.
thread_local std::uint64_t t_allocations = 0;
thread_local std::uint64_t t_failAt = 0;
thread_local std::uint64_t t_failed = 0;

void* Allocate(std::size_t size)
{
    // Counted before the comparison, so the first request is 1 and a t_failAt of 0 matches none; a
    // refused request counts too.
    if (++t_allocations == t_failAt) {
        t_failed = t_failAt;
        return nullptr;
    }
    // malloc(0) may return null, which would pass for a failure.
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* made = Allocate(size))
        return made;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}

void operator delete(void* made) noexcept
{
    std::free(made);
}

void operator delete[](void* made) noexcept
{
    std::free(made);
}

void operator delete(void* made, std::size_t) noexcept
{
    std::free(made);
}

void operator delete[](void* made, std::size_t) noexcept
{
    std::free(made);
}

namespace ZEVO::Testing {

std::uint64_t AllocationsOf(const std::function<void()>& call)
{
    const std::uint64_t before = t_allocations;
    call();
    return t_allocations - before;
}

CFailingAllocation::CFailingAllocation(std::uint64_t nth)
    : m_failAt(t_allocations + nth)
{
    // After 10 requests, nth 1 gives 11, the next one's number.
    t_failAt = m_failAt;
}

CFailingAllocation::~CFailingAllocation()
{
    t_failAt = 0;
}

bool CFailingAllocation::Failed() const
{
    // An earlier failure has a smaller number, so for nth from 1 it cannot match.
    return t_failed == m_failAt;
}

} // namespace ZEVO::Testing
