#include "graphics/view/ViewLayout.h"

#include <algorithm>
#include <cmath>

namespace ZEVO::Graphics {

int ColumnCount(const CViewOptions& view)
{
    return view.Columns >= 1 && view.Columns <= CViewOptions::MaxColumns ? view.Columns : 1;
}

int RowsPerColumn(const CViewOptions& view)
{
    if (view.Superimposed)
        return 1;
    return std::max(1, view.LeadPerColumn / ColumnCount(view));
}

int RowHeight(const CViewOptions& view, int panelHeight)
{
    return view.Superimposed ? panelHeight : panelHeight / RowsPerColumn(view);
}

int SuperimposedShift(int value, int u)
{
    return value * (u % 2 == 0 ? u : -u);
}

double PSratio(int width, float secondsPerLead, unsigned sampleRate)
{
    const double samples = static_cast<double>(secondsPerLead) * sampleRate;
    return samples > 0.0 && std::isfinite(samples) ? width / samples : 0.0;
}

double PUratio(int height, int rows, float milliVoltsPerLead, unsigned resolution)
{
    const double units = static_cast<double>(milliVoltsPerLead) * resolution;
    return units > 0.0 && rows > 0 && std::isfinite(units) ? (static_cast<double>(height) / rows) / units : 0.0;
}

namespace {

// Leads a column of several takes: the first twelve leads are shared out evenly.
int LeadsPerColumnOf(int columns)
{
    return 12 / columns;
}

// How many leads share one band of the panel's height when superimposed.
int SuperimposedGroup(const CViewOptions& view)
{
    return std::max(1, view.LeadPerColumn / ColumnCount(view));
}

} // namespace

int ContentRows(const CViewOptions& view, int displayedLeads)
{
    const int columns = ColumnCount(view);
    if (displayedLeads <= 0)
        return 0;
    // The fullest column is the first: AssignLeads fills the columns in order.
    return columns == 1 ? displayedLeads : std::min(displayedLeads, LeadsPerColumnOf(columns));
}

std::array<std::vector<CLeadID>, 6> AssignLeads(const std::vector<CLeadID>& displayed, const CViewOptions& view)
{
    std::array<std::vector<CLeadID>, 6> panels;
    const int columns = ColumnCount(view);
    const auto side = static_cast<std::size_t>(ContentRows(view, static_cast<int>(displayed.size())));
    panels[LEFT_PANEL].assign(displayed.begin(), displayed.begin() + static_cast<long>(side));
    panels[RIGHT_PANEL] = panels[LEFT_PANEL];
    if (columns == 1) {
        panels[COLUMN_1] = displayed;
        return panels;
    }
    const auto perColumn = static_cast<std::size_t>(LeadsPerColumnOf(columns));
    for (int column = 0; column < columns; ++column)
        for (std::size_t k = column * perColumn; k < (column + 1) * perColumn && k < displayed.size(); ++k)
            panels[COLUMN_1 + column].push_back(displayed[k]);
    return panels;
}

ViewLayout ComputeLayout(const CViewOptions& view, const ViewLayoutInput& input)
{
    ViewLayout result;
    const int columns = ColumnCount(view);
    const int settings = view.Settings;
    result.columnVBars = (settings & CViewOptions::VERTICAL_SCROLLBAR) && columns != 1 &&
                         view.LeadPerColumn < input.displayedLeads;
    result.columnHBars = (settings & CViewOptions::HORIZONTAL_SCROLLBAR) && columns != 1 &&
                         input.maxLengthSec > view.SecondsPerLead;
    QRect layout = input.client;
    result.mainVBar = columns > 1 ? view.LeadPerColumn < 12 : view.LeadPerColumn < input.displayedLeads;
    if (result.mainVBar)
        layout.setRight(layout.right() - input.scrollBarWidth);
    result.mainHBar = input.maxLengthSec > view.SecondsPerLead;
    if (result.mainHBar)
        layout.setBottom(layout.bottom() - input.scrollBarHeight);
    result.layout = layout;
    const int w = layout.width(), h = layout.height();
    result.toolbarHeight = (settings & CViewOptions::TOOLBAR) ? 28 : 0;

    const bool pulseInto = settings & CViewOptions::PULSE_INTO_ECG;
    const bool pulseOut = settings & CViewOptions::PULSE_OUT_ECG;
    const int sideWidth = static_cast<int>(w * 0.08);
    const int leftLeft = static_cast<int>(w * view.LeftMargin) + layout.left();
    const int leftWidth = pulseInto || (pulseOut && columns > 1) ? 0 : sideWidth;
    const int layoutRight = layout.left() + layout.width();
    const int rightLeft = static_cast<int>(layoutRight - static_cast<int>(w * view.RightMargin) - w * 0.08);
    const int rightWidth = pulseInto ? 0 : sideWidth;
    const int top = layout.top() + static_cast<int>(h * view.TopMargin + result.toolbarHeight +
                                                    ((settings & CViewOptions::TIMELINE_ABOVE) ? 13 : 0));
    const int bottom = layout.top() + layout.height() -
                       static_cast<int>(h * view.BottomMargin + (result.columnHBars ? input.scrollBarHeight : 0) +
                                        ((settings & CViewOptions::TIMELINE_BELOW) ? 13 : 0));
    const int height = std::max(0, bottom - top);
    result.panels[LEFT_PANEL] = QRect(leftLeft, top, leftWidth, height);
    const int columnsLeft = leftLeft + leftWidth;
    const int columnsRight = rightWidth > 0 ? rightLeft : layoutRight;
    const int bars = result.columnVBars ? columns * input.scrollBarWidth : 0;
    const int columnWidth = std::max(0, (columnsRight - columnsLeft - bars) / columns);
    for (int i = 1; i <= columns; ++i)
        result.panels[i] = QRect(columnsLeft + (i - 1) * columnWidth + (result.columnVBars ? (i - 1) * input.scrollBarWidth : 0),
                                 top, columnWidth, height);
    result.panels[RIGHT_PANEL] = QRect(rightLeft, top, rightWidth, height);

    int contentHeight;
    if (view.Superimposed) {
        // A band for each LeadPerColumn leads, and never fewer than the first (fullest) column
        // fills with its groups: a lead whose band lay below the drawing could not be scrolled to.
        const int firstColumn = columns == 1 ? input.displayedLeads : std::min(input.displayedLeads, LeadsPerColumnOf(columns));
        const int group = SuperimposedGroup(view);
        const int bands = std::max((input.displayedLeads + view.LeadPerColumn - 1) / std::max(1, view.LeadPerColumn),
                                   (firstColumn + group - 1) / group);
        contentHeight = height * std::max(1, bands);
    } else {
        contentHeight = RowHeight(view, height) * ContentRows(view, input.displayedLeads);
    }
    result.content = QSize(input.maxLengthPixel, contentHeight);
    return result;
}

std::vector<std::int32_t> LeadChoicesFor(CViewOptions& view, int displayedLeads)
{
    std::vector<std::int32_t> choices;
    const int columns = ColumnCount(view);
    if (columns == 1) {
        for (int n = 1; n <= displayedLeads; ++n)
            choices.push_back(n);
    } else {
        for (int n = columns; n <= 12; n += columns)
            choices.push_back(n);
        if (view.LeadPerColumn % columns != 0)
            view.LeadPerColumn = columns;
    }
    return choices;
}

std::vector<std::int32_t> LeadBoxItems(const std::vector<std::int32_t>& choices, std::int32_t leadPerColumn)
{
    std::vector<std::int32_t> items = choices;
    if (std::find(items.begin(), items.end(), leadPerColumn) == items.end())
        items.push_back(leadPerColumn);
    return items;
}

namespace {

float FiveDecimals(double value)
{
    return static_cast<float>(std::round(value * 100000.0) / 100000.0);
}

} // namespace

float SquareBoxSeconds(const CViewOptions& view, const CGridOptions& grid, int width, int height)
{
    if (grid.ResolutionMode != 1 || grid.GridYThin <= 0 || height <= 0)
        return view.SecondsPerLead;
    const double rows = RowsPerColumn(view);
    return FiveDecimals(rows * grid.GridXThin * width * static_cast<double>(view.MilliVoltsPerLead) /
                        (static_cast<double>(grid.GridYThin) * height));
}

float SquareBoxMilliVolts(const CViewOptions& view, const CGridOptions& grid, int width, int height)
{
    if (grid.ResolutionMode != 1 || grid.GridXThin <= 0 || width <= 0)
        return view.MilliVoltsPerLead;
    const double rows = RowsPerColumn(view);
    return FiveDecimals(height * static_cast<double>(view.SecondsPerLead) * grid.GridYThin /
                        (rows * grid.GridXThin * width));
}

std::vector<LeadBand> LeadBands(const CViewOptions& view, int panelHeight, const QRect& content, std::size_t leads)
{
    std::vector<LeadBand> bands;
    if (leads == 0)
        return bands;
    bands.reserve(leads);
    const int rowHeight = RowHeight(view, panelHeight);
    const std::size_t group = view.Superimposed ? static_cast<std::size_t>(SuperimposedGroup(view)) : 1;
    for (std::size_t u = 0; u < leads; ++u) {
        const int row = static_cast<int>(u / group);
        bands.push_back({QRect(content.left(), content.top() + row * rowHeight, content.width(), rowHeight),
                         static_cast<int>(u % group)});
    }
    return bands;
}

int LeadAt(const std::vector<LeadBand>& bands, int y)
{
    for (std::size_t u = 0; u < bands.size(); ++u)
        if (bands[u].band.height() > 0 && y >= bands[u].band.top() && y <= bands[u].band.bottom())
            return static_cast<int>(u);
    return -1;
}

QRect TraceArea(const QRect& band)
{
    const int half = band.height() / 2;
    return band.adjusted(0, -half, 0, half);
}

namespace {

constexpr int LabelInset = 3; // pixels between a band's edge and its label

} // namespace

QRect LabelRect(const QRect& band, int left, int pulseRoom, QSize text)
{
    return QRect(QPoint(left + LabelInset + pulseRoom, band.top() + 2), text);
}

std::vector<QRect> LegendRects(const QRect& band, int left, int right, int pulseRoom, const std::vector<QSize>& lines,
                               const std::function<int(const QRect&)>& ink)
{
    std::vector<QRect> rects;
    if (lines.empty())
        return rects;
    int lineHeight = 1;
    for (const QSize& line : lines)
        lineHeight = std::max(lineHeight, line.height());
    // Lines fill a column down to the band's bottom, then the next column starts beside the widest.
    const int perColumn = std::max(1, (band.height() - 4) / lineHeight);
    std::vector<QPoint> offsets;
    int x = 0, columnWidth = 0, width = 0, height = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int row = static_cast<int>(k) % perColumn;
        if (row == 0 && k > 0) {
            x += columnWidth + 2 * LabelInset;
            columnWidth = 0;
        }
        offsets.emplace_back(x, row * lineHeight);
        columnWidth = std::max(columnWidth, lines[k].width());
        width = std::max(width, x + columnWidth);
        height = std::max(height, (row + 1) * lineHeight);
    }
    // The four corners, the left ones right of the pulse; the top left one wins a tie.
    const int top = band.top() + 2, bottom = band.bottom() - 1 - height;
    const int west = left + LabelInset + pulseRoom, east = right - LabelInset - width;
    QPoint best(west, top);
    if (ink) {
        int least = -1;
        for (const QPoint corner : {QPoint(west, top), QPoint(east, top), QPoint(west, bottom), QPoint(east, bottom)}) {
            if (corner.x() < west)
                continue;
            const int amount = ink(QRect(corner, QSize(width, height)));
            if (least < 0 || amount < least) {
                least = amount;
                best = corner;
            }
        }
    }
    for (std::size_t k = 0; k < lines.size(); ++k)
        rects.emplace_back(best + offsets[k], lines[k]);
    return rects;
}

std::uint32_t SuperimposedLeadColour(int indexInBand, std::uint32_t signalColour)
{
    // 0x00BBGGRR: blue, red, green, purple, orange, teal, brown, magenta, olive, navy, grey.
    static constexpr std::uint32_t Palette[] = {0xC04000, 0x1C1CD0, 0x208020, 0x901070, 0x0070E0, 0x808000,
                                                0x204080, 0xA000C0, 0x008080, 0x600000, 0x707070};
    if (indexInBand <= 0)
        return signalColour;
    return Palette[static_cast<std::size_t>(indexInBand - 1) % std::size(Palette)];
}

} // namespace ZEVO::Graphics
