#include "Lib-PluginSystem/InputPlugins/Corthane/CorthaneModule.h"

#include "core/Folders.h"

#include <algorithm>
#include <charconv>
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

} // namespace

std::string GetCorthaneIniPath()
{
    std::string folder = g_folder;
    if (folder.empty())
        Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetCorthaneIniPath), folder);
    return folder + "/Corthane.ini";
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

std::size_t CSampleTextParser::Take(const char* text, std::size_t length, std::int16_t* samples)
{
    std::int16_t* out = samples;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* const end = p + length;
    while (p < end && !m_failed) {
        if (!m_inToken) {
            while (p < end && IsSeparator(static_cast<char>(*p)))
                ++p;
            if (p == end)
                break;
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
            break; // the token may go on in the next chunk
        if (!IsSeparator(static_cast<char>(*p))) {
            m_failed = true;
            break;
        }
        out += End(out);
    }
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

} // namespace ZEVO::Corthane
