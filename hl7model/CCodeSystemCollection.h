#pragma once

#include "hl7model/CCodeSystem.h"

class CCode;

#include <string>
#include <vector>

namespace ZEVO::VocabularyManagement {

// Code systems identified by their object identifier (OID).
class CCodeSystemCollection
{
public:
    void version(float v);

    // Appends copies of the other collection's code systems; Version stays.
    CCodeSystemCollection& operator+=(const CCodeSystemCollection& other);
    // Changes and returns the left operand, exactly as operator+=.
    CCodeSystemCollection& operator+(const CCodeSystemCollection& other);

    bool ExistCodeSystem(const char* OID) const;
    bool ExistCode(const char* code, const char* OID) const;
    bool ExistDisplayName(const char* displayName, const char* OID) const;
    std::string MapCodeToDisplayName(const char* code, const char* OID) const;
    // The same with the code's @code and @codeSystem.
    std::string MapCodeToDisplayName(const CCode& code) const;
    std::string MapDisplayNameToCode(const char* displayName, const char* OID) const;

    // Binary store; throws std::runtime_error on failure (see the .cpp for the texts).
    void Save(const char* path) const;
    void Load(const char* path);
    // Customer vocabulary XML; replaces the code systems, keeps Version.
    void LoadXML(const char* path);

    std::vector<CCodeSystem> CodeSystems;
    float Version = 0;
};

} // namespace ZEVO::VocabularyManagement
