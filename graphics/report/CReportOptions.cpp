/*
 * Sets the header, footer and margins shared by a report's pages. Resetting them leaves the page
 * list alone.
 */
#include "graphics/report/CReportOptions.h"

namespace ZEVO::Graphics {

// Micrometres, so 297000 is 297 mm; the page lengths below are millimetres.
const QSize CReportOptions::A4(297000, 210000);
const QSize CReportOptions::Letter(279400, 215900);

CReportOptions::CReportOptions()
{
    Defaults();
}

void CReportOptions::Defaults()
{
    m_FooterText = "%DATE-TIME%";
    m_FooterText2.clear();
    m_HeaderIsPicture = 0;
    m_HeaderPicture.clear();
    m_HeaderLeftText.clear();
    m_HeaderRightText = "%REPORT-TYPE%";
    m_HeaderHeight = 10;
    m_FooterHeight = 5;
    m_VerticalMargin = 5;
    m_HorizontalMargin = 10;
}

void CReportOptions::AddDefaultPage(std::int32_t kind)
{
    emplace_back(kind);
}

} // namespace ZEVO::Graphics
