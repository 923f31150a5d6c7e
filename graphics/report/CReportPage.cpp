/*
 * Gives each report kind its shares of the page body and fills both matrices to match. The four
 * bands add up to 100 percent, as in 22 + 0 + 58 + 20 for a long lead.
 */
#include "graphics/report/CReportPage.h"

namespace ZEVO::Graphics {

CReportPage::CReportPage()
    : CReportPage(0)
{
}

CReportPage::CReportPage(std::int32_t kind)
    : m_FirstMatrix(0, 1)
    , m_SecondMatrix(0, 1)
{
    Defaults(kind);
}

void CReportPage::Defaults(std::int32_t kind)
{
    m_FirstCategoryBand = 22;
    m_SecondCategoryBand = 0;
    m_FirstCategories.clear();
    m_FirstCategories.emplace_back(STUDY_VISIT_CATEGORY, 25);
    m_FirstCategories.emplace_back(SUBJECT_CATEGORY, 25);
    m_SecondCategories.clear();
    m_BlocksFromRecording = true;
    m_Title = "ECG Report";
    switch (kind) {
    case LAYOUT_3X4_LONG_LEAD:
    case LAYOUT_6X2_LONG_LEAD:
        m_FirstMatrixBand = 58;
        m_SecondMatrixBand = 20;
        break;
    case REPRESENTATIVE_BEATS:
        m_FirstMatrixBand = 39;
        m_SecondMatrixBand = 39;
        m_BlocksFromRecording = false;
        m_Title = "Representative Beat Report";
        break;
    default:
        m_FirstMatrixBand = 78;
        m_SecondMatrixBand = 0;
        break;
    }
    // The second matrix is filled even when its band is 0, so its rows alone do not tell whether
    // it has room on the page.
    m_FirstMatrix.Defaults(kind, 1);
    m_SecondMatrix.Defaults(kind, 0);
}

} // namespace ZEVO::Graphics
