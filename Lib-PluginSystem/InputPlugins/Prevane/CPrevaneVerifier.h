#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"

#include <string>

namespace ZEVO::Prevane {

// Recognises a GE MUSE resting-ECG export: RestingECG, PatientDemographics, TestDemographics and
// Waveform elements, whatever their letter case, wherever they stand and however they nest.
class CPrevaneVerifier final : public InputPlugins::CVendorXmlVerifier
{
public:
    bool IsValid() const override { return m_root && m_patient && m_test && m_waveform; }
    std::string Lacking() const override;

    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                      const xercesc::Attributes& attributes) override;

private:
    bool m_root = false;
    bool m_patient = false;
    bool m_test = false;
    bool m_waveform = false;
};

} // namespace ZEVO::Prevane
