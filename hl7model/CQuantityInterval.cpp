/*
 * Keeps three quantities as named children of one tag. Clean both empties the children and gives
 * them their tag names, which is why each constructor runs it.
 */
#include "hl7model/CQuantityInterval.h"

CQuantityInterval::CQuantityInterval()
{
    SetHL7TYpe(TypeIVL_PQ);
    Clean();
}

CQuantityInterval::CQuantityInterval(const char* name)
    : CTag(name)
{
    SetHL7TYpe(TypeIVL_PQ);
    Clean();
}

CQuantityInterval::CQuantityInterval(const CQuantityInterval& other)
    : CTag(other)
{
    // The base copy leaves the three members freshly built; they are named here before they take
    // the other's values.
    Clean();
    low = other.low;
    center = other.center;
    high = other.high;
}

CQuantityInterval::~CQuantityInterval() = default;

CQuantityInterval& CQuantityInterval::operator=(const CQuantityInterval& other)
{
    if (this == &other)
        return *this;
    Clean();
    CTag::operator=(other);
    low = other.low;
    center = other.center;
    high = other.high;
    return *this;
}

void CQuantityInterval::Clean()
{
    low.Clean();
    center.Clean();
    high.Clean();
    // Interned once: a tree holds thousands of these.
    static const TessarkPredefinedString lowName("low"), centerName("center"), highName("high");
    low.SetTagName(lowName);
    center.SetTagName(centerName);
    high.SetTagName(highName);
}

void CQuantityInterval::GetSingleChilds(std::vector<CTag*>& childs)
{
    // The pointers lead to this object's own members, so they last only as long as it does. Their
    // number matches GetSingleChildsNum.
    childs.insert(childs.end(), {&low, &center, &high});
}
