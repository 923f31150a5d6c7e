#pragma once

#include "signalprocessing/BeatDetection.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZEVO {
class CECG;
class CMedianECG;
} // namespace ZEVO

namespace ZEVO::Median {

// The median beat of one lead: W samples in the lead's units, and the index of the detected
// beat position within them (P); -1 marks an excluded lead, -2 one whose baseline failed.
struct MedianBeat {
    std::vector<short> samples;
    std::int32_t offset = 0;
};

inline constexpr std::int32_t ExcludedLead = -1;
inline constexpr std::int32_t NoBaseline = -2;

// Median window W = round(1.2 f) and the part of it before the beat position P = round(0.4 f).
int MedianWindow(unsigned sampleRate);
int MedianLeadIn(unsigned sampleRate);

// Fills `target` with one median beat per lead of `source` (same identities, resolutions and
// rates) and the mean RR in ms. False, with the target untouched, when the source has no lead
// (or an empty lead slot) or no beats can be found.
bool MakeMediansEx(const CECG* source, CMedianECG* target);

// The median engine: beat detection and classification, vector magnitude, spline baseline per
// lead, the per-sample median of the aligned normal beats, and at 360 Hz and above a 180 Hz
// low-pass. False with `reason` when the leads are not in synch or no beats are found; a lead
// whose baseline fails keeps an empty median (offset -2) and the call still succeeds.
bool BuildMedianBeats(const LeadList& leads, std::vector<MedianBeat>& medians, const std::vector<std::int32_t>& offsets,
                      BeatList& beats, std::vector<float>& baseline, int sampleRate, float scale, std::string& reason);

} // namespace ZEVO::Median
