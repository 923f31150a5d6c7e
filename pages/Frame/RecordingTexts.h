#pragma once

#include <string>

class CAnnotatedECG;

namespace ZEVO {
class CECGAnnotationSet;
}

// The texts the graphics and serial-comparison pages write beside a recording. Line breaks are
// written "\r\n", as the information box of the view expects them.
namespace ZEVO::Pages {

// "Device: <name> sw: <software>" without line breaks, then "\r\nManufacturer: <manufacturer>", of
// rhythm series `series`; "---" for each value the header lacks.
std::string DeviceText(CAnnotatedECG& header, unsigned series);

// "Device: <name> <software>" without line breaks, then "\r\nManufacturer: <manufacturer>", of
// derived series `derived` of series `series`; empty for each value the header lacks.
std::string DerivedDeviceText(CAnnotatedECG& header, unsigned series, unsigned derived);

// The interpretation statements of the set, each followed by "; ": first every statement, then
// every summary, each group in the set's order. Empty when the set has neither.
std::string InterpretationStatements(const ZEVO::CECGAnnotationSet& set);

// The start of rhythm series 0 as "%d-%b-%Y %H:%M:%S" (14-Dec-2026 09:00:00); empty when the header
// has none.
std::string StartTimeCaption(CAnnotatedECG& header);

} // namespace ZEVO::Pages
