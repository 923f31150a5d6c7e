/*
 * Gives arrows their defaults: on an extent of 100, a head 5 long and 4 wide.
 */
#include "graphics/options/CArrowOptions.h"

namespace ZEVO::Graphics {

CArrowOptions::CArrowOptions()
{
    Defaults();
}

void CArrowOptions::Defaults()
{
    rgbColor = 0;
    PenStyle = 0;
    PenWidth = 1;
    HeadLength = -5;
    HeadWidth = -80;
    HeadStyle = 0;
    rgbFillColor = 0;
}

} // namespace ZEVO::Graphics
