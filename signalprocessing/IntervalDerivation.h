#pragma once

#include "ecgmodel/AnnotationType.h"
#include "ecgmodel/CLeadID.h"

#include <memory>
#include <vector>

namespace ZEVO {
class CECG;
class CECGAnnotation;
class CECGAnnotationSet;
class CProtocol;
} // namespace ZEVO

// Pairs single-point markers (annotations of the kind "Markers", each tagged with the group of
// the beat or measurement it belongs to) into interval and amplitude annotations.
namespace ZEVO::Fiducials {

using AnnotationList = std::vector<std::shared_ptr<CECGAnnotation>>;

// Fills `interval` (its code selects the onset and offset marker kinds: PR from P onset and Q
// onset, QT from Q onset and T offset, RR from two R Max, ...) from the markers: x1 and y1 of
// the onset, x1 and y1 of the offset as x2 and y2, the onset's lead and the offset's group.
// False, with the interval untouched, for a code without a definition, a missing or duplicate
// marker, markers on different leads or (for different kinds) of different groups.
bool MarkersToInterval(CECGAnnotation* interval, AnnotationList& markers);

// The intervals of `type` on `lead` from the set's markers, group 1, 2, ... up to the first
// group without markers on that lead; appended to `out` (not added to any set).
bool DeriveIntervals(CECGAnnotationSet* set, AnnotationType::ANNOTATION_TYPE type, CLeadID lead, AnnotationList& out);

// The same over every lead of the ECG's first annotation set, then over the markers of no
// particular lead. True when `out` grew; false without an annotation set.
bool DeriveIntervals(const CECG& ecg, AnnotationType::ANNOTATION_TYPE type, AnnotationList& out);

// Adds to `target`, for every measurement and lead the protocol asks for, up to the asked
// number of intervals derived from `markers`; with `removeMarkers` the markers are removed from
// their set afterwards. True when `target` grew.
bool DeriveIntervals(CECGAnnotationSet* markers, CProtocol* protocol, CECGAnnotationSet* target, bool removeMarkers);

} // namespace ZEVO::Fiducials
