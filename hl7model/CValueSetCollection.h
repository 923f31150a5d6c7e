#pragma once

#include "hl7model/CValueSet.h"

#include <string>
#include <vector>

namespace ZEVO::VocabularyManagement {

// Value sets identified by Name; every operation uses the first value set of that name.
class CValueSetCollection
{
public:
    void version(float v);

    bool ExistValueSet(const char* name) const;
    bool IsComplete(const char* name) const;
    bool ExistCode(const char* name, const char* code) const;
    bool ExistDisplayName(const char* name, const char* displayName) const;
    std::string MapCodeToDisplayName(const char* name, const char* code) const;
    std::string MapDisplayNameToCode(const char* name, const char* displayName) const;
    // As CValueSet, plus 3 when no value set has the name.
    int TestCodeAndCodeSystem(const char* name, const char* code, std::string& codeSystem) const;
    int TestCodeAndCodeSystemName(const char* name, const char* code, std::string& codeSystemName) const;
    bool HasCodesFromCodeSystem(const char* name, const char* OID) const;

    void Save(const char* path) const;
    void Load(const char* path);

    std::vector<CValueSet> ValueSets;
    float Version = 0;

private:
    const CValueSet* FindExact(const char* name) const;
    const CValueSet* FindNoCase(const char* name) const;
};

} // namespace ZEVO::VocabularyManagement
