#pragma once

#include "graphics/report/CReportPage.h"

#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

namespace ZEVO::Graphics {

// A printed report as data: its pages in print order and the header, footer and margins they
// share. Lengths are millimetres.
class CReportOptions : public std::vector<CReportPage>
{
public:
    // Paper sizes in micrometres, width before height (landscape).
    static const QSize A4;
    static const QSize Letter;

    CReportOptions();
    CReportOptions(const CReportOptions&) = default;
    CReportOptions& operator=(const CReportOptions&) = default;
    virtual ~CReportOptions() = default;

    // The settings below to their defaults; the pages stay.
    void Defaults();
    void AddDefaultPage(std::int32_t kind);

    std::string m_FooterText;  // "%DATE-TIME%" becomes "Printed on " and the time of the print
    std::string m_FooterText2; // joined to the first with one blank
    int m_HeaderIsPicture;     // nonzero: the header shows the picture file
    std::string m_HeaderPicture;
    std::string m_HeaderLeftText;
    std::string m_HeaderRightText; // containing "%REPORT-TYPE%": the page's title instead
    std::int32_t m_HeaderHeight;
    std::int32_t m_FooterHeight;
    std::int32_t m_VerticalMargin;
    std::int32_t m_HorizontalMargin;
};

} // namespace ZEVO::Graphics
