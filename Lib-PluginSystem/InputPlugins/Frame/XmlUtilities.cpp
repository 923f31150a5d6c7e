/*
 * Reads node texts by XPath, converts Xerces strings to UTF-8 and turns Base64 text into 16-bit
 * samples. The node readers share one lookup: GetNodeTextAny calls GetNodeText, which calls
 * GetNodeTextAllowEmpty, where a null node is refused and out is filled.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"

#include "core/CBase64.h"

#include <boost/algorithm/string/trim.hpp>

#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

#include <limits>
#include <memory>

namespace ZEVO::InputPlugins {

bool GetNodeText(const Core::CXmlDomNode& node, const char* xpath, std::string& out)
{
    return GetNodeTextAllowEmpty(node, xpath, out) && !out.empty();
}

bool GetNodeTextAny(const Core::CXmlDomNode& node, std::initializer_list<const char*> xpaths, std::string& out)
{
    out.clear();
    for (const char* xpath : xpaths)
        if (GetNodeText(node, xpath, out))
            return true;
    return false;
}

bool GetNodeTextAllowEmpty(const Core::CXmlDomNode& node, const char* xpath, std::string& out)
{
    out.clear();
    if (node.isNull())
        throw Core::CXmlDomError("Invalid pointer: no node to select from");
    const Core::CXmlDomNode found = node.selectSingleNode(xpath ? xpath : "");
    if (found.isNull())
        return false;
    out = found.text();
    return true;
}

std::string XMLChToString(const XMLCh* text, bool trim)
{
    if (!text)
        return {};
    // UTF-8 whatever the process locale: the suite's texts are UTF-8 throughout.
    xercesc::TranscodeToStr utf8(text, "UTF-8");
    std::string result(reinterpret_cast<const char*>(utf8.str()), utf8.length());
    if (trim)
        boost::algorithm::trim(result);
    return result;
}

bool Base64ToSamples(const char* text, std::size_t length, std::vector<std::int16_t>& samples)
{
    // The decoder takes its length as an int, so a longer text is refused before the cast below
    // could change its value.
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    std::string bytes;
    if (!Core::CBase64::decode(reinterpret_cast<const unsigned char*>(text), static_cast<int>(length), bytes))
        return false;
    // The division rounds down, which drops an odd last byte: 7 bytes give 3 samples.
    std::vector<std::int16_t> decoded(bytes.size() / 2);
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const auto low = static_cast<unsigned char>(bytes[2 * i]);
        const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
        // The bytes FE FF give 0xFFFE, which is -2. Without the unsigned char casts a negative low
        // byte would spread its sign over the high one.
        decoded[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
    }
    samples.swap(decoded);
    return true;
}

} // namespace ZEVO::InputPlugins
