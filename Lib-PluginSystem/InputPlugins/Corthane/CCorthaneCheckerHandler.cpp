/*
 * Gathers from SAX events the three signs of an acceptable document: the root element, an
 * observation type of RestECG and an observation date. Each flag stays set once seen, and Lacking
 * passes them to HasNo with their descriptions.
 */
#include "Lib-PluginSystem/InputPlugins/Corthane/CCorthaneCheckerHandler.h"

namespace ZEVO::Corthane {

std::string CCorthaneCheckerHandler::Lacking() const
{
    return InputPlugins::HasNo(
        {{m_root, "CardiologyXML element"}, {m_typeAccepted, "ObservationType RestECG"}, {m_dateSeen, "ObservationDateTime element"}});
}

void CCorthaneCheckerHandler::startElement(const XMLCh* const, const XMLCh* const localname, const XMLCh* const qname,
                                           const xercesc::Attributes&)
{
    const std::string name = LocalName(localname, qname);
    if (SameText(name, "CardiologyXML"))
        m_root = true;
    else if (SameText(name, "ObservationType"))
        m_collecting = true;
    else if (SameText(name, "ObservationDateTime"))
        m_dateSeen = true;
}

// The parser may deliver one text in several pieces, so they are accumulated and compared only at
// the end tag.
void CCorthaneCheckerHandler::characters(const XMLCh* const chars, const XMLSize_t length)
{
    // Only an ObservationType's text is kept; a long waveform text is never copied.
    if (m_collecting && m_collected.size() < 64)
        AppendCharacters(m_collected, chars, length);
}

void CCorthaneCheckerHandler::endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const)
{
    if (!m_collecting)
        return;
    m_collecting = false;
    if (SameText(m_collected, "RestECG"))
        m_typeAccepted = true;
    // A later ObservationType must start from empty text.
    m_collected.clear();
}

} // namespace ZEVO::Corthane
