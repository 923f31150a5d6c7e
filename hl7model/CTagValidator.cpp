/*
 * Copies an element's text and start line out of its record.
 */
#include "hl7model/CTagValidator.h"

CTagValidator::CTagValidator(const char*) {}

void CTagValidator::GetCurrentLine(CTagValidationInfo& info, std::string& text, int& line)
{
    text = info.text;
    line = info.startLine;
}
