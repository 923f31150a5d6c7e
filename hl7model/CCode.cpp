/*
 * Holds a coded value as four attribute strings plus a free text, and looks up vocabulary domain
 * names by number. The generic CTag code reaches the attributes through GetAttributes and the text
 * through GetText, while assigning a plain string changes the text alone.
 */
#include "hl7model/CCode.h"

#include <array>

CCode::CCode()
{
    SetDefaultFlags();
}

CCode::CCode(const char* name)
    : CTag(name)
{
    SetDefaultFlags();
}

CCode::CCode(const CCode& other)
    : CTag(other)
    , code(other.code)
    , codeSystem(other.codeSystem)
    , codeSystemName(other.codeSystemName)
    , displayName(other.displayName)
    , text(other.text)
{
}

CCode::~CCode() = default;

// Run by the constructors that start from nothing; the copy constructor leaves the flags to CTag's
// own copy.
void CCode::SetDefaultFlags()
{
    SetHL7TYpe(TypeCE);
    SetExtensible(true);
}

CCode& CCode::operator=(const CCode& other)
{
    // Without this test Clean would empty the source too, as both are the same object.
    if (this == &other)
        return *this;
    Clean();
    CTag::operator=(other);
    code = other.code;
    codeSystem = other.codeSystem;
    codeSystemName = other.codeSystemName;
    displayName = other.displayName;
    text = other.text;
    return *this;
}

const std::string& CCode::operator=(const std::string& value)
{
    return text = value;
}

const std::string& CCode::operator=(const char* value)
{
    return text = value ? value : "";
}

void CCode::Clean()
{
    code.clear();
    codeSystem.clear();
    codeSystemName.clear();
    displayName.clear();
    text.clear();
}

void CCode::GetAttributes(CTagAttributeList& attributes)
{
    // The number of entries must stay equal to what GetAttributesNum returns, 4.
    attributes.emplace_back("code", code);
    attributes.emplace_back("codeSystem", codeSystem);
    attributes.emplace_back("codeSystemName", codeSystemName);
    attributes.emplace_back("displayName", displayName);
}

std::string MapPublicVocabulary(unsigned domain)
{
    static const std::array<const char*, 15> names = {
        "",
        "CPT-4",
        "AdministrativeGender",
        "Race",
        "ActBoundedROICode",
        "ECGObservationSeriesType",
        "ECGObservationSequenceType",
        "ECGLeadTypeMDC",
        "ECGAnnotationType",
        "ECGControlVariable",
        "ECGControlVariableMDC",
        "ResearchSubjectRoleBasis",
        "EntityCode",
        "ParticipationFunction",
        "ObservationMethod",
    };
    // The 5-bit vocabulary field can hold up to 31, but the table ends at 14: domain 14 gives
    // "ObservationMethod", 15 gives "".
    return domain < names.size() ? names[domain] : "";
}
