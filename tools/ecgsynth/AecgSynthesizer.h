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

// What the generator writes, which CheckSynthOptions holds every call to: a length of up to a
// week (a day of 12 leads at 500 Hz is some 1.8 GB of text), rates up to 1000 Hz, whose increment
// written to the microsecond gives the rate back, and a mean heart rate above 20 and up to 300
// beats per minute; the rhythm series gets at least one sample.
inline constexpr double MaxSeconds = 604800.0;
inline constexpr int MaxSampleRate = 1000;
inline constexpr double MinHeartRate = 20.0; // not included
inline constexpr double MaxHeartRate = 300.0;

// Throws std::invalid_argument when an option is out of its range.
void CheckSynthOptions(const SynthOptions& options);

// Writes one HL7 v3 annotated-ECG document for the options.
void WriteSyntheticAecg(const SynthOptions& options, std::ostream& out);

// The rhythm samples of the same waveform as digits of options.microvoltsPerDigit, one vector per
// lead (I to V6, or lead II alone), for code that needs a recording without a file.
std::vector<std::vector<short>> SynthesizeLeads(const SynthOptions& options);

} // namespace ZEVO::Tools
