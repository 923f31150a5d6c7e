#pragma once

#include "hl7model/TessarkString.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

// The process-wide table of interned element names and structural codes. Ids are handed out in
// order of first use (the n-th distinct text gets id n - 1); texts compare exactly, so two spellings
// that differ in letter case are two entries. Entries are never removed, and an interned text can
// only be read: renaming an entry would rename every tag that holds its id.
class CPredefinedNames {
public:
    // The largest number of entries; interning one more text fails with std::length_error.
    static constexpr std::size_t maxEntries = 0x7FFF;

    CPredefinedNames() = default;
    ~CPredefinedNames();
    CPredefinedNames(const CPredefinedNames&) = delete;
    CPredefinedNames& operator=(const CPredefinedNames&) = delete;

    // The id of the text, interning it on first use. A null text counts as "".
    std::int16_t Short(const char* text);
    // The id of a text interned before, or -1; interns nothing.
    std::int16_t Find(std::string_view text) const;
    // The interned text of an id; an id that was never handed out reads as an empty text.
    const TessarkString& String(std::int16_t id);
    const TessarkString* pString(std::int16_t id);

    std::size_t size() const { return m_ids.size(); }

private:
    // Element classes name their members with the same literals again and again: the id last
    // found for a text address is remembered, and used only while the text there is the same.
    // An entry is the address (48 bits) and the id (16 bits) in one word, read and written
    // whole, so that lookups of known names stay free of torn reads.
    static constexpr std::size_t cacheSize = 512;
    std::atomic<std::uint64_t> m_cache[cacheSize] = {};

    // Looks texts up without building a std::string for the key.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    std::unordered_map<std::string, std::int16_t, TextHash, std::equal_to<>> m_ids;
    // The interned texts by id (ids are handed out densely from 0); a deque keeps every entry in
    // place as the table grows.
    std::deque<TessarkString> m_texts;
    // Empty entries for ids asked for but never handed out.
    std::map<std::int16_t, TessarkString> m_unknown;
};
