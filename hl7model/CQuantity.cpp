/*
 * Copies, empties and lists the three texts of a quantity. Both naming constructors mark it
 * TypePQ, and Clean leaves that mark and the tag name alone.
 */
#include "hl7model/CQuantity.h"

CQuantity::CQuantity()
{
    SetHL7TYpe(TypePQ);
}

CQuantity::CQuantity(const char* name)
    : CTag(name)
{
    SetHL7TYpe(TypePQ);
}

CQuantity::CQuantity(const CQuantity& other)
    : CTag(other)
    , value(other.value)
    , inclusive(other.inclusive)
    , unit(other.unit)
{
}

CQuantity::~CQuantity() = default;

CQuantity& CQuantity::operator=(const CQuantity& other)
{
    // Without this test, Clean would empty the texts about to be copied.
    if (this == &other)
        return *this;
    Clean();
    CTag::operator=(other);
    value = other.value;
    inclusive = other.inclusive;
    unit = other.unit;
    return *this;
}

void CQuantity::Clean()
{
    value.clear();
    inclusive.clear();
    unit.clear();
}

void CQuantity::GetAttributes(CTagAttributeList& attributes)
{
    attributes.emplace_back("value", value);
    attributes.emplace_back("unit", unit);
    attributes.emplace_back("inclusive", inclusive);
}
