#pragma once

#include "ecgmodel/AnnotationType.h"

#include <cstdint>
#include <string>

namespace ZEVO {
class CECG;
}

namespace ZEVO::Kulvane {

// The annotation type of a measurement code below 16; any other value comes back unchanged.
AnnotationType::ANNOTATION_TYPE KulvaneMeasurementToAnnotationType(int code);

// Turns the caliper block (count records of 8 bytes in records) into annotations of ecg (flag
// bit 6 set) or of its first median: caliper marks, measurements and tangent QT constructions,
// in annotation sets made on first use. A block shorter than its records ends the reading;
// positions that are not finite or lie outside the recording are left out with a WARNING each.
void ReadCalipers(CECG& ecg, std::int64_t count, const std::string& records);

} // namespace ZEVO::Kulvane
