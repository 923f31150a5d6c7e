#pragma once

#include "Lib-PluginSystem/InputPlugins/Frame/VendorXmlRecognition.h"

#include <string>

namespace ZEVO::Tolveen {

// Recognises a Mortara resting (root ECG) or Holter (root HOLTER_ECG) export: its root group of
// elements, at least one CHANNEL, and channels that agree on sample rate, bits and units per mV,
// all signed Base64. A file with the root group and a CHANNEL that breaks one of these rules is a
// Mortara export that cannot be read: RefusalReason says which value is wrong.
class CTolveenVerifier final : public InputPlugins::CVendorXmlVerifier
{
public:
    bool IsValid() const override;
    std::string RefusalReason() const override;
    std::string Lacking() const override;

    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                      const xercesc::Attributes& attributes) override;

private:
    // Records a broken rule: the file is not read.
    void Fault(const std::string& what);
    // Compares one integer attribute of a CHANNEL with what the first CHANNEL gave.
    void CheckSame(const xercesc::Attributes& attributes, const char* name, int& remembered);

    bool m_ecg = false, m_restingSource = false, m_site = false, m_subject = false;
    bool m_holterEcg = false, m_holterSource = false, m_patient = false, m_beatList = false;
    bool m_channel = false;
    bool m_consistent = true;
    std::string m_firstFault; // the first rule a CHANNEL or TYPICAL_CYCLE broke
    int m_sampleFreq = -1, m_bits = -1, m_unitsPerMv = -1;
};

} // namespace ZEVO::Tolveen
