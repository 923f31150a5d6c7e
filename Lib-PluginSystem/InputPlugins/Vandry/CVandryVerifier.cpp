/*
 * Recognises a document from SAX events by setting four flags that are never cleared, so one
 * object serves one parse. The start of a version or type element switches text collection on, and
 * the next end tag judges the gathered text. IsValid and Lacking then read the same flags.
 */
#include "Lib-PluginSystem/InputPlugins/Vandry/CVandryVerifier.h"

namespace ZEVO::Vandry {

bool CVandryVerifier::IsValid() const
{
    return m_root && m_version && m_type && m_waveforms;
}

std::string CVandryVerifier::Lacking() const
{
    return InputPlugins::HasNo({{m_root, "restingecgdata element"},
                                {m_version, "documentversion 1.03 or 1.04"},
                                {m_type, "documenttype PhilipsECG or SierraECG"},
                                {m_waveforms, "parsedwaveforms element"}});
}

void CVandryVerifier::startElement(const XMLCh* const, const XMLCh* const localname, const XMLCh* const qname,
                                   const xercesc::Attributes&)
{
    const std::string name = LocalName(localname, qname);
    if (SameText(name, "restingecgdata"))
        m_root = true;
    else if (SameText(name, "documentversion") || SameText(name, "documenttype"))
        m_collecting = true;
    else if (SameText(name, "parsedwaveforms"))
        m_waveforms = true;
}

void CVandryVerifier::characters(const XMLCh* const chars, const XMLSize_t length)
{
    // Appends because a SAX parser may deliver one text in several pieces; "1.0" and "4" must
    // become "1.04" before the comparison.
    if (m_collecting)
        AppendCharacters(m_text, chars, length);
}

void CVandryVerifier::endElement(const XMLCh* const, const XMLCh* const localname, const XMLCh* const qname)
{
    m_collecting = false;
    const std::string name = LocalName(localname, qname);
    if (SameText(name, "documentversion") && (SameText(m_text, "1.04") || SameText(m_text, "1.03")))
        m_version = true;
    if (SameText(name, "documenttype") && (SameText(m_text, "PhilipsECG") || SameText(m_text, "SierraECG")))
        m_type = true;
    // Cleared at every end tag, so that the next collected text starts empty.
    m_text.clear();
}

} // namespace ZEVO::Vandry
