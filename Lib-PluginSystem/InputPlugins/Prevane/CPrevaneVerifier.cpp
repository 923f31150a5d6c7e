/*
 * Notes, while a file is parsed, which of the four elements a MUSE export needs have appeared; a
 * flag once set stays set, so the answers hold for the whole document only when parsing has ended.
 */
#include "Lib-PluginSystem/InputPlugins/Prevane/CPrevaneVerifier.h"

namespace ZEVO::Prevane {

std::string CPrevaneVerifier::Lacking() const
{
    return InputPlugins::HasNo({{m_root, "RestingECG element"},
                                {m_patient, "PatientDemographics element"},
                                {m_test, "TestDemographics element"},
                                {m_waveform, "Waveform element"}});
}

void CPrevaneVerifier::startElement(const XMLCh* const, const XMLCh* const localname, const XMLCh* const qname,
                                    const xercesc::Attributes&)
{
    const std::string name = LocalName(localname, qname);
    // Once a flag is true, its name is not compared again.
    m_root = m_root || SameText(name, "RestingECG");
    m_patient = m_patient || SameText(name, "PatientDemographics");
    m_test = m_test || SameText(name, "TestDemographics");
    m_waveform = m_waveform || SameText(name, "Waveform");
}

} // namespace ZEVO::Prevane
