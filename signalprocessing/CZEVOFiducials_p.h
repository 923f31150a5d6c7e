#pragma once

#include "signalprocessing/CZEVOFiducials.h"
#include "signalprocessing/WaveDelineation.h"

#include <string>
#include <vector>

// Helpers the fiducial-point code shares between its source files.
namespace ZEVO::Fiducials {

// x and y within |tolerance| of each other when both are positive normal numbers; otherwise
// whether they print alike (6 significant digits), so that only an exact 0 equals 0.
bool IsApproximatelyEqual(float x, float y, float tolerance);

// A position at one rate at another: p / from x to in single precision, rounded half away from
// zero; p itself when the rates are equal.
float ConvertPosition(float p, float fromRate, float toRate);

// The values of a marker on a lead, or null; looking creates no entry.
const std::vector<float>* Find(const MarkerMap& m, const std::string& key, LeadSpecification::LEAD_SPECIFICATION lead);

// Value i of a marker on a lead, 99999 when there is none.
float ValueAt(const MarkerMap& m, const std::string& key, LeadSpecification::LEAD_SPECIFICATION lead, std::size_t i);

// The beat delineation on 16-bit samples (below 250 Hz brought to 250 Hz by the lead
// interpolation). A median beat (`representativeBeat`) has its R peak searched as
// DelineateBeatWaves does; a rhythm beat's window has its QRS at 0.4 s, where the search is
// centred. `polarity` asks for the R peak around the baseline level to be the largest positive
// (+1), negative (-1) or either (0) deviation.
int DelineateFiducialWaves(const std::vector<short>& samples, int sampleRate, int rr, Median::Delineation& waves,
                           int polarity, bool representativeBeat, double scale);

} // namespace ZEVO::Fiducials
