#pragma once

#include "hl7model/CTag.h"
#include "hl7model/TagDefaults.h"
#include "hl7model/TessarkPredefinedString.h"

// An entity (person, organization, place, device): classCode and determinerCode.
// The codes are fixed attributes; each element class gives them their values in its Clean.
class CEntity : public CTag {
    TESSARK_RIM_BASE(CEntity)
    TessarkPredefinedString classCode;
    TessarkPredefinedString determinerCode;
};
