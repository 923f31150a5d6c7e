#include "hl7model/TranscodeXMLText.h"

#include <xercesc/util/XMLString.hpp>

static_assert(sizeof(XMLCh) == sizeof(char16_t));

void AppendTranscodedXMLText(std::string& target, const XMLCh* text, std::size_t length)
{
    if (!text || length == 0)
        return;
    std::size_t i = 0;
    // Waveform digits are plain ASCII: copy runs of them without per-character branching.
    while (i < length) {
        std::size_t run = i;
        while (run < length && text[run] < 0x80)
            ++run;
        if (run > i) {
            const std::size_t start = target.size();
            target.resize(start + (run - i));
            char* out = target.data() + start;
            for (std::size_t k = i; k < run; ++k)
                *out++ = static_cast<char>(text[k]);
            i = run;
            if (i == length)
                break;
        }
        char32_t cp = text[i++];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i < length && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[i++]) - 0xDC00);
            else
                cp = 0xFFFD;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x800) {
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
}

void TrimTextFrom(std::string& text, std::size_t from)
{
    if (from >= text.size())
        return;
    std::size_t end = text.size();
    while (end > from && IsTextSpace(text[end - 1]))
        --end;
    text.resize(end);
    std::size_t first = from;
    while (first < end && IsTextSpace(text[first]))
        ++first;
    if (first > from)
        text.erase(from, first - from);
}

void CloseTextPiece(std::string& text, std::size_t& pieceStart)
{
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
            if ((*p & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (*p++ & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            result += u'\uFFFD';
            continue;
        }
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
