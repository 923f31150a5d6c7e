#pragma once

#include <cstdint>
#include <functional>

namespace ZEVO::Fenwary::Test {

// The allocations (operator new, the standard library's containers and strings and Qt's objects among
// them) that call makes on the calling thread. What a view makes for its rows shows in it: a caption
// asked of the model, an item built, a record of an expanded row. Unlike a time, no other work on the
// machine changes it.
std::uint64_t AllocationsOf(const std::function<void()>& call);

} // namespace ZEVO::Fenwary::Test
