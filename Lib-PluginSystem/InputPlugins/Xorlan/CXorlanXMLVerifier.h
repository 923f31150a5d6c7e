#pragma once

#include "hl7model/CStrictSaxHandler.h"

namespace ZEVO::Xorlan {

// Recognition from the head of the file: its root element is PLAXEN_ECG, and CHANNEL and FILE_NAME
// elements occur in it. The answer is settled at the root for any other file, and at the first
// CHANNEL and FILE_NAME for the format's own; what follows is not read.
class CXorlanXMLVerifier final : public CStrictSaxHandler
{
public:
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;

    // PLAXEN_ECG, CHANNEL and FILE_NAME were all seen.
    bool IsValid() const { return m_plaxenEcg && m_channel && m_fileName; }
    // Whether the answer is settled.
    bool Finished() const { return IsValid() || m_otherRoot; }

private:
    bool m_plaxenEcg = false;
    bool m_channel = false;
    bool m_fileName = false;
    bool m_otherRoot = false;
    int m_depth = 0;
};

} // namespace ZEVO::Xorlan
