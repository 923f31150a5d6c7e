#pragma once

#include <cstdint>
#include <vector>

namespace ZEVO {
class CECG;
}

namespace ZEVO::SignalAnalysis {

// Brings every lead of the ECG, and of its medians, to `sampleRate` Hz with a windowed-sinc
// interpolation (0.1 s of input on each side) and moves annotation times and start offsets with
// it; missing samples (-32768) stay missing. The rate must lie between 1 and 65535 Hz
// (std::out_of_range otherwise). Everything is computed before anything changes: an error (a
// rate out of range, an ECG without leads, a sample beyond 16 bits: Boost's overflow errors)
// leaves the ECG as it was.
void resample(CECG* ecg, unsigned int sampleRate);

// Brings every lead of the ECG, and of its medians, to `resolution` units per mV and scales the
// annotation amplitudes with it; missing samples stay missing. Throws std::logic_error
// "Resolution cannot be <=0" or "Resolution cannot be >65535", the model's error for an ECG
// without leads and Boost's overflow errors; on any error the ECG is left as it was.
void rescale(CECG* ecg, int resolution);
// `scale` in mV per unit: the resolution is round(1 / scale).
void rescale(CECG* ecg, float scale);

// The samples of one lead taken from `fromRate` to `toRate` Hz, as resample computes them.
std::vector<short> InterpolateLead(const std::vector<short>& samples, std::uint32_t fromRate, std::uint32_t toRate);

} // namespace ZEVO::SignalAnalysis
