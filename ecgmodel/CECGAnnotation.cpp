#include "ecgmodel/CECGAnnotation.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <utility>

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
    if (const std::optional<float> value = FindValue())
        return *value;
    throw std::runtime_error("Error while casting annotation value");
}

std::string CECGAnnotation::GetUnit() const
{
    if (std::optional<std::string> unit = FindUnit())
        return std::move(*unit);
    throw std::runtime_error("Error while casting annotation unit");
}

std::optional<float> CECGAnnotation::FindValue() const
{
    const char* first = m_text.data();
    const char* last = first + std::min(m_text.find_first_not_of(NumberCharacters), m_text.size());
    // from_chars is locale-independent but takes no plus sign of its own.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '+' || *first == '-'))
            return std::nullopt;
    }
    float value = 0.0f;
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    if (first == last || result.ec != std::errc() || result.ptr != last)
        return std::nullopt;
    return value;
}

std::optional<std::string> CECGAnnotation::FindUnit() const
{
    const std::size_t start = m_text.find_first_not_of(NumberCharacters);
    if (start == std::string::npos)
        return std::nullopt;
    return m_text.substr(start);
}

} // namespace ZEVO
