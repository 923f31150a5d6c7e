/*
 * Gives every field of a new or reset entry a value, since the header declares them without
 * initialisers.
 */
#include "graphics/options/CAnnOptions.h"

namespace ZEVO::Graphics {

CAnnOptions::CAnnOptions()
{
    Defaults();
}

void CAnnOptions::Defaults()
{
    RegionColor = 0xFF;
    CaliperColor = 0xFF0000;
    State = 2;
    DisplayCaliper = true;
    DisplayRegion = true;
    DisplayLabel = false;
    HasRegion = true;
}

} // namespace ZEVO::Graphics
