#pragma once

#include <cstdint>

namespace ZEVO::Graphics {

// Arrows. A negative head length is that many percent of the arrow's extent, a negative head
// width that many percent of the head length.
class CArrowOptions
{
public:
    CArrowOptions();
    void Defaults();

    std::uint32_t rgbColor;
    std::int32_t PenStyle;
    std::int32_t PenWidth;
    std::int32_t HeadLength;
    std::int32_t HeadWidth;
    std::int32_t HeadStyle; // 0 two open strokes, 1 closed outline, 2 filled
    std::uint32_t rgbFillColor;
};

} // namespace ZEVO::Graphics
