#pragma once

#include "hl7model/CTag.h"
#include "hl7model/TagDefaults.h"
#include "hl7model/TessarkPredefinedString.h"

// A relationship between acts: typeCode, contextControlCode and contextConductionInd. Clean and
// assignment leave contextConductionInd alone: every concrete relationship sets it in its own Clean.
// The codes are fixed attributes; each element class gives them their values in its Clean.
class CActRelationship : public CTag {
    TESSARK_RIM_BASE(CActRelationship)
    TessarkPredefinedString typeCode;
    TessarkPredefinedString contextControlCode;
    TessarkPredefinedString contextConductionInd;
};
