/*
 * Compares each element's local name, ignoring case, with the three names that mark the format and
 * sets a flag for each match. No flag is ever cleared, so the order and nesting of the elements do
 * not matter.
 */
#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanXMLVerifier.h"

#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"

#include <xercesc/util/XMLString.hpp>

namespace ZEVO::Xorlan {

void CXorlanXMLVerifier::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*, const xercesc::Attributes&)
{
    // Raised before the check, so the root element is checked at depth 1.
    CheckDepth(++m_depth);
    if (xercesc::XMLString::compareIString(localname, u"PLAXEN_ECG") == 0) {
        m_plaxenEcg = true;
        m_formatElements.Add();
    }
    else if (xercesc::XMLString::compareIString(localname, u"CHANNEL") == 0)
        m_channel = true;
    else if (xercesc::XMLString::compareIString(localname, u"FILE_NAME") == 0)
        m_fileName = true;
}

void CXorlanXMLVerifier::endElement(const XMLCh*, const XMLCh*, const XMLCh*)
{
    --m_depth;
}

std::string CXorlanXMLVerifier::Lacking() const
{
    return InputPlugins::HasNo(
        {{m_plaxenEcg, "PLAXEN_ECG element"}, {m_channel, "CHANNEL element"}, {m_fileName, "FILE_NAME element"}});
}

} // namespace ZEVO::Xorlan
