#include "hl7model/CPredefinedNames.h"

#include <stdexcept>

CPredefinedNames::~CPredefinedNames()
{
    m_ids.clear();
    m_texts.clear();
}

std::int16_t CPredefinedNames::Short(const char* text)
{
    const std::string key = text ? text : "";
    const auto found = m_ids.find(key);
    if (found != m_ids.end())
        return found->second;
    if (m_ids.size() >= maxEntries)
        throw std::length_error("Too many distinct element names and codes");
    const auto id = static_cast<std::int16_t>(m_ids.size());
    m_ids.emplace(key, id);
    m_texts[id] = key.c_str();
    return id;
}

const TessarkString& CPredefinedNames::String(std::int16_t id)
{
    return m_texts[id];
}

const TessarkString* CPredefinedNames::pString(std::int16_t id)
{
    return &m_texts[id];
}
