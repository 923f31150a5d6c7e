/*
 * Looks up the entries of one code system in either direction, from code to display name and back.
 * Both directions rest on a linear scan, FindCode or FindDisplayName, and the Exist and Map
 * methods only turn the pointer found into a bool or a string.
 */
#include "hl7model/CCodeSystem.h"

#include "hl7model/VocabularyText_p.h"

namespace ZEVO::VocabularyManagement {

using Detail::EqualsNoCase;
using Detail::View;

CCodeSystem::CCodeSystem(const char* oid, const char* name, const char* desc, const char* version, bool)
    : OID(View(oid)), Name(View(name)), description(View(desc)), Version(View(version))
{
}

void CCodeSystem::clear()
{
    Codes.clear();
    OID.clear();
    Name.clear();
    description.clear();
    Version.clear();
}

const CCodedConcept* CCodeSystem::FindCode(const char* code) const
{
    const std::string_view wanted = View(code);
    // The pointer returned points into Codes, so it holds only until that vector is changed or
    // cleared.
    for (const CCodedConcept& entry : Codes)
        if (entry.code == wanted)
            return &entry;
    return nullptr;
}

const CCodedConcept* CCodeSystem::FindDisplayName(const char* displayName) const
{
    const std::string_view wanted = View(displayName);
    for (const CCodedConcept& entry : Codes)
        if (EqualsNoCase(entry.displayName, wanted))
            return &entry;
    return nullptr;
}

bool CCodeSystem::ExistCode(const char* code) const
{
    return FindCode(code) != nullptr;
}

bool CCodeSystem::ExistDisplayName(const char* displayName) const
{
    return FindDisplayName(displayName) != nullptr;
}

std::string CCodeSystem::MapCodeToDisplayName(const char* code) const
{
    const CCodedConcept* entry = FindCode(code);
    // An unknown code gives the same empty string as an entry without a display name; ExistCode
    // tells the two apart.
    return entry ? entry->displayName : std::string();
}

std::string CCodeSystem::MapDisplayNameToCode(const char* displayName) const
{
    const CCodedConcept* entry = FindDisplayName(displayName);
    return entry ? entry->code : std::string();
}

} // namespace ZEVO::VocabularyManagement
