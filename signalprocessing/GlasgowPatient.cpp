/*
 * Collects name, birth date, sex, race and age in days from an annotated ECG, reducing sex and
 * race to one-letter codes. What is absent or not recognised keeps the struct's default.
 */
#include "signalprocessing/GlasgowPatient.h"

#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CFdaDateTime.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <cmath>

namespace ZEVO::Fiducials {

GlasgowPatient ReadGlasgowPatient(CAnnotatedECG& annotatedECG)
{
    GlasgowPatient patient;
    patient.givenName = TESSARK::Subject::GetFirstName(annotatedECG, "");
    patient.familyName = TESSARK::Subject::GetLastName(annotatedECG, "");
    patient.birthDate = TESSARK::Subject::GetDob(annotatedECG, "%Y%m%d", "");

    const std::string gender = TESSARK::Subject::GetGender(annotatedECG, "");
    // The match is exact and case-sensitive; other spellings stay 'U'.
    if (gender == "Male" || gender == "M")
        patient.sex = 'M';
    else if (gender == "Female" || gender == "F")
        patient.sex = 'F';

    // The race codes are compared just within this code system, since the same code could mean
    // something else in another.
    if (TESSARK::Subject::GetRaceCodeSystem(annotatedECG, "") == "2.16.840.1.113883.5.104") {
        const std::string race = TESSARK::Subject::GetRaceCode(annotatedECG, "");
        if (race == "2028-9")
            patient.race = 'M';
        else if (race == "2106-3")
            patient.race = 'C';
        else if (race == "2054-5")
            patient.race = 'N';
        else if (race == "2076-8" || race == "1002-5")
            patient.race = 'O';
    }

    const std::string start = TESSARK::Waveform::GetRecordingStartDateTime(annotatedECG, "%FDA", 0, "");
    // An empty string is never parsed, so a missing date gives an age of -1 and not an exception.
    if (!patient.birthDate.empty() && !start.empty()) {
        // Both read by position: the birth date has no time of day.
        const CFdaDateTime birth(patient.birthDate.c_str());
        const CFdaDateTime recorded(start.c_str());
        // Whole hours are rounded to the nearest day: 253 hours are 10.54 days and give 11.
        const long long hours = (recorded - birth).total_seconds() / 3600;
        patient.ageDays = std::lround(static_cast<double>(hours) / 24.0);
    }
    return patient;
}

} // namespace ZEVO::Fiducials
