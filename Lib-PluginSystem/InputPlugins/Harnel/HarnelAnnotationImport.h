#pragma once

#include "hl7model/CFdaDateTime.h"

#include <cstddef>

class CFdaAnnotation;
class CFdaAnnotationSet;
class CTagSubtreeStore;

namespace ZEVO {
class CECG;
class CECGAnnotation;
class CECGAnnotationSet;
} // namespace ZEVO

namespace ZEVO::VocabularyManagement {
class CCodeSystemCollection;
}

namespace ZEVO::Harnel {

class AnnotationPassTables;

// Turns one HL7 annotation set of a series into the model's annotation set of its ECG, then
// empties the HL7 set and, when it held annotations, runs the conversion passes over the model's
// set (HarnelAnnotationPasses.h).
//
// Every HL7 annotation becomes a custom annotation labelled with its code's display name (public
// vocabulary, then private) or else its code; nested annotations become its children. Times are
// in samples of the ECG's first channel counted from seriesStart, less the start offset of the
// annotation's lead channel; levels are in that channel's units.
//
// An annotation or a boundary that cannot be read (no code at all, a time or level that is not a
// number or date, a unit of the wrong kind) is left out, or keeps that value unset, with a WARNING;
// the rest of the set is imported. The ECG needs a channel: without one the first channel's rate
// leaves the call as std::out_of_range.
// passTables: the passes' tables built from the same vocabularies once (null: built here).
// deferred: where the read recorded the set's annotations instead of building them (null: they are
// in the set). Each is imported in turn, and the set's records are released. One recorded as the
// file's bytes is read from them into the flat form (CFlatAnnotationReader) where that form takes
// it and readFlat is set; any other is built as tags and dropped again. Both give the same model
// and the same log: readFlat is cleared only to compare them. Answers how many annotations were
// read into the flat form.
std::size_t ImportAnnotations(CECG& ecg, CFdaAnnotationSet& annotationSet, CECGAnnotationSet& modelSet,
                              CFdaDateTime seriesStart, const VocabularyManagement::CCodeSystemCollection& publicCodes,
                              const VocabularyManagement::CCodeSystemCollection& privateCodes,
                              const AnnotationPassTables* passTables = nullptr, CTagSubtreeStore* deferred = nullptr,
                              bool readFlat = true);

// One HL7 annotation with the annotations nested in it, added below parent (null: at the top
// level). level is set when an enclosing annotation measures an amplitude, so that the points
// below it carry levels.
void ImportAnnotation(CECG& ecg, CFdaAnnotation& annotation, CECGAnnotationSet& modelSet, CFdaDateTime seriesStart,
                      const VocabularyManagement::CCodeSystemCollection& publicCodes,
                      const VocabularyManagement::CCodeSystemCollection& privateCodes, CECGAnnotation* parent,
                      bool level);

} // namespace ZEVO::Harnel
