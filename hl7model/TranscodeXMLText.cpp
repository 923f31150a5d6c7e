/*
 * Moves text between UTF-16 and UTF-8 with a fast path for ASCII, and trims and joins pieces of
 * UTF-8 text in place. AppendTranscodedXMLText does the work towards UTF-8: it narrows ASCII runs
 * in bulk and hands any other character to AppendSlowly, which pairs surrogates and passes code
 * points to AppendCodePoint. TranscodeXMLText wraps it for a whole zero-terminated text. A caller
 * that collects an element's text in pieces appends each piece and then calls CloseTextPiece,
 * which relies on TrimTextFrom. ToXMLText is the way back and decodes byte by byte.
 */
#include "hl7model/TranscodeXMLText.h"

#include <xercesc/util/XMLString.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ToXMLText builds its result from char16_t units for a parser that reads XMLCh, so the two must
// have the same width.
static_assert(sizeof(XMLCh) == sizeof(char16_t));

namespace {

// Writes one to four bytes by the size of cp: U+20AC becomes E2 82 AC. Surrogate values are not
// checked here; AppendSlowly replaces them beforehand.
void AppendCodePoint(std::string& target, char32_t cp)
{
    if (cp < 0x80) {
        target += static_cast<char>(cp);
    } else if (cp < 0x800) {
        target += static_cast<char>(0xC0 | (cp >> 6));
        target += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        target += static_cast<char>(0xE0 | (cp >> 12));
        target += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        target += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        target += static_cast<char>(0xF0 | (cp >> 18));
        target += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        target += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        target += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Converts text[i, end) one character at a time; answers the position after the last unit used.
std::size_t AppendSlowly(std::string& target, const XMLCh* text, std::size_t i, std::size_t end, std::size_t length)
{
    while (i < end) {
        char32_t cp = text[i++];
        // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A pair may straddle the end of the block; its second half is taken along.
            if (i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
            else
                cp = 0xFFFD;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A second half that reaches this point has no first half before it.
            cp = 0xFFFD;
        }
        AppendCodePoint(target, cp);
    }
    // May be end + 1 when a pair straddled the end, so the caller must continue from this value.
    return i;
}

} // namespace

void AppendTranscodedXMLText(std::string& target, const XMLCh* text, std::size_t length)
{
    if (!text || length == 0)
        return;
    // Names and attribute values: short ASCII texts are narrowed in one plain pass.
    constexpr std::size_t ShortText = 64;
    if (length <= ShortText) {
        char narrow[ShortText];
        std::size_t k = 0;
        for (; k < length && text[k] < 0x80; ++k)
            narrow[k] = static_cast<char>(text[k]);
        // If a unit of 0x80 or more stopped the loop, nothing has been appended yet, and the block
        // loop below starts again from the first unit.
        if (k == length) {
            target.append(narrow, k);
            return;
        }
    }
    // Waveform digits are plain ASCII: runs of it are narrowed sixteen units at a time into a
    // block, which is appended whole; anything else goes character by character.
    constexpr std::size_t Block = 4096;
    char narrow[Block];
    std::size_t i = 0;
    while (i < length) {
        const std::size_t n = length - i < Block ? length - i : Block;
        const XMLCh* from = text + i;
        std::size_t k = 0;
#if defined(__SSE2__)
        // A unit below 0x80 has none of these bits set, so one AND tests eight units at once.
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        for (; k + 16 <= n; k += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k + 8));
            const __m128i outside = _mm_and_si128(_mm_or_si128(a, b), high);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(outside, _mm_setzero_si128())) != 0xFFFF)
                break;
            // The pack saturates, so it keeps the values intact only because the test above has
            // limited them to 0x7F.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(narrow + k), _mm_packus_epi16(a, b));
        }
#endif
        // Finishes the tail of fewer than sixteen units, and also the ASCII units that precede the
        // one that stopped the vector loop.
        for (; k < n && from[k] < 0x80; ++k)
            narrow[k] = static_cast<char>(from[k]);
        target.append(narrow, k);
        i += k;
        // k < n means that text[i] is not ASCII. One character is converted, then the fast path
        // resumes; length rather than the block end is passed so that a pair can be completed.
        if (k < n)
            i = AppendSlowly(target, text, i, i + 1, length);
    }
}

void TrimTextFrom(std::string& text, std::size_t from)
{
    if (from >= text.size())
        return;
    std::size_t end = text.size();
    while (end > from && IsTextSpace(text[end - 1]))
        --end;
    // The tail is cut before the head is erased, so fewer bytes move. For a text of blanks only,
    // end equals from and nothing is left to erase.
    text.resize(end);
    std::size_t first = from;
    while (first < end && IsTextSpace(text[first]))
        ++first;
    if (first > from)
        text.erase(from, first - from);
}

// With "ab" before a piece " cd " the text becomes "ab cd" and pieceStart 5; a blank piece leaves
// "ab" and pieceStart 2.
void CloseTextPiece(std::string& text, std::size_t& pieceStart)
{
    // Guards against a pieceStart that lies beyond a text shortened in the meantime.
    const std::size_t start = pieceStart < text.size() ? pieceStart : text.size();
    TrimTextFrom(text, start);
    if (start > 0 && text.size() > start)
        text.insert(start, 1, ' ');
    pieceStart = text.size();
}

std::string TranscodeXMLText(const XMLCh* text, bool trim)
{
    std::string result;
    if (!text)
        return result;
    AppendTranscodedXMLText(result, text, xercesc::XMLString::stringLen(text));
    if (trim)
        TrimTextFrom(result, 0);
    return result;
}

std::u16string ToXMLText(const char* utf8)
{
    std::u16string result;
    if (!utf8)
        return result;
    // Plain char may be signed, which would make the comparisons of lead bytes fail.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        char32_t cp;
        int extra;
        if (*p < 0x80) { cp = *p; extra = 0; }
        else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
        else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
        else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
        else { result += u'\uFFFD'; ++p; continue; }
        ++p;
        bool ok = true;
        for (int k = 0; k < extra; ++k) {
            // The terminating zero also fails this test, so a cut-off sequence never reads past
            // the end. The offending byte is not consumed and is decoded next as a new start.
            if ((*p & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (*p++ & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            result += u'\uFFFD';
            continue;
        }
        // U+1F600 less 0x10000 is 0xF600, which splits into 0x3D and 0x200 and gives D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (cp >> 10));
            result += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            result += static_cast<char16_t>(cp);
        }
    }
    return result;
}
