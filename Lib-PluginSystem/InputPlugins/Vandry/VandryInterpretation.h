#pragma once

#include "core/CXmlDomNode.h"

#include <string>

namespace ZEVO {
class CECG;
class CECGAnnotationSet;
} // namespace ZEVO

// The device's interpretation of a Sierra file as annotations: the statements and global
// measurements of the rhythm ECG, and the fiducial points of the representative beats.
namespace ZEVO::Vandry {

// Fills the rhythm ECG's set: the activity time, a "Measurements" and an "Interpretations"
// container, the measurements of the version under the first and the statements under the second.
// Nothing is guarded: an XPath error passes to the caller.
void ReadInterpretation(const Core::CXmlDomNode& document, CECGAnnotationSet& set, const std::string& version);

// Adds one representative beat's fiducial points (lead leadName) to the median's set. Positions
// in milliseconds (1.04) become samples at the rhythm ECG's rate for that lead. Each point fails
// alone (a text that is no 16-bit number, a lead the rhythm ECG lacks).
void ReadBeatFiducials(CECGAnnotationSet& set, const Core::CXmlDomNode& repbeat, const std::string& leadName,
                       const std::string& version, const CECG& rhythm);

// The median's global fiducials: the Q onset as the median of the beats' Q onsets, then T offset,
// P onset and S offset from the global QT, PR and QRS. Nothing when no beat has a Q onset.
void ReadGlobalFiducials(CECGAnnotationSet& set, const Core::CXmlDomNode& document, const std::string& version,
                         const CECG& rhythm);

} // namespace ZEVO::Vandry
