#include "pages/Fenwary/tests/AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {

// Every allocation through operator new of this program and of the libraries it loads counts here,
// per thread.
thread_local std::uint64_t t_allocations = 0;

void* Allocate(std::size_t size)
{
    ++t_allocations;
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

namespace ZEVO::Fenwary::Test {

std::uint64_t AllocationsOf(const std::function<void()>& call)
{
    const std::uint64_t before = t_allocations;
    call();
    return t_allocations - before;
}

} // namespace ZEVO::Fenwary::Test
