#pragma once

#include <cstdint>
#include <functional>

// The one definition of operator new and delete in a test program that links this seam: what a
// call allocates on its thread is counted, and one allocation may be made to fail. It holds for the
// program and for the libraries it loads.
namespace ZEVO::Testing {

// The allocations (operator new, the standard library's containers and strings among them) that
// call makes on the calling thread. Unlike a time, no other work on the machine changes it.
std::uint64_t AllocationsOf(const std::function<void()>& call);

// While one exists, the nth allocation through operator new on the thread that made it, counted
// from its making (1: the next one), fails as on an exhausted heap: std::bad_alloc, or null from the
// nothrow forms. Every other allocation is made as usual.
class CFailingAllocation
{
public:
    explicit CFailingAllocation(std::uint64_t nth);
    ~CFailingAllocation();
    CFailingAllocation(const CFailingAllocation&) = delete;
    CFailingAllocation& operator=(const CFailingAllocation&) = delete;

    // Whether the nth allocation came (and failed).
    bool Failed() const;

private:
    std::uint64_t m_failAt;
};

} // namespace ZEVO::Testing
