#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"

#include <string>

namespace ZEVO::Corthane {

// Recognises a GE CardioSoft resting-ECG export: a CardiologyXML element, an ObservationType
// whose text is RestECG (any letter case, judged at the first end tag after its start) and an
// ObservationDateTime element, wherever they stand.
class CCorthaneCheckerHandler final : public InputPlugins::CVendorXmlVerifier
{
public:
    bool IsValid() const override { return m_root && m_typeAccepted && m_dateSeen; }
    std::string Lacking() const override;

    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                      const xercesc::Attributes& attributes) override;
    void characters(const XMLCh* const chars, const XMLSize_t length) override;
    void endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname) override;

private:
    bool m_root = false;
    bool m_typeAccepted = false;
    bool m_dateSeen = false;
    bool m_collecting = false;
    std::string m_collected;
};

} // namespace ZEVO::Corthane
