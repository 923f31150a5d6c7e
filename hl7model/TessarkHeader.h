#pragma once

#include "hl7model/CCode.h"

#include <string>

class CAnnotatedECG;

// The header of an annotated ECG as named fields: subject, study, sponsor, site, investigator and
// visit. Each function works on one fixed place of the tree.
//
// Getters answer the text held at the place, or defaultValue when it is empty; they never fail.
// Setters store the value unchanged (an empty value empties the field). Places inside a repeated
// child (the first site, the first investigator, the first reason code) are reached with the
// container's get-or-grow access, by getters as by setters: reading the first site of a document
// without one appends an empty site.
namespace ZEVO::TESSARK {

namespace Subject {
void SetId(CAnnotatedECG& ecg, std::string value);
std::string GetId(CAnnotatedECG& ecg, std::string defaultValue);
void SetOID(CAnnotatedECG& ecg, std::string value);
std::string GetOID(CAnnotatedECG& ecg, std::string defaultValue);
void SetCode(CAnnotatedECG& ecg, std::string value);
std::string GetCode(CAnnotatedECG& ecg, std::string defaultValue);
void SetLastName(CAnnotatedECG& ecg, std::string value);
std::string GetLastName(CAnnotatedECG& ecg, std::string defaultValue);
void SetFirstName(CAnnotatedECG& ecg, std::string value);
std::string GetFirstName(CAnnotatedECG& ecg, std::string defaultValue);
void SetMiddleName(CAnnotatedECG& ecg, std::string value);
std::string GetMiddleName(CAnnotatedECG& ecg, std::string defaultValue);
// Empties every part of the name and stores value as the last name.
void SetFullName(CAnnotatedECG& ecg, std::string value);
// The same operation as SetFullName.
void SetInitials(CAnnotatedECG& ecg, std::string value);
// The composed name: the non-empty parts joined by blanks.
std::string GetFullName(CAnnotatedECG& ecg, std::string defaultValue);
// The first characters of first, middle and last name, "-" for an empty part ("J-S"); the last
// name itself when first and middle name are empty and it has at most three characters.
std::string GetInitials(CAnnotatedECG& ecg);
// "male"/"m", "female"/"f", "un"/"undifferentiated" (any letter case) become the HL7
// administrative gender codes M, F and UN; any other word leaves the gender empty.
void SetGender(CAnnotatedECG& ecg, std::string value);
// The gender's display name, else its code, else defaultValue.
std::string GetGender(CAnnotatedECG& ecg, std::string defaultValue);
// value read with format (a date-time input format) and stored as YYYYMMDD; a value that does
// not parse stores nothing and keeps the previous date. An empty value empties the birth time.
void SetDob(CAnnotatedECG& ecg, std::string value, std::string format);
// The birth time written with format ("%FDA" for the full HL7 form), or defaultValue when it is
// empty or cannot be read.
std::string GetDob(CAnnotatedECG& ecg, std::string format, std::string defaultValue);
void SetRaceCode(CAnnotatedECG& ecg, std::string value);
std::string GetRaceCode(CAnnotatedECG& ecg, std::string defaultValue);
void SetRaceCodeSystem(CAnnotatedECG& ecg, std::string value);
std::string GetRaceCodeSystem(CAnnotatedECG& ecg, std::string defaultValue);
void SetRaceCodeSystemName(CAnnotatedECG& ecg, std::string value);
std::string GetRaceCodeSystemName(CAnnotatedECG& ecg, std::string defaultValue);
void SetRaceDisplayName(CAnnotatedECG& ecg, std::string value);
std::string GetRaceDisplayName(CAnnotatedECG& ecg, std::string defaultValue);
// The reported age, a LOINC "21612-7" observation among the root's control variables, found or
// appended. An empty value or a single blank empties it.
void SetAge(CAnnotatedECG& ecg, std::string value, std::string unit);
std::string GetAge(CAnnotatedECG& ecg, std::string defaultValue);
std::string GetAgeUnit(CAnnotatedECG& ecg, std::string defaultValue);
} // namespace Subject

namespace Study {
void SetId(CAnnotatedECG& ecg, std::string value);
std::string GetId(CAnnotatedECG& ecg, std::string defaultValue);
void SetOID(CAnnotatedECG& ecg, std::string value);
std::string GetOID(CAnnotatedECG& ecg, std::string defaultValue);
void SetName(CAnnotatedECG& ecg, std::string value);
std::string GetName(CAnnotatedECG& ecg, std::string defaultValue);
void SetProtocolId(CAnnotatedECG& ecg, std::string value);
std::string GetProtocolId(CAnnotatedECG& ecg, std::string defaultValue);
void SetProtocolOID(CAnnotatedECG& ecg, std::string value);
std::string GetProtocolOID(CAnnotatedECG& ecg, std::string defaultValue);
} // namespace Study

namespace Sponsor {
void SetId(CAnnotatedECG& ecg, std::string value);
std::string GetId(CAnnotatedECG& ecg, std::string defaultValue);
void SetOID(CAnnotatedECG& ecg, std::string value);
std::string GetOID(CAnnotatedECG& ecg, std::string defaultValue);
void SetName(CAnnotatedECG& ecg, std::string value);
std::string GetName(CAnnotatedECG& ecg, std::string defaultValue);
} // namespace Sponsor

// The first trial site of the trial.
namespace Site {
void SetId(CAnnotatedECG& ecg, std::string value);
std::string GetId(CAnnotatedECG& ecg, std::string defaultValue);
void SetOID(CAnnotatedECG& ecg, std::string value);
std::string GetOID(CAnnotatedECG& ecg, std::string defaultValue);
void SetName(CAnnotatedECG& ecg, std::string value);
std::string GetName(CAnnotatedECG& ecg, std::string defaultValue);
void SetAddress(CAnnotatedECG& ecg, std::string value);
std::string GetAddress(CAnnotatedECG& ecg, std::string defaultValue);
// The room number, a LOINC "45403-3" observation among the root's control variables, found or
// appended; an empty value is stored like any other.
void SetRoomNumber(CAnnotatedECG& ecg, std::string value);
std::string GetRoomNumber(CAnnotatedECG& ecg, std::string defaultValue);
} // namespace Site

// The first responsible party of the trial.
namespace Investigator {
void SetId(CAnnotatedECG& ecg, std::string value);
std::string GetId(CAnnotatedECG& ecg, std::string defaultValue);
void SetOID(CAnnotatedECG& ecg, std::string value);
std::string GetOID(CAnnotatedECG& ecg, std::string defaultValue);
// Empties every part of the name and stores value as the last name.
void SetName(CAnnotatedECG& ecg, std::string value);
// The composed name.
std::string GetName(CAnnotatedECG& ecg, std::string defaultValue);
} // namespace Investigator

namespace Visit {
// A copy of the visit code (flags and content, without element name).
CCode GetCodeType(CAnnotatedECG& ecg);
void SetCode(CAnnotatedECG& ecg, std::string value);
std::string GetCode(CAnnotatedECG& ecg, std::string defaultValue);
void SetCodeSystem(CAnnotatedECG& ecg, std::string value);
std::string GetCodeSystem(CAnnotatedECG& ecg, std::string defaultValue);
void SetCodeSystemName(CAnnotatedECG& ecg, std::string value);
std::string GetCodeSystemName(CAnnotatedECG& ecg, std::string defaultValue);
void SetDisplayName(CAnnotatedECG& ecg, std::string value);
std::string GetDisplayName(CAnnotatedECG& ecg, std::string defaultValue);
// The first reason code of the visit.
void SetReasonCode(CAnnotatedECG& ecg, std::string value);
std::string GetReasonCode(CAnnotatedECG& ecg, std::string defaultValue);
void SetReasonCodeSystem(CAnnotatedECG& ecg, std::string value);
std::string GetReasonCodeSystem(CAnnotatedECG& ecg, std::string defaultValue);
void SetReasonDisplayName(CAnnotatedECG& ecg, std::string value);
std::string GetReasonDisplayName(CAnnotatedECG& ecg, std::string defaultValue);
// The code of the relative time point of the protocol.
void SetRelativeTimePointCode(CAnnotatedECG& ecg, std::string value);
std::string GetRelativeTimePointCode(CAnnotatedECG& ecg, std::string defaultValue);
} // namespace Visit

} // namespace ZEVO::TESSARK
