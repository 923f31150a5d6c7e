#pragma once

#include <vector>

namespace ZEVO::Median {

// Finds the QRS complexes of one lead where the absolute slope passes a fraction of a reference
// slope, placing each at the sample of largest deviation from the local baseline. The fraction
// starts at 0.7 and adapts between passes (lowered while beats seem missing, raised while there
// seem to be too many). True when a pass gave a plausible list or all recorded passes agreed;
// `positions` holds the last pass's list either way. `referenceSlope` gets rate x reference x
// `scale` (mV/s for a scale in mV per unit). Leads too short for the search windows give no
// positions and false.
bool DetectQRSByDerivative(std::vector<int>& positions, const short* samples, int count, float scale, int sampleRate,
                           float* referenceSlope);
bool DetectQRSByDerivative(std::vector<int>& positions, const float* samples, int count, float scale, int sampleRate,
                           float* referenceSlope);

// The buffers of one detection, kept by a caller that detects on many leads in turn.
struct QRSWorkspace {
    std::vector<int> samples;
    std::vector<float> slopes;
};
bool DetectQRSByDerivative(std::vector<int>& positions, const short* samples, int count, float scale, int sampleRate,
                           float* referenceSlope, QRSWorkspace& workspace);
bool DetectQRSByDerivative(std::vector<int>& positions, const float* samples, int count, float scale, int sampleRate,
                           float* referenceSlope, QRSWorkspace& workspace);

// The position and value of the largest |d[i]| != 0 over [from, from + length) (the first on
// ties); position `from` and value 0 when none qualifies. Indexes outside [0, n) are passed over.
struct Peak {
    int position;
    float value;
};
Peak MaximumSlope(const float* d, int n, int from, int length);

} // namespace ZEVO::Median
