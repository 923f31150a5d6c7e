/*
 * Implements an identifier tag whose two strings are handed out as attributes.
 */
#include "hl7model/CID.h"

CID::CID()
{
    SetHL7TYpe(TypeII);
}

CID::CID(const char* name)
    : CTag(name)
{
    SetHL7TYpe(TypeII);
}

CID::CID(const CID& other)
    : CTag(other)
    , root(other.root)
    , extension(other.extension)
{
}

CID::~CID() = default;

CID& CID::operator=(const CID& other)
{
    if (this == &other)
        return *this;
    Clean();
    CTag::operator=(other);
    root = other.root;
    extension = other.extension;
    return *this;
}

// Empties the strings only; the id type in the flag bits stays.
void CID::Clean()
{
    root.clear();
    extension.clear();
}

// Adds both entries even when empty, matching the count in GetAttributesNum.
void CID::GetAttributes(CTagAttributeList& attributes)
{
    attributes.emplace_back("root", root);
    attributes.emplace_back("extension", extension);
}
