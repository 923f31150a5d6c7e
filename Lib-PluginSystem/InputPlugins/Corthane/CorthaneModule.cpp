#include "Lib-PluginSystem/InputPlugins/Corthane/CorthaneModule.h"

#include "core/Folders.h"

#include <charconv>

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

bool SplitLeadNames(std::vector<std::string>& names, std::string_view text)
{
    return ForEachToken(text, [&](std::string_view token) {
        names.emplace_back(token);
        return true;
    });
}

} // namespace ZEVO::Corthane
