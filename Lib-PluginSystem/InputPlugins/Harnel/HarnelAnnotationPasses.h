#pragma once

#include "ecgmodel/AnnotationType.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace ZEVO {
class CECGAnnotationSet;
}

namespace ZEVO::VocabularyManagement {
class CCodeSystemCollection;
}

// The passes that turn the custom annotations of an imported HL7 annotation set into the typed
// annotations the viewer and the measurement pages know. Each pass recognises an annotation by its
// label: an MDC code (or one of the suite's own), or the display name the public vocabulary gives
// the MDC code (the private one the suite's code). An annotation is replaced only when the pass
// can build the typed one; everything else stays as imported.
//
// An annotation a pass cannot use (a value whose rounding overflows, an amplitude point without a
// level, a peak container of no known wave) is left as it is with a WARNING, and the pass goes on
// with the next one; a numeric or statement annotation that has children of its own is left alone.
namespace ZEVO::Harnel {

using VocabularyManagement::CCodeSystemCollection;

// Interval measurements (RR, PR, QT, ...) whose first and last boundary times, at sampleRate (Hz),
// give the measured value in whole ms on one lead: replaced by a top-level interval from the first
// to the last time.
void ConvertIntervals(CECGAnnotationSet& set, std::uint32_t sampleRate, const CCodeSystemCollection& publicCodes,
                      const CCodeSystemCollection& privateCodes);

// Amplitude measurements whose first and last level points, at resolution (units per mV), give
// the measured value in whole µV on one lead: replaced by a top-level amplitude between the middles
// of the two points' time ranges.
void ConvertAmplitudes(CECGAnnotationSet& set, std::uint16_t resolution, const CCodeSystemCollection& publicCodes,
                       const CCodeSystemCollection& privateCodes);

// Global measurements without children (heart rate, intervals, QTc, axes): replaced by top-level
// typed measurements with the same text and lead.
void ConvertGlobalMeasurements(CECGAnnotationSet& set, const CCodeSystemCollection& publicCodes,
                               const CCodeSystemCollection& privateCodes);

// The statements and summaries directly below the one interpretation annotation of the set:
// replaced by top-level typed ones with the same text. The interpretation annotation stays.
void ConvertInterpretation(CECGAnnotationSet& set, const CCodeSystemCollection& publicCodes,
                           const CCodeSystemCollection& privateCodes);

// Wave annotations become onset and offset markers, peak containers peak markers, each under the
// wave's (container's) parent. The markers below one parent share a group number: 1, 2, 3, ... in
// the order the parents are first met.
void ConvertWaves(CECGAnnotationSet& set, const CCodeSystemCollection& publicCodes,
                  const CCodeSystemCollection& privateCodes);

// What the passes look labels up in, built from the vocabularies once for any number of sets.
class AnnotationPassTables
{
public:
    // Hashed: the wave pass looks up two or three labels for each beat of a day.
    using Table = std::unordered_map<std::string, AnnotationType::ANNOTATION_TYPE>;

    AnnotationPassTables(const CCodeSystemCollection& publicCodes, const CCodeSystemCollection& privateCodes);

    Table intervals;
    Table amplitudes;
    Table globals;
    Table interpretations;
    Table onsets;
    Table offsets;
    Table peaks;
    // The public vocabulary's display name of the interpretation code, else the code.
    std::string interpretationLabel;
};

// The five passes in the order above.
void RunAnnotationPasses(CECGAnnotationSet& set, std::uint32_t sampleRate, std::uint16_t resolution,
                         const CCodeSystemCollection& publicCodes, const CCodeSystemCollection& privateCodes);
void RunAnnotationPasses(CECGAnnotationSet& set, std::uint32_t sampleRate, std::uint16_t resolution,
                         const AnnotationPassTables& tables);

} // namespace ZEVO::Harnel
