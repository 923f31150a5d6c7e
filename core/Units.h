#pragma once

namespace ZEVO::Core {

// Rescales *value in place from one SI-prefixed form of baseUnit to another,
// e.g. ("uV", "mV", "V") divides by 1000 and ("ms", "s", "s") divides by 1000.
// Prefixes: y z a f p n u (also µ) m c d, none, da h k M G T P E Z Y; they are
// case-sensitive. Answers false, leaving *value unchanged, when an argument is
// null or a unit is not a prefix followed by baseUnit.
bool ConvertOrderOfMagnitudes(double* value, const char* fromUnit, const char* toUnit, const char* baseUnit);

} // namespace ZEVO::Core
