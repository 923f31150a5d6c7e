#pragma once

#include "hl7model/CTag.h"
#include "hl7model/TagDefaults.h"
#include "hl7model/TessarkPredefinedString.h"

// An act of the HL7 Reference Information Model: classCode and moodCode.
// The codes are fixed attributes; each element class gives them their values in its Clean.
class CAct : public CTag {
    TESSARK_RIM_BASE(CAct)
    TessarkPredefinedString classCode;
    TessarkPredefinedString moodCode;
};
