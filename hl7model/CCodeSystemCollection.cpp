/*
 * Answers code and display name queries across several code systems, first choosing a system by
 * its OID and then leaving the search to that system. The contents come from the binary store,
 * from a vocabulary XML file or from another collection appended with +=. Appending does not merge
 * systems of equal OID, so their order matters to the Map methods.
 */
#include "hl7model/CCodeSystemCollection.h"

#include "hl7model/CCode.h"
#include "hl7model/CSecureSAX2Reader.h"
#include "hl7model/CVocabularyTagSaxHandler.h"
#include "hl7model/VocabularyStore_p.h"
#include "hl7model/VocabularyText_p.h"

#include <stdexcept>

namespace ZEVO::VocabularyManagement {

using Detail::EqualsNoCase;
using Detail::View;

void CCodeSystemCollection::version(float v)
{
    // Adds to the current number: from 0, calls with 1.5 and 2 leave 3.5.
    Version += v;
}

CCodeSystemCollection& CCodeSystemCollection::operator+=(const CCodeSystemCollection& other)
{
    // A vector must not insert a range of its own elements, so adding a collection to itself
    // leaves it unchanged.
    if (&other != this)
        CodeSystems.insert(CodeSystems.end(), other.CodeSystems.begin(), other.CodeSystems.end());
    return *this;
}

CCodeSystemCollection& CCodeSystemCollection::operator+(const CCodeSystemCollection& other)
{
    return *this += other;
}

bool CCodeSystemCollection::ExistCodeSystem(const char* OID) const
{
    for (const CCodeSystem& system : CodeSystems)
        if (system.OID == View(OID))
            return true;
    return false;
}

bool CCodeSystemCollection::ExistCode(const char* code, const char* OID) const
{
    // The scan goes on past a system of this OID that lacks the code, whereas MapCodeToDisplayName
    // stops at the first system with the OID.
    for (const CCodeSystem& system : CodeSystems)
        if (system.OID == View(OID) && system.ExistCode(code))
            return true;
    return false;
}

bool CCodeSystemCollection::ExistDisplayName(const char* displayName, const char* OID) const
{
    for (const CCodeSystem& system : CodeSystems)
        if (EqualsNoCase(system.OID, View(OID)) && system.ExistDisplayName(displayName))
            return true;
    return false;
}

std::string CCodeSystemCollection::MapCodeToDisplayName(const char* code, const char* OID) const
{
    // Comparing a std::string with a null pointer is undefined, so null is answered before the
    // loop.
    if (!OID)
        return {};
    for (const CCodeSystem& system : CodeSystems)
        if (system.OID == OID)
            return system.MapCodeToDisplayName(code);
    return {};
}

std::string CCodeSystemCollection::MapCodeToDisplayName(const CCode& code) const
{
    return MapCodeToDisplayName(code.code.c_str(), code.codeSystem.c_str());
}

std::string CCodeSystemCollection::MapDisplayNameToCode(const char* displayName, const char* OID) const
{
    if (!OID)
        return {};
    for (const CCodeSystem& system : CodeSystems)
        if (EqualsNoCase(system.OID, OID))
            return system.MapDisplayNameToCode(displayName);
    return {};
}

void CCodeSystemCollection::Save(const char* path) const
{
    Detail::SaveStore(path, *this, "CCodeSystemCollection");
}

void CCodeSystemCollection::Load(const char* path)
{
    Detail::LoadStore(path, *this, CodeSystems, "CCodeSystemCollection");
}

void CCodeSystemCollection::LoadXML(const char* path)
{
    try {
        CSecureSAX2Reader parser;
        CVocabularyTagSaxHandler handler(*this);
        // One handler receives both the elements and the parse errors, and must stay alive until
        // ParseFile returns.
        parser.Reader().setContentHandler(&handler);
        parser.Reader().setErrorHandler(&handler);
        parser.ParseFile(path);
    } catch (...) {
        // Whatever was thrown, callers see only std::runtime_error.
        throw std::runtime_error(DescribeParseFailure(path, false));
    }
}

} // namespace ZEVO::VocabularyManagement
