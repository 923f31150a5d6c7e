#pragma once

#include "hl7model/CTag.h"
#include "hl7model/TagDefaults.h"
#include "hl7model/TessarkPredefinedString.h"

// A participation of a role in an act: typeCode and contextControlCode.
// The codes are fixed attributes; each element class gives them their values in its Clean.
class CParticipation : public CTag {
    TESSARK_RIM_BASE(CParticipation)
    TessarkPredefinedString typeCode;
    TessarkPredefinedString contextControlCode;
};
