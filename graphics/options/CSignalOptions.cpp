/*
 * Gives the trace drawing settings their starting values; the constructor leaves this to Defaults,
 * which assigns every data member.
 */
#include "graphics/options/CSignalOptions.h"

namespace ZEVO::Graphics {

CSignalOptions::CSignalOptions()
{
    Defaults();
}

void CSignalOptions::Defaults()
{
    rgbColor = 0;
    PenStyle = 0;
    PenWidth = 1;
    SignalStyle = 0;
    CanGoOutFromBoundary = 0;
    FirstSamplePosition = 0;
    CircleRadius = 2;
    WriteNumAfterNSample = 0;
    FirstSampleIsNum = 0;
}

} // namespace ZEVO::Graphics
