/*
 * Keeps two child quantities named and filled: construction and assignment run Clean, which
 * empties and names both, before any values are copied in.
 */
#include "hl7model/CGList.h"

CGList::CGList()
{
    SetHL7TYpe(TypeGLIST);
    Clean();
}

CGList::CGList(const char* name)
    : CTag(name)
{
    SetHL7TYpe(TypeGLIST);
    Clean();
}

CGList::CGList(const CGList& other)
    : CTag(other)
{
    Clean();
    head = other.head;
    increment = other.increment;
}

CGList::~CGList() = default;

CGList& CGList::operator=(const CGList& other)
{
    // Clean would otherwise empty the source before its values are copied.
    if (this == &other)
        return *this;
    Clean();
    CTag::operator=(other);
    head = other.head;
    increment = other.increment;
    return *this;
}

void CGList::Clean()
{
    head.Clean();
    increment.Clean();
    // Interned once: a tree holds thousands of these.
    static const TessarkPredefinedString headName("head"), incrementName("increment");
    head.SetTagName(headName);
    increment.SetTagName(incrementName);
}

// Appends without clearing, because DestroyElements passes a list that may still hold tags to
// visit.
void CGList::GetSingleChilds(std::vector<CTag*>& childs)
{
    childs.insert(childs.end(), {&head, &increment});
}
