#include "hl7model/CAttributeRef.h"

bool CAttributeRef::empty() const
{
    return m_code ? m_code->empty() : m_value->empty();
}

const char* CAttributeRef::c_str() const
{
    return str().c_str();
}

const std::string& CAttributeRef::str() const
{
    return m_code ? m_code->str() : m_value->str();
}

void CAttributeRef::Set(const std::string& value) const
{
    if (m_code) {
        if (value.empty())
            m_code->clear();
        else
            *m_code = value.c_str();
    } else {
        *m_value = value;
    }
}

void CAttributeRef::Share(const TessarkString& value) const
{
    if (m_code)
        Set(value.str());
    else
        m_value->Share(value);
}
