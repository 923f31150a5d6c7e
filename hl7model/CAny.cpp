#include "hl7model/CAny.h"

#include "hl7model/TessarkText.h"

#include <array>
#include <utility>

CAny::CAny()
{
    SetHL7TYpe(TypeANY);
}

CAny::CAny(const char* name)
    : CTag(name)
{
    SetHL7TYpe(TypeANY);
}

CAny::CAny(const char* name, const char* type)
    : CAny(name)
{
    SetType(type);
}

CAny::CAny(const CAny& other)
    : CTag(other)
{
    *this = other;
}

CAny::~CAny() = default;

CAny& CAny::operator=(const CAny& other)
{
    if (this == &other)
        return *this;
    Clean();
    CTag::operator=(other);
    text = other.text;
    id = other.id;
    code = other.code;
    quantity = other.quantity;
    interval = other.interval;
    list = other.list;
    sampledList = other.sampledList;
    typeDefinition = other.typeDefinition;
    return *this;
}

namespace {

template <class Member, class Value>
CAny& AssignTyped(CAny& any, const char* type, Member& member, const Value& value)
{
    any.Clean();
    any.SetType(type);
    member = value;
    return any;
}

} // namespace

CAny& CAny::operator=(const CText& value) { return AssignTyped(*this, "ST", text, value); }
CAny& CAny::operator=(const CID& value) { return AssignTyped(*this, "II", id, value); }
CAny& CAny::operator=(const CCode& value) { return AssignTyped(*this, "CE", code, value); }
CAny& CAny::operator=(const CQuantity& value) { return AssignTyped(*this, "TS", quantity, value); }
CAny& CAny::operator=(const CQuantityInterval& value) { return AssignTyped(*this, "IVL_TS", interval, value); }
CAny& CAny::operator=(const CGList& value) { return AssignTyped(*this, "GLIST_TS", list, value); }
CAny& CAny::operator=(const CSList& value) { return AssignTyped(*this, "SLIST_TS", sampledList, value); }

void CAny::Clean()
{
    text.Clean();
    id.Clean();
    code.Clean();
    quantity.Clean();
    interval.Clean();
    list.Clean();
    sampledList.Clean();
    typeDefinition.clear();
}

void CAny::Settings()
{
    if (typeDefinition.empty())
        return;
    const unsigned lowByte = m_flags & 0xFFu;
    const std::array<std::pair<CTag*, unsigned>, 7> members = {{
        {&id, TypeII},
        {&text, TypeST},
        {&code, TypeCE},
        {&quantity, TypePQ},
        {&interval, TypeIVL_PQ},
        {&list, TypeGLIST},
        {&sampledList, TypeSLIST},
    }};
    for (const auto& [member, type] : members) {
        member->m_flags = static_cast<std::uint16_t>((member->m_flags & 0xFF00u) | lowByte);
        member->SetHL7TYpe(type);
    }
    using TessarkText::EqualsNoCase;
    if (EqualsNoCase(typeDefinition, "TS"))
        quantity.SetHL7TYpe(TypeTS);
    if (EqualsNoCase(typeDefinition, "IVL_TS")) {
        interval.SetHL7TYpe(TypeIVL_TS);
        interval.low.SetHL7TYpe(TypeTS);
        interval.center.SetHL7TYpe(TypeTS);
        interval.high.SetHL7TYpe(TypeTS);
    }
    if (EqualsNoCase(typeDefinition, "GLIST_TS"))
        list.head.SetHL7TYpe(TypeTS);
}

CTag* CAny::Selected()
{
    using TessarkText::EqualsNoCase;
    const std::string& type = typeDefinition;
    if (EqualsNoCase(type, "ST"))
        return &text;
    if (EqualsNoCase(type, "II"))
        return &id;
    if (EqualsNoCase(type, "CE") || EqualsNoCase(type, "CV"))
        return &code;
    if (EqualsNoCase(type, "PQ") || EqualsNoCase(type, "TS"))
        return &quantity;
    if (EqualsNoCase(type, "IVL_PQ") || EqualsNoCase(type, "IVL_TS"))
        return &interval;
    if (EqualsNoCase(type, "GLIST_PQ") || EqualsNoCase(type, "GLIST_TS"))
        return &list;
    if (EqualsNoCase(type, "SLIST_PQ") || EqualsNoCase(type, "SLIST_TS"))
        return &sampledList;
    return nullptr;
}

bool CAny::HasText()
{
    Settings();
    CTag* member = Selected();
    return member && member->HasText();
}

std::string* CAny::GetText()
{
    Settings();
    CTag* member = Selected();
    return member ? member->GetText() : nullptr;
}

void CAny::GetAttributes(CTagAttributeList& attributes)
{
    Settings();
    if (CTag* member = Selected())
        member->GetAttributes(attributes);
}

int CAny::GetAttributesNum()
{
    Settings();
    CTag* member = Selected();
    return member ? member->GetAttributesNum() : 0;
}

int CAny::GetSingleChildsNum()
{
    Settings();
    CTag* member = Selected();
    return member ? member->GetSingleChildsNum() : 0;
}

void CAny::GetSingleChilds(std::vector<CTag*>& childs)
{
    Settings();
    if (CTag* member = Selected())
        member->GetSingleChilds(childs);
}
