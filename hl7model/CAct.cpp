#include "hl7model/CAct.h"

#include "hl7model/RimBase_p.h"

TESSARK_DEFINE_RIM_CONSTRUCTORS(CAct, TypeAct)

CAct& CAct::operator=(const CAct& other)
{
    if (this == &other)
        return *this;
    Clean();
    CTag::operator=(other);
    classCode = other.classCode;
    moodCode = other.moodCode;
    return *this;
}

void CAct::Clean()
{
    classCode.clear();
    moodCode.clear();
}

void CAct::GetAttributes(CTagAttributeList& attributes)
{
    attributes.emplace_back("classCode", classCode);
    attributes.emplace_back("moodCode", moodCode);
}

int CAct::GetAttributesNum()
{
    return 2;
}
