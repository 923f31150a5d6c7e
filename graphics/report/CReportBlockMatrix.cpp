/*
 * Turns a report kind and a time-label flag into rows of lead blocks, with the grid, signal and
 * scale settings to draw them. For several kinds the flag also selects the layout: CReportPage
 * passes 1 for its first matrix and 0 for its second, which gets a lead II strip or all beats
 * overlaid. Both constructors end in Defaults, which can be run again at any time.
 */
#include "graphics/report/CReportBlockMatrix.h"

namespace ZEVO::Graphics {

namespace {

using namespace ZEVO::LeadSpecification;
using Leads = std::vector<LEAD_SPECIFICATION>;

std::vector<CReportBlock> OneBlockRow(float start, float end, LEAD_SPECIFICATION lead)
{
    return {CReportBlock(start, end, Leads{lead}, 0)};
}

} // namespace

CReportBlockMatrix::CReportBlockMatrix()
    : CReportBlockMatrix(0, 1)
{
}

CReportBlockMatrix::CReportBlockMatrix(std::int32_t kind, int timeLabels)
{
    Defaults(kind, timeLabels);
}

void CReportBlockMatrix::Defaults(std::int32_t kind, int timeLabels)
{
    // The object is itself the list of rows, so without this a second run would append to the old
    // layout.
    clear();
    m_Grid.Defaults();
    m_Signal.Defaults();
    m_Grid.ResolutionLabel = "25 mm/s 10 mm/mV";
    m_Grid.LeastPixelsBetweenThinLines = -1;
    m_Grid.rgbGridColor = 0x969696;
    m_Grid.ThickPenStyle = 0;
    m_Grid.ThickWidth = 2;
    m_Grid.bDrawBoundaryRect = true;
    m_Grid.FontSize = 3; // millimetres when printed
    m_Signal.rgbColor = 0;
    m_Signal.PenWidth = 4;
    m_PaperSpeed = 25;
    m_Gain = 10;
    m_TimeLabels = timeLabels != 0;
    // Only the overlaid beats are drawn at double scale. The label is plain text, so it must be
    // changed together with speed and gain.
    if (kind == REPRESENTATIVE_BEATS && timeLabels == 0) {
        m_Grid.ResolutionLabel = "50 mm/s 20 mm/mV";
        m_PaperSpeed = 50;
        m_Gain = 20;
        m_TimeLabels = false;
    }

    const bool labels = timeLabels != 0;
    switch (kind) {
    case LAYOUT_3X4:
    case LAYOUT_3X4_LONG_LEAD:
        if (!labels) {
            push_back(OneBlockRow(0, 10, II));
            break;
        }
        // Column c covers 2.5c to 2.5(c + 1) seconds: V1, in column 2, shows 5 to 7.5 s.
        for (const Leads& row : {Leads{I, AVR, V1, V4}, Leads{II, AVL, V2, V5}, Leads{III, AVF, V3, V6}}) {
            std::vector<CReportBlock> blocks;
            for (std::size_t column = 0; column < row.size(); ++column)
                blocks.emplace_back(2.5f * column, 2.5f * (column + 1), Leads{row[column]}, 0);
            push_back(blocks);
        }
        break;
    case LAYOUT_6X2:
    case LAYOUT_6X2_LONG_LEAD:
        if (!labels) {
            push_back(OneBlockRow(0, 10, II));
            break;
        }
        for (auto [left, right] : {std::pair{I, V1}, std::pair{II, V2}, std::pair{III, V3}, std::pair{AVR, V4},
                                   std::pair{AVL, V5}, std::pair{AVF, V6}})
            push_back({CReportBlock(0, 5, Leads{left}, 0), CReportBlock(5, 10, Leads{right}, 0)});
        break;
    case LAYOUT_12X1:
        for (LEAD_SPECIFICATION lead : {I, II, III, AVR, AVL, AVF, V1, V2, V3, V4, V5, V6})
            push_back(OneBlockRow(0, 10, lead));
        break;
    case REPRESENTATIVE_BEATS:
        if (labels) {
            // Each beat of 1.2 s sits on 1.65 s of paper, so six blocks take 9.9 s, or 247.5 mm at
            // 25 mm/s.
            for (const Leads& row : {Leads{I, II, III, AVR, AVL, AVF}, Leads{V1, V2, V3, V4, V5, V6}}) {
                std::vector<CReportBlock> blocks;
                for (LEAD_SPECIFICATION lead : row)
                    blocks.emplace_back(0, 1.2f, Leads{lead}, 1.65f);
                push_back(blocks);
            }
        } else {
            push_back({CReportBlock(0, 1.2f, Leads{I, II, III, AVR, AVL, AVF, V1, V2, V3, V4, V5, V6}, 5.0f)});
        }
        break;
    case LEAD_II_30_SECONDS:
    case LEAD_II_60_SECONDS:
        for (int row = 0; row < (kind == LEAD_II_30_SECONDS ? 3 : 6); ++row)
            push_back(OneBlockRow(10.0f * row, 10.0f * (row + 1), II));
        break;
    // Kinds without a layout keep the settings above and have no rows.
    default:
        break;
    }
}

} // namespace ZEVO::Graphics
