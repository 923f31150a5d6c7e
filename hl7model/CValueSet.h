#pragma once

#include "hl7model/CCodeSystem.h"

#include <string>
#include <vector>

namespace ZEVO::VocabularyManagement {

// The codes allowed for one HL7 vocabulary domain. Searches look at the partial code system,
// then at the partial code systems of the included value sets, one level deep.
class CValueSet
{
public:
    CValueSet() = default;
    CValueSet(const char* Name, const char* description, const char* Version, bool complete);

    bool ExistCode(const char* code) const;
    bool ExistDisplayName(const char* displayName) const;
    std::string MapCodeToDisplayName(const char* code) const;
    std::string MapDisplayNameToCode(const char* displayName) const;

    // 0: the code belongs to the value set and codeSystem is right; 1: the code does not
    // belong to the value set; 2: it belongs under another code system, now in codeSystem.
    int TestCodeAndCodeSystem(const char* code, std::string& codeSystem) const;
    // The same with the code system's name, compared without regard to letter case.
    int TestCodeAndCodeSystemName(const char* code, std::string& codeSystemName) const;

    bool HasCodesFromCodeSystem(const char* OID) const;

    std::string Name;
    std::string description;
    std::string Version;
    CCodeSystem partialCodeSystem;
    bool complete = true;
    std::vector<CValueSet> include;

private:
    const CCodeSystem* CodeSystemHoldingCode(const char* code) const;
    const CCodeSystem* CodeSystemHoldingDisplayName(const char* displayName) const;
};

} // namespace ZEVO::VocabularyManagement
