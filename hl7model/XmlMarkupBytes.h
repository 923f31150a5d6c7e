#pragma once

#include "hl7model/AsciiText.h"

#include <xercesc/util/XercesDefs.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// What the streams that follow a file's markup byte by byte, below the parser, share: they read
// a file as bytes only when its text is ASCII wherever its markup is.
namespace XmlMarkupBytes {

inline bool IsSpace(XMLByte c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline bool IsNameEnd(XMLByte c)
{
    return IsSpace(c) || c == '/' || c == '>';
}

// The first '>', '"' or '\'' from p on, or end: where a tag ends or an attribute value opens.
inline const XMLByte* FindTagEndOrQuote(const XMLByte* p, const XMLByte* end)
{
#if defined(__SSE2__)
    const __m128i close = _mm_set1_epi8('>');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int found = _mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi8(bytes, close), _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, apostrophe))));
        if (found)
            return p + __builtin_ctz(static_cast<unsigned>(found));
    }
#endif
    while (p < end && *p != '>' && *p != '"' && *p != '\'')
        ++p;
    return p;
}

// The '>' that ends a tag, looked for from p on (inside the tag, in none of its values), when it
// can be told without following the values one by one: the first '>' from p on, provided that the
// quotes before it are all of one kind and even in number, so that every value before it is
// closed and the '>' lies outside them. Null when there is no '>' before end, or when the quotes
// before it are of both kinds (one may stand inside a value of the other) or leave a value open:
// such a tag is to be followed quote by quote.
inline const XMLByte* FindTagEndAfterClosedValues(const XMLByte* p, const XMLByte* end)
{
    // The quotes seen: together (a byte is one or the other, so their exclusive or counts them
    // both) for the parity of their number, and of each kind for whether both kinds occur.
    unsigned quotes = 0;
    unsigned doubleQuotes = 0;
    unsigned apostrophes = 0;
#if defined(__SSE2__)
    if (end - p >= 16) {
        const __m128i close = _mm_set1_epi8('>');
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i apostrophe = _mm_set1_epi8('\'');
        // Byte by byte over the bytes without a '>': a lane's parity and the kinds it saw.
        __m128i laneQuotes = _mm_setzero_si128();
        __m128i laneDoubleQuotes = _mm_setzero_si128();
        __m128i laneApostrophes = _mm_setzero_si128();
        for (; end - p >= 16; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, close)));
            const __m128i d = _mm_cmpeq_epi8(bytes, quote);
            const __m128i a = _mm_cmpeq_epi8(bytes, apostrophe);
            if (found) {
                const unsigned before = (found & (0u - found)) - 1;
                doubleQuotes = static_cast<unsigned>(_mm_movemask_epi8(laneDoubleQuotes)) |
                               (static_cast<unsigned>(_mm_movemask_epi8(d)) & before);
                apostrophes = static_cast<unsigned>(_mm_movemask_epi8(laneApostrophes)) |
                              (static_cast<unsigned>(_mm_movemask_epi8(a)) & before);
                quotes = static_cast<unsigned>(_mm_movemask_epi8(laneQuotes)) ^
                         (static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(d, a))) & before);
                return (doubleQuotes == 0 || apostrophes == 0) && !__builtin_parity(quotes) ? p + __builtin_ctz(found)
                                                                                             : nullptr;
            }
            laneQuotes = _mm_xor_si128(laneQuotes, _mm_or_si128(d, a));
            laneDoubleQuotes = _mm_or_si128(laneDoubleQuotes, d);
            laneApostrophes = _mm_or_si128(laneApostrophes, a);
        }
        quotes = static_cast<unsigned>(_mm_movemask_epi8(laneQuotes));
        doubleQuotes = static_cast<unsigned>(_mm_movemask_epi8(laneDoubleQuotes));
        apostrophes = static_cast<unsigned>(_mm_movemask_epi8(laneApostrophes));
    }
#endif
    for (; p < end; ++p) {
        if (*p == '>')
            return (doubleQuotes == 0 || apostrophes == 0) && !__builtin_parity(quotes) ? p : nullptr;
        if (*p == '"' || *p == '\'') {
            quotes ^= 1;
            (*p == '"' ? doubleQuotes : apostrophes) = 1;
        }
    }
    return nullptr;
}

// The first byte c from p on, or end. In markup it mostly comes within a few bytes: the first
// 64 are looked through here, sixteen at a time, and only a longer stretch (waveform digits) goes
// to memchr, whose call costs more than a short search.
inline const XMLByte* FindByte(const XMLByte* p, const XMLByte* end, XMLByte c)
{
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
    for (int block = 0; block < 4 && end - p >= 16; ++block, p += 16) {
        const int found =
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted));
        if (found)
            return p + __builtin_ctz(static_cast<unsigned>(found));
    }
#endif
    const void* found = std::memchr(p, c, static_cast<std::size_t>(end - p));
    return found ? static_cast<const XMLByte*>(found) : end;
}

// A file may open with the byte-order mark of UTF-8.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// Whether a file whose first byte after any byte-order mark is c, followed by next (-1 when not
// known yet), can be followed as bytes: it must open with '<' in an encoding of one byte per
// ASCII character (UTF-16 and UCS-4 have zero bytes beside it).
inline bool OpensAsAscii(XMLByte c, int next)
{
    return c == '<' && next != 0;
}

// What follows "<!": a comment, a CDATA section, not known yet, or anything else (a document type
// declaration, whose subset may hold anything, so that the file is no longer followed).
enum class Bang { Undecided, Comment, CData, Other };

inline Bang ClassifyBang(std::string_view afterBang)
{
    constexpr std::string_view comment = "--";
    constexpr std::string_view cdata = "[CDATA[";
    if (afterBang == comment)
        return Bang::Comment;
    if (afterBang == cdata)
        return Bang::CData;
    if (comment.substr(0, afterBang.size()) == afterBang || cdata.substr(0, afterBang.size()) == afterBang)
        return Bang::Undecided;
    return Bang::Other;
}

// An XML declaration longer than this is not looked into: the file is not read as bytes.
constexpr std::size_t LongestDeclaration = 256;

// The encoding named by an XML declaration, given as the text after "<?"; empty for none.
inline std::string_view DeclaredEncoding(std::string_view declaration)
{
    if (declaration.size() < 4 || declaration.substr(0, 3) != "xml" || !IsSpace(declaration[3]))
        return {};
    const auto name = declaration.find("encoding");
    if (name == std::string_view::npos)
        return {};
    std::size_t i = name + 8;
    while (i < declaration.size() && IsSpace(declaration[i]))
        ++i;
    if (i >= declaration.size() || declaration[i] != '=')
        return {};
    ++i;
    while (i < declaration.size() && IsSpace(declaration[i]))
        ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return {};
    const char quote = declaration[i++];
    const auto close = declaration.find(quote, i);
    // An encoding that does not close is not read as any: the parser refuses the declaration.
    return declaration.substr(i, close == std::string_view::npos ? 0 : close - i);
}

// Whether text in this encoding (none declared: UTF-8) is ASCII wherever its bytes are:
// the encodings of one byte per ASCII character that never use those bytes otherwise.
inline bool IsAsciiByteForByte(std::string_view encoding)
{
    if (encoding.empty())
        return true;
    for (std::string_view name : {"UTF-8", "UTF8", "US-ASCII", "ASCII"})
        if (EqualsIgnoringAsciiCase(encoding, name))
            return true;
    for (std::string_view family : {"ISO-8859-", "WINDOWS-125"})
        if (encoding.size() > family.size() && EqualsIgnoringAsciiCase(encoding.substr(0, family.size()), family))
            return true;
    return false;
}

// The XML declaration of a file, read byte by byte when the file's first markup is an
// instruction: its encoding decides whether the file can be followed as bytes.
class Declaration
{
public:
    // At the '?' of an instruction: it is the declaration only when it is the file's first markup.
    void Begin(bool firstMarkup)
    {
        m_reading = firstMarkup;
        m_text.clear();
    }
    // Each byte of the instruction after "<?", its closing "?>" included.
    void Take(XMLByte c)
    {
        if (m_reading && m_text.size() <= LongestDeclaration)
            m_text.push_back(static_cast<char>(c));
    }
    bool Reading() const { return m_reading; }
    // At the instruction's end: whether the file can still be followed as bytes. The declaration
    // has been read either way.
    bool End()
    {
        m_reading = false;
        return m_text.size() <= LongestDeclaration && IsAsciiByteForByte(DeclaredEncoding(m_text));
    }

private:
    bool m_reading = false;
    std::string m_text;
};

} // namespace XmlMarkupBytes
