#include "graphics/tests/GuiTestSupport.h"
#include "graphics/view/ViewLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace ZEVO::Graphics;
using ZEVO::Graphics::Testing::Labels;
using ZEVO::CLeadID;
using ZEVO::LeadSpecification::LEAD_SPECIFICATION;

namespace {

std::vector<CLeadID> Leads(int count)
{
    std::vector<CLeadID> leads;
    for (int k = 0; k < count; ++k)
        leads.emplace_back(static_cast<LEAD_SPECIFICATION>(5 + k % 12), "");
    return leads;
}


} // namespace

TEST(ViewLayout, LeadsFillTheColumnsColumnByColumn)
{
    struct Case {
        short columns;
        int displayed;
        int column;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1, 12, 1, {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"}},
        {2, 12, 2, {"V1", "V2", "V3", "V4", "V5", "V6"}},
        {3, 12, 2, {"aVL", "aVF", "V1", "V2"}},
        {4, 12, 4, {"V4", "V5", "V6"}},
        {4, 8, 3, {"V1", "V2"}},
        {4, 8, 4, {}},
        {2, 3, 2, {}},
    };
    for (const Case& c : cases) {
        CViewOptions view;
        view.Columns = c.columns;
        const auto panels = AssignLeads(Leads(c.displayed), view);
        EXPECT_EQ(Labels(panels[static_cast<std::size_t>(c.column)]), c.expected) << c.columns << " " << c.displayed;
        // The side panels stand beside the first column's rows: one lead for each.
        EXPECT_EQ(panels[LEFT_PANEL].size(), panels[COLUMN_1].size()) << c.columns << " " << c.displayed;
    }
}

// Rows and ratios never divide by zero, whatever an options file held.
TEST(ViewLayout, RatiosStayFiniteForAnyCounts)
{
    struct Case {
        short columns;
        int leads;
        bool superimposed;
        int rows;
    };
    const Case cases[] = {{1, 12, false, 12}, {4, 12, false, 3}, {3, 12, true, 1}, {4, 2, false, 1},
                          {0, 12, false, 12}, {9, 12, false, 12}, {2, 0, false, 1}};
    for (const Case& c : cases) {
        CViewOptions view;
        view.Columns = c.columns;
        view.LeadPerColumn = c.leads;
        view.Superimposed = c.superimposed;
        EXPECT_EQ(RowsPerColumn(view), c.rows) << c.columns << " " << c.leads;
        EXPECT_TRUE(std::isfinite(PUratio(400, RowsPerColumn(view), view.MilliVoltsPerLead, 400)));
    }
    EXPECT_DOUBLE_EQ(PSratio(1000, 10.0f, 500), 0.2);
    EXPECT_DOUBLE_EQ(PUratio(1200, 12, 2.0f, 400), 0.125);
    EXPECT_EQ(PSratio(1000, 0.0f, 500), 0.0);
    EXPECT_EQ(PUratio(1000, 12, 0.0f, 400), 0.0);
}

TEST(ViewLayout, ToolbarLeadChoicesFollowTheColumns)
{
    CViewOptions view;
    view.Columns = 3;
    view.LeadPerColumn = 8;
    EXPECT_EQ(LeadChoicesFor(view, 12), (std::vector<std::int32_t>{3, 6, 9, 12}));
    EXPECT_EQ(view.LeadPerColumn, 3);
    view.Columns = 2;
    view.LeadPerColumn = 6;
    EXPECT_EQ(LeadChoicesFor(view, 12), (std::vector<std::int32_t>{2, 4, 6, 8, 10, 12}));
    EXPECT_EQ(view.LeadPerColumn, 6);
    view.Columns = 1;
    EXPECT_EQ(LeadChoicesFor(view, 3), (std::vector<std::int32_t>{1, 2, 3}));
}

// The lead box holds the layout's choices and, where they lack it, the layout's own count, and it
// shows that count: the one whose rows the layout draws. Columns 600 pixels high, so twelve leads
// in one column are rows of 50 pixels, whatever the recording holds.
TEST(ViewLayout, TheLeadBoxNamesTheCountWhoseRowsTheLayoutDraws)
{
    struct Case {
        short columns;
        int leadPerColumn, displayed;
        std::vector<std::int32_t> items;
        int shown; // the item the box shows: the layout's leads per column
        int rowHeight, contentHeight;
    };
    const Case cases[] = {
        // 12x1 on Holter recordings of one and three leads: the rows of twelve leads.
        {1, 12, 1, {1, 12}, 12, 50, 50},
        {1, 12, 3, {1, 2, 3, 12}, 12, 50, 150},
        {1, 12, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 12, 50, 600},
        // A comparison pane's three leads a column.
        {1, 3, 1, {1, 3}, 3, 200, 200},
        {1, 3, 3, {1, 2, 3}, 3, 200, 600},
        {1, 2, 3, {1, 2, 3}, 2, 300, 900},
        // A count from an options file beyond the recording's leads.
        {1, 15, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15}, 15, 40, 480},
        // Several columns: the counts they share; one they cannot share becomes the columns' count.
        {2, 12, 1, {2, 4, 6, 8, 10, 12}, 12, 100, 100},
        {4, 12, 3, {4, 8, 12}, 12, 200, 600},
        {3, 8, 12, {3, 6, 9, 12}, 3, 600, 2400},
        {2, 7, 12, {2, 4, 6, 8, 10, 12}, 2, 600, 3600},
    };
    for (const Case& c : cases) {
        CViewOptions view;
        view.Settings = CViewOptions::PULSE_INTO_ECG | CViewOptions::TOOLBAR | CViewOptions::TIMELINE_ABOVE;
        view.Columns = c.columns;
        view.LeadPerColumn = c.leadPerColumn;
        const std::string name = std::to_string(c.leadPerColumn) + " leads in " + std::to_string(c.columns) +
                                 " columns, " + std::to_string(c.displayed) + " displayed";
        const std::vector<std::int32_t> choices = LeadChoicesFor(view, c.displayed); // may move LeadPerColumn
        EXPECT_EQ(LeadBoxItems(choices, view.LeadPerColumn), c.items) << name;
        EXPECT_EQ(view.LeadPerColumn, c.shown) << name;

        ViewLayoutInput input;
        input.client = QRect(0, 0, 1000, 28 + 13 + 600);
        input.displayedLeads = c.displayed;
        const ViewLayout layout = ComputeLayout(view, input);
        ASSERT_EQ(layout.panels[COLUMN_1].height(), 600) << name;
        EXPECT_EQ(layout.content.height(), c.contentHeight) << name;
        const auto panels = AssignLeads(Leads(c.displayed), view);
        const auto bands = LeadBands(view, 600, QRect(QPoint(0, 0), layout.content), panels[COLUMN_1].size());
        ASSERT_FALSE(bands.empty()) << name;
        for (std::size_t u = 0; u < bands.size(); ++u) {
            EXPECT_EQ(bands[u].band.top(), static_cast<int>(u) * c.rowHeight) << name << ", lead " << u;
            EXPECT_EQ(bands[u].band.height(), c.rowHeight) << name << ", lead " << u;
        }
        EXPECT_EQ(bands.back().band.bottom() + 1, c.contentHeight) << name;
    }
}

// Mimic paper: 20 ms and 100 µV thin lines, a 500 x 400 column, 12 rows of 2 mV: 6 s keeps boxes square.
TEST(ViewLayout, SquareBoxesOnPaper)
{
    CGridOptions grid;
    grid.ResolutionMode = 1;
    grid.GridXThin = 20;
    grid.GridYThin = 100;
    CViewOptions view;
    view.MilliVoltsPerLead = 2.0f;
    EXPECT_FLOAT_EQ(SquareBoxSeconds(view, grid, 500, 400), 6.0f);
    view.SecondsPerLead = 6.0f;
    EXPECT_FLOAT_EQ(SquareBoxMilliVolts(view, grid, 500, 400), 2.0f);
    grid.ResolutionMode = 0;
    EXPECT_FLOAT_EQ(SquareBoxSeconds(view, grid, 500, 400), 6.0f);
    view.SecondsPerLead = 3.0f;
    EXPECT_FLOAT_EQ(SquareBoxSeconds(view, grid, 500, 400), 3.0f);
}

TEST(ViewLayout, PanelsShareTheWidth)
{
    ViewLayoutInput input;
    input.client = QRect(0, 0, 1000, 600);
    input.displayedLeads = 12;
    input.maxLengthSec = 10.0f;
    CViewOptions view; // pulse into the ECG, toolbar, time line above, one column
    ViewLayout layout = ComputeLayout(view, input);
    EXPECT_EQ(layout.panels[LEFT_PANEL].width(), 0);
    EXPECT_EQ(layout.panels[RIGHT_PANEL].width(), 0);
    EXPECT_EQ(layout.panels[COLUMN_1], QRect(0, 28 + 13, 1000, 600 - 41));
    EXPECT_FALSE(layout.mainVBar);
    EXPECT_FALSE(layout.mainHBar);

    view.Settings = CViewOptions::PULSE_OUT_ECG | CViewOptions::TOOLBAR;
    view.Columns = 2;
    view.LeadPerColumn = 6;
    layout = ComputeLayout(view, input);
    EXPECT_EQ(layout.panels[LEFT_PANEL].width(), 0); // no left panel with the pulse outside and 2 columns
    // The main vertical bar (16) comes off first: 8 % of 984 for the pulses, the rest halved.
    EXPECT_EQ(layout.panels[RIGHT_PANEL].width(), 78);
    EXPECT_EQ(layout.panels[RIGHT_PANEL].left(), 905);
    EXPECT_EQ(layout.panels[COLUMN_1].width(), 452);
    EXPECT_EQ(layout.panels[COLUMN_2].left(), 452);
    EXPECT_TRUE(layout.mainVBar); // 6 of 12 leads at a time
    view.LeadPerColumn = 12;
    layout = ComputeLayout(view, input);
    EXPECT_FALSE(layout.mainVBar);
}

// Bands of a panel's leads: one row each, or one band per group when superimposed; the lead under
// a height is the one (or the group's first) whose band holds it.
TEST(ViewLayout, LeadBandsOfRowsAndSuperimposedGroups)
{
    struct Case {
        bool superimposed;
        int leadPerColumn, columns;
        std::size_t leads;
        int contentHeight, panelHeight;
        std::vector<int> tops;
        std::vector<int> indexInBand;
        int y, leadAt;
    };
    const Case cases[] = {
        {false, 12, 1, 3, 300, 1200, {0, 100, 200}, {0, 0, 0}, 150, 1},
        {false, 12, 1, 3, 300, 1200, {0, 100, 200}, {0, 0, 0}, 300, -1},
        {false, 12, 2, 2, 600, 600, {0, 100}, {0, 0}, 150, 1},
        {true, 12, 1, 3, 600, 600, {0, 0, 0}, {0, 1, 2}, 599, 0},
        {true, 4, 2, 5, 1200, 400, {0, 0, 400, 400, 800}, {0, 1, 0, 1, 0}, 450, 2},
    };
    for (const Case& c : cases) {
        CViewOptions view;
        view.Superimposed = c.superimposed;
        view.LeadPerColumn = c.leadPerColumn;
        view.Columns = static_cast<std::int16_t>(c.columns);
        const auto bands = LeadBands(view, c.panelHeight, QRect(0, 0, 500, c.contentHeight), c.leads);
        ASSERT_EQ(bands.size(), c.leads);
        for (std::size_t u = 0; u < c.leads; ++u) {
            EXPECT_EQ(bands[u].band.top(), c.tops[u]) << u;
            EXPECT_EQ(bands[u].indexInBand, c.indexInBand[u]) << u;
            EXPECT_EQ(bands[u].band.width(), 500);
        }
        EXPECT_EQ(LeadAt(bands, c.y), c.leadAt) << c.y;
    }
    EXPECT_EQ(TraceArea(QRect(0, 100, 50, 100)), QRect(0, 50, 50, 200));
}

// Every lead a column holds gets a row of the scrollable drawing, whatever the number of leads and
// columns: a one-lead Holter recording on two columns keeps its strip. Panels 600 pixels high, so
// a row is 600 / (LeadPerColumn / Columns); the side panels' leads stand beside the drawing's rows.
TEST(ViewLayout, EveryLeadOfEveryColumnHasARowOfTheDrawing)
{
    struct Case {
        int leads;
        short columns;
        int leadPerColumn;
        bool superimposed;
        int contentHeight;
        std::size_t sideLeads;
    };
    const Case cases[] = {
        // One strip per lead of the fullest (first) column.
        {1, 1, 12, false, 50, 1},   {1, 2, 12, false, 100, 1},  {1, 3, 12, false, 150, 1},
        {1, 4, 12, false, 200, 1},  {2, 1, 12, false, 100, 2},  {2, 2, 12, false, 200, 2},
        {2, 3, 12, false, 300, 2},  {2, 4, 12, false, 400, 2},  {3, 1, 12, false, 150, 3},
        {3, 2, 12, false, 300, 3},  {3, 3, 12, false, 450, 3},  {3, 4, 12, false, 600, 3},
        {8, 1, 12, false, 400, 8},  {8, 2, 12, false, 600, 6},  {8, 3, 12, false, 600, 4},
        {8, 4, 12, false, 600, 3},  {12, 1, 12, false, 600, 12}, {12, 2, 12, false, 600, 6},
        {12, 3, 12, false, 600, 4}, {12, 4, 12, false, 600, 3},
        // Fewer strips than leads per column: the drawing scrolls.
        {1, 2, 2, false, 600, 1},   {8, 4, 4, false, 1800, 3},  {12, 1, 3, false, 2400, 12},
        // Superimposed: one band of the panel's height per group of LeadPerColumn / Columns leads.
        {1, 2, 12, true, 600, 1},   {3, 4, 12, true, 600, 3},   {8, 3, 12, true, 600, 4},
        {12, 4, 12, true, 600, 3},  {12, 1, 3, true, 2400, 12}, {12, 4, 4, true, 1800, 3},
        // Three leads of the first column, one to a band, where the leads give only two bands.
        {8, 4, 4, true, 1800, 3},
    };
    for (const Case& c : cases) {
        CViewOptions view;
        view.Settings = CViewOptions::PULSE_INTO_ECG | CViewOptions::TOOLBAR | CViewOptions::TIMELINE_ABOVE;
        view.Columns = c.columns;
        view.LeadPerColumn = c.leadPerColumn;
        view.Superimposed = c.superimposed;
        ViewLayoutInput input;
        input.client = QRect(0, 0, 1000, 28 + 13 + 600);
        input.displayedLeads = c.leads;
        const ViewLayout layout = ComputeLayout(view, input);
        const std::string name = std::to_string(c.leads) + " leads, " + std::to_string(c.columns) + " columns, " +
                                 std::to_string(c.leadPerColumn) + (c.superimposed ? " superimposed" : "");
        ASSERT_EQ(layout.panels[COLUMN_1].height(), 600) << name;
        EXPECT_EQ(layout.content.height(), c.contentHeight) << name;

        const std::vector<CLeadID> displayed = Leads(c.leads);
        const auto panels = AssignLeads(displayed, view);
        EXPECT_EQ(panels[LEFT_PANEL].size(), c.sideLeads) << name;
        EXPECT_EQ(panels[RIGHT_PANEL].size(), c.sideLeads) << name;
        std::vector<std::string> shown;
        const QRect content(QPoint(0, 0), layout.content);
        for (int column = COLUMN_1; column <= c.columns; ++column) {
            const auto& leads = panels[static_cast<std::size_t>(column)];
            const auto bands = LeadBands(view, 600, content, leads.size());
            for (std::size_t u = 0; u < leads.size(); ++u) {
                shown.push_back(leads[u].m_label);
                EXPECT_GT(bands[u].band.height(), 0) << name << ": lead " << leads[u].m_label;
                EXPECT_TRUE(content.contains(bands[u].band)) << name << ": lead " << leads[u].m_label << " lies beyond the drawing";
            }
        }
        EXPECT_EQ(shown, Labels(displayed)) << name;
        // The side panels' rows are the drawing's rows.
        if (!c.superimposed && !panels[LEFT_PANEL].empty()) {
            EXPECT_EQ(LeadBands(view, 600, content, panels[LEFT_PANEL].size()).front().band.height(),
                      600 / RowsPerColumn(view)) << name;
        }
    }
}

// Every lead's band is the band of a twelve-lead recording's lead in the same layout (600 / (leads
// per column / columns) pixels, or the panel's 600 when superimposed), neither lower nor higher, on
// the row of the same number in every column (the last column of 8 leads on two columns holds V1
// and V2 level with leads I and II), and its label stays inside it: three Holter leads on two
// columns get three rows, not one row shared. Panels 600 pixels high.
TEST(ViewLayout, EveryLeadsBandIsAsHighAsATwelveLeadRecordingsInTheSameLayout)
{
    struct Case {
        int leads;
        short columns;
        int leadPerColumn;
        int rows; // of the scrollable drawing
    };
    const Case cases[] = {
        {1, 1, 12, 1},  {1, 2, 12, 1},  {1, 3, 12, 1},  {1, 4, 12, 1},  {2, 1, 12, 2},  {2, 2, 12, 2},
        {2, 3, 12, 2},  {2, 4, 12, 2},  {3, 1, 12, 3},  {3, 2, 12, 3},  {3, 3, 12, 3},  {3, 4, 12, 3},
        {8, 1, 12, 8},  {8, 2, 12, 6},  {8, 3, 12, 4},  {8, 4, 12, 3},  {12, 1, 12, 12}, {12, 2, 12, 6},
        {12, 3, 12, 4}, {12, 4, 12, 3}, {15, 3, 12, 4}, {3, 1, 3, 3},   {2, 2, 2, 2},   {3, 2, 4, 3},
        {8, 4, 4, 3},   {12, 4, 8, 3},  {5, 2, 12, 5}, {7, 2, 12, 6}, {10, 3, 12, 4}, {5, 4, 12, 3},
        {4, 1, 3, 4},   {2, 1, 3, 2},
    };
    const QSize label(40, 13); // "Lead aVR" in the panels' 11-pixel Arial
    for (const Case& c : cases)
        for (const bool superimposed : {false, true}) {
            CViewOptions view;
            view.Settings = CViewOptions::PULSE_INTO_ECG | CViewOptions::TOOLBAR | CViewOptions::TIMELINE_ABOVE;
            view.Columns = c.columns;
            view.LeadPerColumn = c.leadPerColumn;
            view.Superimposed = superimposed;
            const std::string name = std::to_string(c.leads) + " leads, " + std::to_string(c.columns) + " columns of " +
                                     std::to_string(c.leadPerColumn) + (superimposed ? ", superimposed" : "");
            if (!superimposed) {
                EXPECT_EQ(ContentRows(view, c.leads), c.rows) << name;
            }
            ViewLayoutInput input;
            input.client = QRect(0, 0, 1000, 28 + 13 + 600);
            input.displayedLeads = c.leads;
            input.maxLengthPixel = 1000;
            const ViewLayout layout = ComputeLayout(view, input);
            ASSERT_EQ(layout.panels[COLUMN_1].height(), 600) << name;
            const int twelveLeadBand = superimposed ? 600 : 600 / (c.leadPerColumn / c.columns);
            const QRect content(QPoint(0, 0), layout.content);
            const auto panels = AssignLeads(Leads(c.leads), view);
            for (int column = COLUMN_1; column <= c.columns; ++column) {
                const auto& leads = panels[static_cast<std::size_t>(column)];
                const auto bands = LeadBands(view, 600, content, leads.size());
                for (std::size_t u = 0; u < leads.size(); ++u) {
                    const QRect& band = bands[u].band;
                    EXPECT_EQ(band.height(), twelveLeadBand) << name << ": lead " << leads[u].m_label;
                    const int row = superimposed ? static_cast<int>(u) / std::max(1, c.leadPerColumn / c.columns)
                                                 : static_cast<int>(u);
                    EXPECT_EQ(band.top(), row * twelveLeadBand) << name << ": lead " << leads[u].m_label;
                    EXPECT_TRUE(content.contains(band)) << name << ": lead " << leads[u].m_label;
                    EXPECT_TRUE(band.contains(LabelRect(band, 0, 20, label))) << name << ": lead " << leads[u].m_label;
                }
            }
        }
}

// Labels sit in the band's top left corner right of the pulse; a legend of superimposed leads
// puts one lead a line, wraps into further columns at the band's bottom, never overlaps itself,
// and goes to the corner where the traces pass least.
TEST(ViewLayout, LabelsAndLegendsKeepClearOfEachOtherAndOfTheTraces)
{
    EXPECT_EQ(LabelRect(QRect(0, 100, 400, 80), 0, 20, QSize(40, 13)), QRect(23, 102, 40, 13));

    struct Case {
        int bandHeight;
        int lines;
        int columns; // of the legend
    };
    for (const Case c : {Case{600, 13, 1}, Case{100, 13, 2}, Case{40, 4, 2}, Case{10, 3, 3}}) {
        const QRect band(0, 0, 800, c.bandHeight);
        const std::vector<QSize> sizes(static_cast<std::size_t>(c.lines), QSize(30, 13));
        const auto rects = LegendRects(band, 0, 800, 10, sizes, {});
        ASSERT_EQ(rects.size(), sizes.size());
        std::set<int> lefts;
        for (std::size_t a = 0; a < rects.size(); ++a) {
            lefts.insert(rects[a].left());
            for (std::size_t b = a + 1; b < rects.size(); ++b)
                EXPECT_FALSE(rects[a].intersects(rects[b])) << c.bandHeight << ": " << a << " and " << b;
        }
        EXPECT_EQ(static_cast<int>(lefts.size()), c.columns) << c.bandHeight;
        EXPECT_EQ(rects.front().topLeft(), QPoint(13, 2)) << c.bandHeight; // top left, right of the pulse
    }
    // Traces crowd the top left: the legend moves to the emptiest corner.
    const QRect band(0, 0, 800, 400);
    const auto ink = [](const QRect& rect) { return rect.left() < 400 ? 100 : rect.top() < 200 ? 5 : 0; };
    const auto rects = LegendRects(band, 0, 800, 0, {QSize(40, 13), QSize(20, 13)}, ink);
    EXPECT_GE(rects.front().left(), 400);
    EXPECT_GE(rects.front().top(), 200);
    EXPECT_LE(rects.back().bottom(), band.bottom());
    EXPECT_LE(rects.front().right(), band.right());
}

// Superimposed leads are told apart by colour: the first keeps the signal colour, the next ones
// take distinct colours.
TEST(ViewLayout, SuperimposedLeadsHaveDistinctColours)
{
    EXPECT_EQ(SuperimposedLeadColour(0, 0x000000u), 0x000000u);
    EXPECT_EQ(SuperimposedLeadColour(0, 0x123456u), 0x123456u);
    std::set<std::uint32_t> colours;
    for (int k = 0; k < 12; ++k)
        colours.insert(SuperimposedLeadColour(k, 0));
    EXPECT_EQ(colours.size(), 12u);
}
