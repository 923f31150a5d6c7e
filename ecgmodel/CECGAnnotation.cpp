#include "ecgmodel/CECGAnnotation.h"

#include <charconv>
#include <stdexcept>

namespace ZEVO {

namespace {

constexpr const char* NumberCharacters = "+-.0123456789";

// Every annotation starts with this lead: copied, its label takes the room of its 16 characters
// only, and the code and label are not checked again for each of a day's annotations.
const CLeadID& NotPresentLead()
{
    static const CLeadID lead(LeadSpecification::LEAD_NOT_PRESENT, std::string());
    return lead;
}

} // namespace

CECGAnnotation::CECGAnnotation(const CAnnotationID& id)
    : m_lead(NotPresentLead())
    , m_id(id)
{
}

void CECGAnnotation::SetLead(const CLeadID& lead)
{
    // A wave's markers mostly take the lead they already have: nothing to copy then.
    if (&lead == &m_lead || (lead.m_code == m_lead.m_code && lead.m_label == m_lead.m_label))
        return;
    m_lead.m_code = lead.m_code;
    // Assigned in place, a short label would keep the room of the longer "Lead not present" every
    // annotation starts with: a day of beats keeps a million of them. A fresh copy swapped in keeps
    // only what the label needs.
    std::string label = lead.m_label;
    m_lead.m_label.swap(label);
}

float CECGAnnotation::GetValue() const
{
    const std::string number = m_text.substr(0, m_text.find_first_not_of(NumberCharacters));
    const char* first = number.data();
    const char* last = first + number.size();
    // from_chars is locale-independent but takes no plus sign of its own.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '+' || *first == '-'))
            throw std::runtime_error("Error while casting annotation value");
    }
    float value = 0.0f;
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    if (first == last || result.ec != std::errc() || result.ptr != last)
        throw std::runtime_error("Error while casting annotation value");
    return value;
}

std::string CECGAnnotation::GetUnit() const
{
    const std::size_t start = m_text.find_first_not_of(NumberCharacters);
    if (start == std::string::npos)
        throw std::runtime_error("Error while casting annotation unit");
    return m_text.substr(start);
}

} // namespace ZEVO
