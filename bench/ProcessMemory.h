#pragma once

#include <malloc.h>

#include <fstream>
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

// The resident memory a step adds at its peak. Made just before the step, it gives freed memory
// back to the system first, so that what the step allocates shows in the resident size.
class CPeakMeter
{
public:
    CPeakMeter()
    {
        malloc_trim(0);
        m_before = StatusKilobytes("VmRSS");
        ResetPeakMemory();
    }

    // Bytes over the resident size at the start, at the peak so far.
    double PeakBytes() const { return static_cast<double>(StatusKilobytes("VmHWM") - m_before) * 1024.0; }

private:
    long m_before = 0;
};

} // namespace BenchMemory
