/*
 * Implements a copy-on-write text value on a counted heap block. Copying and Share() add a holder
 * to an existing block where they may; writes go through Writable(), which first gives the value a
 * block of its own. Assigning an empty std::string drops the block instead of keeping an empty
 * one.
 */
#include "hl7model/TessarkString.h"

const std::string TessarkString::emptyString;

TessarkString::TessarkString(const TessarkString& other)
{
    if (!other.m_string)
        return;
    if (other.m_string->handedOut) {
        m_string = new Storage(other.m_string->text);
    } else {
        // Relaxed order is enough: other already holds a reference, so the count cannot reach zero
        // meanwhile.
        other.m_string->references.fetch_add(1, std::memory_order_relaxed);
        m_string = other.m_string;
    }
}

TessarkString::operator std::string() const
{
    return str();
}

TessarkString::operator std::string&()
{
    std::string& s = Writable();
    m_string->handedOut = true;
    return s;
}

std::string& TessarkString::Writable()
{
    if (!m_string) {
        m_string = new Storage(std::string());
    } else if (m_string->references.load(std::memory_order_acquire) > 1) {
        // The text is copied before the hold is given up, since after Release() another holder may
        // free the block. With two holders, the old block ends at count 1 and the new one starts
        // at 1.
        Storage* own = new Storage(m_string->text);
        Release();
        m_string = own;
    }
    return m_string->text;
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
    std::string text = other.m_string->text;
    Writable() = std::move(text);
    return *this;
}

void TessarkString::Share(const TessarkString& other)
{
    if (this == &other)
        return;
    // Falling through to the std::string assignment means an empty other clears this value,
    // whereas operator= from a TessarkString without storage leaves it unchanged.
    if (!m_string && other.m_string && !other.m_string->handedOut && !other.m_string->text.empty()) {
        other.m_string->references.fetch_add(1, std::memory_order_relaxed);
        m_string = other.m_string;
        return;
    }
    *this = other.str();
}

const std::string& TessarkString::operator+=(const std::string& value)
{
    if (value.empty())
        return m_string ? m_string->text : emptyString;
    std::string& s = Writable();
    s += value;
    return s;
}

TessarkString& TessarkString::operator+=(const TessarkString& other)
{
    if (!other.m_string)
        return *this;
    std::string text = other.m_string->text;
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
