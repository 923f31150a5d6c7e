#pragma once

#include "hl7model/CPredefinedNames.h"
#include "hl7model/TessarkString.h"

#include <cstdint>
#include <string>

// An element name or structural code: a 16-bit id into the process-wide name table PN, 0xFFFF for
// none. The interned text is shared by every holder of the id and can only be read; assigning a
// new text re-points this one holder at another id.
class TessarkPredefinedString {
public:
    static constexpr std::uint16_t noId = 0xFFFF;

    static const std::string emptyString;
    static const TessarkString emptyTessarkString;
    static CPredefinedNames PN;

    TessarkPredefinedString() = default;
    TessarkPredefinedString(const TessarkPredefinedString& other) = default;
    explicit TessarkPredefinedString(const char* text) { *this = text; }

    void clear() { m_id = noId; }
    void Clean() { clear(); }

    // Null when there is no text.
    const char* c_str() const;
    bool empty() const;
    std::uint16_t id() const { return m_id; }

    // The interned text, or emptyString; read-only for the life of the library.
    const std::string& str() const;
    operator const std::string&() const { return str(); }
    // The interned value, or emptyTessarkString.
    const TessarkString* operator&() const;

    // Interns the text (a null text clears) and returns the interned text.
    const std::string& operator=(const char* text);
    TessarkPredefinedString& operator=(const TessarkPredefinedString& other);

    bool operator==(const TessarkPredefinedString& other) const { return m_id == other.m_id; }

private:
    std::uint16_t m_id = noId;
};
