#pragma once

#include "hl7model/CTag.h"

#include <string>
#include <string_view>

// The attribute view of one tag, filled by the constructor and renewed by Set_XSITYPE_Value. It
// holds pointers into the tree and must not outlive its tag.
class CTagAttributes {
public:
    explicit CTagAttributes(CTag* tag);

    int GetAttributesNum() const { return m_attributesNum; }
    bool HasTypeDefinition() const { return m_hasTypeDefinition; }

    // Name or value of attribute i; "" when there is no such attribute.
    std::string GetName(int i) const;
    std::string GetValue(int i) const;
    // The value of the first attribute whose name matches without regard to letter case; "".
    std::string GetValue(const std::string& name) const;
    // Writes the value into the first attribute, not a fixed one, whose name matches without
    // regard to letter case. Fixed attributes are never written here.
    void SetValue(const std::string& name, const std::string& value);

    std::string Get_XSITYPE_Value() const;
    // Writes the type definition (when the tag has one) and renews the attribute list, which
    // depends on the type for a CAny.
    void Set_XSITYPE_Value(const std::string& value);

    // The structural codes and namespace declarations that a document read never overwrites.
    static bool IsFixedAttribute(const char* name);
    static bool IsFixedAttribute(std::string_view name);

    // Puts the attribute text (type definition first, then every non-empty attribute) into out
    // when given; true when an attribute that is not fixed has a value.
    bool ConstructXMLAttributes(std::string* out) const;
    std::string Attributes() const;

private:
    void Read();

    CTagAttributeList m_attributes;
    int m_attributesNum = 0;
    std::string* m_typeDefinition = nullptr;
    bool m_hasTypeDefinition = false;
    CTag* m_tag;
};
