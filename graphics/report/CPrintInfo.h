#pragma once

namespace ZEVO::Graphics {

// What a print passes to each page it prints: the page being printed and the print's page range.
struct CPrintInfo
{
    int m_nCurPage = 1;
    int m_nMinPage = 1;
    int m_nMaxPage = 1;
    int m_nNumPreviewPages = 1;
    bool m_bDirect = false; // printed without the print dialog
};

} // namespace ZEVO::Graphics
