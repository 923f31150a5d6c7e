/*
 * Builds lead identities from a code and a label, and compares them for matching and for use as
 * map keys. Equality and order both go through CompareNoCase for custom leads and ignore labels
 * for the rest, so a lead found in a map is one that also matches.
 */
#include "ecgmodel/CLeadID.h"

#include <stdexcept>

namespace ZEVO {

namespace {

unsigned char Lower(unsigned char c)
{
    // Only A to Z change, whatever the locale; bytes of accented or multi-byte characters compare
    // as they are.
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

} // namespace

int CompareNoCase(const std::string& a, const std::string& b)
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = Lower(static_cast<unsigned char>(a[i]));
        const unsigned char cb = Lower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // Reached when one text is a prefix of the other; the shorter sorts first, so "Lead" against
    // "LEAD2" gives -1.
    return a.size() < b.size() ? -1 : 1;
}

CLeadID::CLeadID(LeadSpecification::LEAD_SPECIFICATION code, const std::string& label)
{
    // Codes come from files; a code without a meaning would later index the name tables.
    if (!LeadSpecification::IsValid(code))
        throw std::runtime_error("Unknown lead code " + std::to_string(static_cast<long>(code)));
    if (code == LeadSpecification::CUSTOM_LEAD && label.empty())
        throw std::runtime_error("Custom channel Label cannot be empty string");
    m_code = code;
    if (!label.empty())
        m_label = label;
    else if (code == LeadSpecification::LEAD_NOT_PRESENT)
        m_label = LeadSpecification::NotPresentName;
    else
        m_label = LeadSpecification::Names[code];
}

bool CLeadID::operator==(const CLeadID& other) const
{
    if (other.m_code != LeadSpecification::CUSTOM_LEAD)
        return m_code == other.m_code;
    return m_code == LeadSpecification::CUSTOM_LEAD && CompareNoCase(m_label, other.m_label) == 0;
}

bool CLeadID::operator<(const CLeadID& other) const
{
    if (m_code != other.m_code)
        return m_code < other.m_code;
    if (m_code == LeadSpecification::CUSTOM_LEAD)
        return CompareNoCase(m_label, other.m_label) < 0;
    // Equal standard codes are equivalent whatever their labels, so a map holds one entry for V1
    // however it is labelled.
    return false;
}

} // namespace ZEVO
