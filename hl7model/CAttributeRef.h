#pragma once

#include "hl7model/TessarkPredefinedString.h"
#include "hl7model/TessarkString.h"

#include <memory>
#include <string>

// Where one attribute of a tag keeps its value: an ordinary value (TessarkString) or a structural
// code (TessarkPredefinedString). Writing a code re-interns it for this one tag, so no write through
// an attribute can change the code of other tags that share the interned text.
class CAttributeRef {
public:
    CAttributeRef(TessarkString* value) : m_value(value) {}
    CAttributeRef(TessarkString& value) : m_value(&value) {}
    CAttributeRef(TessarkPredefinedString& code) : m_code(std::addressof(code)) {}

    bool IsCode() const { return m_code != nullptr; }
    bool empty() const;
    const char* c_str() const;
    const std::string& str() const;
    operator std::string() const { return str(); }

    // An empty value leaves the attribute without storage (a code without text).
    void Set(const std::string& value) const;
    // Set(value.str()); an ordinary value without storage shares value's (TessarkString::Share).
    void Share(const TessarkString& value) const;
    const CAttributeRef& operator=(const std::string& value) const
    {
        Set(value);
        return *this;
    }

private:
    TessarkString* m_value = nullptr;
    TessarkPredefinedString* m_code = nullptr;
};
