/*
 * Keeps the origin, scale and digits of a sequence as named children of one tag. Construction and
 * assignment go through Clean, which empties the children and names them.
 */
#include "hl7model/CSList.h"

CSList::CSList()
{
    SetHL7TYpe(TypeSLIST);
    Clean();
}

CSList::CSList(const char* name)
    : CTag(name)
{
    SetHL7TYpe(TypeSLIST);
    Clean();
}

CSList::CSList(const CSList& other)
    : CTag(other)
{
    Clean();
    origin = other.origin;
    scale = other.scale;
    digits = other.digits;
}

CSList::~CSList() = default;

CSList& CSList::operator=(const CSList& other)
{
    if (this == &other)
        return *this;
    // Runs before the copies; after them it would wipe the values just taken over.
    Clean();
    CTag::operator=(other);
    origin = other.origin;
    scale = other.scale;
    digits = other.digits;
    return *this;
}

void CSList::Clean()
{
    origin.Clean();
    scale.Clean();
    digits.Clean();
    // Interned once: a tree holds thousands of these.
    static const TessarkPredefinedString originName("origin"), scaleName("scale"), digitsName("digits");
    origin.SetTagName(originName);
    scale.SetTagName(scaleName);
    digits.SetTagName(digitsName);
}

void CSList::GetSingleChilds(std::vector<CTag*>& childs)
{
    // Hands out pointers to the members themselves, in the order origin, scale, digits.
    childs.insert(childs.end(), {&origin, &scale, &digits});
}
