#pragma once

#include "lib-mostrel/CTimeSessionItem.h"

namespace ZEVO {
class CMedianECG;
}

namespace ZEVO::Framework {

// Payload of "OnSelectDerivedTimeSession": a representative-beat series of a recording.
class CDerivedTimeSessionItem : public CTimeSessionItem
{
public:
    ZEVO::CMedianECG* m_pDerivedSeries = nullptr;
    // Position of the derived series among the series' derived series.
    std::size_t m_iDerivedIndex = 0;
};

} // namespace ZEVO::Framework
