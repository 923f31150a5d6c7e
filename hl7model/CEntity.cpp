/*
 * Keeps the two attributes of an entity element, classCode and determinerCode, on top of what CTag
 * holds.
 */
#include "hl7model/CEntity.h"

#include "hl7model/RimBase_p.h"

TESSARK_DEFINE_RIM_CONSTRUCTORS(CEntity, TypeEntity)

CEntity& CEntity::operator=(const CEntity& other)
{
    if (this == &other)
        return *this;
    Clean();
    CTag::operator=(other);
    classCode = other.classCode;
    determinerCode = other.determinerCode;
    return *this;
}

void CEntity::Clean()
{
    classCode.clear();
    determinerCode.clear();
}

void CEntity::GetAttributes(CTagAttributeList& attributes)
{
    attributes.emplace_back("classCode", classCode);
    attributes.emplace_back("determinerCode", determinerCode);
}

int CEntity::GetAttributesNum()
{
    // Must match the number of entries GetAttributes appends.
    return 2;
}
