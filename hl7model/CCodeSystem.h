#pragma once

#include "hl7model/CCodedConcept.h"

#include <string>
#include <vector>

namespace ZEVO::VocabularyManagement {

// The codes of one code system. Codes compare exactly, display names without regard to
// letter case; lookups scan in stored order and the first match wins.
class CCodeSystem
{
public:
    CCodeSystem() = default;
    // The trailing flag has no effect on the code system built.
    CCodeSystem(const char* OID, const char* Name, const char* description, const char* Version, bool);

    void clear();

    bool ExistCode(const char* code) const;
    bool ExistDisplayName(const char* displayName) const;
    std::string MapCodeToDisplayName(const char* code) const;
    std::string MapDisplayNameToCode(const char* displayName) const;

    const CCodedConcept* FindCode(const char* code) const;
    const CCodedConcept* FindDisplayName(const char* displayName) const;

    std::vector<CCodedConcept> Codes;
    std::string OID;
    std::string Name;
    std::string description;
    std::string Version;
};

} // namespace ZEVO::VocabularyManagement
