#include "hl7model/CAny.h"

#include "hl7model/TessarkText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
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

namespace {

// Up to eight ASCII characters upper-cased and packed into one word, first character highest.
constexpr std::uint64_t PackUpper(std::string_view text)
{
    std::uint64_t packed = 0;
    for (const char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 'a' && u <= 'z')
            u = static_cast<unsigned char>(u - 'a' + 'A');
        packed = (packed << 8) | u;
    }
    return packed;
}

} // namespace

CAny::Kind CAny::TypeKind() const
{
    const std::string& type = typeDefinition;
    const bool ascii = std::all_of(type.begin(), type.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        // Other characters are compared as the locale upper-cases them.
        using TessarkText::EqualsNoCase;
        static const std::array<std::pair<std::string_view, Kind>, 12> names = {{
            {"ST", Kind::ST}, {"II", Kind::II}, {"CE", Kind::CE}, {"CV", Kind::CV},
            {"PQ", Kind::PQ}, {"TS", Kind::TS}, {"IVL_PQ", Kind::IVL_PQ}, {"IVL_TS", Kind::IVL_TS},
            {"GLIST_PQ", Kind::GLIST_PQ}, {"GLIST_TS", Kind::GLIST_TS}, {"SLIST_PQ", Kind::SLIST_PQ},
            {"SLIST_TS", Kind::SLIST_TS},
        }};
        for (const auto& [name, kind] : names)
            if (EqualsNoCase(type, name))
                return kind;
        return Kind::Unknown;
    }
    // A type of ASCII letters is told by its length and its letters packed into one word.
    const std::uint64_t packed = type.size() <= 8 ? PackUpper(type) : 0;
    switch (type.size()) {
    case 2:
        switch (packed) {
        case PackUpper("ST"): return Kind::ST;
        case PackUpper("II"): return Kind::II;
        case PackUpper("CE"): return Kind::CE;
        case PackUpper("CV"): return Kind::CV;
        case PackUpper("PQ"): return Kind::PQ;
        case PackUpper("TS"): return Kind::TS;
        default: return Kind::Unknown;
        }
    case 6:
        switch (packed) {
        case PackUpper("IVL_PQ"): return Kind::IVL_PQ;
        case PackUpper("IVL_TS"): return Kind::IVL_TS;
        default: return Kind::Unknown;
        }
    case 8:
        switch (packed) {
        case PackUpper("GLIST_PQ"): return Kind::GLIST_PQ;
        case PackUpper("GLIST_TS"): return Kind::GLIST_TS;
        case PackUpper("SLIST_PQ"): return Kind::SLIST_PQ;
        case PackUpper("SLIST_TS"): return Kind::SLIST_TS;
        default: return Kind::Unknown;
        }
    default:
        return Kind::Unknown;
    }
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
    switch (TypeKind()) {
    case Kind::TS:
        quantity.SetHL7TYpe(TypeTS);
        break;
    case Kind::IVL_TS:
        interval.SetHL7TYpe(TypeIVL_TS);
        interval.low.SetHL7TYpe(TypeTS);
        interval.center.SetHL7TYpe(TypeTS);
        interval.high.SetHL7TYpe(TypeTS);
        break;
    case Kind::GLIST_TS:
        list.head.SetHL7TYpe(TypeTS);
        break;
    default:
        break;
    }
}

CTag* CAny::Selected()
{
    switch (TypeKind()) {
    case Kind::ST:
        return &text;
    case Kind::II:
        return &id;
    case Kind::CE:
    case Kind::CV:
        return &code;
    case Kind::PQ:
    case Kind::TS:
        return &quantity;
    case Kind::IVL_PQ:
    case Kind::IVL_TS:
        return &interval;
    case Kind::GLIST_PQ:
    case Kind::GLIST_TS:
        return &list;
    case Kind::SLIST_PQ:
    case Kind::SLIST_TS:
        return &sampledList;
    case Kind::Unknown:
        break;
    }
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
