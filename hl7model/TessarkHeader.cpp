/*
 * Reads and writes the descriptive fields of an annotated ECG: subject, study, sponsor, site,
 * investigator and visit. Small accessors walk from the root to the node that holds a group of
 * fields and return a reference into the tree, which setters assign to and getters read. No state
 * is kept here; everything lives in the CAnnotatedECG passed in. Getters with a defaultValue
 * return it when the field is empty. Age and room number have no fixed place: they are control
 * variables of the root, found by their LOINC code.
 */
#include "hl7model/TessarkHeader.h"

#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CFdaDateTime.h"
#include "hl7model/TessarkFacade_p.h"

#include <locale>

namespace ZEVO::TESSARK {

std::string Facade::FormatTimeStamp(const TessarkString& stored, const std::string& format,
                                    std::string defaultValue)
{
    if (stored.empty())
        return defaultValue;
    // Reading and formatting both sit inside the try, so a throw from either ends in defaultValue;
    // a format that yields no text without throwing is caught by the empty test.
    try {
        std::string text = CFdaDateTime(stored.c_str()).Format(format.c_str());
        return text.empty() ? defaultValue : text;
    } catch (const std::exception&) {
        return defaultValue;
    }
}

using Facade::OrDefault;

namespace {

// The reference points into ecg and must not outlive it; the same holds for the accessors below.
CTrialSubject& TrialSubject(CAnnotatedECG& ecg)
{
    return ecg.componentOf.timepointEvent.componentOf.subjectAssignment.subject.trialSubject;
}

CPerson& SubjectPerson(CAnnotatedECG& ecg)
{
    return TrialSubject(ecg).subjectDemographicPerson;
}

// The trial hangs from the same subject assignment as the trial subject, one branch further up
// through componentOf.
CClinicalTrial& Trial(CAnnotatedECG& ecg)
{
    return ecg.componentOf.timepointEvent.componentOf.subjectAssignment.componentOf.clinicalTrial;
}

COrganization& SponsorOrganization(CAnnotatedECG& ecg)
{
    return Trial(ecg).author.clinicalTrialSponsor.sponsorOrganization;
}

// Only the first location of the trial is used. GetOrGrow(0) makes that entry when the list is
// empty, so even a getter can add a location to the tree, which is one reason why ecg is not
// const.
CSite& FirstSite(CAnnotatedECG& ecg)
{
    return Trial(ecg).location.GetOrGrow(0)->trialSite;
}

// Works like FirstSite on the list of responsible parties: the first entry counts, and it is made
// on first access.
CTrialInvestigator& FirstInvestigator(CAnnotatedECG& ecg)
{
    return Trial(ecg).responsibleParty.GetOrGrow(0)->trialInvestigator;
}

CTimepointEvent& TimepointEvent(CAnnotatedECG& ecg)
{
    return ecg.componentOf.timepointEvent;
}

// Here the list elements are the codes themselves, with no wrapper around them. The first one is
// made when the list is empty.
CCode& FirstReasonCode(CAnnotatedECG& ecg)
{
    return *TimepointEvent(ecg).reasonCode.GetOrGrow(0);
}

// Written as codeSystem next to the name LOINC by SetLoincCode.
const char* const kLoincOid = "2.16.840.1.113883.6.1";
// This code and the next are both the search key and the value stored in the observation. Changing
// one would hide observations already stored under the old code.
const char* const kAgeCode = "21612-7";
const char* const kRoomNumberCode = "45403-3";

// The index of the first of the root's control variables whose observation has the given code,
// exactly; the number of control variables (the position of a new one) when there is none.
unsigned FindObservation(CAnnotatedECG& ecg, const char* code, bool* found)
{
    // Counts along with the loop, so after a search without a match it equals the list size. With
    // three variables and the code in the second, the result is 1 and found is true; with no match
    // it is 3 and found is false, and GetOrGrow(3) then makes the fourth.
    unsigned index = 0;
    for (CRelatedObservationControlVariable& variable : ecg.controlVariable) {
        if (variable.relatedObservation.code.code.str() == code) {
            *found = true;
            return index;
        }
        ++index;
    }
    *found = false;
    return index;
}

// The observation with the given code, or null when there is none; nothing is appended.
CRelatedObservation* ExistingObservation(CAnnotatedECG& ecg, const char* code)
{
    bool found = false;
    const unsigned index = FindObservation(ecg, code, &found);
    // Only an index that was found reaches GetOrGrow, so the call cannot lengthen the list.
    return found ? &ecg.controlVariable.GetOrGrow(index)->relatedObservation : nullptr;
}

// The observation with the given code, appended when there is none.
CRelatedObservation& Observation(CAnnotatedECG& ecg, const char* code)
{
    // The flag is not needed afterwards, as the index is right in both cases: an existing position
    // or the one just past the end. A new observation does not carry the code yet; the caller has
    // to set it, or the next search will miss it.
    bool found = false;
    const unsigned index = FindObservation(ecg, code, &found);
    return ecg.controlVariable.GetOrGrow(index)->relatedObservation;
}

// Overwrites all four attributes, so it serves a new observation and one that already has the code
// alike.
void SetLoincCode(CCode& target, const char* code, const char* displayName)
{
    target.code = code;
    target.codeSystem = kLoincOid;
    target.codeSystemName = "LOINC";
    target.displayName = displayName;
}

// Names are UTF-8: an initial is a whole character, never the first byte of one.
bool IsContinuationByte(char c)
{
    // In UTF-8 the bytes after the first one of a character have the top bits 10. For É, stored as
    // C3 89, masking gives C0 for the first byte and 80 for the second, so only the second is a
    // continuation.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string FirstCharacter(const std::string& text)
{
    // The first byte is taken whatever it is, and the loop adds its continuation bytes: "Éva" is
    // C3 89 76 61, so end stops at 2 and both bytes of É are returned. An empty text gives an
    // empty string.
    std::size_t end = 1;
    while (end < text.size() && IsContinuationByte(text[end]))
        ++end;
    return text.substr(0, end);
}

// Counts the bytes that start a character, so "Éva" has four bytes but length 3.
std::size_t Utf8Length(const std::string& text)
{
    std::size_t length = 0;
    for (char c : text)
        length += IsContinuationByte(c) ? 0 : 1;
    return length;
}

std::string ToLower(std::string text)
{
    // A default-constructed locale is a copy of the current global one. The conversion goes byte
    // by byte, which suits the plain ASCII words it is compared with in SetGender but does not
    // fold multi-byte characters.
    const std::locale locale;
    for (char& c : text)
        c = std::tolower(c, locale);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
namespace Subject {

// An identifier is split over two attributes: extension is set here and root by SetOID. Study,
// Sponsor, Site and Investigator follow the same split.
void SetId(CAnnotatedECG& ecg, std::string value) { TrialSubject(ecg).id.extension = value; }
std::string GetId(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(TrialSubject(ecg).id.extension, defaultValue);
}
void SetOID(CAnnotatedECG& ecg, std::string value) { TrialSubject(ecg).id.root = value; }
std::string GetOID(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(TrialSubject(ecg).id.root, defaultValue);
}
void SetCode(CAnnotatedECG& ecg, std::string value) { TrialSubject(ecg).code.code = value; }
std::string GetCode(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(TrialSubject(ecg).code.code, defaultValue);
}

void SetLastName(CAnnotatedECG& ecg, std::string value) { Facade::LastName(SubjectPerson(ecg).name) = value; }
std::string GetLastName(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(Facade::LastName(SubjectPerson(ecg).name), defaultValue);
}
void SetFirstName(CAnnotatedECG& ecg, std::string value) { Facade::FirstName(SubjectPerson(ecg).name) = value; }
std::string GetFirstName(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(Facade::FirstName(SubjectPerson(ecg).name), defaultValue);
}
void SetMiddleName(CAnnotatedECG& ecg, std::string value) { Facade::MiddleName(SubjectPerson(ecg).name) = value; }
std::string GetMiddleName(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(Facade::MiddleName(SubjectPerson(ecg).name), defaultValue);
}
// Assigns to the name object as a whole, while the three setters above each write a single part.
void SetFullName(CAnnotatedECG& ecg, std::string value) { SubjectPerson(ecg).name = value; }
// Initials have no field of their own. Setting them replaces whatever SetFullName stored.
void SetInitials(CAnnotatedECG& ecg, std::string value) { SetFullName(ecg, value); }
std::string GetFullName(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(SubjectPerson(ecg).name.GetName(), defaultValue);
}

// Derives the initials from the name parts on each call; nothing is stored.
std::string GetInitials(CAnnotatedECG& ecg)
{
    CPersonNameText& name = SubjectPerson(ecg).name;
    const std::string first = Facade::FirstName(name).str();
    const std::string middle = Facade::MiddleName(name).str();
    const std::string last = Facade::LastName(name).str();
    // A short last name standing alone is taken to be the initials already, so "ABC" comes back
    // unchanged. The limit is three characters, not bytes. With all three parts empty the length
    // is 0 and the result is an empty string.
    if (first.empty() && middle.empty() && Utf8Length(last) <= 3)
        return last;
    std::string initials;
    // The order is first, middle, last, with a dash holding the place of a missing part. First
    // "Xa" and last "Yo" give "X-Y"; a last name "Long" alone gives "--L".
    for (const std::string* part : {&first, &middle, &last})
        initials += part->empty() ? std::string("-") : FirstCharacter(*part);
    return initials;
}

void SetGender(CAnnotatedECG& ecg, std::string value)
{
    struct Gender
    {
        const char* word;
        const char* code;
        const char* displayName;
    };
    // The words must be in lower case, because the input is lowered before the comparison. Full
    // words and codes are both accepted: "MALE", "male" and "M" all store the code M with the
    // display name Male.
    static const Gender kGenders[] = {
        {"male", "M", "Male"},
        {"female", "F", "Female"},
        {"m", "M", "Male"},
        {"f", "F", "Female"},
        {"un", "UN", "Undifferentiated"},
        {"undifferentiated", "UN", "Undifferentiated"},
    };
    CCode& gender = SubjectPerson(ecg).administrativeGenderCode;
    // Cleaning comes before the lookup, so an empty or unknown value leaves no gender behind
    // instead of the previous one.
    gender.Clean();
    if (value.empty())
        return;
    const std::string word = ToLower(value);
    for (const Gender& g : kGenders) {
        if (word == g.word) {
            gender.code = g.code;
            gender.displayName = g.displayName;
            gender.codeSystem = "2.16.840.1.113883.5.1";
            return;
        }
    }
}

std::string GetGender(CAnnotatedECG& ecg, std::string defaultValue)
{
    const CCode& gender = SubjectPerson(ecg).administrativeGenderCode;
    // The inner call is the fallback of the outer one: the display name wins, then the code, then
    // defaultValue.
    return OrDefault(gender.displayName, OrDefault(gender.code, defaultValue));
}

void SetDob(CAnnotatedECG& ecg, std::string value, std::string format)
{
    CQuantity& birthTime = SubjectPerson(ecg).birthTime;
    // An empty value removes the birth date, unlike one that cannot be read, which leaves it as it
    // was.
    if (value.empty()) {
        birthTime.Clean();
        return;
    }
    // The stored form is year, month and day without separators, so a value in this format is kept
    // as given and not parsed.
    if (format == "%Y%m%d") {
        birthTime.value = value;
        return;
    }
    try {
        // Other formats are converted to the stored form: "31.12.1970" with "%d.%m.%Y" becomes
        // "19701231". An empty result is treated like a failed read and keeps the previous date.
        const std::string date = CFdaDateTime(value, format).Format("%Y%m%d");
        if (!date.empty())
            birthTime.value = date;
    } catch (const std::exception&) {
        // Not a date in this format: the previous date stays.
    }
}

std::string GetDob(CAnnotatedECG& ecg, std::string format, std::string defaultValue)
{
    return Facade::FormatTimeStamp(SubjectPerson(ecg).birthTime.value, format, defaultValue);
}

// The race attributes are set one by one and exactly as given; unlike SetGender, nothing is looked
// up or filled in from the code.
void SetRaceCode(CAnnotatedECG& ecg, std::string value) { SubjectPerson(ecg).raceCode.code = value; }
std::string GetRaceCode(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(SubjectPerson(ecg).raceCode.code, defaultValue);
}
void SetRaceCodeSystem(CAnnotatedECG& ecg, std::string value)
{
    SubjectPerson(ecg).raceCode.codeSystem = value;
}
std::string GetRaceCodeSystem(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(SubjectPerson(ecg).raceCode.codeSystem, defaultValue);
}
void SetRaceCodeSystemName(CAnnotatedECG& ecg, std::string value)
{
    SubjectPerson(ecg).raceCode.codeSystemName = value;
}
std::string GetRaceCodeSystemName(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(SubjectPerson(ecg).raceCode.codeSystemName, defaultValue);
}
void SetRaceDisplayName(CAnnotatedECG& ecg, std::string value)
{
    SubjectPerson(ecg).raceCode.displayName = value;
}
std::string GetRaceDisplayName(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(SubjectPerson(ecg).raceCode.displayName, defaultValue);
}

void SetAge(CAnnotatedECG& ecg, std::string value, std::string unit)
{
    CRelatedObservation& age = Observation(ecg, kAgeCode);
    // A single space counts as no age, just like an empty string, and leads to the clearing branch
    // below.
    if (!value.empty() && value != " ") {
        SetLoincCode(age.code, kAgeCode, "Reported Age");
        // The value can hold several kinds of data, so its type has to be set along with the
        // quantity; PQ is the HL7 physical quantity, a number with a unit.
        age.value.SetType("PQ");
        Facade::AnyQuantity(age.value).value = value;
        Facade::AnyQuantity(age.value).unit = unit;
        return;
    }
    // The observation stays in the list, but without its code ExistingObservation no longer finds
    // it, so GetAge and GetAgeUnit return their defaults.
    age.code.code.clear();
    age.code.codeSystem.clear();
    age.code.codeSystemName.clear();
    age.code.displayName.clear();
    age.value.SetType("");
    Facade::AnyQuantity(age.value).value.clear();
    Facade::AnyQuantity(age.value).unit.clear();
}

std::string GetAge(CAnnotatedECG& ecg, std::string defaultValue)
{
    // Looks up without appending, so asking for an age does not change the tree. The default
    // covers both a missing observation and one with an empty value.
    CRelatedObservation* age = ExistingObservation(ecg, kAgeCode);
    return age ? OrDefault(Facade::AnyQuantity(age->value).value, defaultValue) : defaultValue;
}

std::string GetAgeUnit(CAnnotatedECG& ecg, std::string defaultValue)
{
    CRelatedObservation* age = ExistingObservation(ecg, kAgeCode);
    return age ? OrDefault(Facade::AnyQuantity(age->value).unit, defaultValue) : defaultValue;
}

} // namespace Subject

// ---------------------------------------------------------------------------------------------
namespace Study {

void SetId(CAnnotatedECG& ecg, std::string value) { Trial(ecg).id.extension = value; }
std::string GetId(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(Trial(ecg).id.extension, defaultValue);
}
void SetOID(CAnnotatedECG& ecg, std::string value) { Trial(ecg).id.root = value; }
std::string GetOID(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(Trial(ecg).id.root, defaultValue);
}
// Assigns to the title object, while GetName reads its text member. The sponsor name and the
// site's name and address are handled in the same way.
void SetName(CAnnotatedECG& ecg, std::string value) { Trial(ecg).title = value; }
std::string GetName(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(Trial(ecg).title.text, defaultValue);
}
// The protocol has its own identifier below the trial's componentOf, separate from the study id
// set by SetId.
void SetProtocolId(CAnnotatedECG& ecg, std::string value)
{
    Trial(ecg).componentOf.clinicalTrialProtocol.id.extension = value;
}
std::string GetProtocolId(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(Trial(ecg).componentOf.clinicalTrialProtocol.id.extension, defaultValue);
}
void SetProtocolOID(CAnnotatedECG& ecg, std::string value)
{
    Trial(ecg).componentOf.clinicalTrialProtocol.id.root = value;
}
std::string GetProtocolOID(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(Trial(ecg).componentOf.clinicalTrialProtocol.id.root, defaultValue);
}

} // namespace Study

// ---------------------------------------------------------------------------------------------
namespace Sponsor {

void SetId(CAnnotatedECG& ecg, std::string value) { SponsorOrganization(ecg).id.extension = value; }
std::string GetId(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(SponsorOrganization(ecg).id.extension, defaultValue);
}
void SetOID(CAnnotatedECG& ecg, std::string value) { SponsorOrganization(ecg).id.root = value; }
std::string GetOID(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(SponsorOrganization(ecg).id.root, defaultValue);
}
void SetName(CAnnotatedECG& ecg, std::string value) { SponsorOrganization(ecg).name = value; }
std::string GetName(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(SponsorOrganization(ecg).name.text, defaultValue);
}

} // namespace Sponsor

// ---------------------------------------------------------------------------------------------
namespace Site {

void SetId(CAnnotatedECG& ecg, std::string value) { FirstSite(ecg).id.extension = value; }
std::string GetId(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(FirstSite(ecg).id.extension, defaultValue);
}
void SetOID(CAnnotatedECG& ecg, std::string value) { FirstSite(ecg).id.root = value; }
std::string GetOID(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(FirstSite(ecg).id.root, defaultValue);
}
// The identifier belongs to the trial site, but name and address belong to the location inside it.
void SetName(CAnnotatedECG& ecg, std::string value) { FirstSite(ecg).location.name = value; }
std::string GetName(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(FirstSite(ecg).location.name.text, defaultValue);
}
void SetAddress(CAnnotatedECG& ecg, std::string value) { FirstSite(ecg).location.addr = value; }
std::string GetAddress(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(FirstSite(ecg).location.addr.text, defaultValue);
}

void SetRoomNumber(CAnnotatedECG& ecg, std::string value)
{
    // There is no clearing branch as in SetAge: an empty value keeps the coded observation with an
    // empty text, which GetRoomNumber reports as defaultValue.
    CRelatedObservation& room = Observation(ecg, kRoomNumberCode);
    // Must follow the lookup, since an observation that was just appended has no code and
    // GetRoomNumber finds it only by that code.
    SetLoincCode(room.code, kRoomNumberCode, "Room Number");
    // ST is the HL7 character string type, matching the text member filled next.
    room.value.SetType("ST");
    Facade::AnyText(room.value) = value;
}

std::string GetRoomNumber(CAnnotatedECG& ecg, std::string defaultValue)
{
    // As with the age, a missing room number is not appended by reading it.
    CRelatedObservation* room = ExistingObservation(ecg, kRoomNumberCode);
    return room ? OrDefault(Facade::AnyText(room->value).text, defaultValue) : defaultValue;
}

} // namespace Site

// ---------------------------------------------------------------------------------------------
namespace Investigator {

void SetId(CAnnotatedECG& ecg, std::string value) { FirstInvestigator(ecg).id.extension = value; }
std::string GetId(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(FirstInvestigator(ecg).id.extension, defaultValue);
}
void SetOID(CAnnotatedECG& ecg, std::string value) { FirstInvestigator(ecg).id.root = value; }
std::string GetOID(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(FirstInvestigator(ecg).id.root, defaultValue);
}
// The name is on the person inside the investigator, while the id attributes are on the
// investigator itself.
void SetName(CAnnotatedECG& ecg, std::string value)
{
    FirstInvestigator(ecg).investigatorPerson.name = value;
}
std::string GetName(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(FirstInvestigator(ecg).investigatorPerson.name.GetName(), defaultValue);
}

} // namespace Investigator

// ---------------------------------------------------------------------------------------------
namespace Visit {

CCode GetCodeType(CAnnotatedECG& ecg)
{
    // Returns a copy, so changing the result does not change the visit code in ecg; use the
    // setters below for that.
    return CCode(TimepointEvent(ecg).code);
}
void SetCode(CAnnotatedECG& ecg, std::string value) { TimepointEvent(ecg).code.code = value; }
std::string GetCode(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(TimepointEvent(ecg).code.code, defaultValue);
}
void SetCodeSystem(CAnnotatedECG& ecg, std::string value)
{
    TimepointEvent(ecg).code.codeSystem = value;
}
std::string GetCodeSystem(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(TimepointEvent(ecg).code.codeSystem, defaultValue);
}
void SetCodeSystemName(CAnnotatedECG& ecg, std::string value)
{
    TimepointEvent(ecg).code.codeSystemName = value;
}
std::string GetCodeSystemName(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(TimepointEvent(ecg).code.codeSystemName, defaultValue);
}
void SetDisplayName(CAnnotatedECG& ecg, std::string value)
{
    TimepointEvent(ecg).code.displayName = value;
}
std::string GetDisplayName(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(TimepointEvent(ecg).code.displayName, defaultValue);
}
// Only the first reason code is reached by these reason functions; further entries in the list are
// left alone.
void SetReasonCode(CAnnotatedECG& ecg, std::string value) { FirstReasonCode(ecg).code = value; }
std::string GetReasonCode(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(FirstReasonCode(ecg).code, defaultValue);
}
void SetReasonCodeSystem(CAnnotatedECG& ecg, std::string value)
{
    FirstReasonCode(ecg).codeSystem = value;
}
std::string GetReasonCodeSystem(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(FirstReasonCode(ecg).codeSystem, defaultValue);
}
void SetReasonDisplayName(CAnnotatedECG& ecg, std::string value)
{
    FirstReasonCode(ecg).displayName = value;
}
std::string GetReasonDisplayName(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(FirstReasonCode(ecg).displayName, defaultValue);
}
void SetRelativeTimePointCode(CAnnotatedECG& ecg, std::string value)
{
    // This code sits under the root's definition and not in the timepoint event, so it is
    // independent of the visit code set by SetCode.
    ecg.definition.relativeTimepoint.code.code = value;
}
std::string GetRelativeTimePointCode(CAnnotatedECG& ecg, std::string defaultValue)
{
    return OrDefault(ecg.definition.relativeTimepoint.code.code, defaultValue);
}

} // namespace Visit

} // namespace ZEVO::TESSARK
