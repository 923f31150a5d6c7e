#pragma once

#include <cstdint>

namespace ZEVO::Core {

// What this process can still be given (bytes): the least of the physical memory the system has
// available (MemAvailable), the room left under the process's address-space limit (RLIMIT_AS less
// what it maps now) and the budget set with SetMemoryBudget. A bound the system does not report
// does not count.
std::uint64_t GetAvailableMemory();

// A bound on what one recording may take (bytes), such as the document pool's memory limit; 0
// takes it away.
void SetMemoryBudget(std::uint64_t bytes);
std::uint64_t GetMemoryBudget();

// Whole mebibytes, rounded up: how a reader tells what a recording needs and what is available.
inline std::uint64_t WholeMebibytes(std::uint64_t bytes)
{
    return (bytes >> 20) + ((bytes & 0xFFFFF) != 0 ? 1 : 0);
}

} // namespace ZEVO::Core
