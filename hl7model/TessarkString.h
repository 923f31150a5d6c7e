#pragma once

#include <memory>
#include <string>

// A text value of the tree (attribute value, element text). No storage means the empty value,
// so the many empty places of a document cost no allocation.
//
// Copies share their storage until one of them is written (copy on write): writing through a copy
// never changes the original. Handing out a mutable std::string& (the explicit conversion, used by
// the text access of the data types) unshares the storage first and marks it as handed out; later
// copies of such a value take their own storage, so the reference can never reach another value.
// The reference count is atomic (std::shared_ptr); the text itself is not protected.
class TessarkString {
public:
    // What reads of an empty value return.
    static const std::string emptyString;

    TessarkString() = default;
    TessarkString(const TessarkString& other);
    ~TessarkString() = default;

    const char* c_str() const { return m_string ? m_string->c_str() : ""; }
    bool empty() const { return !m_string || m_string->empty(); }
    // The stored text, or emptyString; valid until this value is written or cleared.
    const std::string& str() const { return m_string ? *m_string : emptyString; }

    operator std::string() const;
    // Allocates when there is no storage yet; the reference stays valid until clear().
    explicit operator std::string&();

    // An empty source releases the storage.
    const std::string& operator=(const std::string& value);
    const std::string& operator=(const char* value);
    const std::string& operator=(char value);
    // A source without storage changes nothing; otherwise the text is copied into this value's own
    // storage.
    TessarkString& operator=(const TessarkString& other);

    // Takes the text of other, as operator=(other.str()) does; a value that has no storage yet
    // shares other's storage instead of copying the text (as a copy does).
    void Share(const TessarkString& other);

    // An empty source changes nothing.
    const std::string& operator+=(const std::string& value);
    TessarkString& operator+=(const TessarkString& other);
    const std::string& operator+=(const char* value);
    const std::string& operator+=(char value);

    void clear()
    {
        if (m_string)
            m_string.reset();
        m_handedOut = false;
    }
    void Clean() { clear(); }

private:
    // Storage this value may write into: allocated when missing, unshared when shared.
    std::string& Writable();

    std::shared_ptr<std::string> m_string;
    // A mutable reference to m_string was handed out; copies must not share it.
    bool m_handedOut = false;
};
