#pragma once

#include "ecgmodel/CAnnotationID.h"
#include "ecgmodel/CLeadID.h"

#include <cstdint>
#include <map>

namespace ZEVO {

// A measurement protocol: how many measurements of each kind are expected on each lead,
// and the catalogue of measurements and leads a protocol may be built from. Other
// libraries read and write the members directly.
class CProtocol
{
public:
    using LeadCounts = std::map<CLeadID, std::int32_t>;
    using Measurements = std::map<CAnnotationID, LeadCounts>;

    Measurements GetAvailable() const;

    // Throws std::runtime_error "Unable to get this type of annnotations" when id is not
    // in the catalogue.
    LeadCounts GetAvailableLeads(const CAnnotationID& id) const;

    // Adds number to the entry of id on lead, both taken as the catalogue spells them.
    // Throws std::runtime_error when id or lead is not in the catalogue, or when the entry
    // exists and accumulate is false; nothing changes then.
    void Add(const CAnnotationID& id, const CLeadID& lead, std::int32_t number, bool accumulate);

    // The counts of id's leads that come before lead, added up, plus relativeIndex: the
    // running number of a measurement over all leads of its kind.
    std::int32_t GetMeasurementNumber(const CAnnotationID& id, const CLeadID& lead,
                                      std::int32_t relativeIndex) const;

    Measurements Entries;   // the protocol proper
    Measurements Available; // the catalogue; only its keys are used
    std::int32_t MaxNumber = 0;
    bool GlobalFlag = false; // asks the fiducial computation for beat annotations
};

} // namespace ZEVO
