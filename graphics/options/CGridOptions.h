#pragma once

#include <cstdint>
#include <string>

namespace ZEVO::Graphics {

// The calibrated grid behind the traces. Colours are 0x00BBGGRR values as the options file holds
// them; pen styles are 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none. The members
// and their order are read and written directly by the pages.
class CGridOptions
{
public:
    CGridOptions();
    CGridOptions(const CGridOptions&) = default;
    CGridOptions& operator=(const CGridOptions&) = default;
    ~CGridOptions() = default;

    void Defaults();

    bool DrawGrid;
    std::int32_t LeastPixelsBetweenThinLines; // pixels; negative: never thin lines
    std::int32_t ResolutionMode;              // 0 custom distances, 1 an ECG paper preset
    std::int32_t GridXThick;                  // ms between thick vertical lines
    std::int32_t GridXThin;                   // ms between thin vertical lines
    std::int32_t GridYThick;                  // µV between thick horizontal lines
    std::int32_t GridYThin;                   // µV between thin horizontal lines
    std::uint32_t rgbGridColor;
    std::int32_t ThickPenStyle;
    std::int32_t ThinPenStyle;
    std::int32_t ThickWidth; // pixels
    std::int32_t ThinWidth;  // pixels
    bool bDrawBoundaryRect;
    std::string ResolutionLabel; // caption in the grid's bottom right corner; none when empty
    std::int32_t FontSize;       // caption height, pixels
    bool bEmphasizedGrid;        // every second thick line darker
};

} // namespace ZEVO::Graphics
