#pragma once

#include <cstdint>
#include <string>

namespace ZEVO::Graphics {

// A framed, titled text box of a printed report.
class CReportRectOptions
{
public:
    CReportRectOptions();
    CReportRectOptions(const CReportRectOptions&) = default;
    CReportRectOptions& operator=(const CReportRectOptions&) = default;
    ~CReportRectOptions() = default;

    // FontHeight becomes the pixel height of the application's default font.
    void Defaults();

    std::int32_t FrameShape; // 0 rectangle, 1 rounded rectangle, other values no frame
    std::uint32_t rgbColor;
    std::int32_t PenStyle;
    std::int32_t PenWidth;
    std::uint32_t rgbTextColor;
    std::int32_t FontHeight;
    std::string FontName;
    std::int32_t TabDivisor; // a value starts at 1/TabDivisor of the box's text width
};

} // namespace ZEVO::Graphics
