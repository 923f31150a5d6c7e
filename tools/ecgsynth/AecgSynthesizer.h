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

// What the generator writes, which CheckSynthOptions holds every call to and the command line
// refuses by the same ranges: a length of up to a week (a day of 12 leads at 500 Hz is some 1.8 GB
// of text), rates up to 1000 Hz, whose increment written to the microsecond gives the rate back,
// and a mean heart rate above 20 and up to 300 beats per minute; the rhythm series gets at least
// one sample.
struct OptionRange {
    double low;
    bool lowIncluded;
    double high; // included

    // A NaN is in no range.
    bool Holds(double value) const { return (lowIncluded ? value >= low : value > low) && value <= high; }
    // As messages name the range: "1 to 1000", "above 0 and up to 604800".
    std::string Words() const;
};
inline constexpr OptionRange LengthRange{0.0, false, 604800.0};  // seconds
inline constexpr OptionRange SampleRateRange{1.0, true, 1000.0}; // Hz, whole numbers
inline constexpr OptionRange HeartRateRange{20.0, false, 300.0}; // beats per minute

bool IsLeadCount(int leadCount); // 1 or 12
// The samples of the rhythm series: the length at the rate, rounded.
long RhythmSamples(const SynthOptions& options);

// Throws std::invalid_argument when an option is out of its range.
void CheckSynthOptions(const SynthOptions& options);

// Writes one HL7 v3 annotated-ECG document for the options.
void WriteSyntheticAecg(const SynthOptions& options, std::ostream& out);

// The rhythm samples of the same waveform as digits of options.microvoltsPerDigit, one vector per
// lead (I to V6, or lead II alone), for code that needs a recording without a file.
std::vector<std::vector<short>> SynthesizeLeads(const SynthOptions& options);

} // namespace ZEVO::Tools
