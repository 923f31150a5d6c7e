/*
 * Builds before-and-after pairs of one synthetic recording, held as strings in memory. Whole
 * sections are dropped by synthesizing again with a switch off, while smaller edits replace a
 * piece of the full text. Those edits depend on the exact wording the synthesizer writes, so a
 * change there makes the building of the list throw.
 */
#pragma once

#include "tools/ecgsynth/AecgSynthesizer.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ZEVO::Tools::Tests {

// A synthetic recording as another tool may rewrite it: the same samples of the same subject, and
// other annotations, median beats, interpretation or demographics.
struct Rewriting
{
    const char* name;
    std::string before; // the file's content
    std::string after;
};

inline std::string SynthesizedText(const SynthOptions& options)
{
    std::ostringstream out;
    WriteSyntheticAecg(options, out);
    return out.str();
}

// text with its first `from` replaced by `to`.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    // Returning the text unchanged would give a pair whose two sides are equal, with nothing
    // rewritten.
    if (at == std::string::npos)
        throw std::runtime_error("no '" + from + "' in the synthetic recording");
    return text.replace(at, from.size(), to);
}

// Each rewriting of the recording of options (annotations and median beat on).
inline std::vector<Rewriting> RewritingsOf(SynthOptions options)
{
    options.annotations = true;
    options.median = true;
    const std::string whole = SynthesizedText(options);
    options.annotations = false;
    const std::string withoutAnnotations = SynthesizedText(options);
    // Switched back on so that the next text lacks the median beat alone.
    options.annotations = true;
    options.median = false;
    const std::string withoutMedian = SynthesizedText(options);
    // The pattern stops just after the value's opening quote, so the number starts where the match
    // ends.
    const std::string qt = "MDC_ECG_TIME_PD_QT\" codeSystem=\"2.16.840.1.113883.6.24\"/><value xsi:type=\"PQ\" value=\"";
    const std::size_t qtAt = whole.find(qt);
    // Checked before the sum below, which would wrap round to a small, wrong offset from npos.
    if (qtAt == std::string::npos)
        throw std::runtime_error("no QT in the synthetic recording");
    const std::size_t valueAt = qtAt + qt.size();
    const std::string qtValue = whole.substr(valueAt, whole.find('"', valueAt) - valueAt);
    // The QT edit searches for the prefix with the digits, so equal digits elsewhere stay: a value
    // of 400 becomes 407.
    return {
        {"annotations removed", whole, withoutAnnotations},
        {"annotations added", withoutAnnotations, whole},
        {"one value changed", whole, Replaced(whole, qt + qtValue, qt + std::to_string(std::stoi(qtValue) + 7))},
        {"median removed", whole, withoutMedian},
        {"interpretation changed", whole,
         Replaced(Replaced(whole, "Sinus rhythm. Normal ECG.", "Sinus bradycardia. Borderline ECG."), ">Normal ECG<",
                  ">Borderline ECG<")},
        {"a demographic changed under the same subject", whole,
         Replaced(whole, "<administrativeGenderCode code=\"F\"", "<administrativeGenderCode code=\"M\"")},
        {"a demographic added under the same subject", whole,
         Replaced(whole, "<birthTime value=\"19710315\"/>",
                  "<birthTime value=\"19710315\"/><raceCode code=\"2106-3\" codeSystem=\"2.16.840.1.113883.5.104\"/>")},
    };
}

} // namespace ZEVO::Tools::Tests
