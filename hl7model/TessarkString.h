#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>

// A text value of the tree (attribute value, element text). No storage means the empty value,
// so the many empty places of a document cost no allocation, and a value is one pointer wide: a
// tree holds dozens of them per annotation, most of them empty.
//
// Copies share their storage until one of them is written (copy on write): writing through a copy
// never changes the original. Handing out a mutable std::string& (the explicit conversion, used by
// the text access of the data types) unshares the storage first and marks it as handed out; later
// copies of such a value take their own storage, so the reference can never reach another value.
// The reference count is atomic; the text itself is not protected.
class TessarkString {
public:
    // What reads of an empty value return.
    static const std::string emptyString;

    TessarkString() = default;
    TessarkString(const TessarkString& other);
    ~TessarkString() { Release(); }

    const char* c_str() const { return m_string ? m_string->text.c_str() : ""; }
    bool empty() const { return !m_string || m_string->text.empty(); }
    // The stored text, or emptyString; valid until this value is written or cleared.
    const std::string& str() const { return m_string ? m_string->text : emptyString; }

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

    void clear() { Release(); }
    void Clean() { clear(); }

private:
    // The text with the number of values sharing it. A handed-out storage is never shared, so
    // its mark belongs to the one value that holds it.
    struct Storage {
        explicit Storage(std::string value) : text(std::move(value)) {}
        std::atomic<unsigned> references{1};
        // A mutable reference to the text was handed out; copies must not share it.
        bool handedOut = false;
        std::string text;
    };

    // Storage this value may write into: allocated when missing, unshared when shared.
    std::string& Writable();
    // Drops this value's hold on its storage, leaving it empty.
    void Release()
    {
        if (m_string && m_string->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_string;
        m_string = nullptr;
    }

    Storage* m_string = nullptr;
};
