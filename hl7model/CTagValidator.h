#pragma once

#include "hl7model/CTagValidationInfo.h"

#include <string>

class CAnnotatedECG;
class CTag;

// Hook of the XML reader: told about the read's start and end and about every element the
// reader entered, in the order in which the elements end.
class CTagValidator
{
public:
    explicit CTagValidator(const char* fileName = nullptr);
    CTagValidator(const CTagValidator&) = default;
    CTagValidator& operator=(const CTagValidator&) = default;
    virtual ~CTagValidator() = default;

    // Before parsing starts, with the document about to be read.
    virtual void StartValidation(CAnnotatedECG* document) = 0;
    // After parsing, on success and on failure alike.
    virtual void EndValidation() = 0;
    virtual void ValidateElement(CTag* tag, CTagValidationInfo& info) = 0;

protected:
    void GetCurrentLine(CTagValidationInfo& info, std::string& text, int& line);
};
