#pragma once

#include "ecgmodel/LeadSpecification.h"

#include <string>

namespace ZEVO {

// Which lead a channel or an annotation belongs to: a lead code plus the name shown for it.
// For a custom lead (code 27) the label is the identity.
class CLeadID
{
public:
    // Code -9 with an empty label (unlike CLeadID(-9, ""), which is labelled "Lead not present").
    CLeadID() = default;

    // An empty label becomes the code's standard name; a non-empty one is kept as given.
    // Throws std::runtime_error for code 27 with an empty label and for a code outside
    // -9 and 0 to 27.
    CLeadID(LeadSpecification::LEAD_SPECIFICATION code, const std::string& label);

    // Lead match: equal codes, labels ignored; when `other` is a custom lead (27), only a
    // custom lead whose label equals other's without regard to letter case.
    bool operator==(const CLeadID& other) const;

    // Order of protocol maps: by code; two custom leads by label without regard to case.
    // Leads that match by operator== are equivalent under this order.
    bool operator<(const CLeadID& other) const;

    LeadSpecification::LEAD_SPECIFICATION m_code = LeadSpecification::LEAD_NOT_PRESENT;
    std::string m_label;
};

// Compares two texts byte by byte after lowering ASCII letters; -1, 0 or 1.
int CompareNoCase(const std::string& a, const std::string& b);

} // namespace ZEVO
