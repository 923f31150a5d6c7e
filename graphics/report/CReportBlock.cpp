/*
 * Settles a block's paper length at construction: 0, or less than the window, becomes the window's
 * length. A 1.2 s window keeps 1.65, but turns 0 into 1.2.
 */
#include "graphics/report/CReportBlock.h"

namespace ZEVO::Graphics {

CReportBlock::CReportBlock(float secStart, float secEnd, std::vector<ZEVO::LeadSpecification::LEAD_SPECIFICATION> leads,
                           float secBlockDimension)
    : m_SecBlockDimension(secBlockDimension != 0 && secBlockDimension >= secEnd - secStart ? secBlockDimension
                                                                                           : secEnd - secStart)
    , m_SecStart(secStart)
    , m_SecEnd(secEnd)
    , m_Leads(std::move(leads))
{
}

} // namespace ZEVO::Graphics
