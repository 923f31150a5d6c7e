/*
 * Returns all four fields to the defaults their declarations give them.
 */
#include "hl7model/CTagValidationInfo.h"

void CTagValidationInfo::empty()
{
    startLine = UnknownLine;
    endLine = UnknownLine;
    text.clear();
    hasContent = false;
}
