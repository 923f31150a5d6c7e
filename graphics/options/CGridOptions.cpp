/*
 * Gives the grid its starting values, in custom mode without a caption. Thick lines are 200 ms and
 * 500 µV apart, with five thin steps to each.
 */
#include "graphics/options/CGridOptions.h"

namespace ZEVO::Graphics {

CGridOptions::CGridOptions()
{
    Defaults();
}

void CGridOptions::Defaults()
{
    DrawGrid = true;
    LeastPixelsBetweenThinLines = 2;
    ResolutionMode = 0;
    GridXThick = 200;
    GridXThin = 40;
    GridYThick = 500;
    GridYThin = 100;
    rgbGridColor = 0x8C8CFF;
    ThickPenStyle = 0;
    ThinPenStyle = 0;
    ThickWidth = 1;
    ThinWidth = 1;
    bDrawBoundaryRect = false;
    ResolutionLabel.clear();
    FontSize = 13;
    bEmphasizedGrid = false;
}

} // namespace ZEVO::Graphics
