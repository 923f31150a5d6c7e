#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace ZEVO::Tools {

// What a synthetic recording holds. The waveform is ECG-like (P, QRS and T waves on a sinus
// rhythm with respiratory variation, baseline wander and a little noise), deterministic for a seed.
struct SynthOptions {
    int leadCount = 12;          // 1 (lead II) or 12 (I to V6)
    double seconds = 10.0;       // length of the rhythm series
    int sampleRate = 500;        // Hz
    double heartRate = 72.0;     // mean, beats per minute
    double microvoltsPerDigit = 2.5;
    bool annotations = true;     // global measurements, interpretation and per-beat wave boundaries
    bool median = true;          // a representative-beat derived series with its own measurements
    std::uint32_t seed = 20261214;
    std::string start = "20261214090000"; // series start, HL7 TS without fraction
    std::string subjectId = "SUBJ-0042";
};

// Writes one HL7 v3 annotated-ECG document for the options.
void WriteSyntheticAecg(const SynthOptions& options, std::ostream& out);

// The rhythm samples of the same waveform as digits of options.microvoltsPerDigit, one vector per
// lead (I to V6, or lead II alone), for code that needs a recording without a file.
std::vector<std::vector<short>> SynthesizeLeads(const SynthOptions& options);

} // namespace ZEVO::Tools
