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
        // Children go on the stack last first, so that the tree is walked in output order: a
        // value stored near the top (an identifier, a time) ends the walk early.
        const std::vector<CTag*> childs = CTagChilds(tag).GetChildsInOutputOrder();
        for (auto child = childs.rbegin(); child != childs.rend(); ++child)
            if (*child)
                pending.push_back(*child);
    }
    return true;
}
