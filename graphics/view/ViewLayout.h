#pragma once

#include "ecgmodel/CLeadID.h"
#include "graphics/options/CGridOptions.h"
#include "graphics/options/CViewOptions.h"

#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// The numbers behind the ECG view: where its panels go, which leads each column shows, pixels per
// sample and per sample unit, and the toolbar's choices. The widgets ask these and paint.
namespace ZEVO::Graphics {

// Panel kinds: 0 the left side panel, 1 to 4 the ECG columns, 5 the right side panel.
enum VIEW_TYPE { LEFT_PANEL = 0, COLUMN_1 = 1, COLUMN_2 = 2, COLUMN_3 = 3, COLUMN_4 = 4, RIGHT_PANEL = 5 };

// The columns a layout can have: the options' count, or 1 when it is out of range.
int ColumnCount(const CViewOptions& view);

// Lead rows of one column: 1 when superimposed, else LeadPerColumn / Columns, at least 1.
int RowsPerColumn(const CViewOptions& view);

// The height of every lead row of a panel of that height, in every column of the view: the
// panel's height when superimposed, else its height / RowsPerColumn. It follows the layout alone,
// never the recording, so the rows of a column of fewer leads, of a recording of fewer leads and
// of the other views of the same layout lie on one grid.
int RowHeight(const CViewOptions& view, int panelHeight);

// The superimposed vertical shift of lead u (counted from 0 in its panel), in pixels upwards, for
// the "Vertical Shift" slider at value: the leads fan out alternately, lead 1 down, lead 2 up,
// lead 3 down, each one slider value further than the one before.
int SuperimposedShift(int value, int u);

// Pixels per sample: width / (SecondsPerLead x rate); 0 when nothing can be drawn.
double PSratio(int width, float secondsPerLead, unsigned sampleRate);
// Pixels per sample unit: (height / rows) / (MilliVoltsPerLead x resolution); 0 when nothing can be drawn.
double PUratio(int height, int rows, float milliVoltsPerLead, unsigned resolution);

// The rows of lead strips the scrollable drawing holds: as many as the fullest column has leads
// (see AssignLeads), so no lead's row is lower than a lead's of twelve in the same layout. For
// twelve leads that is 12 / Columns; for three leads on two columns, three rows in the first.
int ContentRows(const CViewOptions& view, int displayedLeads);

// The leads of each panel: both side panels get the first ContentRows leads, one beside each row;
// one column takes all; with 2, 3 or 4 columns the first twelve leads go 6, 4 or 3 to a column.
std::array<std::vector<CLeadID>, 6> AssignLeads(const std::vector<CLeadID>& displayed, const CViewOptions& view);

struct ViewLayoutInput {
    QRect client;
    int displayedLeads = 0;
    float maxLengthSec = 0.0f;
    int scrollBarWidth = 16;  // a vertical bar's width
    int scrollBarHeight = 16; // a horizontal bar's height
    int maxLengthPixel = 0;
};

struct ViewLayout {
    QRect layout;                 // the client less the main scroll bars
    std::array<QRect, 6> panels;  // by VIEW_TYPE
    bool columnVBars = false;     // per-column vertical scroll bars
    bool columnHBars = false;
    bool mainVBar = false;
    bool mainHBar = false;
    int toolbarHeight = 0;
    QSize content;                // the whole scrollable drawing of a column
};

// Toolbar 28 pixels when shown; a time line of 13 pixels above or below; side panels 8 % of the
// width when the pulse stands outside the ECG; the columns share the rest equally.
ViewLayout ComputeLayout(const CViewOptions& view, const ViewLayoutInput& input);

// The lead counts the toolbar offers for the columns; LeadPerColumn is moved to a count the
// columns can share when it is not one.
std::vector<std::int32_t> LeadChoicesFor(CViewOptions& view, int displayedLeads);

// The items of the lead box: the choices, then LeadPerColumn when they lack it (12x1 on a recording
// of fewer leads, or a count from an options file), so that the box always names the leads per
// column the layout draws and picking the item it shows changes nothing.
std::vector<std::int32_t> LeadBoxItems(const std::vector<std::int32_t>& choices, std::int32_t leadPerColumn);

// The band of each of a panel's leads, top to bottom, from the top of the content rectangle
// (the whole scrollable drawing, moved by the scroll positions): one row of RowHeight per lead,
// or, superimposed, one band of the panel's height per group of LeadPerColumn / Columns leads.
// A band is as wide as the content.
struct LeadBand {
    QRect band;
    int indexInBand = 0; // 0 for the first lead of a band
};
std::vector<LeadBand> LeadBands(const CViewOptions& view, int panelHeight, const QRect& content, std::size_t leads);
// The first lead whose band holds y; -1 when none.
int LeadAt(const std::vector<LeadBand>& bands, int y);
// Where a lead's trace may draw: its band with half a band above and below, so that a tall
// complex may run into its neighbours' halves (never across their labels, which the caller
// takes out).
QRect TraceArea(const QRect& band);

// Lead labels and legends. A label sits in its band's top left corner, clear of the baseline, right
// of a calibration pulse that stands there (pulseRoom pixels). Superimposed leads get a legend:
// a title line and one line per lead, in columns that wrap at the band's bottom, put into the
// corner of the band where the traces pass least (ink: how much trace lies in a rectangle).
QRect LabelRect(const QRect& band, int left, int pulseRoom, QSize text);
std::vector<QRect> LegendRects(const QRect& band, int left, int right, int pulseRoom, const std::vector<QSize>& lines,
                               const std::function<int(const QRect&)>& ink);

// The colour of a superimposed lead, 0x00BBGGRR: the first of a band keeps the signal colour,
// the others take distinct colours that stay apart on white paper and on a pink grid.
std::uint32_t SuperimposedLeadColour(int indexInBand, std::uint32_t signalColour);

// Mimic paper (grid ResolutionMode 1): the seconds or millivolts that keep thin grid boxes
// square in a column of width x height, rounded to 5 decimals; unchanged otherwise.
float SquareBoxSeconds(const CViewOptions& view, const CGridOptions& grid, int width, int height);
float SquareBoxMilliVolts(const CViewOptions& view, const CGridOptions& grid, int width, int height);

} // namespace ZEVO::Graphics
