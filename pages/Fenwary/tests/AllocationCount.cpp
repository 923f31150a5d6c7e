/*
 * Passes the call on to the shared allocation counter and returns its count.
 */
#include "pages/Fenwary/tests/AllocationCount.h"

#include "core/tests/AllocationSeam.h"

namespace ZEVO::Fenwary::Test {

std::uint64_t AllocationsOf(const std::function<void()>& call)
{
    return ZEVO::Testing::AllocationsOf(call);
}

} // namespace ZEVO::Fenwary::Test
