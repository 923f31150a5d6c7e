/*
 * Copies, empties and lists the two codes of a participation. Assignment empties the codes before
 * it copies the base and then the codes.
 */
#include "hl7model/CParticipation.h"

#include "hl7model/RimBase_p.h"

TESSARK_DEFINE_RIM_CONSTRUCTORS(CParticipation, TypeParticipation)

CParticipation& CParticipation::operator=(const CParticipation& other)
{
    if (this == &other)
        return *this;
    Clean();
    CTag::operator=(other);
    typeCode = other.typeCode;
    contextControlCode = other.contextControlCode;
    return *this;
}

void CParticipation::Clean()
{
    typeCode.clear();
    contextControlCode.clear();
}

void CParticipation::GetAttributes(CTagAttributeList& attributes)
{
    attributes.emplace_back("typeCode", typeCode);
    attributes.emplace_back("contextControlCode", contextControlCode);
}

// Equals the number of entries GetAttributes appends; change the two together.
int CParticipation::GetAttributesNum()
{
    return 2;
}
