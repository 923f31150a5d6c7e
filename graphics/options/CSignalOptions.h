#pragma once

#include <cstdint>

namespace ZEVO::Graphics {

// How the trace of each lead is drawn.
class CSignalOptions
{
public:
    CSignalOptions();
    void Defaults();

    std::uint32_t rgbColor;
    std::int32_t PenStyle;
    std::int32_t PenWidth;             // pixels
    std::int32_t SignalStyle;          // 0 continuous line, 1 a stem and a circle per sample
    std::int32_t CanGoOutFromBoundary; // 1: drawn beyond the strip's left and right edges
    std::int32_t FirstSamplePosition;  // sample k sits at (FirstSamplePosition + k) sample steps
    std::int32_t CircleRadius;         // pixels
    std::int32_t WriteNumAfterNSample; // above 0: every N-th sample gets its number
    std::int32_t FirstSampleIsNum;     // the number of the first sample
};

} // namespace ZEVO::Graphics
