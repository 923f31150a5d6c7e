#pragma once

#include "hl7model/CTag.h"
#include "hl7model/TagDefaults.h"
#include "hl7model/TessarkPredefinedString.h"

// A role played by an entity: classCode.
// The codes are fixed attributes; each element class gives them their values in its Clean.
class CRole : public CTag {
    TESSARK_RIM_BASE(CRole)
    TessarkPredefinedString classCode;
};
