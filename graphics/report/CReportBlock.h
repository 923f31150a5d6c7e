#pragma once

#include "ecgmodel/LeadSpecification.h"

#include <vector>

namespace ZEVO::Graphics {

// One block of a report matrix: the leads drawn on top of each other over a window of the
// recording, in seconds, on SecBlockDimension seconds of paper (never less than the window).
class CReportBlock
{
public:
    CReportBlock(float secStart, float secEnd, std::vector<ZEVO::LeadSpecification::LEAD_SPECIFICATION> leads,
                 float secBlockDimension);
    CReportBlock(const CReportBlock&) = default;
    CReportBlock& operator=(const CReportBlock&) = default;
    virtual ~CReportBlock() = default;

    float SecStart() const { return m_SecStart; }
    float SecEnd() const { return m_SecEnd; }
    float SecBlockDimension() const { return m_SecBlockDimension; }
    std::vector<ZEVO::LeadSpecification::LEAD_SPECIFICATION> Leads() const { return m_Leads; }

    float m_SecBlockDimension;
    float m_SecStart;
    float m_SecEnd;
    std::vector<ZEVO::LeadSpecification::LEAD_SPECIFICATION> m_Leads;
};

} // namespace ZEVO::Graphics
