#pragma once

#include "signalprocessing/MedianHelpers.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace ZEVO::Median {

using LeadList = std::vector<const std::vector<short>*>;

// How far the comparison of every beat's shape with every other's has come. The leads are taken
// in turn, each comparing every pair of its beat windows (each window with itself included); a
// pair whose two beats are settled already is passed over, so a lead goes faster once most
// beats are settled. Beats whose comparisons came out even are compared again, one pair at a time (again).
// The work grows with the square of the beats: a day of 12 leads holds some 10^11 pairs.
struct ShapeComparison {
    bool lowPassed = false;     // the beats of the second pass, on leads low-passed at 30 Hz
    bool again = false;         // the second round, for the beats that came out even
    std::size_t lead = 0;       // the lead whose windows are compared, from 0
    std::size_t leads = 0;      // the leads given
    std::uint64_t compared = 0; // pairs of this lead compared (or passed over) so far
    std::uint64_t pairs = 0;    // pairs of this lead in all
    std::uint64_t allPairs = 0; // pairs of all leads in all (of the first round)
};
// Called after each beat's row of comparisons.
using ShapeProgress = std::function<void(const ShapeComparison&)>;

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
// start offsets 0. Missing samples are bridged first (BridgeMissingSamples). progress, when
// given, follows each classification of the shapes (a second pass classifies again).
int DetectSynchronousBeats(BeatList& beats, const LeadList& leads, const std::vector<std::int32_t>& offsets,
                           std::vector<bool>& excluded, int sampleRate, const ShapeProgress& progress = {});

// The leads with missing samples (-32768) bridged by straight lines between the samples around
// each gap (a gap at either end holds the nearest sample), so that gap edges do not read as QRS
// slopes. Leads without
// gaps are passed through; bridged copies live in `storage`.
LeadList BridgeMissingSamples(const LeadList& leads, std::vector<std::vector<short>>& storage);

// sqrt of the sum of squares over the leads of the longest length, truncated to 16 bits.
bool ComputeVectorMagnitude(const LeadList& leads, std::vector<short>& magnitude);

} // namespace ZEVO::Median
