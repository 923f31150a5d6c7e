/*
 * Passes each question about a named value set on to the first set in ValueSets that matches the
 * name, and gives a fixed answer when none does: false, an empty string or 3. Saving and loading
 * hand the whole collection to the shared store functions under one type name, which both calls
 * must keep the same.
 */
#include "hl7model/CValueSetCollection.h"

#include "hl7model/VocabularyStore_p.h"
#include "hl7model/VocabularyText_p.h"

#include <stdexcept>

namespace ZEVO::VocabularyManagement {

using Detail::EqualsNoCase;
using Detail::View;

void CValueSetCollection::version(float v)
{
    // Adds to the stored number rather than replacing it: 1.5 followed by version(0.5) gives 2.0.
    Version += v;
}

// Used by ExistCode and MapCodeToDisplayName, while the other lookups ignore letter case. With
// sets "AB" and "ab" in that order, "ab" finds the second here but the first in FindNoCase. The
// pointer is into ValueSets and does not survive a change to that vector.
const CValueSet* CValueSetCollection::FindExact(const char* name) const
{
    for (const CValueSet& set : ValueSets)
        if (set.Name == View(name))
            return &set;
    return nullptr;
}

const CValueSet* CValueSetCollection::FindNoCase(const char* name) const
{
    for (const CValueSet& set : ValueSets)
        if (EqualsNoCase(set.Name, View(name)))
            return &set;
    return nullptr;
}

bool CValueSetCollection::ExistValueSet(const char* name) const
{
    return FindNoCase(name) != nullptr;
}

bool CValueSetCollection::IsComplete(const char* name) const
{
    const CValueSet* set = FindNoCase(name);
    // False covers both an unknown name and a set not marked complete.
    return set && set->complete;
}

bool CValueSetCollection::ExistCode(const char* name, const char* code) const
{
    const CValueSet* set = FindExact(name);
    return set && set->ExistCode(code);
}

bool CValueSetCollection::ExistDisplayName(const char* name, const char* displayName) const
{
    const CValueSet* set = FindNoCase(name);
    return set && set->ExistDisplayName(displayName);
}

std::string CValueSetCollection::MapCodeToDisplayName(const char* name, const char* code) const
{
    const CValueSet* set = FindExact(name);
    return set ? set->MapCodeToDisplayName(code) : std::string();
}

std::string CValueSetCollection::MapDisplayNameToCode(const char* name, const char* displayName) const
{
    const CValueSet* set = FindNoCase(name);
    return set ? set->MapDisplayNameToCode(displayName) : std::string();
}

int CValueSetCollection::TestCodeAndCodeSystem(const char* name, const char* code, std::string& codeSystem) const
{
    const CValueSet* set = FindNoCase(name);
    // On 3 codeSystem is left as the caller passed it.
    return set ? set->TestCodeAndCodeSystem(code, codeSystem) : 3;
}

int CValueSetCollection::TestCodeAndCodeSystemName(const char* name, const char* code,
                                                   std::string& codeSystemName) const
{
    const CValueSet* set = FindNoCase(name);
    return set ? set->TestCodeAndCodeSystemName(code, codeSystemName) : 3;
}

bool CValueSetCollection::HasCodesFromCodeSystem(const char* name, const char* OID) const
{
    const CValueSet* set = FindNoCase(name);
    return set && set->HasCodesFromCodeSystem(OID);
}

void CValueSetCollection::Save(const char* path) const
{
    Detail::SaveStore(path, *this, "CValueSetCollection");
}

void CValueSetCollection::Load(const char* path)
{
    try {
        Detail::LoadStore(path, *this, ValueSets, "CValueSetCollection");
    } catch (const std::runtime_error&) {
        // Passed on unchanged to keep its own message; anything else thrown becomes a
        // runtime_error below, so callers need to catch just one type.
        throw;
    } catch (...) {
        throw std::runtime_error("Error in deserialization");
    }
}

} // namespace ZEVO::VocabularyManagement
