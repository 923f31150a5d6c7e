#pragma once

#include "ecgmodel/CECG.h"

namespace ZEVO {

// A representative (median) beat of an ECG, bound to a derived series of the ECG's series.
class CMedianECG : public CECG
{
public:
    // No path; null series: a series of its own.
    explicit CMedianECG(CSeries* series = nullptr, std::uint16_t number = 1, ProgressFunction progress = {});

    // An independent copy, as CECG's.
    CMedianECG(const CMedianECG& other);
    CMedianECG& operator=(const CMedianECG& other);

    ~CMedianECG() override;

    float m_rrInterval = 0.0f; // ms
};

} // namespace ZEVO
