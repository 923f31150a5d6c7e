#include "ecgmodel/CMedianECG.h"

namespace ZEVO {

CMedianECG::CMedianECG(CSeries* series, std::uint16_t number, ProgressFunction progress)
    : CECG(std::string(), series, number, std::move(progress))
{
}

CMedianECG::CMedianECG(const CMedianECG& other)
    : CECG(other)
    , m_rrInterval(other.m_rrInterval)
{
}

CMedianECG& CMedianECG::operator=(const CMedianECG& other)
{
    // `other` may be one of this median's own medians, released by the ECG assignment.
    const float rrInterval = other.m_rrInterval;
    CECG::operator=(other);
    m_rrInterval = rrInterval;
    return *this;
}

CMedianECG::~CMedianECG() = default;

} // namespace ZEVO
