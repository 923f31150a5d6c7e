#pragma once

#include <string>

class CAnnotatedECG;

namespace ZEVO::Fiducials {

// The patient data both Glasgow bindings send, from the annotated ECG's subject and the start of its
// first series.
struct GlasgowPatient
{
    std::string givenName;
    std::string familyName;
    std::string birthDate; // "%Y%m%d", empty when unknown
    char sex = 'U';        // 'M', 'F' or 'U' (unknown)
    char race = 'U';       // 'M', 'C', 'N', 'O' or 'U' (unknown)
    long ageDays = -1;     // whole days from birth to the recording start, -1 when either is unknown
};

// Throws the date-time errors of a birth date or recording start that cannot be read.
GlasgowPatient ReadGlasgowPatient(CAnnotatedECG& annotatedECG);

} // namespace ZEVO::Fiducials
