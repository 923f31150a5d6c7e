#include "Lib-PluginSystem/InputPlugins/Xorlan/CXorlanXMLVerifier.h"

#include <xercesc/util/XMLString.hpp>

namespace ZEVO::Xorlan {

void CXorlanXMLVerifier::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*, const xercesc::Attributes&)
{
    CheckDepth(++m_depth);
    if (xercesc::XMLString::compareIString(localname, u"PLAXEN_ECG") == 0)
        m_plaxenEcg = true;
    else if (m_depth == 1)
        m_otherRoot = true;
    else if (xercesc::XMLString::compareIString(localname, u"CHANNEL") == 0)
        m_channel = true;
    else if (xercesc::XMLString::compareIString(localname, u"FILE_NAME") == 0)
        m_fileName = true;
}

void CXorlanXMLVerifier::endElement(const XMLCh*, const XMLCh*, const XMLCh*)
{
    --m_depth;
}

} // namespace ZEVO::Xorlan
