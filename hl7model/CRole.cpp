/*
 * Copies, empties and lists the single code of a role.
 */
#include "hl7model/CRole.h"

#include "hl7model/RimBase_p.h"

TESSARK_DEFINE_RIM_CONSTRUCTORS(CRole, TypeRole)

CRole& CRole::operator=(const CRole& other)
{
    // Self-assignment must stop here, or Clean would wipe classCode before it is copied.
    if (this == &other)
        return *this;
    Clean();
    CTag::operator=(other);
    classCode = other.classCode;
    return *this;
}

void CRole::Clean()
{
    classCode.clear();
}

void CRole::GetAttributes(CTagAttributeList& attributes)
{
    attributes.emplace_back("classCode", classCode);
}

int CRole::GetAttributesNum()
{
    return 1;
}
