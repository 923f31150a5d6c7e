/*
 * Works out the memory left as the least of several bounds; one that cannot be read becomes the
 * largest 64-bit number and so never lowers the result. The budget is atomic, so threads may set
 * and read it without a lock.
 */
#include "core/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <limits>
#include <string>

namespace ZEVO::Core {

namespace {

std::atomic<std::uint64_t> g_budget{0};

constexpr std::uint64_t Unbounded = std::numeric_limits<std::uint64_t>::max();

std::uint64_t SystemAvailable()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kibibytes = 0;
    std::string unit;
    // The getline takes the unit, or the empty rest of a line without one, so that the next key is
    // read from a new line.
    while (meminfo >> key >> kibibytes) {
        std::getline(meminfo, unit);
        if (key == "MemAvailable:")
            return kibibytes * 1024;
    }
    return Unbounded;
}

std::uint64_t AddressSpaceRoom()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return Unbounded;
    std::uint64_t pages = 0;
    if (!(std::ifstream("/proc/self/statm") >> pages))
        return Unbounded;
    const std::uint64_t mapped = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const auto bound = static_cast<std::uint64_t>(limit.rlim_cur);
    // With more mapped than the limit allows, the unsigned difference would wrap to a huge room,
    // hence 0.
    return bound > mapped ? bound - mapped : 0;
}

} // namespace

std::uint64_t GetAvailableMemory()
{
    std::uint64_t available = std::min(SystemAvailable(), AddressSpaceRoom());
    if (const std::uint64_t budget = g_budget.load(); budget != 0)
        available = std::min(available, budget);
    return available;
}

void SetMemoryBudget(std::uint64_t bytes)
{
    g_budget.store(bytes);
}

std::uint64_t GetMemoryBudget()
{
    return g_budget.load();
}

} // namespace ZEVO::Core
