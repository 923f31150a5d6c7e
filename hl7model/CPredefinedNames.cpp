#include "hl7model/CPredefinedNames.h"

#include <cstdint>
#include <stdexcept>
#include <string_view>

CPredefinedNames::~CPredefinedNames()
{
    m_ids.clear();
    m_texts.clear();
    m_unknown.clear();
}

std::int16_t CPredefinedNames::Short(const char* text)
{
    CacheEntry& cached = m_cache[(reinterpret_cast<std::uintptr_t>(text) >> 2) % cacheSize];
    if (text && cached.text == text && *cached.interned == text)
        return cached.id;
    const std::string_view key = text ? text : "";
    const auto found = m_ids.find(key);
    if (found != m_ids.end()) {
        if (text)
            cached = {text, &found->first, found->second};
        return found->second;
    }
    if (m_ids.size() >= maxEntries)
        throw std::length_error("Too many distinct element names and codes");
    const auto id = static_cast<std::int16_t>(m_ids.size());
    m_ids.emplace(std::string(key), id);
    m_texts.emplace_back() = std::string(key);
    return id;
}

const TessarkString& CPredefinedNames::String(std::int16_t id)
{
    if (id >= 0 && static_cast<std::size_t>(id) < m_texts.size())
        return m_texts[static_cast<std::size_t>(id)];
    return m_unknown[id];
}

const TessarkString* CPredefinedNames::pString(std::int16_t id)
{
    return &String(id);
}
