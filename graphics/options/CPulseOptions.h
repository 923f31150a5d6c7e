#pragma once

#include <cstdint>

namespace ZEVO::Graphics {

// The calibration pulse. A negative width or base length is that many percent of the pulse height.
class CPulseOptions
{
public:
    CPulseOptions();
    void Defaults();

    std::uint32_t rgbColor;
    std::int32_t PenStyle;
    std::int32_t PenWidth;
    std::int32_t PulseWidth;
    std::int32_t BaseLength; // flat line before and after the pulse
    bool bShaded;
};

} // namespace ZEVO::Graphics
