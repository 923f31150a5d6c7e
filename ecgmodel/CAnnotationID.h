#pragma once

#include "ecgmodel/AnnotationMode.h"
#include "ecgmodel/AnnotationType.h"

#include <string>

namespace ZEVO {

// What kind of annotation an annotation is: its code, display label and kind. A custom
// identity (code 52) is its label and its kind.
class CAnnotationID
{
public:
    // Label and kind from the code's table entries. Throws std::runtime_error for code 52
    // and for a code outside 0 to 52.
    explicit CAnnotationID(AnnotationType::ANNOTATION_TYPE code);

    // A custom identity (code 52). Throws std::runtime_error for an empty label and for a
    // kind outside 0 to 12.
    CAnnotationID(AnnotationMode::ANNOTATION_MODE mode, const std::string& label);

    // Same code; two custom identities also need the same label (exact) and kind.
    bool Matches(const CAnnotationID& other) const;

    // Order of protocol maps: by code; two custom identities by label without regard to case.
    bool operator<(const CAnnotationID& other) const;

    std::string m_label;
    AnnotationType::ANNOTATION_TYPE m_code;
    AnnotationMode::ANNOTATION_MODE m_mode;
};

} // namespace ZEVO
