#pragma once

#include "core/LargeMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

// Resident memory of this process, for the benchmarks that report a peak.
namespace BenchMemory {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when it is not there.
inline long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return 0;
}

// Resets the peak resident size, so that the next reading of VmHWM is the peak from here.
inline void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Maps every page of the files the process maps read-only (the program, its libraries and their
// constant data) that is not mapped yet. The first step of a process that runs a library's code
// maps that code's pages (measured: 1.5 MB of libxml2, Xerces and the suite's own libraries on the
// first open of a CardioSoft file, the same for 5 minutes and for an hour): they are shared with
// every process that runs them, read from the file again whenever the system needs the room, and
// no memory the step takes. With them mapped before, what a step adds to the resident size is its
// own memory. Where the system does not offer it, nothing changes.
inline void MapReadOnlyFiles()
{
#ifdef MADV_POPULATE_READ
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // "start-end perms offset device inode path"
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        fields >> range >> perms >> offset >> device >> inode >> path;
        if (path.empty() || path.front() != '/' || path.rfind("/dev/", 0) == 0 || perms.size() < 2 || perms[0] != 'r' ||
            perms[1] == 'w')
            continue;
        const std::size_t dash = range.find('-');
        if (dash == std::string::npos)
            continue;
        const auto start = static_cast<std::uintptr_t>(std::stoull(range.substr(0, dash), nullptr, 16));
        const auto end = static_cast<std::uintptr_t>(std::stoull(range.substr(dash + 1), nullptr, 16));
        // Pages past the file's end cannot be mapped; the rest are, and a failure changes nothing.
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_READ);
    }
#endif
}

// What a goal held to a CPeakMeter's figure says it counts: the memory the step adds to the resident
// size at its peak (the anonymous memory it takes counted whole), without the pages of the program's
// and libraries' code and constant data that the meter maps before the step (MapReadOnlyFiles).
inline const std::string AddedPeakMemory = "added peak memory (libraries' code left out)";

// The resident memory a step adds at its peak. Made just before the step, it gives freed memory
// back to the system first, so that what the step allocates shows in the resident size, and maps
// the pages of the code it may run (MapReadOnlyFiles), so that they do not.
class CPeakMeter
{
public:
    CPeakMeter()
    {
        MapReadOnlyFiles();
        ZEVO::Core::GiveBackFreedMemoryNow();
        m_before = StatusKilobytes("VmRSS");
        ResetPeakMemory();
    }

    // Bytes over the resident size at the start, at the peak so far.
    double PeakBytes() const { return static_cast<double>(StatusKilobytes("VmHWM") - m_before) * 1024.0; }

private:
    long m_before = 0;
};

} // namespace BenchMemory
