/*
 * Decides from a file's start tags whether it is a resting or a Holter export that can be read.
 * While the file is parsed, startElement sets flags and keeps the first broken rule; IsValid,
 * RefusalReason and Lacking then turn that state into an answer, so they are meant to be asked
 * after the parse. Nothing resets the state, so one object serves one file.
 */
#include "Lib-PluginSystem/InputPlugins/Tolveen/CTolveenVerifier.h"

#include "Lib-PluginSystem/InputPlugins/Frame/NumberText.h"
#include "hl7model/TranscodeXMLText.h"

#include <xercesc/sax2/Attributes.hpp>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ZEVO::Tolveen {

namespace {

// An attribute's value by its exact name; the empty text when it is absent.
std::string AttributeText(const xercesc::Attributes& attributes, const char* name)
{
    const std::u16string key = ToXMLText(name);
    return TranscodeXMLText(attributes.getValue(reinterpret_cast<const XMLCh*>(key.c_str())), false);
}

// The elements of one export's group that a file lacks: "A, B or C element of <what>".
std::string LackedOf(std::initializer_list<std::pair<bool, const char*>> group, const char* what)
{
    std::vector<const char*> lacked;
    for (const auto& [seen, element] : group)
        if (!seen)
            lacked.push_back(element);
    std::string text;
    // The first test wins, so a single name gets no separator. With three names lacking the text
    // is "HOLTER_ECG, PATIENT or BEAT_LIST element of a Holter export".
    for (std::size_t k = 0; k < lacked.size(); ++k)
        text += std::string(k == 0 ? "" : k + 1 == lacked.size() ? " or " : ", ") + lacked[k];
    return text + " element of " + what;
}

} // namespace

bool CTolveenVerifier::IsValid() const
{
    const bool resting = m_ecg && m_restingSource && m_site && m_subject;
    const bool holter = m_holterEcg && m_holterSource && m_patient && m_beatList;
    // Either whole group will do, but the two do not mix: ECG with SOURCE, PATIENT and BEAT_LIST
    // is neither.
    return (resting || holter) && m_channel && m_consistent;
}

std::string CTolveenVerifier::RefusalReason() const
{
    const bool resting = m_ecg && m_restingSource && m_site && m_subject;
    const bool holter = m_holterEcg && m_holterSource && m_patient && m_beatList;
    // Stays empty for a file without a full group or a CHANNEL, since that is no Mortara export
    // and Lacking describes it instead.
    return (resting || holter) && m_channel && !m_consistent ? m_firstFault : std::string();
}

std::string CTolveenVerifier::Lacking() const
{
    // Both group entries below carry this one flag, so a complete resting group also settles the
    // Holter entry, and the other way round.
    const bool group = (m_ecg && m_restingSource && m_site && m_subject) ||
                       (m_holterEcg && m_holterSource && m_patient && m_beatList);
    return InputPlugins::HasNo(
        {{group, LackedOf({{m_ecg, "ECG"}, {m_restingSource, "SOURCE"}, {m_site, "SITE"}, {m_subject, "SUBJECT"}},
                          "a resting export")},
         {group, LackedOf({{m_holterEcg, "HOLTER_ECG"}, {m_holterSource, "SOURCE"}, {m_patient, "PATIENT"},
                           {m_beatList, "BEAT_LIST"}},
                          "a Holter export")},
         {m_channel, "CHANNEL element"}});
}

void CTolveenVerifier::Fault(const std::string& what)
{
    // Tested before the flag is cleared, so later faults leave the first message standing.
    if (m_consistent)
        m_firstFault = what;
    m_consistent = false;
}

void CTolveenVerifier::CheckSame(const xercesc::Attributes& attributes, const char* name, int& remembered)
{
    const std::string text = AttributeText(attributes, name);
    const std::optional<int> value = InputPlugins::WholeInt(text);
    if (!value)
        return Fault(std::string("CHANNEL ") + name + " '" + text + "' is not an integer");
    // A negative value means no channel has given a number yet; the first one is stored and then
    // passes the comparison below.
    if (remembered < 0)
        remembered = *value;
    if (*value != remembered)
        Fault(std::string("CHANNEL ") + name + " '" + text + "' differs from the first channel's " +
              std::to_string(remembered));
}

void CTolveenVerifier::startElement(const XMLCh* const, const XMLCh* const localname, const XMLCh* const qname,
                                    const xercesc::Attributes& attributes)
{
    const std::string name = LocalName(localname, qname);
    if (SameText(name, "ECG")) {
        m_ecg = true;
    } else if (SameText(name, "SOURCE")) {
        // Both kinds of export have a SOURCE, so it counts for both and the other elements tell
        // them apart.
        m_restingSource = m_holterSource = true;
    } else if (SameText(name, "SITE")) {
        m_site = true;
    } else if (SameText(name, "SUBJECT")) {
        m_subject = true;
    } else if (SameText(name, "HOLTER_ECG")) {
        m_holterEcg = true;
    } else if (SameText(name, "PATIENT")) {
        m_patient = true;
    } else if (SameText(name, "BEAT_LIST")) {
        m_beatList = true;
    } else if (SameText(name, "CHANNEL")) {
        m_channel = true;
        CheckSame(attributes, "SAMPLE_FREQ", m_sampleFreq);
        CheckSame(attributes, "BITS", m_bits);
        // An absent attribute reads as empty text and so is a fault too.
        if (const std::string format = AttributeText(attributes, "FORMAT"); format != "SIGNED")
            Fault("CHANNEL FORMAT '" + format + "' is not SIGNED");
        if (const std::string encoding = AttributeText(attributes, "ENCODING"); encoding != "BASE64")
            Fault("CHANNEL ENCODING '" + encoding + "' is not BASE64");
        CheckSame(attributes, "UNITS_PER_MV", m_unitsPerMv);
    } else if (SameText(name, "TYPICAL_CYCLE")) {
        // Only the encoding is checked here; the beat's sample rate, bits and units are not
        // compared with the channels'.
        if (const std::string encoding = AttributeText(attributes, "ENCODING"); encoding != "BASE64")
            Fault("TYPICAL_CYCLE ENCODING '" + encoding + "' is not BASE64");
    }
}

} // namespace ZEVO::Tolveen
