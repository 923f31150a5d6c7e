#pragma once

#include <cstddef>

namespace ZEVO {
class CECG;
class CECGDocument;
} // namespace ZEVO

namespace ZEVO::Framework {

// Payload of "OnSelectTimeSession": one recording (series) of a document. The pointers lead
// into the document pool's objects, which outlive the message.
class CTimeSessionItem
{
public:
    ZEVO::CECGDocument* m_pDocument = nullptr;
    ZEVO::CECG* m_pSeries = nullptr;
    // Position of the series among the document's ECGs.
    std::size_t m_iSeriesIndex = 0;
};

} // namespace ZEVO::Framework
