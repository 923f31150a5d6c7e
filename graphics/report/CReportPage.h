#pragma once

#include "graphics/report/CCategory.h"
#include "graphics/report/CReportBlockMatrix.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZEVO::Graphics {

// One page of a report. Its body (inside the margins, between header and footer) holds four
// bands one below the other: first categories, second categories, first matrix, second matrix,
// each as high as its percentage of the body.
class CReportPage
{
public:
    CReportPage();
    explicit CReportPage(std::int32_t kind);
    CReportPage(const CReportPage&) = default;
    CReportPage& operator=(const CReportPage&) = default;
    virtual ~CReportPage() = default;

    // The layout of the kind. Run again, it replaces the standard boxes instead of adding
    // another pair.
    void Defaults(std::int32_t kind);

    std::string m_Title;
    CReportBlockMatrix m_FirstMatrix;
    CReportBlockMatrix m_SecondMatrix;
    std::vector<CCategory> m_FirstCategories;
    std::vector<CCategory> m_SecondCategories;
    std::int32_t m_FirstCategoryBand;  // percent of the body
    std::int32_t m_SecondCategoryBand;
    std::int32_t m_FirstMatrixBand;
    std::int32_t m_SecondMatrixBand;
    bool m_BlocksFromRecording; // false: the blocks show one representative beat
};

} // namespace ZEVO::Graphics
