/*
 * Reads the attributes of one tag into a list of names paired with references to their values, and
 * looks them up, writes them or renders them as XML. Names come from the list while values are
 * read and set through the references, so a write lands in the tag itself. The type definition is
 * kept apart from the list, and setting it rebuilds the list.
 */
#include "hl7model/CTagAttributes.h"

#include "hl7model/TessarkText.h"

#include <array>
#include <cstdint>
#include <string_view>

CTagAttributes::CTagAttributes(CTag* tag)
    : m_tag(tag)
{
    Read();
    m_hasTypeDefinition = tag->HasTypeDefinition();
    m_typeDefinition = tag->GetTypeDefinition();
}

void CTagAttributes::Read()
{
    // GetAttributes appends, so without the clear a second read would list each attribute twice.
    m_attributes.clear();
    m_attributesNum = m_tag->GetAttributesNum();
    m_attributes.reserve(m_attributesNum > 0 ? m_attributesNum : 0);
    m_tag->GetAttributes(m_attributes);
}

std::string CTagAttributes::GetName(int i) const
{
    // The announced count and the list actually filled come from separate virtual calls, so an
    // index must lie within both.
    if (i < 0 || i >= m_attributesNum || static_cast<std::size_t>(i) >= m_attributes.size())
        return "";
    return m_attributes[i].first;
}

std::string CTagAttributes::GetValue(int i) const
{
    if (i < 0 || i >= m_attributesNum || static_cast<std::size_t>(i) >= m_attributes.size())
        return "";
    return m_attributes[i].second.str();
}

std::string CTagAttributes::GetValue(const std::string& name) const
{
    for (const auto& [attributeName, value] : m_attributes)
        if (TessarkText::EqualsNoCase(attributeName, name))
            return value.str();
    return "";
}

void CTagAttributes::SetValue(const std::string& name, const std::string& value)
{
    for (const auto& [attributeName, place] : m_attributes) {
        if (TessarkText::EqualsNoCase(attributeName, name) && !IsFixedAttribute(attributeName.c_str())) {
            place.Set(value);
            return;
        }
    }
}

std::string CTagAttributes::Get_XSITYPE_Value() const
{
    return m_hasTypeDefinition && m_typeDefinition ? *m_typeDefinition : std::string();
}

void CTagAttributes::Set_XSITYPE_Value(const std::string& value)
{
    if (!m_hasTypeDefinition || !m_typeDefinition)
        return;
    *m_typeDefinition = value;
    Read();
}

bool CTagAttributes::IsFixedAttribute(const char* name)
{
    return name && IsFixedAttribute(std::string_view(name));
}

bool CTagAttributes::IsFixedAttribute(std::string_view name)
{
    static const std::array<std::string_view, 12> fixed = {
        "classCode", "moodCode", "determinerCode", "typeCode", "contextControlCode", "contextConductionInd",
        "xmlns", "xmlns:voc", "xmlns:xsi", "xsi:schemaLocation", "schemaLocation", "type",
    };
    // Most names asked about have a length no fixed name has.
    constexpr std::uint32_t lengths = (1u << 4) | (1u << 5) | (1u << 8) | (1u << 9) | (1u << 14) | (1u << 18) | (1u << 20);
    // The size test comes first because shifting a 32-bit value by 32 or more is undefined.
    // "codeSystem" (10) is rejected here, while "code" (4) goes on to the comparisons. A name
    // added to the list needs its length in the mask too, or it is never matched.
    if (name.size() >= 32 || !(lengths & (1u << name.size())))
        return false;
    for (std::string_view candidate : fixed)
        if (TessarkText::EqualsNoCase(candidate, name))
            return true;
    return false;
}

bool CTagAttributes::ConstructXMLAttributes(std::string* out) const
{
    std::string text;
    // The type definition is put into the text but does not count for the result, so a tag with
    // nothing else but fixed attributes still counts as empty.
    if (m_hasTypeDefinition && m_typeDefinition && !m_typeDefinition->empty())
        text += " xsi:type=\"" + TessarkText::EscapeAttribute(*m_typeDefinition) + "\"";
    bool written = false;
    for (const auto& [name, value] : m_attributes) {
        if (value.empty())
            continue;
        if (out)
            text += " " + name + "=\"" + TessarkText::EscapeAttribute(value.str()) + "\"";
        if (!IsFixedAttribute(name.c_str()))
            written = true;
    }
    if (out)
        *out = text;
    return written;
}

std::string CTagAttributes::Attributes() const
{
    std::string out;
    ConstructXMLAttributes(&out);
    return out;
}
