#pragma once

#include "graphics/options/CGridOptions.h"
#include "graphics/options/CSignalOptions.h"
#include "graphics/report/CReportBlock.h"

#include <cstdint>
#include <vector>

namespace ZEVO::Graphics {

// Report kinds and their default layouts.
enum REPORT_TYPES : std::int32_t {
    NO_LAYOUT = 0,
    LAYOUT_3X4 = 1,
    LAYOUT_3X4_LONG_LEAD = 2,
    LAYOUT_6X2 = 3,
    LAYOUT_6X2_LONG_LEAD = 4,
    LAYOUT_12X1 = 5,
    REPRESENTATIVE_BEATS = 6,
    NO_BLOCKS = 7,
    LEAD_II_30_SECONDS = 8,
    LEAD_II_60_SECONDS = 9,
};

// Rows of blocks (top to bottom, each left to right) on one calibrated grid.
class CReportBlockMatrix : public std::vector<std::vector<CReportBlock>>
{
public:
    CReportBlockMatrix();
    CReportBlockMatrix(std::int32_t kind, int timeLabels);
    CReportBlockMatrix(const CReportBlockMatrix&) = default;
    CReportBlockMatrix& operator=(const CReportBlockMatrix&) = default;
    virtual ~CReportBlockMatrix() = default;

    void Defaults(std::int32_t kind, int timeLabels);

    CGridOptions m_Grid;
    CSignalOptions m_Signal;
    std::int32_t m_PaperSpeed; // mm/s
    std::int32_t m_Gain;       // mm/mV
    bool m_TimeLabels;         // start times written under the last row
};

} // namespace ZEVO::Graphics
