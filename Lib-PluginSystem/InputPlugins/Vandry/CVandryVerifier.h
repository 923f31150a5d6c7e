#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"

#include <string>

namespace ZEVO::Vandry {

// Recognises a Philips Sierra export: an element restingecgdata, a documentversion of 1.03 or
// 1.04, a documenttype of PhilipsECG or SierraECG and an element parsedwaveforms, anywhere and in
// any order. Names and texts compare whole and without regard to letter case; texts are not
// trimmed.
class CVandryVerifier final : public InputPlugins::CVendorXmlVerifier
{
public:
    bool IsValid() const override;
    std::string Lacking() const override;

    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                      const xercesc::Attributes& attributes) override;
    void characters(const XMLCh* const chars, const XMLSize_t length) override;
    void endElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname) override;

private:
    bool m_root = false;
    bool m_version = false;
    bool m_type = false;
    bool m_waveforms = false;
    bool m_collecting = false;
    std::string m_text;
};

} // namespace ZEVO::Vandry
