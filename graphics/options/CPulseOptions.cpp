/*
 * Sets the pulse defaults: one 100 high is 20 wide, with base lines of 10.
 */
#include "graphics/options/CPulseOptions.h"

namespace ZEVO::Graphics {

CPulseOptions::CPulseOptions()
{
    Defaults();
}

void CPulseOptions::Defaults()
{
    rgbColor = 0x4646FF;
    PenStyle = 0;
    PenWidth = 1;
    PulseWidth = -20;
    BaseLength = -10;
    bShaded = true;
}

} // namespace ZEVO::Graphics
