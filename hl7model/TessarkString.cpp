#include "hl7model/TessarkString.h"

const std::string TessarkString::emptyString;

TessarkString::TessarkString(const TessarkString& other)
{
    if (!other.m_string)
        return;
    if (other.m_handedOut)
        m_string = std::make_shared<std::string>(*other.m_string);
    else
        m_string = other.m_string;
}

TessarkString::operator std::string() const
{
    return str();
}

TessarkString::operator std::string&()
{
    std::string& s = Writable();
    m_handedOut = true;
    return s;
}

std::string& TessarkString::Writable()
{
    if (!m_string)
        m_string = std::make_shared<std::string>();
    else if (m_string.use_count() > 1)
        m_string = std::make_shared<std::string>(*m_string);
    return *m_string;
}

const std::string& TessarkString::operator=(const std::string& value)
{
    if (value.empty()) {
        clear();
        return emptyString;
    }
    std::string& s = Writable();
    s = value;
    return s;
}

const std::string& TessarkString::operator=(const char* value)
{
    std::string& s = Writable();
    s = value ? value : "";
    return s;
}

const std::string& TessarkString::operator=(char value)
{
    std::string& s = Writable();
    s.assign(1, value);
    return s;
}

TessarkString& TessarkString::operator=(const TessarkString& other)
{
    if (this == &other || !other.m_string)
        return *this;
    // Copy the text first: other may share this value's storage.
    std::string text = *other.m_string;
    Writable() = std::move(text);
    return *this;
}

void TessarkString::Share(const TessarkString& other)
{
    if (this == &other)
        return;
    if (!m_string && other.m_string && !other.m_handedOut && !other.m_string->empty()) {
        m_string = other.m_string;
        m_handedOut = false;
        return;
    }
    *this = other.str();
}

const std::string& TessarkString::operator+=(const std::string& value)
{
    if (value.empty())
        return m_string ? *m_string : emptyString;
    std::string& s = Writable();
    s += value;
    return s;
}

TessarkString& TessarkString::operator+=(const TessarkString& other)
{
    if (!other.m_string)
        return *this;
    std::string text = *other.m_string;
    Writable() += text;
    return *this;
}

const std::string& TessarkString::operator+=(const char* value)
{
    std::string& s = Writable();
    if (value)
        s += value;
    return s;
}

const std::string& TessarkString::operator+=(char value)
{
    std::string& s = Writable();
    s += value;
    return s;
}
