#pragma once

#include "hl7model/CStrictSaxHandler.h"

namespace ZEVO::Xorlan {

// Recognition: notes whether the elements every file of the format holds occur anywhere.
class CXorlanXMLVerifier final : public CStrictSaxHandler
{
public:
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;

    // PLAXEN_ECG, CHANNEL and FILE_NAME were all seen.
    bool IsValid() const { return m_plaxenEcg && m_channel && m_fileName; }

private:
    bool m_plaxenEcg = false;
    bool m_channel = false;
    bool m_fileName = false;
    int m_depth = 0;
};

} // namespace ZEVO::Xorlan
