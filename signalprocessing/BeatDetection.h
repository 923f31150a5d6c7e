#pragma once

#include "signalprocessing/MedianHelpers.h"

#include <cstdint>
#include <vector>

namespace ZEVO::Median {

using LeadList = std::vector<const std::vector<short>*>;

// Results of DetectSynchronousBeats.
enum BeatDetectionResult : int {
    BeatsFound = 100,
    BeatsFoundSomeLeadsExcluded = 110,
    LeadsNotSynchronous = -2,
    BeatsNotFound = -1,
};

// One beat list for all leads: QRS positions detected per lead are grouped into clusters within
// 50 ms, clusters backed by at least 40 % of the leads become beats, and beats whose shape
// correlates poorly with the others are classed by their RR neighbourhood. Flat leads are
// excluded (bit set). A second pass on leads low-passed at 30 Hz runs when the first finds too
// few beats or a heart rate outside 30 to 150 per minute. Leads must have equal lengths and
// start offsets 0. Missing samples are bridged first (BridgeMissingSamples).
int DetectSynchronousBeats(BeatList& beats, const LeadList& leads, const std::vector<std::int32_t>& offsets,
                           std::vector<bool>& excluded, int sampleRate);

// The leads with missing samples (-32768) bridged by straight lines between the samples around
// each gap (a gap at either end holds the nearest sample), so that gap edges do not read as QRS
// slopes. Leads without
// gaps are passed through; bridged copies live in `storage`.
LeadList BridgeMissingSamples(const LeadList& leads, std::vector<std::vector<short>>& storage);

// sqrt of the sum of squares over the leads of the longest length, truncated to 16 bits.
bool ComputeVectorMagnitude(const LeadList& leads, std::vector<short>& magnitude);

} // namespace ZEVO::Median
