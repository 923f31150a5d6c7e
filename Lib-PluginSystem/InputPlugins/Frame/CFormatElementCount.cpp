/*
 * Matches each reported element name against the format's names and turns a count above one into a
 * refusal text. Nothing resets the count, so a second pass through the same object adds to the
 * first.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/CFormatElementCount.h"

#include <string_view>

namespace ZEVO::InputPlugins {

namespace {

// Whether the UTF-16 name between begin and end is the ASCII name, letter case aside.
bool SameAsciiName(const XMLCh* begin, const XMLCh* end, std::string_view name)
{
    // Equal lengths keep the loop below inside both names.
    if (static_cast<std::size_t>(end - begin) != name.size())
        return false;
    for (std::size_t k = 0; k < name.size(); ++k) {
        char16_t c = begin[k];
        // Through unsigned char, a byte above 127 stays below 256 instead of sign-extending.
        char16_t n = static_cast<unsigned char>(name[k]);
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        if (n >= u'a' && n <= u'z')
            n = static_cast<char16_t>(n - u'a' + u'A');
        if (c != n)
            return false;
    }
    return true;
}

} // namespace

void CFormatElementCount::Take(const XMLCh* localname, const XMLCh* qname)
{
    const XMLCh* name = localname && *localname ? localname : qname;
    if (!name)
        return;
    const XMLCh* end = name;
    // One walk finds the end and moves the start past each colon: "a:b:Wave" is compared as
    // "Wave".
    for (const XMLCh* at = name; *at; ++at) {
        end = at + 1;
        if (*at == u':')
            name = at + 1;
    }
    for (const std::string& known : m_names) {
        if (SameAsciiName(name, end, known)) {
            ++m_count;
            // An element counts once, even if two listed names match it.
            return;
        }
    }
}

std::string CFormatElementCount::Refusal(const std::string& path) const
{
    if (m_count <= 1)
        return {};
    return "'" + path + "' holds " + std::to_string(m_count) + " " + NamesText(m_names) +
           " elements; a file is read when it holds one";
}

std::string CFormatElementCount::NamesText(const std::vector<std::string>& names)
{
    std::string text;
    // The last-name test comes second, so a single name gets no "or".
    for (std::size_t k = 0; k < names.size(); ++k)
        text += (k == 0 ? "" : k + 1 == names.size() ? " or " : ", ") + names[k];
    return text;
}

} // namespace ZEVO::InputPlugins
