/*
 * Answers whether a code or display name belongs to a value set and maps one to the other. Two
 * private searches try the set's own partial code system, then those of the included sets, and
 * return the first that holds the entry; the existence, mapping and test methods build on that
 * pointer. It points into this object, so it must not be kept across a change to the set or its
 * include list.
 */
#include "hl7model/CValueSet.h"

#include "hl7model/VocabularyText_p.h"

namespace ZEVO::VocabularyManagement {

using Detail::EqualsNoCase;
using Detail::View;

CValueSet::CValueSet(const char* name, const char* desc, const char* version, bool isComplete)
    : Name(View(name)), description(View(desc)), Version(View(version)), complete(isComplete)
{
}

const CCodeSystem* CValueSet::CodeSystemHoldingCode(const char* code) const
{
    if (partialCodeSystem.ExistCode(code))
        return &partialCodeSystem;
    // If A includes B and B includes C, a code held only by C is not found through A.
    for (const CValueSet& included : include)
        if (included.partialCodeSystem.ExistCode(code))
            return &included.partialCodeSystem;
    return nullptr;
}

const CCodeSystem* CValueSet::CodeSystemHoldingDisplayName(const char* displayName) const
{
    if (partialCodeSystem.ExistDisplayName(displayName))
        return &partialCodeSystem;
    for (const CValueSet& included : include)
        if (included.partialCodeSystem.ExistDisplayName(displayName))
            return &included.partialCodeSystem;
    return nullptr;
}

bool CValueSet::ExistCode(const char* code) const
{
    return CodeSystemHoldingCode(code) != nullptr;
}

bool CValueSet::ExistDisplayName(const char* displayName) const
{
    return CodeSystemHoldingDisplayName(displayName) != nullptr;
}

std::string CValueSet::MapCodeToDisplayName(const char* code) const
{
    const CCodeSystem* holder = CodeSystemHoldingCode(code);
    return holder ? holder->MapCodeToDisplayName(code) : std::string();
}

std::string CValueSet::MapDisplayNameToCode(const char* displayName) const
{
    const CCodeSystem* holder = CodeSystemHoldingDisplayName(displayName);
    return holder ? holder->MapDisplayNameToCode(displayName) : std::string();
}

int CValueSet::TestCodeAndCodeSystem(const char* code, std::string& codeSystem) const
{
    const CCodeSystem* holder = CodeSystemHoldingCode(code);
    if (!holder)
        return 1;
    // Only the first holder counts. For a code held under OID 1.2, an incoming 1.2 gives 0, while
    // 1.3 gives 2 and is overwritten with 1.2.
    if (codeSystem == holder->OID)
        return 0;
    codeSystem = holder->OID;
    return 2;
}

int CValueSet::TestCodeAndCodeSystemName(const char* code, std::string& codeSystemName) const
{
    const CCodeSystem* holder = CodeSystemHoldingCode(code);
    if (!holder)
        return 1;
    // A name differing only in letter case gives 0 and keeps the caller's spelling.
    if (EqualsNoCase(codeSystemName, holder->Name))
        return 0;
    codeSystemName = holder->Name;
    return 2;
}

bool CValueSet::HasCodesFromCodeSystem(const char* OID) const
{
    const std::string_view wanted = View(OID);
    if (EqualsNoCase(partialCodeSystem.OID, wanted))
        return true;
    for (const CValueSet& included : include)
        if (included.partialCodeSystem.OID == wanted)
            return true;
    return false;
}

} // namespace ZEVO::VocabularyManagement
