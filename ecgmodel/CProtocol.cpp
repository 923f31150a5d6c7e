/*
 * Builds a protocol from a catalogue and numbers its measurements. Add accepts only an identity
 * and lead found in Available and stores the catalogue's own keys in Entries; GetMeasurementNumber
 * then reads Entries alone, relying on the lead order of its maps.
 */
#include "ecgmodel/CProtocol.h"

#include <stdexcept>

namespace ZEVO {

CProtocol::Measurements CProtocol::GetAvailable() const
{
    return Available;
}

CProtocol::LeadCounts CProtocol::GetAvailableLeads(const CAnnotationID& id) const
{
    const auto found = Available.find(id);
    if (found == Available.end())
        throw std::runtime_error("Unable to get this type of annnotations");
    return found->second;
}

void CProtocol::Add(const CAnnotationID& id, const CLeadID& lead, std::int32_t number, bool accumulate)
{
    const auto measurement = Available.find(id);
    if (measurement == Available.end())
        throw std::runtime_error("Unable to add this type of annnotations");
    const auto allowedLead = measurement->second.find(lead);
    if (allowedLead == measurement->second.end())
        throw std::runtime_error("Unable to add this lead.");
    const CAnnotationID& storedId = measurement->first;
    const CLeadID& storedLead = allowedLead->first;

    // This may create the identity's empty lead map, so it comes after both catalogue checks. The
    // duplicate error below can only arise when the map already existed, so a refused call adds
    // nothing.
    LeadCounts& leads = Entries[storedId];
    const auto existing = leads.find(storedLead);
    if (existing == leads.end()) {
        leads.emplace(storedLead, number);
    } else if (!accumulate) {
        throw std::runtime_error("There is more than one entry for " + storedId.m_label + " on lead " +
                                 storedLead.m_label);
    } else {
        existing->second += number;
    }
}

std::int32_t CProtocol::GetMeasurementNumber(const CAnnotationID& id, const CLeadID& lead,
                                             std::int32_t relativeIndex) const
{
    const auto measurement = Entries.find(id);
    if (measurement == Entries.end())
        throw std::runtime_error("Unable to find this type of annnotation");
    const LeadCounts& leads = measurement->second;
    const auto found = leads.find(lead);
    if (found == leads.end())
        throw std::runtime_error("Unable to find this type of annnotation on the specified lead");
    // The index counts from 1 within the lead: with a count of 3, index 3 is accepted and 4
    // throws.
    if (found->second < relativeIndex)
        throw std::runtime_error("Unable to find this RelativeIndex of annnotation on the specified lead");
    std::int32_t number = relativeIndex;
    for (auto it = leads.begin(); it != found; ++it)
        number += it->second;
    return number;
}

} // namespace ZEVO
