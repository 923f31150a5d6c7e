#include "Lib-PluginSystem/InputPlugins/Corthane/CorthaneModule.h"

#include "Lib-PluginSystem/InputPlugins/Corthane/CCorthaneCheckerHandler.h"
#include "core/Folders.h"
#include "core/VectorDecoding.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

namespace ZEVO::Corthane {

namespace {

std::string g_folder;

bool IsSeparator(char c)
{
    return c == ' ' || c == ',' || c == '\r' || c == '\n' || c == '\t' || c == '"';
}

// Calls take(token) for each token in order until it answers false; false then.
template <class Take>
bool ForEachToken(std::string_view text, Take take)
{
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && IsSeparator(text[at]))
            ++at;
        const std::size_t start = at;
        while (at < text.size() && !IsSeparator(text[at]))
            ++at;
        if (at > start && !take(text.substr(start, at - start)))
            return false;
    }
    return true;
}

// The separators and signs of sample texts, for the windows read many bytes at a time.
constexpr Core::DecimalSyntax SampleSyntax{true, true};

} // namespace

std::string GetCorthaneIniPath()
{
    std::string folder = g_folder;
    if (folder.empty())
        Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetCorthaneIniPath), folder);
    return folder + "/Corthane.ini";
}

const InputPlugins::VendorXmlRecognition& CorthaneRecognition()
{
    static const InputPlugins::VendorXmlRecognition cardioSoft = {
        "CCorthaneDocument::CanOpenFile\nOut Of Memory Exception\n", CorthaneReaderSource, 917, "CardiologyXML",
        &CorthaneWaveforms(), {"CardiologyXML"}, CorthaneMaxDepth, "GE CardioSoft XML",
        [] { return std::unique_ptr<InputPlugins::CVendorXmlVerifier>(new CCorthaneCheckerHandler); }};
    return cardioSoft;
}

const std::vector<InputPlugins::WaveformPlace>& CorthaneWaveforms()
{
    using Place = InputPlugins::WaveformPlace;
    static const std::vector<Place> places = {
        {{"CardiologyXML", "StripData", "WaveformData"}, "", Place::EText::Decimal},
        {{"CardiologyXML", "RestingECGMeasurements", "MedianSamples", "WaveformData"}, "", Place::EText::Decimal},
        {{"CardiologyXML", "FullDisclosure", "FullDisclosureData"}, "", Place::EText::Decimal},
    };
    return places;
}

void SetCorthaneFolder(const std::string& folder)
{
    g_folder = folder;
}

bool ParseSampleText(std::vector<std::int16_t>& samples, std::string_view text)
{
    return ForEachToken(text, [&](std::string_view token) {
        // A plus sign is part of a whole number; from_chars takes only the minus.
        if (token.size() > 1 && token[0] == '+' && token[1] != '-')
            token.remove_prefix(1);
        std::int16_t value = 0;
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value, 10);
        if (error != std::errc() || end != token.data() + token.size())
            return false;
        samples.push_back(value);
        return true;
    });
}

const unsigned char* CSampleTextParser::Step(const unsigned char* p, const unsigned char* end, std::int16_t*& out)
{
    if (!m_inToken) {
        while (p < end && IsSeparator(static_cast<char>(*p)))
            ++p;
        if (p == end)
            return p;
        // A token: an optional sign (the plus only before a digit), then digits only.
        m_inToken = true;
        m_negative = *p == '-';
        m_digits = false;
        m_magnitude = 0;
        if (*p == '-' || *p == '+')
            ++p;
    }
    std::int32_t magnitude = m_magnitude;
    const auto* const first = p;
    for (unsigned digit = 0; p < end && (digit = static_cast<unsigned>(*p - '0')) < 10; ++p)
        magnitude = std::min<std::int32_t>(magnitude * 10 + static_cast<std::int32_t>(digit), 40000);
    m_magnitude = magnitude;
    m_digits = m_digits || p != first;
    if (p == end)
        return p; // the token may go on in the next chunk
    if (!IsSeparator(static_cast<char>(*p))) {
        m_failed = true;
        return p;
    }
    out += End(out);
    return p;
}

std::size_t CSampleTextParser::Take(const char* text, std::size_t length, std::int16_t* samples)
{
    return TakeAtMost(text, text + length, samples, Room(length));
}

std::size_t CSampleTextParser::TakeAtMost(const char*& text, const char* end, std::int16_t* samples, std::size_t most)
{
    std::int16_t* out = samples;
    const std::int16_t* const limit = samples + most;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* const last = reinterpret_cast<const unsigned char*>(end);
    // Each step writes one sample at most.
    while (p < last && !m_failed && out < limit) {
        if (!m_inToken && static_cast<std::size_t>(last - p) >= WindowReach) {
            const unsigned char* next = TakeWindow(p, out, limit);
            if (next != p) {
                p = next;
                continue;
            }
        }
        // A token the window does not take whole, byte by byte.
        p = Step(p, last, out);
    }
    text = reinterpret_cast<const char*>(p);
    return static_cast<std::size_t>(out - samples);
}

std::size_t CSampleTextParser::End(std::int16_t* samples)
{
    if (!m_inToken || m_failed)
        return 0;
    m_inToken = false;
    const std::int32_t value = m_negative ? -m_magnitude : m_magnitude;
    if (!m_digits || value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
        m_failed = true;
        return 0;
    }
    *samples = static_cast<std::int16_t>(value);
    return 1;
}

bool SplitLeadNames(std::vector<std::string>& names, std::string_view text)
{
    return ForEachToken(text, [&](std::string_view token) {
        names.emplace_back(token);
        return true;
    });
}

const unsigned char* CSampleTextParser::TakeWindow(const unsigned char* p, std::int16_t*& out, const std::int16_t* limit)
{
    const Core::DecimalWindow classes = Core::ClassifyDecimalWindow(reinterpret_cast<const char*>(p), SampleSyntax);
    // Tokens end before a separator; from the first byte that no plain token holds on, the tokens
    // are left to the byte-by-byte reading.
    const Core::WholeNumbers tokens = Core::FindWholeNumbers(classes);
    std::uint64_t begins = tokens.starts;
    std::uint64_t ends = tokens.ends;
    unsigned taken = 0; // the bytes up to the end of the last token taken
    std::int16_t* written = out;
    // The tokens of 4 digits at the most that the window starts with (the common samples, all
    // within 16 bits), many at once when all of them fit below limit; those after them one by one.
    const Core::ShortNumbers shortTokens = Core::FindShortNumbers(classes);
    if (shortTokens.count > 0 && shortTokens.count <= static_cast<std::size_t>(limit - written)) {
        std::int16_t staged[Core::ShortNumbersRoom];
        Core::DecodeShortNumbers(reinterpret_cast<const char*>(p), shortTokens, staged);
        std::memcpy(written, staged, shortTokens.count * sizeof(std::int16_t));
        written += shortTokens.count;
        taken = shortTokens.reach;
        // A separator follows the last of them, so no token lies across the reach (below 64).
        begins &= ~std::uint64_t(0) << taken;
        ends &= ~std::uint64_t(0) << taken;
    }
    while (ends && written < limit) {
        const auto first = static_cast<unsigned>(std::countr_zero(begins));
        const auto last = static_cast<unsigned>(std::countr_zero(ends));
        begins &= begins - 1;
        ends &= ends - 1;
        const unsigned length = last - first + 1;
        if (length > 8)
            break;
        // A sign is followed by a digit.
        const unsigned char lead = p[first];
        const unsigned sign = lead < '0' ? 1u : 0u;
        const auto magnitude =
            static_cast<std::int64_t>(Core::DigitsValue(reinterpret_cast<const char*>(p + first + sign), length - sign));
        const std::int64_t value = lead == '-' ? -magnitude : magnitude;
        if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
            break;
        *written++ = static_cast<std::int16_t>(value);
        taken = last + 1;
    }
    out = written;
    return p + taken;
}

} // namespace ZEVO::Corthane
