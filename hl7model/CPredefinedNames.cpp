/*
 * Maps texts to small ids and back. Short looks first in a cache keyed by the text's address, then
 * in m_ids, and adds the text to m_ids and m_texts if it is new. The two grow together, so an id
 * is also the text's index in m_texts.
 */
#include "hl7model/CPredefinedNames.h"

#include <cstdint>
#include <cstring>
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
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    std::atomic<std::uint64_t>& slot = m_cache[(address >> 2) % cacheSize];
    // The entry keeps 48 bits for the address, so a higher one would lose bits in the shift. Null
    // is left out because an unused slot is 0 and would match it.
    const bool cacheable = text && address < (std::uintptr_t(1) << 48);
    if (cacheable) {
        const std::uint64_t entry = slot.load(std::memory_order_relaxed);
        if ((entry >> 16) == address) {
            // Cached ids were handed out, so they index the table.
            const auto id = static_cast<std::int16_t>(entry & 0xFFFF);
            // A buffer can hold another text at the same address later, so the address alone
            // proves nothing.
            if (std::strcmp(m_texts[static_cast<std::size_t>(id)].c_str(), text) == 0)
                return id;
        }
    }
    const std::string_view key = text ? text : "";
    const auto found = m_ids.find(key);
    if (found != m_ids.end()) {
        if (cacheable)
            slot.store((std::uint64_t(address) << 16) | std::uint16_t(found->second), std::memory_order_relaxed);
        return found->second;
    }
    // The last id handed out is 0x7FFE, which fits in the signed 16 bits.
    if (m_ids.size() >= maxEntries)
        throw std::length_error("Too many distinct element names and codes");
    const auto id = static_cast<std::int16_t>(m_ids.size());
    m_ids.emplace(std::string(key), id);
    m_texts.emplace_back() = std::string(key);
    return id;
}

std::int16_t CPredefinedNames::Find(std::string_view text) const
{
    const auto found = m_ids.find(text);
    return found != m_ids.end() ? found->second : std::int16_t(-1);
}

const TessarkString& CPredefinedNames::String(std::int16_t id)
{
    if (id >= 0 && static_cast<std::size_t>(id) < m_texts.size())
        return m_texts[static_cast<std::size_t>(id)];
    // Creates the empty entry on first request; map entries stay in place, so the returned
    // reference remains valid as others are added.
    return m_unknown[id];
}

const TessarkString* CPredefinedNames::pString(std::int16_t id)
{
    return &String(id);
}
