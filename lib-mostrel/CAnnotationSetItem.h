#pragma once

#include "lib-mostrel/CDerivedTimeSessionItem.h"

namespace ZEVO {
class CECGAnnotationSet;
}

namespace ZEVO::Framework {

// Payload of "OnSelectAnnotationSet". The derived series and its index stay null and 0 when
// the set belongs to the recording itself rather than to one of its derived series.
class CAnnotationSetItem : public CDerivedTimeSessionItem
{
public:
    ZEVO::CECGAnnotationSet* m_pAnnotationSet = nullptr;
    // Position of the set among the sets of its series.
    std::size_t m_iAnnotationSetIndex = 0;
};

} // namespace ZEVO::Framework
