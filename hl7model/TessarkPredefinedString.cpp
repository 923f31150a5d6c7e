/*
 * Resolves 16-bit ids to interned text through the shared table PN; reads test for noId first, so
 * the table is asked only about ids it gave out, and assignment swaps the id while leaving the
 * table's text alone.
 */
#include "hl7model/TessarkPredefinedString.h"

// Constructed in this order when the library is loaded, destroyed in reverse when it is unloaded.
const std::string TessarkPredefinedString::emptyString;
const TessarkString TessarkPredefinedString::emptyTessarkString;
CPredefinedNames TessarkPredefinedString::PN;

const char* TessarkPredefinedString::c_str() const
{
    return m_id == noId ? nullptr : PN.String(static_cast<std::int16_t>(m_id)).c_str();
}

bool TessarkPredefinedString::empty() const
{
    return m_id == noId || PN.String(static_cast<std::int16_t>(m_id)).empty();
}

const std::string& TessarkPredefinedString::str() const
{
    return m_id == noId ? emptyString : PN.String(static_cast<std::int16_t>(m_id)).str();
}

const TessarkString* TessarkPredefinedString::operator&() const
{
    return m_id == noId ? &emptyTessarkString : PN.pString(static_cast<std::int16_t>(m_id));
}

const std::string& TessarkPredefinedString::operator=(const char* text)
{
    // Only the id is dropped here, so text may point at this holder's own interned characters and
    // still be read by PN.Short() below.
    clear();
    if (!text)
        return emptyString;
    m_id = static_cast<std::uint16_t>(PN.Short(text));
    return str();
}

TessarkPredefinedString& TessarkPredefinedString::operator=(const TessarkPredefinedString& other)
{
    m_id = other.m_id;
    return *this;
}
