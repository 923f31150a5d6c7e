#pragma once

#include "hl7model/CTag.h"
#include "hl7model/CTagAttributes.h"
#include "hl7model/CTagChilds.h"

#include <string>

// "name=value" of every attribute, joined by spaces, empty values included.
inline std::string AttributeList(CTag& tag)
{
    CTagAttributes attributes(&tag);
    std::string out;
    for (int i = 0; i < attributes.GetAttributesNum(); ++i)
        out += (i ? " " : "") + attributes.GetName(i) + "=" + attributes.GetValue(i);
    return out;
}

// The names of every child in output order, joined by commas.
inline std::string ChildNames(CTag& tag)
{
    std::string out;
    for (CTag* child : CTagChilds(&tag).GetChildsInOutputOrder())
        out += (out.empty() ? "" : ",") + child->GetTagName().str();
    return out;
}
