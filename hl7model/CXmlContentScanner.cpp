#include "hl7model/CXmlContentScanner.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstdint>

namespace {

// Byte classes, one bit each: the scanner looks every byte up once instead of comparing it with
// ranges.
enum : std::uint8_t {
    BlankByte = 1,        // ' ', tab, line feed
    NameStartByte = 2,    // ASCII letter or '_'
    NameByte = 4,         // NameStartByte, digit, '.' or '-'
    PlainTextByte = 8,    // taken as it stands in text: printable ASCII but '<', '&' and '>', tab, line feed
    PlainValueByte = 16,  // taken as it stands in a value: as in text, '>' too, but no quote
};

constexpr std::array<std::uint8_t, 256> ScannerByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0x20; c <= 0x7E; ++c) {
        if (c != '<' && c != '&' && c != '>')
            classes[c] |= PlainTextByte;
        if (c != '<' && c != '&' && c != '"' && c != '\'')
            classes[c] |= PlainValueByte;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
            classes[c] |= NameStartByte | NameByte;
        if ((c >= '0' && c <= '9') || c == '.' || c == '-')
            classes[c] |= NameByte;
    }
    for (const char c : {'\t', '\n'})
        classes[static_cast<unsigned char>(c)] |= BlankByte | PlainTextByte | PlainValueByte;
    classes[' '] |= BlankByte;
    return classes;
}();

bool ScannerByteIs(char c, std::uint8_t byteClass)
{
    return (ScannerByteClasses[static_cast<unsigned char>(c)] & byteClass) != 0;
}

bool IsContentBlank(char c)
{
    return ScannerByteIs(c, BlankByte);
}

// The first byte from at on that a value does not take as it stands (PlainValueByte), or the
// size: values are the most of the bytes scanned, and are looked through sixteen bytes at a time.
std::size_t SkipPlainValue(std::string_view bytes, std::size_t at)
{
    const std::size_t size = bytes.size();
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i less = _mm_set1_epi8('<');
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i erase = _mm_set1_epi8(0x7F);
    for (; size - at >= 16; at += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
        // Control bytes and, as negative signed bytes, every byte from 0x80 on lie below a space.
        const __m128i control =
            _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(b, tab), _mm_cmpeq_epi8(b, lineFeed)), _mm_cmplt_epi8(b, space));
        const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, less), _mm_cmpeq_epi8(b, ampersand)),
                                           _mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, apostrophe)));
        const int found = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(control, marks), _mm_cmpeq_epi8(b, erase)));
        if (found)
            return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(found)));
    }
#endif
    while (at < size && ScannerByteIs(bytes[at], PlainValueByte))
        ++at;
    return at;
}

// The first byte from at on that is not a NameByte, or the size. Names are short but many (some
// forty an annotation): a name is mostly looked through in one step of sixteen bytes.
std::size_t SkipNameBytes(std::string_view bytes, std::size_t at)
{
    const std::size_t size = bytes.size();
#if defined(__SSE2__)
    // A byte lies in [low, low + span] when, less low, it is at most span as an unsigned byte.
    const auto inRange = [](__m128i b, char low, char span) {
        const __m128i spanBytes = _mm_set1_epi8(span);
        const __m128i offset = _mm_sub_epi8(b, _mm_set1_epi8(low));
        return _mm_cmpeq_epi8(_mm_max_epu8(offset, spanBytes), spanBytes);
    };
    for (; size - at >= 16; at += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
        // Setting 0x20 makes capitals small and takes no other byte into 'a'-'z'.
        const __m128i letters = inRange(_mm_or_si128(b, _mm_set1_epi8(0x20)), 'a', 'z' - 'a');
        const __m128i digits = inRange(b, '0', '9' - '0');
        const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('_')),
                                           _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('.')),
                                                        _mm_cmpeq_epi8(b, _mm_set1_epi8('-'))));
        const unsigned name = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letters, digits), marks)));
        if (name != 0xFFFF)
            return at + static_cast<std::size_t>(__builtin_ctz(~name));
    }
#endif
    while (at < size && ScannerByteIs(bytes[at], NameByte))
        ++at;
    return at;
}

} // namespace

CXmlContentScanner::Outcome CXmlContentScanner::Refuse(std::size_t at, std::string_view reason)
{
    m_consumed = at;
    m_reason = reason;
    return Outcome::Refused;
}

CXmlContentScanner::Outcome CXmlContentScanner::Scan(std::string_view bytes, int levels)
{
    m_items.clear();
    m_attributes.clear();
    m_open.clear();
    m_consumed = 0;
    m_content = {};
    m_reason = {};
    const std::size_t size = bytes.size();
    std::size_t at = 0;

    // A name from at on, at left just past it when Complete: ASCII, one prefix at most, whose length
    // goes to prefix (0: none). NeedsMore when more bytes are needed; refused (reason set) when it is
    // not one the scanner reads. The caller makes the name from where it started and at: a name
    // handed back through memory would be read whole right after it was written in halves, which
    // the processor cannot forward, and it would wait for that at every tag.
    const auto readName = [&](std::size_t& prefix) -> Outcome {
        const std::size_t from = at;
        if (at >= size)
            return Outcome::NeedsMore;
        if (!ScannerByteIs(bytes[at], NameStartByte))
            return Refuse(at, "a name that does not start with an ASCII letter or '_'");
        bool colon = false;
        prefix = 0;
        ++at;
        for (;;) {
            at = SkipNameBytes(bytes, at);
            if (at >= size || bytes[at] != ':')
                break;
            if (colon || at + 1 >= size)
                return colon ? Refuse(at, "a name with two colons") : Outcome::NeedsMore;
            if (!ScannerByteIs(bytes[at + 1], NameStartByte))
                return Refuse(at, "a local name that does not start with an ASCII letter or '_'");
            colon = true;
            prefix = at - from;
            ++at;
        }
        if (at >= size)
            return Outcome::NeedsMore;
        const char after = bytes[at];
        if (!IsContentBlank(after) && after != '>' && after != '/' && after != '=')
            return Refuse(at, "a name with a byte the scanner does not read");
        return Outcome::Complete;
    };
    // Items and attributes are written field by field where they are kept: one built aside and
    // copied would be read whole right after it was written in parts, as readName says.
    const auto addItem = [this](Kind kind, std::string_view text, std::size_t first, std::size_t prefix) {
        Item& item = m_items.emplace_back();
        item.kind = kind;
        item.text = text;
        item.first = first;
        item.prefix = prefix;
    };
    const auto skipBlanks = [&]() {
        const std::size_t from = at;
        while (at < size && IsContentBlank(bytes[at]))
            ++at;
        return at > from;
    };

    while (at < size) {
        if (bytes[at] != '<') {
            const std::size_t from = at;
            for (;;) {
                while (at < size && ScannerByteIs(bytes[at], PlainTextByte))
                    ++at;
                if (at >= size)
                    return Outcome::NeedsMore;
                const char c = bytes[at];
                if (c == '<')
                    break;
                if (c != '>')
                    return Refuse(at, c == '&' ? "a reference" : "a byte that is not printable ASCII, a tab or a line feed");
                if (at >= 2 && bytes[at - 1] == ']' && bytes[at - 2] == ']' && at - 2 >= from)
                    return Refuse(at - 2, "\"]]>\" in text");
                ++at;
            }
            addItem(Kind::Text, std::string_view(bytes.data() + from, at - from), 0, 0);
            continue;
        }
        const std::size_t open = at;
        if (at + 1 >= size)
            return Outcome::NeedsMore;
        const char first = bytes[at + 1];
        if (first == '!')
            return Refuse(open, "a comment, CDATA section or declaration");
        if (first == '?')
            return Refuse(open, "a processing instruction");
        if (first == '/') {
            if (m_open.empty()) {
                m_consumed = open;
                m_content = bytes.substr(0, open);
                return Outcome::Complete;
            }
            at += 2;
            const std::size_t nameFrom = at;
            std::size_t prefix = 0;
            if (const Outcome read = readName(prefix); read != Outcome::Complete)
                return read;
            const std::string_view name(bytes.data() + nameFrom, at - nameFrom);
            skipBlanks();
            if (at >= size)
                return Outcome::NeedsMore;
            if (bytes[at] != '>')
                return Refuse(at, "an end tag that does not close after its name");
            if (name != m_open.back())
                return Refuse(open, "an end tag that does not match its element");
            ++at;
            addItem(Kind::End, name, 0, 0);
            m_open.pop_back();
            continue;
        }
        ++at;
        const std::size_t nameFrom = at;
        std::size_t prefix = 0;
        if (const Outcome read = readName(prefix); read != Outcome::Complete)
            return read;
        const std::string_view name(bytes.data() + nameFrom, at - nameFrom);
        if (static_cast<int>(m_open.size()) + 1 > levels)
            return Refuse(open, "elements nested deeper than the reader takes");
        // The start goes in first; its attributes are counted as they come.
        const std::size_t start = m_items.size();
        const std::size_t firstAttribute = m_attributes.size();
        addItem(Kind::Start, name, firstAttribute, prefix);
        for (;;) {
            const bool blank = skipBlanks();
            if (at >= size)
                return Outcome::NeedsMore;
            const char c = bytes[at];
            if (c == '>') {
                ++at;
                m_open.push_back(name);
                break;
            }
            if (c == '/') {
                if (at + 1 >= size)
                    return Outcome::NeedsMore;
                if (bytes[at + 1] != '>')
                    return Refuse(at, "a '/' in a tag that does not close it");
                at += 2;
                addItem(Kind::End, name, 0, 0);
                break;
            }
            if (!blank)
                return Refuse(at, "an attribute not set apart by a blank");
            const std::size_t qnameFrom = at;
            std::size_t qprefix = 0;
            if (const Outcome read = readName(qprefix); read != Outcome::Complete)
                return read;
            const std::string_view qname(bytes.data() + qnameFrom, at - qnameFrom);
            if (qname.starts_with("xmlns") && (qname.size() == 5 || qname[5] == ':'))
                return Refuse(at - qname.size(), "a namespace declaration");
            for (std::size_t i = firstAttribute; i < m_attributes.size(); ++i)
                if (m_attributes[i].qname == qname)
                    return Refuse(at - qname.size(), "an attribute given twice");
            skipBlanks();
            if (at >= size)
                return Outcome::NeedsMore;
            if (bytes[at] != '=')
                return Refuse(at, "an attribute without '='");
            ++at;
            skipBlanks();
            if (at >= size)
                return Outcome::NeedsMore;
            const char quote = bytes[at];
            if (quote != '"' && quote != '\'')
                return Refuse(at, "an attribute value without quotes");
            const std::size_t from = ++at;
            for (;;) {
                at = SkipPlainValue(bytes, at);
                if (at >= size)
                    return Outcome::NeedsMore;
                const char c = bytes[at];
                if (c == quote)
                    break;
                if (c != '"' && c != '\'')
                    return Refuse(at, c == '&' ? "a reference" : "a byte the scanner does not read in a value");
                ++at;
            }
            Attribute& attribute = m_attributes.emplace_back();
            attribute.qname = qname;
            attribute.value = std::string_view(bytes.data() + from, at - from);
            attribute.prefix = qprefix;
            ++m_items[start].count;
            ++at;
        }
    }
    return Outcome::NeedsMore;
}
