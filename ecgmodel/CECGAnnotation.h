#pragma once

#include "ecgmodel/CAnnotationID.h"
#include "ecgmodel/CLeadID.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace ZEVO {

// One annotation: a point (onset pair only) or an interval (both pairs) of a recording,
// a measured value or a statement. A coordinate that is NaN is not set. Other libraries
// read and write the members directly; their order is part of the interface.
class CECGAnnotation
{
public:
    // The lead is "Lead not present" (code -9), the coordinates NaN, group 1, no text.
    explicit CECGAnnotation(const CAnnotationID& id);

    void SetLead(const CLeadID& lead);

    // The leading number of m_text (its characters up to the first that is not one of
    // "+-.0123456789"). Throws std::runtime_error "Error while casting annotation value"
    // when there is none or it cannot be read.
    float GetValue() const;

    // m_text from its first character that is not one of "+-.0123456789" to its end.
    // Throws std::runtime_error "Error while casting annotation unit" when there is none.
    std::string GetUnit() const;

    // What GetValue and GetUnit give, or nothing where they would throw: a statement, a text
    // without a number or a bare number without a unit is met on every other annotation of a
    // recording, and asking costs no exception.
    std::optional<float> FindValue() const;
    std::optional<std::string> FindUnit() const;

    static constexpr float NotSet = std::numeric_limits<float>::quiet_NaN();

    float x1 = NotSet; // onset time, samples at the lead's rate
    float y1 = NotSet; // onset amplitude, sample units
    float x2 = NotSet; // offset time, samples
    float y2 = NotSet; // offset amplitude, sample units
    std::int32_t m_group = 1; // beat or region; onset and offset of one interval share it
    std::string m_text;       // value and unit ("250ms") or a statement
    std::int32_t m_classCode = 0; // beat class given by the beat detection
    CLeadID m_lead;
    CAnnotationID m_id;
};

} // namespace ZEVO
