/*
 * Checks the ZEVO::TESSARK functions that read and write single header and waveform values of a
 * CAnnotatedECG. The usual path is setter, matching getter, then a read of the same value by path
 * or member, so a setter and getter that agree on a wrong place still fail. Getters with a default
 * argument answer it when nothing readable is stored. Reading can change the document: getters
 * append missing repeated children, so many tests count container elements after a read. Tables of
 * function pointers run the same steps over many fields, and the tests share no document.
 */
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <string>
#include <vector>

namespace T = ZEVO::TESSARK;

namespace {

using Setter = void (*)(CAnnotatedECG&, std::string);
using Getter = std::string (*)(CAnnotatedECG&, std::string);

// One table row ties a setter and a getter to the place they must share. The pointers are plain
// function pointers, so a row compiles only if the function has exactly the signature of Setter or
// Getter. The getter takes a non-const document because reading may append elements.
struct Field
{
    // Used twice: as the trace shown with a failure, and as part of the value that is stored.
    const char* name;
    Setter set;
    Getter get;
    const char* path;   // where the value lands, read back with CTag::GetTag; null: not checked
};

// The prefixes build on each other, so their order matters: objects at namespace scope in one
// source file are initialised from top to bottom, and kTE has to exist before kTS and kCT are put
// together.
const std::string kTE = "/AnnotatedECG/componentOf/timepointEvent";
const std::string kTS = kTE + "/componentOf/subjectAssignment/subject/trialSubject";
const std::string kPSN = kTS + "/subjectDemographicPerson";
const std::string kCT = kTE + "/componentOf/subjectAssignment/componentOf/clinicalTrial";

// Accepts a full path or a short alias such as SUBJECTID, since GetTag takes both. A failed lookup
// is recorded with the path and the test goes on; ASSERT_TRUE cannot be used here because it needs
// a function returning void. Comparing the result with "" therefore checks two things: the place
// was found, and it is empty.
std::string ReadPath(CAnnotatedECG& ecg, const std::string& path)
{
    std::string value;
    EXPECT_TRUE(ecg.GetTag(path.c_str(), &value, nullptr)) << path;
    return value;
}

// Returns a reference into the document, not a copy, so counts read through it show what the last
// call did. It goes by members and so does not depend on the path lookup. The reference is valid
// only while the document lives.
CClinicalTrial& TrialOf(CAnnotatedECG& ecg)
{
    return ecg.componentOf.timepointEvent.componentOf.subjectAssignment.componentOf.clinicalTrial;
}

// Also a reference into the document: the gender test writes a leftover value through it.
CPerson& SubjectPerson(CAnnotatedECG& ecg)
{
    return ecg.componentOf.timepointEvent.componentOf.subjectAssignment.subject.trialSubject
        .subjectDemographicPerson;
}

} // namespace

// Takes each field through its whole life on a document of its own: default while unset, stored
// value, value at its path, then cleared back to the default.
TEST(TessarkHeader, EveryFieldRoundTripsAtItsPlace)
{
    const std::string psnName = kPSN + "/name";
    // Places are given as aliases or as full paths. Those with location[0] or reasonCode[0] also
    // pin that the value goes into the first of the repeated children. The three name parts have
    // no path here and are checked through their getters only.
    const std::vector<Field> fields = {
        {"Subject Id", T::Subject::SetId, T::Subject::GetId, "SUBJECTID"},
        {"Subject OID", T::Subject::SetOID, T::Subject::GetOID, "SUBJECTOID"},
        {"Subject Code", T::Subject::SetCode, T::Subject::GetCode, "/AnnotatedECG/componentOf/timepointEvent/componentOf/subjectAssignment/subject/trialSubject/code/@code"},
        {"Subject LastName", T::Subject::SetLastName, T::Subject::GetLastName, nullptr},
        {"Subject FirstName", T::Subject::SetFirstName, T::Subject::GetFirstName, nullptr},
        {"Subject MiddleName", T::Subject::SetMiddleName, T::Subject::GetMiddleName, nullptr},
        {"Subject RaceCode", T::Subject::SetRaceCode, T::Subject::GetRaceCode, "SUBJECT_RACE_CODE_@CODE"},
        {"Subject RaceCodeSystem", T::Subject::SetRaceCodeSystem, T::Subject::GetRaceCodeSystem, "SUBJECT_RACE_CODE_@CODESYSTEM"},
        {"Subject RaceCodeSystemName", T::Subject::SetRaceCodeSystemName, T::Subject::GetRaceCodeSystemName, "SUBJECT_RACE_CODE_@CODESYSTEMNAME"},
        {"Subject RaceDisplayName", T::Subject::SetRaceDisplayName, T::Subject::GetRaceDisplayName, "SUBJECT_RACE_CODE_@DISPLAYNAME"},
        {"Study Id", T::Study::SetId, T::Study::GetId, "CTRIALID"},
        {"Study OID", T::Study::SetOID, T::Study::GetOID, "CTRIALOID"},
        {"Study Name", T::Study::SetName, T::Study::GetName, "PROTOCOL_NAME"},
        {"Study ProtocolId", T::Study::SetProtocolId, T::Study::GetProtocolId, "CTRIALPROTOCOLID"},
        {"Study ProtocolOID", T::Study::SetProtocolOID, T::Study::GetProtocolOID, "CTRIALPROTOCOLOID"},
        {"Sponsor Id", T::Sponsor::SetId, T::Sponsor::GetId, "SPONSORID"},
        {"Sponsor OID", T::Sponsor::SetOID, T::Sponsor::GetOID, "SPONSOROID"},
        {"Sponsor Name", T::Sponsor::SetName, T::Sponsor::GetName, "SPONSORNAME"},
        {"Site Id", T::Site::SetId, T::Site::GetId, "SITEID"},
        {"Site OID", T::Site::SetOID, T::Site::GetOID, "SITEOID"},
        {"Site Name", T::Site::SetName, T::Site::GetName, "SITENAME"},
        {"Site Address", T::Site::SetAddress, T::Site::GetAddress, "/AnnotatedECG/componentOf/timepointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/location[0]/trialSite/location/addr"},
        {"Investigator Id", T::Investigator::SetId, T::Investigator::GetId, "INVESTIGATORID"},
        {"Investigator OID", T::Investigator::SetOID, T::Investigator::GetOID, "INVESTIGATOROID"},
        {"Investigator Name", T::Investigator::SetName, T::Investigator::GetName, "INVESTIGATORNAME"},
        {"Visit Code", T::Visit::SetCode, T::Visit::GetCode, "VISITID"},
        {"Visit CodeSystem", T::Visit::SetCodeSystem, T::Visit::GetCodeSystem, "VISITCSYSTEM"},
        {"Visit CodeSystemName", T::Visit::SetCodeSystemName, T::Visit::GetCodeSystemName, "VISIT_CODE_@CODESYSTEMNAME"},
        {"Visit DisplayName", T::Visit::SetDisplayName, T::Visit::GetDisplayName, "VISIT_CODE_@DISPLAYNAME"},
        {"Visit ReasonCode", T::Visit::SetReasonCode, T::Visit::GetReasonCode, "/AnnotatedECG/componentOf/timepointEvent/reasonCode[0]/@code"},
        {"Visit ReasonCodeSystem", T::Visit::SetReasonCodeSystem, T::Visit::GetReasonCodeSystem, "VISIT_REASON_CODE_@CODESYSTEM"},
        {"Visit ReasonDisplayName", T::Visit::SetReasonDisplayName, T::Visit::GetReasonDisplayName, "VISIT_REASON_CODE_@DISPLAYNAME"},
        {"Visit RelativeTimePointCode", T::Visit::SetRelativeTimePointCode, T::Visit::GetRelativeTimePointCode, "RELATIVE_TIMEPOINT_CODE_@CODE"},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.name);
        // A new document for each row keeps one field's value from being seen by the next row.
        CAnnotatedECG ecg;
        // The getter runs before the setter, so the setter must also cope with elements that the
        // read has already appended.
        EXPECT_EQ(field.get(ecg, "n/a"), "n/a");
        const std::string value = std::string("value of ") + field.name;
        field.set(ecg, value);
        EXPECT_EQ(field.get(ecg, "n/a"), value);
        if (field.path) {
            EXPECT_EQ(ReadPath(ecg, field.path), value);
        }
        // An empty string is how a field is cleared. The getter then answers its default, as if
        // the field had never been set, while the path still resolves and reads as empty.
        field.set(ecg, "");
        EXPECT_EQ(field.get(ecg, "n/a"), "n/a");
        if (field.path) {
            EXPECT_EQ(ReadPath(ecg, field.path), "");
        }
    }
}

// Pins a side effect callers must know of: reading a site, investigator or reason code field from
// an empty document appends the first element of its container. Later calls must reuse that
// element.
TEST(TessarkHeader, GettersGrowTheFirstSiteInvestigatorAndReasonCode)
{
    CAnnotatedECG ecg;
    EXPECT_EQ(T::Site::GetId(ecg, "none"), "none");
    // The count goes from 0 to 1 with the first read and stays 1 after GetName, so both site
    // getters work on the same element.
    EXPECT_EQ(TrialOf(ecg).location.GetCount(), 1u);
    EXPECT_EQ(T::Site::GetName(ecg, "none"), "none");
    EXPECT_EQ(TrialOf(ecg).location.GetCount(), 1u);
    // An element appended by a getter must carry its tag name just like any other.
    EXPECT_EQ(std::string(TrialOf(ecg).location[0].GetTagName().str()), "location");

    EXPECT_EQ(T::Investigator::GetOID(ecg, "none"), "none");
    EXPECT_EQ(TrialOf(ecg).responsibleParty.GetCount(), 1u);
    EXPECT_EQ(T::Visit::GetReasonCode(ecg, "none"), "none");
    EXPECT_EQ(ecg.componentOf.timepointEvent.reasonCode.GetCount(), 1u);
    // The setter fills the element that the getter has appended; a second one would make the count
    // 2.
    T::Visit::SetReasonCode(ecg, "R1");
    EXPECT_EQ(ecg.componentOf.timepointEvent.reasonCode.GetCount(), 1u);

    // Fields outside repeated children leave every container alone.
    CAnnotatedECG other;
    T::Subject::GetId(other, "");
    T::Study::GetName(other, "");
    T::Subject::GetAge(other, "");
    T::Site::GetRoomNumber(other, "");
    // Age and room number sit in controlVariable, a repeated child too, but their getters only
    // search it and append nothing, unlike the site getters above.
    EXPECT_EQ(TrialOf(other).location.GetCount(), 0u);
    EXPECT_EQ(other.controlVariable.GetCount(), 0u);
    EXPECT_TRUE(other.empty());
}

// Covers the texts derived from the three name parts, then the setters that put one whole text in
// place of the parts.
TEST(TessarkHeader, NamesFullNameAndInitials)
{
    // Three parts go in and two derived texts come out. The full name joins the non-empty parts
    // with one blank, so "John", "" and "Smith" give "John Smith" without a double blank.
    struct Case
    {
        const char* first;
        const char* middle;
        const char* last;
        const char* initials;
        const char* fullName;
    };
    // Initials take the first character of each part, unchanged in case, with "-" for a missing
    // part: "John", "", "Smith" gives "J-S". A last name standing alone is different: "Doe" with
    // three characters comes back whole, while "Smith" gives "--S". Length counts characters, not
    // bytes: the last row has three characters in five bytes, as many bytes as "Smith", and still
    // comes back whole.
    const std::vector<Case> cases = {
        {"John", "", "Smith", "J-S", "John Smith"},
        {"", "", "Doe", "Doe", "Doe"},
        {"", "", "Smith", "--S", "Smith"},
        {"", "", "", "", "dflt"},
        {"john", "Q", "smith", "jQs", "john Q smith"},
        {"", "Quincy", "", "-Q-", "Quincy"},
        {"Ann", "", "", "A--", "Ann"},
        // Initials of UTF-8 names are whole characters.
        {"\xC3\x89mile", "", "\xC3\x96zt\xC3\xBCrk", "\xC3\x89-\xC3\x96", "\xC3\x89mile \xC3\x96zt\xC3\xBCrk"},
        {"", "", "\xC3\x96z\xC3\xBC", "\xC3\x96z\xC3\xBC", "\xC3\x96z\xC3\xBC"},
    };
    for (const Case& c : cases) {
        // The first operand is made a std::string because two char pointers cannot be added.
        SCOPED_TRACE(std::string(c.first) + "|" + c.middle + "|" + c.last);
        CAnnotatedECG ecg;
        T::Subject::SetFirstName(ecg, c.first);
        T::Subject::SetMiddleName(ecg, c.middle);
        T::Subject::SetLastName(ecg, c.last);
        // GetInitials has no default argument, so with all three parts empty it answers "", where
        // GetFullName answers "dflt".
        EXPECT_EQ(T::Subject::GetInitials(ecg), c.initials);
        EXPECT_EQ(T::Subject::GetFullName(ecg, "dflt"), c.fullName);
    }

    CAnnotatedECG ecg;
    T::Subject::SetFirstName(ecg, "John");
    T::Subject::SetMiddleName(ecg, "Q");
    // The full name is not split at the comma or the blank. The whole text becomes the last name,
    // and the first and middle names set just before are cleared, or they would turn up in the
    // next full name.
    T::Subject::SetFullName(ecg, "Doe, John");
    EXPECT_EQ(T::Subject::GetLastName(ecg, "none"), "Doe, John");
    EXPECT_EQ(T::Subject::GetFirstName(ecg, "none"), "none");
    EXPECT_EQ(T::Subject::GetMiddleName(ecg, "none"), "none");
    // Initials replace the name stored before: the full name is now "JD", with nothing left of
    // "Doe, John".
    T::Subject::SetInitials(ecg, "JD");
    EXPECT_EQ(T::Subject::GetFullName(ecg, ""), "JD");
    EXPECT_EQ(ReadPath(ecg, "SUBJECTNAME"), "JD");

    T::Investigator::SetName(ecg, "Dr. Who");
    EXPECT_EQ(T::Investigator::GetName(ecg, ""), "Dr. Who");
}

// A gender word sets code, display name and code system together or clears them together, so the
// parts never describe different genders.
TEST(TessarkHeader, MapsGenderWords)
{
    struct Case
    {
        const char* word;
        const char* code;
        const char* displayName;
    };
    // The whole word is matched without regard to case, and either the code or the display name
    // will do. Blanks are not trimmed and prefixes do not count, so " male" and "males" are
    // unknown words and clear the gender.
    const std::vector<Case> cases = {
        {"male", "M", "Male"}, {"MALE", "M", "Male"}, {"m", "M", "Male"}, {"M", "M", "Male"},
        {"female", "F", "Female"}, {"FEMALE", "F", "Female"}, {"f", "F", "Female"},
        {"un", "UN", "Undifferentiated"}, {"Undifferentiated", "UN", "Undifferentiated"},
        {"x", "", ""}, {"", "", ""}, {" male", "", ""}, {"males", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        CAnnotatedECG ecg;
        // Starting from a filled gender makes leftovers visible: a setter that ignored "x" would
        // leave "F" behind, and one that wrote only the fields it knows would leave "stale" in the
        // code system name.
        T::Subject::SetGender(ecg, "female");
        SubjectPerson(ecg).administrativeGenderCode.codeSystemName = "stale";
        T::Subject::SetGender(ecg, c.word);
        const CCode& gender = SubjectPerson(ecg).administrativeGenderCode;
        EXPECT_EQ(std::string(gender.code.c_str()), c.code);
        EXPECT_EQ(std::string(gender.displayName.c_str()), c.displayName);
        // An empty expected code marks a word that is not recognised; its code system must then be
        // empty too.
        EXPECT_EQ(std::string(gender.codeSystem.c_str()),
                  *c.code ? "2.16.840.1.113883.5.1" : "");
        // The code system name is emptied whether or not the word is recognised.
        EXPECT_TRUE(gender.codeSystemName.empty());
        EXPECT_EQ(T::Subject::GetGender(ecg, "unknown"), *c.code ? c.displayName : "unknown");
    }
    // Without a display name the code is answered.
    CAnnotatedECG ecg;
    // SetTag writes the code alone. SetGender could not set up this state, because it fills in the
    // display name as well.
    ASSERT_TRUE(ecg.SetTag("SUBJECT_GENDER_CODE_@CODE", "F"));
    EXPECT_EQ(T::Subject::GetGender(ecg, "unknown"), "F");
}

// The date is stored as year, month and day without separators, whatever format it came in. The
// format argument tells SetDob how to read its input and GetDob how to write its answer.
TEST(TessarkHeader, StoresAndFormatsDateOfBirth)
{
    CAnnotatedECG ecg;
    EXPECT_EQ(T::Subject::GetDob(ecg, "%d.%m.%Y", "none"), "none");

    T::Subject::SetDob(ecg, "19650314", "%Y%m%d");
    EXPECT_EQ(ReadPath(ecg, "SUBJECTDOB"), "19650314");
    EXPECT_EQ(T::Subject::GetDob(ecg, "%d.%m.%Y", "none"), "14.03.1965");
    // %FDA writes date, time and milliseconds in one run of digits. A date stored without a time
    // comes out as midnight.
    EXPECT_EQ(T::Subject::GetDob(ecg, "%FDA", "none"), "19650314000000.000");

    // Day, month and year are reordered on the way in: 22/11/1970 is stored as 19701122.
    T::Subject::SetDob(ecg, "22/11/1970", "%d/%m/%Y");
    EXPECT_EQ(ReadPath(ecg, "SUBJECTDOB"), "19701122");
    T::Subject::SetDob(ecg, "1970-11-22", "%d/%m/%Y");   // does not parse: the date stays
    EXPECT_EQ(ReadPath(ecg, "SUBJECTDOB"), "19701122");
    T::Subject::SetDob(ecg, "05-Mar-2004", "%d-%b-%Y");
    EXPECT_EQ(ReadPath(ecg, "SUBJECTDOB"), "20040305");

    // Stored values that cannot be read answer the default.
    for (const char* stored : {"19", "1965ab14", "19651314"}) {
        SCOPED_TRACE(stored);
        // Text given with the format %Y%m%d is stored as it stands, even when it is no date: "19"
        // is too short, "1965ab14" has letters for the month and "19651314" has month 13. The
        // check comes when GetDob reads it. With another format, as above, unreadable input is
        // refused at once.
        T::Subject::SetDob(ecg, stored, "%Y%m%d");
        EXPECT_EQ(ReadPath(ecg, "SUBJECTDOB"), stored);
        EXPECT_EQ(T::Subject::GetDob(ecg, "%d.%m.%Y", "none"), "none");
    }
    // A stored time stamp with a time zone keeps its wall-clock date.
    T::Subject::SetDob(ecg, "19650314233000-0500", "%Y%m%d");
    // The offset is dropped, not applied. Converting 23:30 at -0500 to UTC would give 04:30 on
    // 15.03.1965 and so change the date of birth.
    EXPECT_EQ(T::Subject::GetDob(ecg, "%d.%m.%Y %H:%M", "none"), "14.03.1965 23:30");

    // Empty input clears the date, unlike input that does not parse, which leaves the stored date
    // alone.
    T::Subject::SetDob(ecg, "", "%d/%m/%Y");
    EXPECT_EQ(ReadPath(ecg, "SUBJECTDOB"), "");
    EXPECT_EQ(T::Subject::GetDob(ecg, "%d.%m.%Y", "none"), "none");
}

// Age lives in a control variable that is recognised by its code. Setting it again must update
// that one element, and other observations in the same container must stay untouched.
TEST(TessarkHeader, KeepsOneAgeObservation)
{
    CAnnotatedECG ecg;
    EXPECT_EQ(T::Subject::GetAge(ecg, "none"), "none");
    T::Subject::SetAge(ecg, "45", "a");
    T::Subject::SetAge(ecg, "46", "a");
    // Stops the test if the second SetAge has appended an element, since the paths below count on
    // the age being at index 0.
    ASSERT_EQ(ecg.controlVariable.GetCount(), 1u);
    EXPECT_EQ(T::Subject::GetAge(ecg, "none"), "46");
    EXPECT_EQ(T::Subject::GetAgeUnit(ecg, "none"), "a");
    const std::string cv = "/AnnotatedECG/controlVariable[0]/relatedObservation";
    EXPECT_EQ(ReadPath(ecg, cv + "/code/@code"), "21612-7");
    EXPECT_EQ(ReadPath(ecg, cv + "/code/@codeSystem"), "2.16.840.1.113883.6.1");
    EXPECT_EQ(ReadPath(ecg, cv + "/code/@codeSystemName"), "LOINC");
    EXPECT_EQ(ReadPath(ecg, cv + "/code/@displayName"), "Reported Age");
    // PQ is the HL7 type for a physical quantity, so number and unit are separate attributes of
    // the value element.
    EXPECT_EQ(ReadPath(ecg, cv + "/value/@xsi:type"), "PQ");
    EXPECT_EQ(ReadPath(ecg, cv + "/value/@value"), "46");
    EXPECT_EQ(ReadPath(ecg, cv + "/value/@unit"), "a");

    // A room number is an observation of its own; each getter finds its own.
    T::Site::SetRoomNumber(ecg, "3.14");
    // The room number is appended behind the age, which keeps index 0, so the paths built from cv
    // still point at the age.
    ASSERT_EQ(ecg.controlVariable.GetCount(), 2u);
    EXPECT_EQ(T::Subject::GetAge(ecg, "none"), "46");
    EXPECT_EQ(T::Site::GetRoomNumber(ecg, "none"), "3.14");

    // A single blank empties the age; the observation stays, without its code.
    T::Subject::SetAge(ecg, " ", "a");
    EXPECT_EQ(ecg.controlVariable.GetCount(), 2u);
    // With its code gone the element no longer counts as an age, so both getters answer the
    // default, although the unit "a" was passed along with the blank.
    EXPECT_EQ(T::Subject::GetAge(ecg, "none"), "none");
    EXPECT_EQ(T::Subject::GetAgeUnit(ecg, "none"), "none");
    EXPECT_EQ(ReadPath(ecg, cv + "/code/@code"), "");
    EXPECT_EQ(ReadPath(ecg, cv + "/code/@displayName"), "");
    EXPECT_EQ(ReadPath(ecg, cv + "/value/@xsi:type"), "");
    EXPECT_EQ(T::Site::GetRoomNumber(ecg, "none"), "3.14");

    // Emptying an age that is not there appends one empty control variable.
    CAnnotatedECG fresh;
    T::Subject::SetAge(fresh, "", "a");
    EXPECT_EQ(fresh.controlVariable.GetCount(), 1u);
    // empty() judges by content, not by the number of elements: the container holds one element
    // and the document still counts as empty.
    EXPECT_TRUE(fresh.empty());
}

// Two decoys come first: one whose code has a trailing blank, and one with the right text in the
// display name instead of the code. Neither may be taken for the age.
TEST(TessarkHeader, FindsObservationsByExactCode)
{
    CAnnotatedECG ecg;
    const std::string cv0 = "/AnnotatedECG/controlVariable[0]/relatedObservation";
    ASSERT_TRUE(ecg.SetTag((cv0 + "/code/@code").c_str(), "21612-7 "));
    // Type and value make the first decoy complete, so only the code comparison can keep GetAge
    // from answering 99.
    ASSERT_TRUE(ecg.SetTag((cv0 + "/value/@xsi:type").c_str(), "PQ"));
    ASSERT_TRUE(ecg.SetTag((cv0 + "/value/@value").c_str(), "99"));
    const std::string cv1 = "/AnnotatedECG/controlVariable[1]/relatedObservation";
    ASSERT_TRUE(ecg.SetTag((cv1 + "/code/@displayName").c_str(), "21612-7"));
    EXPECT_EQ(T::Subject::GetAge(ecg, "none"), "none");
    T::Subject::SetAge(ecg, "45", "a");
    // Two decoys and the newly appended age make three; SetAge must not overwrite a decoy.
    EXPECT_EQ(ecg.controlVariable.GetCount(), 3u);
    EXPECT_EQ(T::Subject::GetAge(ecg, "none"), "45");
}

// The room number is kept as text and not as a quantity, so values such as "B 12" are allowed.
// Like the age, it occupies one control variable that later calls reuse.
TEST(TessarkHeader, StoresRoomNumberAsText)
{
    CAnnotatedECG ecg;
    EXPECT_EQ(T::Site::GetRoomNumber(ecg, "none"), "none");
    // Unlike SetAge with an empty value, this still writes the code and type of the observation.
    // The getter finds the element but answers the default because its text is empty.
    T::Site::SetRoomNumber(ecg, "");
    ASSERT_EQ(ecg.controlVariable.GetCount(), 1u);
    const std::string cv = "/AnnotatedECG/controlVariable[0]/relatedObservation";
    EXPECT_EQ(ReadPath(ecg, cv + "/code/@code"), "45403-3");
    EXPECT_EQ(ReadPath(ecg, cv + "/code/@codeSystemName"), "LOINC");
    EXPECT_EQ(ReadPath(ecg, cv + "/code/@displayName"), "Room Number");
    EXPECT_EQ(ReadPath(ecg, cv + "/value/@xsi:type"), "ST");
    EXPECT_EQ(T::Site::GetRoomNumber(ecg, "none"), "none");
    T::Site::SetRoomNumber(ecg, "B 12");
    EXPECT_EQ(ecg.controlVariable.GetCount(), 1u);
    // The text is the content of the value element itself, not its value attribute as for the age.
    EXPECT_EQ(ReadPath(ecg, cv + "/value"), "B 12");
    EXPECT_EQ(T::Site::GetRoomNumber(ecg, "none"), "B 12");
}

// GetCodeType hands out the visit code with its attributes, but the tag name, which belongs to the
// element's place in the document, must not come along.
TEST(TessarkHeader, CopiesVisitCode)
{
    CAnnotatedECG ecg;
    T::Visit::SetCode(ecg, "SCREENING");
    T::Visit::SetCodeSystem(ecg, "1.2.3");
    const CCode copy = T::Visit::GetCodeType(ecg);
    EXPECT_EQ(std::string(copy.code.c_str()), "SCREENING");
    EXPECT_EQ(std::string(copy.codeSystem.c_str()), "1.2.3");
    EXPECT_TRUE(copy.GetTagName().empty());
}

// ---------------------------------------------------------------------------------------------

namespace {

using SeriesSetter = void (*)(CAnnotatedECG&, std::string, unsigned int);
using SeriesGetter = std::string (*)(CAnnotatedECG&, unsigned int, std::string);
using BeatSetter = void (*)(CAnnotatedECG&, std::string, unsigned int, unsigned int);
using BeatGetter = std::string (*)(CAnnotatedECG&, unsigned int, unsigned int, std::string);
using AuthorSetter = void (*)(CAnnotatedECG&, std::string, unsigned int, unsigned int,
                              unsigned int);
using AuthorGetter = std::string (*)(CAnnotatedECG&, unsigned int, unsigned int, unsigned int,
                                     std::string);

} // namespace

// Works on series 1 and not 0, so that a function ignoring its index is caught.
TEST(TessarkWaveform, SeriesFieldsRoundTripAtTheirPlaces)
{
    // Mind the argument order: setters take the value before the index, getters take the index
    // before the default.
    struct Case
    {
        const char* name;
        SeriesSetter set;
        SeriesGetter get;
        const char* place;   // below /AnnotatedECG/component[1]/series
    };
    const std::vector<Case> cases = {
        {"Id", T::Waveform::SetId, T::Waveform::GetId, "/id/@root"},
        {"DeviceID", T::Waveform::SetDeviceID, T::Waveform::GetDeviceID, "/author/seriesAuthor/id/@extension"},
        {"DeviceName", T::Waveform::SetDeviceName, T::Waveform::GetDeviceName, "/author/seriesAuthor/manufacturedSeriesDevice/manufacturerModelName"},
        {"DeviceSoftware", T::Waveform::SetDeviceSoftware, T::Waveform::GetDeviceSoftware, "/author/seriesAuthor/manufacturedSeriesDevice/softwareName"},
        {"DeviceManufacturer", T::Waveform::SetDeviceManufacturer, T::Waveform::GetDeviceManufacturer, "/author/seriesAuthor/manufacturerOrganization/name"},
        {"DeviceManufacturerID", T::Waveform::SetDeviceManufacturerID, T::Waveform::GetDeviceManufacturerID, "/author/seriesAuthor/manufacturerOrganization/id/@extension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAnnotatedECG ecg;
        EXPECT_EQ(c.get(ecg, 1, "n/a"), "n/a");
        // Reading series 1 of an empty document appends series 0 as well, since the container has
        // no gaps.
        EXPECT_EQ(ecg.component.GetCount(), 2u);
        c.set(ecg, "value", 1);
        EXPECT_EQ(c.get(ecg, 1, "n/a"), "value");
        // Series 0 must still be unset, which shows that the value went to the requested index.
        EXPECT_EQ(c.get(ecg, 0, "n/a"), "n/a");
        EXPECT_EQ(ReadPath(ecg, std::string("/AnnotatedECG/component[1]/series") + c.place), "value");
        c.set(ecg, "", 1);
        EXPECT_EQ(c.get(ecg, 1, "n/a"), "n/a");
        // Clearing a value removes no series.
        EXPECT_EQ(ecg.component.GetCount(), 2u);
    }
}

// The same device fields one level deeper: the first index picks the series, the second the
// derived series inside it. The values 0 and 1 differ, so swapped indexes show up in the counts
// and in the path.
TEST(TessarkWaveform, RepresentativeBeatFieldsRoundTripAtTheirPlaces)
{
    struct Case
    {
        const char* name;
        BeatSetter set;
        BeatGetter get;
        const char* place;   // below /AnnotatedECG/component[0]/series/derivation[1]/derivedSeries
    };
    const std::vector<Case> cases = {
        {"Id", T::RepresentativeBeat::SetId, T::RepresentativeBeat::GetId, "/id/@root"},
        {"DeviceID", T::RepresentativeBeat::SetDeviceID, T::RepresentativeBeat::GetDeviceID, "/author/seriesAuthor/id/@extension"},
        {"DeviceName", T::RepresentativeBeat::SetDeviceName, T::RepresentativeBeat::GetDeviceName, "/author/seriesAuthor/manufacturedSeriesDevice/manufacturerModelName"},
        {"DeviceSoftware", T::RepresentativeBeat::SetDeviceSoftware, T::RepresentativeBeat::GetDeviceSoftware, "/author/seriesAuthor/manufacturedSeriesDevice/softwareName"},
        {"DeviceManufacturer", T::RepresentativeBeat::SetDeviceManufacturer, T::RepresentativeBeat::GetDeviceManufacturer, "/author/seriesAuthor/manufacturerOrganization/name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAnnotatedECG ecg;
        EXPECT_EQ(c.get(ecg, 0, 1, "n/a"), "n/a");
        // Each level grows just as far as its own index needs: one series for index 0, two
        // derivations for index 1.
        EXPECT_EQ(ecg.component.GetCount(), 1u);
        EXPECT_EQ(ecg.component[0].series.derivation.GetCount(), 2u);
        c.set(ecg, "value", 0, 1);
        EXPECT_EQ(c.get(ecg, 0, 1, "n/a"), "value");
        // The beat has a device of its own; setting it must not show through in the series it is
        // derived from.
        EXPECT_EQ(T::Waveform::GetDeviceName(ecg, 0, "n/a"), "n/a");
        EXPECT_EQ(ReadPath(ecg, std::string("/AnnotatedECG/component[0]/series/derivation[1]/"
                                        "derivedSeries") + c.place),
                  "value");
        c.set(ecg, "", 0, 1);
        EXPECT_EQ(c.get(ecg, 0, 1, "n/a"), "n/a");
    }
}

// Authors of annotation sets, first for representative beats with three indexes (series,
// derivation, annotation set), then for whole series with two. Both tables end in the same places
// below assignedAuthorType.
TEST(TessarkWaveform, AnnotationAuthorFieldsRoundTripAtTheirPlaces)
{
    struct Case
    {
        const char* name;
        AuthorSetter set;
        AuthorGetter get;
        const char* place;   // below .../annotationSet/author[0]/assignedEntity/assignedAuthorType
    };
    // The rhythm-series form (i, j) seen through the same table: k is ignored and j = 2.
    const std::vector<Case> beats = {
        {"PersonName", T::RepresentativeBeat::Annotation::SetAuthorPersonName, T::RepresentativeBeat::Annotation::GetAuthorPersonName, "/assignedPerson/name"},
        {"DeviceID", T::RepresentativeBeat::Annotation::SetAuthorDeviceID, T::RepresentativeBeat::Annotation::GetAuthorDeviceID, "/assignedDevice/id[0]/@extension"},
        {"DeviceModelName", T::RepresentativeBeat::Annotation::SetAuthorDeviceModelName, T::RepresentativeBeat::Annotation::GetAuthorDeviceModelName, "/assignedDevice/manufacturerModelName"},
        {"DeviceSoftwareName", T::RepresentativeBeat::Annotation::SetAuthorDeviceSoftwareName, T::RepresentativeBeat::Annotation::GetAuthorDeviceSoftwareName, "/assignedDevice/softwareName"},
        {"DeviceManufacturer", T::RepresentativeBeat::Annotation::SetAuthorDeviceManufacturer, T::RepresentativeBeat::Annotation::GetAuthorDeviceManufacturer, "/assignedDevice/playedManufacturedDevice/manufacturerOrganization/name"},
    };
    for (const Case& c : beats) {
        SCOPED_TRACE(c.name);
        CAnnotatedECG ecg;
        EXPECT_EQ(c.get(ecg, 0, 1, 2, "n/a"), "n/a");
        // Taken after the first getter call, which is what appends series 0 and derivation 1.
        CSeries& derived = ecg.component[0].series.derivation[1].derivedSeries;
        // Index 2 needs three subjectOf elements, and the addressed annotation set gets its first
        // author from the read alone.
        EXPECT_EQ(derived.subjectOf.GetCount(), 3u);
        EXPECT_EQ(derived.subjectOf[2].annotationSet.author.GetCount(), 1u);
        c.set(ecg, "value", 0, 1, 2);
        EXPECT_EQ(c.get(ecg, 0, 1, 2, "n/a"), "value");
        EXPECT_EQ(ReadPath(ecg, std::string("/AnnotatedECG/component[0]/series/derivation[1]/"
                                        "derivedSeries/subjectOf[2]/annotationSet/author[0]/"
                                        "assignedEntity/assignedAuthorType") + c.place),
                  "value");
        c.set(ecg, "", 0, 1, 2);
        EXPECT_EQ(c.get(ecg, 0, 1, 2, "n/a"), "n/a");
    }

    using WaveSetter = void (*)(CAnnotatedECG&, std::string, unsigned int, unsigned int);
    using WaveGetter = std::string (*)(CAnnotatedECG&, unsigned int, unsigned int, std::string);
    // Has two indexes instead of three because a series' annotation sets hang directly below it,
    // with no derivation in between.
    struct WaveCase
    {
        const char* name;
        WaveSetter set;
        WaveGetter get;
        const char* place;
    };
    const std::vector<WaveCase> waves = {
        {"PersonName", T::Waveform::Annotation::SetAuthorPersonName, T::Waveform::Annotation::GetAuthorPersonName, "/assignedPerson/name"},
        {"DeviceID", T::Waveform::Annotation::SetAuthorDeviceID, T::Waveform::Annotation::GetAuthorDeviceID, "/assignedDevice/id[0]/@extension"},
        {"DeviceModelName", T::Waveform::Annotation::SetAuthorDeviceModelName, T::Waveform::Annotation::GetAuthorDeviceModelName, "/assignedDevice/manufacturerModelName"},
        {"DeviceSoftwareName", T::Waveform::Annotation::SetAuthorDeviceSoftwareName, T::Waveform::Annotation::GetAuthorDeviceSoftwareName, "/assignedDevice/softwareName"},
        {"DeviceManufacturer", T::Waveform::Annotation::SetAuthorDeviceManufacturer, T::Waveform::Annotation::GetAuthorDeviceManufacturer, "/assignedDevice/playedManufacturedDevice/manufacturerOrganization/name"},
    };
    for (const WaveCase& c : waves) {
        SCOPED_TRACE(c.name);
        CAnnotatedECG ecg;
        // Here the setter is the first call on an empty document, so it has to append the missing
        // elements without help from a getter.
        c.set(ecg, "value", 0, 2);
        CSeries& series = ecg.component[0].series;
        EXPECT_EQ(series.subjectOf.GetCount(), 3u);
        // The annotation sets appended only to reach index 2 get no author; one is added just
        // where the value goes.
        EXPECT_EQ(series.subjectOf[0].annotationSet.author.GetCount(), 0u);
        EXPECT_EQ(series.subjectOf[2].annotationSet.author.GetCount(), 1u);
        EXPECT_EQ(c.get(ecg, 0, 2, "n/a"), "value");
        EXPECT_EQ(ReadPath(ecg, std::string("/AnnotatedECG/component[0]/series/subjectOf[2]/"
                                        "annotationSet/author[0]/assignedEntity/"
                                        "assignedAuthorType") + c.place),
                  "value");
    }
}

// Reading far beyond the end appends the elements in between, each with its tag name, yet the
// document still counts as empty because none holds a value.
TEST(TessarkWaveform, GettersGrowSeriesAndDerivedSeries)
{
    CAnnotatedECG ecg;
    EXPECT_EQ(T::Waveform::GetId(ecg, 3, "none"), "none");
    // Guards the loop below, which indexes all four series.
    ASSERT_EQ(ecg.component.GetCount(), 4u);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(std::string(ecg.component[i].GetTagName().str()), "component");
    EXPECT_TRUE(ecg.empty());

    CAnnotatedECG beats;
    EXPECT_EQ(T::RepresentativeBeat::GetDeviceName(beats, 0, 1, "none"), "none");
    ASSERT_EQ(beats.component.GetCount(), 1u);
    EXPECT_EQ(beats.component[0].series.derivation.GetCount(), 2u);
    // The derivations appended by the first getter are enough for a second one with the same
    // indexes, so the count stays at 2.
    EXPECT_EQ(T::RepresentativeBeat::GetRecordingStartDateTime(beats, "%FDA", 0, 1, "none"),
              "none");
    EXPECT_EQ(beats.component[0].series.derivation.GetCount(), 2u);
}

// Recording times are stored as fourteen digits plus milliseconds, whatever format they came in.
// Start and end go to the low and high bounds of the series' effective time.
TEST(TessarkWaveform, StoresRecordingTimesInHl7Form)
{
    CAnnotatedECG ecg;
    EXPECT_EQ(T::Waveform::GetRecordingStartDateTime(ecg, "%FDA", 0, "none"), "none");
    ASSERT_EQ(ecg.component.GetCount(), 1u);

    T::Waveform::SetRecordingStartDateTime(ecg, "2002-11-22 09:10:03", 0, "%Y-%m-%d %H:%M:%S");
    EXPECT_EQ(ReadPath(ecg, "ECG_NO1_DATETIME"), "20021122091003.000");
    EXPECT_EQ(T::Waveform::GetRecordingStartDateTime(ecg, "%FDA", 0, "none"),
              "20021122091003.000");
    // %F writes the fraction only when it is not zero: this time ends in ":03", while the end time
    // below ends in ":13.250".
    EXPECT_EQ(T::Waveform::GetRecordingStartDateTime(ecg, "%d-%b-%Y %H:%M:%S%F", 0, "none"),
              "22-Nov-2002 09:10:03");

    T::Waveform::SetRecordingEndDateTime(ecg, "20021122091013.250", 0, "%FDA");
    EXPECT_EQ(ReadPath(ecg, "/AnnotatedECG/component[0]/series/effectiveTime/high/@value"),
              "20021122091013.250");
    EXPECT_EQ(T::Waveform::GetRecordingEndDateTime(ecg, "%H:%M:%S%F", 0, "none"),
              "09:10:13.250");

    // A time with a zone suffix keeps its wall-clock time.
    T::Waveform::SetRecordingEndDateTime(ecg, "20021122091013-0500", 0, "%FDA");
    EXPECT_EQ(T::Waveform::GetRecordingEndDateTime(ecg, "%FDA", 0, "none"),
              "20021122091013.000");
    // SetTag goes around the setter, so here the getter itself must drop the offset. Converting to
    // UTC would answer 08:10:03 instead of 09:10:03.
    ASSERT_TRUE(ecg.SetTag("ECG_NO1_DATETIME", "20021122091003.123+0100"));
    EXPECT_EQ(T::Waveform::GetRecordingStartDateTime(ecg, "%FDA", 0, "none"),
              "20021122091003.123");

    // A stored value that cannot be read answers the default.
    ASSERT_TRUE(ecg.SetTag("ECG_NO1_DATETIME", "200"));
    EXPECT_EQ(T::Waveform::GetRecordingStartDateTime(ecg, "%FDA", 0, "none"), "none");

    // A rejected value stores nothing; an empty one empties the field.
    T::Waveform::SetRecordingEndDateTime(ecg, "not a date", 0, "%FDA");
    // Still the end set before with "-0500". Its stored form shows that the setter drops the
    // offset and adds the milliseconds.
    EXPECT_EQ(ReadPath(ecg, "/AnnotatedECG/component[0]/series/effectiveTime/high/@value"),
              "20021122091013.000");
    T::Waveform::SetRecordingEndDateTime(ecg, "", 0, "%FDA");
    EXPECT_EQ(T::Waveform::GetRecordingEndDateTime(ecg, "%FDA", 0, "none"), "none");

    // Representative beats keep their own times.
    T::RepresentativeBeat::SetRecordingStartDateTime(ecg, "20021122091003", 0, 0, "%FDA");
    T::RepresentativeBeat::SetRecordingEndDateTime(ecg, "20021122091004", 0, 0, "%FDA");
    EXPECT_EQ(ReadPath(ecg, "/AnnotatedECG/component[0]/series/derivation[0]/derivedSeries/"
                        "effectiveTime/low/@value"),
              "20021122091003.000");
    EXPECT_EQ(T::RepresentativeBeat::GetRecordingEndDateTime(ecg, "%S", 0, 0, "none"), "04");
    EXPECT_EQ(T::RepresentativeBeat::GetRecordingStartDateTime(ecg, "%S", 0, 0, "none"), "03");
}

// A setter must parse its text before it looks up the series. In the other order "garbage" for
// series 2 would leave three empty series behind. 31/02/2004 fits its format but is no calendar
// date and is refused as well.
TEST(TessarkWaveform, RejectedTimeAddsNoSeries)
{
    CAnnotatedECG ecg;
    T::Waveform::SetRecordingStartDateTime(ecg, "31/02/2004", 0, "%d/%m/%Y");
    T::Waveform::SetRecordingStartDateTime(ecg, "garbage", 2, "%FDA");
    T::Waveform::SetRecordingEndDateTime(ecg, "garbage", 1, "%FDA");
    T::RepresentativeBeat::SetRecordingStartDateTime(ecg, "garbage", 0, 3, "%FDA");
    EXPECT_EQ(ecg.component.GetCount(), 0u);
    EXPECT_TRUE(ecg.empty());
}

// Covers the setters that take a time value instead of text. They need no format, and the series
// index comes last.
TEST(TessarkWaveform, StoresDateTimeValues)
{
    CAnnotatedECG ecg;
    const boost::posix_time::ptime start =
        boost::posix_time::time_from_string("2004-03-05 10:22:31.123400");
    // Series 1 is set first, so series 0 is appended empty and filled later. Of the fraction
    // .123400 three digits are kept.
    T::Waveform::SetRecordingStartDateTime(ecg, start, 1);
    EXPECT_EQ(ecg.component.GetCount(), 2u);
    EXPECT_EQ(T::Waveform::GetRecordingStartDateTime(ecg, "%FDA", 1, "none"),
              "20040305102231.123");

    // The fraction "5" means half a second, so it comes back as .500 and not as .005.
    T::Waveform::SetRecordingStartDateTime(ecg, CFdaDateTime("20040305102232.5"), 0);
    EXPECT_EQ(T::Waveform::GetRecordingStartDateTime(ecg, "%FDA", 0, "none"),
              "20040305102232.500");
    // Not-a-date-time has no text: the start is emptied.
    T::Waveform::SetRecordingStartDateTime(ecg, CFdaDateTime(), 0);
    EXPECT_EQ(T::Waveform::GetRecordingStartDateTime(ecg, "%FDA", 0, "none"), "none");
}

// 0x80000000 is 2147483648, one more than a signed 32-bit integer can hold. Such an index must
// throw before anything is appended, so the document is the same after the exception as before it.
TEST(TessarkWaveform, IndexAtOrAbove2Pow31IsRefused)
{
    CAnnotatedECG ecg;
    EXPECT_THROW(T::Waveform::GetId(ecg, 0x80000000u, ""), std::out_of_range);
    EXPECT_EQ(ecg.component.GetCount(), 0u);
    // Also when the document already has series.
    T::Waveform::SetId(ecg, "first", 0);
    EXPECT_THROW(T::Waveform::GetId(ecg, 0x80000000u, ""), std::out_of_range);
    EXPECT_THROW(T::Waveform::SetId(ecg, "x", 0x80000000u), std::out_of_range);
    // Neither the refused read nor the refused write has added a series to the one already there.
    EXPECT_EQ(ecg.component.GetCount(), 1u);
}

// Each maker takes a code and a display name and adds the fixed identifier and name of its code
// system.
TEST(TessarkConstructor, BuildsCodesOfTheirSystems)
{
    struct Case
    {
        // Both arguments are C strings so that either can be left out by passing null.
        CCode (*make)(const char*, const char*);
        const char* codeSystem;
        const char* codeSystemName;
    };
    const std::vector<Case> cases = {
        {T::Constructor::MDCCode, "2.16.840.1.113883.6.24", "MDC"},
        {T::Constructor::ActCode, "2.16.840.1.113883.5.4", "ActCode"},
        {T::Constructor::ZEVOAnnotationCode, "1.3.6.1.4.1.63817.3.3", "ZEVO_ANNOTATION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeSystemName);
        // The same code text goes to all three makers: they store it as given, without checking
        // that it belongs to their system.
        const CCode full = c.make("MDC_ECG_LEAD_I", "Lead I");
        EXPECT_EQ(std::string(full.code.c_str()), "MDC_ECG_LEAD_I");
        EXPECT_EQ(std::string(full.displayName.c_str()), "Lead I");
        EXPECT_EQ(std::string(full.codeSystem.c_str()), c.codeSystem);
        EXPECT_EQ(std::string(full.codeSystemName.c_str()), c.codeSystemName);
        // Null leaves code and display name empty, but the code system is still filled in.
        const CCode bare = c.make(nullptr, nullptr);
        EXPECT_TRUE(bare.code.empty());
        EXPECT_TRUE(bare.displayName.empty());
        EXPECT_EQ(std::string(bare.codeSystem.c_str()), c.codeSystem);
    }
}
