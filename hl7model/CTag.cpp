#include "hl7model/CTag.h"

#include "hl7model/CTagAttributes.h"
#include "hl7model/CTagChilds.h"

CTag::~CTag() = default;

bool CTag::GetChildsInSpecialOrder(CTag**)
{
    return false;
}

bool CTag::empty()
{
    // Something is written exactly when some tag of the subtree has a non-empty text or a
    // non-empty attribute that is not fixed.
    std::vector<CTag*> pending{this};
    while (!pending.empty()) {
        CTag* tag = pending.back();
        pending.pop_back();
        if (tag->HasText()) {
            const std::string* text = tag->GetText();
            if (text && !text->empty())
                return false;
        }
        if (CTagAttributes(tag).ConstructXMLAttributes(nullptr))
            return false;
        for (CTag* child : CTagChilds(tag).GetChildsInOutputOrder())
            if (child)
                pending.push_back(child);
    }
    return true;
}
