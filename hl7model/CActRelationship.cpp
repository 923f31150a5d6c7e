#include "hl7model/CActRelationship.h"

#include "hl7model/RimBase_p.h"

TESSARK_DEFINE_RIM_CONSTRUCTORS(CActRelationship, TypeActRelationship)

CActRelationship& CActRelationship::operator=(const CActRelationship& other)
{
    if (this == &other)
        return *this;
    Clean();
    CTag::operator=(other);
    typeCode = other.typeCode;
    contextControlCode = other.contextControlCode;
    return *this;
}

void CActRelationship::Clean()
{
    typeCode.clear();
    contextControlCode.clear();
}

void CActRelationship::GetAttributes(CTagAttributeList& attributes)
{
    attributes.emplace_back("typeCode", typeCode);
    attributes.emplace_back("contextControlCode", contextControlCode);
    attributes.emplace_back("contextConductionInd", contextConductionInd);
}

int CActRelationship::GetAttributesNum()
{
    return 3;
}
