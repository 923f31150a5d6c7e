/*
 * Draws the ECG part of a report page: a grid, the lead strips on it, their labels, calibration
 * pulses and interval annotations. DrawLayout turns a layout number into one of the drawing
 * methods, and these place strips in millimetres and turn them into dots with m_dotsPerMm. Before
 * it draws strips, each arrangement writes its lead order to m_stripLeads, because
 * PrintAnnotations receives a strip number and looks the lead up there. The Set...Annotation
 * methods fill three annotation lists that are read again for drawing and by CalcMeasurements,
 * which puts heart rate and interval texts into m_data.
 */
#include "graphics/report/CPrintReportView.h"

#include "graphics/drawing/TraceGeometry.h"
#include "graphics/report/CPrintReportView_p.h"

#include <algorithm>
#include <cmath>

namespace ZEVO::Graphics {

using namespace ReportText;

namespace {

// The lowest value a short can hold marks a gap in the recording; PrintAnnotations puts a marker
// that falls on such a sample on the baseline.
constexpr short MissingSample = -32768;

// Strip order of the arrangements (lead indices).
constexpr int Rows3x4[12] = {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11};
// Strips are placed row by row, so neighbours in this table stand side by side. With two columns,
// strip 3 is row 1, column 1 and shows lead 7, while lead 1 is on its left.
constexpr int Rows6x2[12] = {0, 6, 1, 7, 2, 8, 3, 9, 4, 10, 5, 11};
constexpr int Rows12[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Cuts towards zero, so 2.9 becomes 2 and -2.9 becomes -2. Positions and sample counts go through
// it so that strips, labels and annotations land on the same dots.
int Trunc(double value)
{
    return static_cast<int>(value);
}

} // namespace

// Sets the lead order and draws the grid before it looks at the signal, so a page without an ECG
// still shows its empty grid. On false the caller must stop, since the sample rate and resolution
// it divides by may be zero; the reason is then in m_lastError.
bool CPrintReportView::BeginLayout(QPainter* dc, CPrintInfo* info, const int* leads, const QRect* grid,
                                   const char* topLabel, const char* bottomLabel)
{
    for (int i = 0; i < 12; ++i)
        m_stripLeads[i] = leads[i];
    PrintGrid(dc, info, grid, 0, topLabel, bottomLabel);
    if (EcgDefined())
        return true;
    m_lastError = QStringLiteral("ECG is undefined!");
    return false;
}

bool CPrintReportView::EcgDefined() const
{
    return m_ecg[0] && m_ecgCounts[0] > 0 && m_sampleRate > 0 && m_resolution > 0;
}

bool CPrintReportView::LeadDefined(int lead) const
{
    return lead >= 0 && lead < Slots && m_ecg[lead] && m_ecgCounts[lead] > 0 && m_sampleRate > 0 && m_resolution > 0;
}

// Gives the number of samples that can really be drawn from first on. With 5000 samples, first
// 3750 and wanted 2500 it returns 1250. An unknown lead or a start at or beyond the end gives 0,
// which callers take as nothing to draw.
int CPrintReportView::StripLength(int lead, int first, int wanted) const
{
    if (lead < 0 || lead >= Slots || !m_ecg[lead] || first < 0 || first >= m_ecgCounts[lead])
        return 0;
    return std::min(wanted, m_ecgCounts[lead] - first);
}

void CPrintReportView::DrawStrip(QPainter* dc, const short* samples, int first, int count, double x0, double y0,
                                 double xStep, double yScale)
{
    if (!samples || count <= 0 || first < 0)
        return;
    // The screen's trace geometry: sample i at trunc(x0 + (i - first) x xStep), trunc(y0 - value x yScale);
    // a missing sample breaks the line, and where samples crowd a dot column it shows their extent.
    TraceScale scale;
    scale.x0 = x0 - 0.5;
    scale.baseline = y0 - 0.5;
    scale.pixelsPerSample = xStep;
    scale.pixelsPerUnit = yScale;
    // The range is moved on by first, so the first sample of the section lies at x0 whatever its
    // place in the recording.
    StrokeTrace(dc, MakeTracePolylines(samples + first, samples + first + count, scale));
}

// Draws the calibration pulse to the right of xe, the end of a trace. It is 10 mm high, the height
// that m_resolution sample units take in the strips it follows. The top is 5 mm wide, or 10 mm
// when fast is set, which is 0.2 s at 25 mm/s and at 50 mm/s alike.
void CPrintReportView::DrawPulse(QPainter* dc, double xe, double y0, bool fast)
{
    const double d = m_dotsPerMm;
    const double k = fast ? 2 : 1;
    const int base = Trunc(y0);
    const int up = Trunc(y0 - 10 * d);
    const QPoint points[] = {{Trunc(xe + 1.25 * k * d), base}, {Trunc(xe + 2.5 * k * d), base},
                             {Trunc(xe + 2.5 * k * d), up},    {Trunc(xe + 7.5 * k * d), up},
                             {Trunc(xe + 7.5 * k * d), base},  {Trunc(xe + 8.75 * k * d), base}};
    dc->setPen(m_pens->frame);
    dc->drawPolyline(points, 6);
}

// Saves and restores the painter, so the label font and background mode do not reach the caller's
// later drawing.
void CPrintReportView::DrawLabel(QPainter* dc, int x, int y, const QString& text)
{
    dc->save();
    dc->setFont(m_fonts->label);
    dc->setBackgroundMode(Qt::TransparentMode);
    TextOut(dc, x, y, text);
    dc->restore();
}

// Prints the start of a strip in seconds: sample 1250 at 500 samples per second gives "2.5".
// Without a sample rate it prints "0.0" instead of dividing by zero.
void CPrintReportView::DrawTimeText(QPainter* dc, int x, int y, int firstSample)
{
    DrawLabel(dc, x, y, QString::asprintf("%.1f", m_sampleRate > 0 ? double(firstSample) / m_sampleRate : 0.0));
}

// Layouts 14 to 17 are the four parts of the 6x1 arrangement, so 15 becomes part 2. Layouts 10 and
// 11 differ only in the number of strips. Numbers with no case draw nothing here; OnPrint handles
// 6, 8 and 9 by other methods.
void CPrintReportView::DrawLayout(QPainter* dc, CPrintInfo* info, int layout, QRect area)
{
    switch (layout) {
    case 1: DrawSignal_4x3(dc, info, area); break;
    case 2: DrawSignal_4x3_And_1_Long(dc, info, area, nullptr, nullptr, 0); break;
    case 3: DrawSignal_6x2(dc, info, area, nullptr, nullptr, 0); break;
    case 4: DrawSignal_6x2_And_1_Long(dc, info, area); break;
    case 5: DrawSignal_RepBeat(dc, info, area); break;
    case 7: DrawSignal_12x1(dc, info, area); break;
    case 10: DrawSignal_1xSeconds(dc, info, area, 3); break;
    case 11: DrawSignal_1xSeconds(dc, info, area, 6); break;
    case 14: case 15: case 16: case 17: DrawSignal_6x1(dc, info, area, layout - 13); break;
    default: break;
    }
}

void CPrintReportView::DrawSignal_12x1(QPainter* dc, CPrintInfo* info, QRect area)
{
    if (!BeginLayout(dc, info, Rows12, &area, nullptr, nullptr))
        return;
    const double d = m_dotsPerMm;
    const int n = Trunc(10.0 * m_sampleRate);
    // Ten seconds take 250 mm, a speed of 25 mm/s. At 500 samples per second and 20 dots per mm
    // this is 250 * 20 / 5000 = 1 dot per sample.
    const double xStep = 250 * d / n;
    // A value of m_resolution is 10 mm high. With a resolution of 200 and 20 dots per mm, one
    // sample unit is one dot.
    const double yScale = 10 * d / m_resolution;
    double y0 = area.top() + Mm(10);
    dc->save();
    for (int strip = 0; strip < std::min(m_ecgLeadCount, 12); ++strip) {
        const int lead = m_stripLeads[strip];
        const double x0 = area.left();
        // The strips are only 11 mm apart, so the label sits 5 mm above the baseline and not 10 mm
        // as in the roomier layouts.
        DrawLabel(dc, Trunc(x0 + d), Trunc(y0 - 5 * d), MapLeadIndex(lead));
        const int count = StripLength(lead, 0, n);
        if (count > 0) {
            dc->setPen(m_pens->frame);
            DrawStrip(dc, m_ecg[lead], 0, count, x0, y0, xStep, yScale);
            PrintAnnotations(dc, info, {0, count - 1}, {float(xStep), float(yScale)}, strip,
                             QPoint(Trunc(x0), Trunc(y0)), 1, 0);
        }
        // The baseline moves on for a lead without samples too, so the other leads keep their
        // usual places.
        y0 += Mm(11);
    }
    dc->restore();
}

// Shared by the arrangements with several columns. Strips fill a row from left to right before the
// next row begins, and each column shows its own stretch of time, starting at m_columnStart for
// this page. The speed follows from columnMm and seconds: 62.5 mm for 2.5 s and 125 mm for 5 s are
// both 25 mm/s.
void CPrintReportView::DrawColumns(QPainter* dc, CPrintInfo* info, const int* leads, int columns,
                                   double columnMm, double seconds, const QRect& area, double firstBaseline,
                                   double pitch, bool pulses, bool markersOnly)
{
    for (int i = 0; i < 12; ++i)
        m_stripLeads[i] = leads[i];
    const double d = m_dotsPerMm;
    // Page numbers count from 1, the per-page arrays from 0.
    const int page = Page(info) - 1;
    const int n = Trunc(seconds * m_sampleRate);
    const double xStep = columnMm * d / n;
    const double yScale = 10 * d / m_resolution;
    dc->save();
    dc->setFont(m_fonts->label);
    const int labelHeight = Height(dc);
    double y0 = firstBaseline;
    for (int strip = 0; strip < std::min(m_ecgLeadCount, 12); ++strip) {
        const int column = strip % columns;
        // The column width is cut to whole dots before it is multiplied, which gives a column the
        // same left edge in every row.
        const double x0 = area.left() + column * Trunc(columnMm * d);
        const int lead = m_stripLeads[strip];
        const int first = m_columnStart[column][page];
        DrawLabel(dc, Trunc(x0 + d), Trunc(y0 - 10 * d), MapLeadIndex(lead));
        // The first strips, one for each column, form the top row. Printing the time only for them
        // gives one start time per column, placed near the bottom of the area.
        if (strip < columns)
            DrawTimeText(dc, Trunc(x0 + d), Trunc(area.bottom() + 1 - labelHeight - labelHeight - 2 * d), first);
        const int count = StripLength(lead, first, n);
        if (count > 0) {
            dc->setPen(m_pens->frame);
            DrawStrip(dc, m_ecg[lead], first, count, x0, y0, xStep, yScale);
            PrintAnnotations(dc, info, {first, first + count - 1}, {float(xStep), float(yScale)}, strip,
                             QPoint(Trunc(x0), Trunc(y0)), 1, 0, markersOnly);
            // The pulse follows the last sample actually drawn, so it moves left with the trace
            // when the recording ends early.
            if (pulses && column == columns - 1)
                DrawPulse(dc, x0 + count * xStep, y0, false);
        }
        // The baseline drops only after the last column of a row; with four columns that is after
        // strips 3, 7 and 11.
        if (column == columns - 1)
            y0 += pitch;
    }
    dc->restore();
}

// Four columns of 62.5 mm make 250 mm, and the three baselines lie 35, 75 and 115 mm below the top
// of the area.
void CPrintReportView::DrawSignal_4x3(QPainter* dc, CPrintInfo* info, QRect area)
{
    if (!BeginLayout(dc, info, Rows3x4, &area, nullptr, nullptr))
        return;
    DrawColumns(dc, info, Rows3x4, 4, 62.5, 2.5, area, area.top() + Mm(35), Mm(40), false, false);
}

// Shows six leads for five seconds at 50 mm/s. Parts 1 and 2 show leads 0 to 5, parts 3 and 4
// leads 6 to 11; the even parts start at five seconds. Only six entries of m_stripLeads are set,
// so this method does not use BeginLayout, which copies twelve.
void CPrintReportView::DrawSignal_6x1(QPainter* dc, CPrintInfo* info, QRect area, int part)
{
    for (int i = 0; i < 6; ++i)
        m_stripLeads[i] = part <= 2 ? i : 6 + i;
    PrintGrid(dc, info, &area, 0, nullptr, "50.0 mm/s 10.0 mm/mV");
    if (!EcgDefined()) {
        m_lastError = QStringLiteral("ECG is undefined!");
        return;
    }
    const double d = m_dotsPerMm;
    const int n = Trunc(5.0 * m_sampleRate);
    // n is also the length of one part, so an even part begins with the sample right after the
    // last one of the part before it.
    const int first = (part == 2 || part == 4) ? n : 0;
    const double xStep = 250 * d / n;
    const double yScale = 10 * d / m_resolution;
    dc->save();
    dc->setFont(m_fonts->label);
    const int labelHeight = Height(dc);
    double y0 = area.top() + Mm(10);
    for (int strip = 0; strip < 6; ++strip) {
        const int lead = m_stripLeads[strip];
        const double x0 = area.left();
        DrawLabel(dc, Trunc(x0 + d), Trunc(y0 - 10 * d), MapLeadIndex(lead));
        DrawTimeText(dc, Trunc(x0 + d), Trunc(area.bottom() + 1 - labelHeight - labelHeight - 2 * d), first);
        const int count = StripLength(lead, first, n);
        if (count > 0) {
            dc->setPen(m_pens->frame);
            DrawStrip(dc, m_ecg[lead], first, count, x0, y0, xStep, yScale);
            PrintAnnotations(dc, info, {first, first + count - 1}, {float(xStep), float(yScale)}, strip,
                             QPoint(Trunc(x0), Trunc(y0)), 1, 0);
            DrawPulse(dc, x0 + count * xStep, y0, true);
        }
        y0 += Mm(20);
    }
    dc->restore();
}

void CPrintReportView::DrawSignal_6x2(QPainter* dc, CPrintInfo* info, QRect area, const char* topLabel,
                                      const char* bottomLabel, int pulses)
{
    if (!BeginLayout(dc, info, Rows6x2, &area, topLabel, bottomLabel))
        return;
    // The row height is a whole number of dots that lets six rows fit: an area 1000 dots high
    // gives 166, and six rows take 996. The first baseline is half a row down, at 83, so each
    // trace runs through the middle of its row.
    const int h = Trunc(area.height() / 6.0 - 0.5);
    DrawColumns(dc, info, Rows6x2, 2, 125, 5, area, area.top() + Trunc(h / 2.0), h, pulses != 0, false);
}

// Draws the lead chosen for this page as one strip across a second grid. The recording is shown
// from its start for at most ten seconds. A shorter one keeps the speed of 25 mm/s and gets a
// shorter strip: 8 s take 200 mm. An undefined lead leaves the grid empty and sets no error.
void CPrintReportView::DrawLongLead(QPainter* dc, CPrintInfo* info, const QRect& grid, double baseline, bool pulse,
                                    bool markersOnly)
{
    const int page = Page(info) - 1;
    const int lead = m_longLead[page];
    if (!LeadDefined(lead))
        return;
    const double d = m_dotsPerMm;
    const double seconds = std::min(double(m_ecgCounts[lead]) / m_sampleRate, 10.0);
    const int n = Trunc(m_sampleRate * seconds);
    // The division and multiplication above can round a one-sample lead down to 0, and n is the
    // divisor of the next step.
    if (n <= 0)
        return;
    const double xStep = seconds * 25 * d / n;
    const double yScale = 10 * d / m_resolution;
    const double x0 = grid.left();
    DrawLabel(dc, Trunc(x0 + d), Trunc(baseline - 10 * d), MapLeadIndex(lead));
    dc->setPen(m_pens->frame);
    DrawStrip(dc, m_ecg[lead], 0, n, x0, baseline, xStep, yScale);
    if (pulse)
        DrawPulse(dc, x0 + n * xStep, baseline, false);
    // PrintAnnotations wants a strip number, so look for the strip that shows this lead in the
    // arrangement drawn before. The columns must therefore be set up first. Stopping at the first
    // match draws the annotations once; a lead that no strip shows gets none.
    for (int strip = 0; strip < 12; ++strip)
        if (m_stripLeads[strip] == lead) {
            PrintAnnotations(dc, info, {0, n - 1}, {float(xStep), float(yScale)}, strip,
                             QPoint(Trunc(x0), Trunc(baseline)), 1, 0, markersOnly);
            break;
        }
}

void CPrintReportView::DrawSignal_4x3_And_1_Long(QPainter* dc, CPrintInfo* info, QRect area, const char* topLabel,
                                                 const char* bottomLabel, int pulses)
{
    if (!BeginLayout(dc, info, Rows3x4, &area, topLabel, bottomLabel))
        return;
    const int h = Trunc(area.height() / 3.0 - 0.5);
    DrawColumns(dc, info, Rows3x4, 4, 62.5, 2.5, area, area.top() + Trunc(h / 2.0), h, pulses != 0, false);
    // The second grid takes what is left of the body, 2 mm below the first. QRect counts its
    // bottom row in, hence the + 1. If the first area already fills the body, the height is not
    // positive and the long lead is left out.
    const QRect second(QPoint(area.left(), area.bottom() + 1 + Mm(2)), QPoint(area.right(), m_bodyRect.bottom()));
    if (second.height() > 0) {
        PrintGrid(dc, info, &second, 0, "", bottomLabel);
        DrawLongLead(dc, info, second, second.top() + second.height() / 2.0, pulses != 0, false);
    }
}

void CPrintReportView::DrawSignal_6x2_And_1_Long(QPainter* dc, CPrintInfo* info, QRect area)
{
    if (!BeginLayout(dc, info, Rows6x2, &area, "", nullptr))
        return;
    // The six baselines run from 10 mm to 95 mm in steps of 17 mm, which fits the 110 mm that
    // OnPrint gives this layout.
    DrawColumns(dc, info, Rows6x2, 2, 125, 5, area, area.top() + Mm(10), Mm(17), false, false);
    const QRect second(QPoint(area.left(), area.bottom() + 1 + Mm(2)), QPoint(area.right(), m_bodyRect.bottom()));
    if (second.height() > 0) {
        PrintGrid(dc, info, &second, 0, "", nullptr);
        DrawLongLead(dc, info, second, second.top() + Mm(15), false, false);
    }
}

// Draws each lead's representative beat in two rows of six, then all beats on top of each other in
// a second grid at twice the speed and height. It reads m_beats and not m_ecg, so it makes its own
// test of the data instead of calling BeginLayout.
void CPrintReportView::DrawSignal_RepBeat(QPainter* dc, CPrintInfo* info, QRect area)
{
    for (int i = 0; i < 12; ++i)
        m_stripLeads[i] = i;
    PrintGrid(dc, info, &area, 0, nullptr, nullptr);
    if (!(m_beats[0] && m_beatCounts[0] > 0 && m_sampleRate > 0 && m_resolution > 0)) {
        m_lastError = QStringLiteral("ECG is undefined!");
        return;
    }
    const double d = m_dotsPerMm;
    const double yScale = 10 * d / m_resolution;
    dc->save();
    double y0 = area.top() + Mm(15);
    double x = area.left() + Mm(10);
    for (int strip = 0; strip < std::min(m_beatLeadCount, 12); ++strip) {
        const int lead = m_stripLeads[strip];
        const int c = m_beats[lead] ? m_beatCounts[lead] : 0;
        DrawLabel(dc, Trunc(x), Trunc(y0 - 10 * d), MapLeadIndex(lead));
        if (c > 0) {
            // The width is cut to whole millimetres at 25 mm/s, and the step then spreads the beat
            // over exactly that width. 410 samples at 500 per second are 20.5 mm, so they are
            // drawn over 20 mm.
            const int w = Trunc(double(c) / m_sampleRate * 25);
            const double xStep = w * d / c;
            dc->setPen(m_pens->frame);
            DrawStrip(dc, m_beats[lead], 0, c, x, y0, xStep, yScale);
            PrintAnnotations(dc, info, {0, c - 1}, {float(xStep), float(yScale)}, strip, QPoint(Trunc(x), Trunc(y0)),
                             0, 0);
            // Beats may differ in length, so the next one starts 10 mm after the end of this one
            // and not at a fixed column.
            x += Trunc(w * d) + Mm(10);
        } else {
            x += Mm(10);
        }
        // Strip 5 ends the first row; the second starts again at the left, 30 mm lower.
        if (strip == 5) {
            y0 += Mm(30);
            x = area.left() + Mm(10);
        }
    }
    const QRect second(QPoint(area.left(), area.bottom() + 1 + Mm(5)), QPoint(area.right(), m_bodyRect.bottom()));
    if (second.height() > 0) {
        PrintGrid(dc, info, &second, 1, nullptr, nullptr);
        const double xc = second.left() + second.width() / 2.0;
        const double yc = second.top() + second.height() / 2.0;
        const double yScale20 = 20 * d / m_resolution;
        double origin = xc;
        double lastStep = 0;
        for (int lead = 0; lead < std::min(m_beatLeadCount, 12); ++lead) {
            const int c = m_beats[lead] ? m_beatCounts[lead] : 0;
            if (c <= 0)
                continue;
            const int w = Trunc(double(c) / m_sampleRate * 50);
            const double xStep = w * d / c;
            // Lead 0 alone sets the left edge, chosen so that its beat is centred in the grid. The
            // other leads start at the same dot, which puts their first samples above each other.
            // The test on entry ensures that lead 0 has samples and so sets this before another
            // lead is drawn.
            if (lead == 0)
                origin = Trunc(xc - c * xStep * 0.5);
            dc->setPen(m_pens->frame);
            DrawStrip(dc, m_beats[lead], 0, c, origin, yc, xStep, yScale20);
            lastStep = xStep;
        }
        // The overlay counts as strip 0, which is lead 0 here, so only superimposed annotations
        // that name this lead are drawn.
        if (m_beatCounts[0] > 0)
            PrintAnnotations(dc, info, {0, m_beatCounts[0]}, {float(lastStep), float(yScale20)}, 0,
                             QPoint(Trunc(origin), Trunc(yc)), 0, 1);
    }
    dc->restore();
}

// Shows one lead as consecutive strips of ten seconds each, three or six of them, with closer
// spacing for six. Every strip entry holds the same lead, so PrintAnnotations can tell the strips
// apart only by the sample range it is given.
void CPrintReportView::DrawSignal_1xSeconds(QPainter* dc, CPrintInfo* info, QRect area, int strips)
{
    const int lead = m_longLead[Page(info) - 1];
    for (int i = 0; i < strips; ++i)
        m_stripLeads[i] = lead;
    PrintGrid(dc, info, &area, 0, nullptr, nullptr);
    if (!(m_sampleRate > 0 && m_resolution > 0)) {
        m_lastError = QStringLiteral("ECG is undefined!");
        return;
    }
    const double d = m_dotsPerMm;
    const int n = Trunc(10.0 * m_sampleRate);
    const double xStep = 250 * d / n;
    const double yScale = 10 * d / m_resolution;
    const double pitch = strips == 3 ? Mm(40) : Mm(22);
    const double timeBelow = strips == 3 ? 10 : 5;
    dc->save();
    dc->setFont(m_fonts->label);
    const int timeHeight = Height(dc);
    double y0 = area.top() + (strips == 3 ? Mm(35) : Mm(10));
    for (int strip = 0; strip < strips; ++strip) {
        const double x0 = area.left();
        // Strip 2 at 500 samples per second starts at sample 10000, that is 20 s. Where the
        // recording has ended, StripLength returns 0 and only the label and the time are printed.
        const int first = strip * 10 * m_sampleRate;
        DrawLabel(dc, Trunc(x0 + d), Trunc(y0 - 10 * d), MapLeadIndex(lead));
        DrawTimeText(dc, Trunc(area.left() + d), Trunc(y0 + timeBelow * d - timeHeight), first);
        const int count = StripLength(lead, first, n);
        if (count > 0) {
            dc->setPen(m_pens->frame);
            DrawStrip(dc, m_ecg[lead], first, count, x0, y0, xStep, yScale);
            PrintAnnotations(dc, info, {first, first + count - 1}, {float(xStep), float(yScale)}, strip,
                             QPoint(Trunc(x0), Trunc(y0)), 1, 0);
        }
        y0 += pitch;
    }
    dc->restore();
}

void CPrintReportView::DrawExtended4x3(QPainter* dc, CPrintInfo* info, int boxesBottom)
{
    const QRect grid(QPoint(m_bodyRect.left(), boxesBottom + Mm(5)),
                     QPoint(m_bodyRect.right(), boxesBottom + Mm(5) + Mm(85) - 1));
    if (!BeginLayout(dc, info, Rows3x4, &grid, "Sequential", nullptr))
        return;
    // The three baselines lie 20, 45 and 70 mm down in the 85 mm grid. The last argument asks for
    // markers only, so tangents are not drawn on this page.
    DrawColumns(dc, info, Rows3x4, 4, 62.5, 2.5, grid, grid.top() + Mm(20), Mm(25), false, true);
    const QRect second(QPoint(m_bodyRect.left(), grid.bottom() + 1 + Mm(2)), m_bodyRect.bottomRight());
    if (second.height() > 0) {
        PrintGrid(dc, info, &second, 0, "", nullptr);
        DrawLongLead(dc, info, second, second.top() + Mm(15), false, true);
    }
    PrintFooter(dc, info);
}

// Enlarges one lead to 50 mm/s and 20 mm for m_resolution units, starting shortly before its first
// marked interval. All strip entries are set to this lead, so strip 0 finds its annotations.
void CPrintReportView::DrawExtended1x1(QPainter* dc, CPrintInfo* info, int boxesBottom)
{
    const QRect grid(QPoint(m_bodyRect.left(), boxesBottom + Mm(5)),
                     QPoint(m_bodyRect.right(), boxesBottom + Mm(5) + Mm(85) - 1));
    PrintGrid(dc, info, &grid, 1, nullptr, nullptr);
    const int lead = m_singleLead;
    for (int i = 0; i < Slots; ++i)
        m_stripLeads[i] = lead;
    if (!LeadDefined(lead)) {
        m_lastError = QStringLiteral("ECG is undefined!");
        return;
    }
    const double d = m_dotsPerMm;
    // The seconds that fit the body width at 50 mm/s: 250 mm hold 5 s.
    const double t = (m_bodyRect.width()) / d / 50;
    // This start value remains if no annotation names the lead. With 5000 samples at 500 per
    // second the window would then begin at 99750, beyond the end, and the test below moves it to
    // 0.
    int first = 100000;
    // Tangent annotations are left out because Tangents stores 0 as their onset and offset, which
    // would pull the window to the start of the recording.
    for (const RT_ANNOTATION& annotation : m_ecgAnnotations)
        if (annotation.kind == 0 && MapLead(annotation.lead.toUtf8().constData()) == lead)
            first = std::min({first, annotation.onset, annotation.offset});
    // Leaves half a second before the earliest marker: at 500 samples per second a marker at 1200
    // starts the window at 950.
    first = std::max(0, first - m_sampleRate / 2);
    const int count = m_ecgCounts[lead];
    const int n = std::min(Trunc(m_sampleRate * t), count);
    // A window that would run past the last sample goes back to the start of the recording, so n
    // samples can be drawn in either case.
    if (count < first + n)
        first = 0;
    if (n <= 0)
        return;
    const double xStep = t * 50 * d / n;
    const double yScale = 20 * d / m_resolution;
    const double y0 = grid.top() + Mm(40);
    const double x0 = m_bodyRect.left();
    DrawLabel(dc, Trunc(x0 + d), Trunc(y0 - 10 * d), MapLeadIndex(lead));
    dc->save();
    dc->setPen(m_pens->frame);
    DrawStrip(dc, m_ecg[lead], first, n, x0, y0, xStep, yScale);
    PrintAnnotations(dc, info, {first, first + n - 1}, {float(xStep), float(yScale)}, 0, QPoint(Trunc(x0), Trunc(y0)),
                     1, 0, true, 20);
    dc->restore();
    PrintFooter(dc, info);
}

// Draws the annotations that belong to one strip. The range holds the first and last sample shown,
// both included, and origin is the dot of the first sample at value 0. With fromEcg set the ECG
// list is used whatever superimposed says; otherwise superimposed picks between the two beat
// lists. Nothing is drawn when annotations are off for the page.
void CPrintReportView::PrintAnnotations(QPainter* dc, CPrintInfo* info, std::pair<unsigned long, unsigned long> range,
                                        std::pair<float, float> scale, int strip, QPoint origin, int fromEcg,
                                        int superimposed, bool markersOnly, double markerLength)
{
    const int page = Page(info) - 1;
    if (page < 0 || page >= MaxPages || !m_annotations[page] || strip < 0 || strip >= Slots)
        return;
    const std::vector<RT_ANNOTATION>& list =
        fromEcg ? m_ecgAnnotations : superimposed ? m_superimposedAnnotations : m_singleBeatAnnotations;
    const short* const* samples = fromEcg ? m_ecg : m_beats;
    const int* counts = fromEcg ? m_ecgCounts : m_beatCounts;
    // Signed numbers are needed here: compared with an unsigned long, a negative onset would turn
    // into a huge one, and p - first would wrap round.
    const long first = static_cast<long>(range.first);
    const long last = static_cast<long>(range.second);
    const double xStep = scale.first;
    const double yScale = scale.second;
    const int lead = m_stripLeads[strip];
    const double half = markerLength / 2;
    // With origin x 100, first 1250 and 0.5 dots per sample, sample 1350 lies at dot 150.
    auto mapX = [&](long p) { return static_cast<int>(origin.x() + (p - first) * xStep); };
    auto mapY = [&](double v) { return static_cast<int>(origin.y() - v * yScale); };
    // Gives the trace height at which a marker is centred. A missing sample or one outside the
    // lead counts as 0, so the marker falls on the baseline.
    auto sample = [&](long p) -> double {
        if (lead < 0 || lead >= Slots || !samples[lead] || p < 0 || p >= counts[lead])
            return 0;
        const short value = samples[lead][p];
        return value == MissingSample ? 0 : value;
    };
    dc->save();
    dc->setPen(m_pens->marker);
    dc->setFont(m_fonts->annotation);
    dc->setBackgroundMode(Qt::TransparentMode);
    const bool texts = m_annotationTexts[page] != 0;
    for (const RT_ANNOTATION& annotation : list) {
        if (annotation.lead.isEmpty() || MapLead(annotation.lead.toUtf8().constData()) != lead)
            continue;
        if (annotation.kind == 1) {
            if (markersOnly)
                continue;
            // A tangent figure is drawn whole or not at all; one point outside the strip is enough
            // to leave it out.
            bool inside = true;
            for (const QPoint& point : annotation.points)
                inside = inside && point.x() >= first && point.x() <= last;
            if (!inside)
                continue;
            // Tangent points carry their own sample position and value, so they are placed without
            // looking at the trace. Each pair of points is one line, and the text is centred on
            // the line from point 0 to point 1.
            auto map = [&](int i) { return QPoint(mapX(annotation.points[i].x()), mapY(annotation.points[i].y())); };
            dc->drawLine(map(2), map(3));
            dc->drawLine(map(4), map(5));
            dc->drawLine(map(0), map(1));
            if (!annotation.text.isEmpty() && texts) {
                const QPoint p1 = map(0);
                const QPoint p2 = map(1);
                TextOut(dc, p1.x() + (p2.x() - p1.x()) / 2 - Width(dc, annotation.text) / 2,
                        p1.y() + Mm(5) - Height(dc), annotation.text);
            }
            continue;
        }
        // The two ends are tested separately, because an interval may cross the edge of a strip.
        // Then only the end inside is marked.
        const bool onsetIn = annotation.onset >= first && annotation.onset <= last;
        const bool offsetIn = annotation.offset >= first && annotation.offset <= last;
        auto mark = [&](long p) {
            const int x = mapX(p);
            const int y = mapY(sample(p));
            if (annotation.vertical)
                dc->drawLine(x, y - Mm(half), x, y - Mm(half) + Mm(markerLength));
            else
                dc->drawLine(x - Mm(half), y, x - Mm(half) + Mm(markerLength), y);
        };
        if (onsetIn)
            mark(annotation.onset);
        if (offsetIn)
            mark(annotation.offset);
        if (annotation.text.isEmpty() || !texts || (!onsetIn && !offsetIn))
            continue;
        const int width = Width(dc, annotation.text);
        // The text is centred between the two markers, or between one marker and the edge of the
        // strip if the other is outside. Markers at dots 100 and 200 and a text 30 dots wide put
        // its start at 135. Its height follows the onset marker when that is visible, otherwise
        // the offset marker.
        if (annotation.vertical) {
            const int rightEnd = offsetIn ? mapX(annotation.offset) : mapX(last);
            int leftEnd = origin.x();
            int reference = 0;
            if (onsetIn) {
                leftEnd = mapX(annotation.onset);
                reference = mapY(sample(annotation.onset)) - Mm(half) + Mm(markerLength);
            } else {
                reference = mapY(sample(annotation.offset)) - Mm(half) + Mm(markerLength);
            }
            // A horizontal marker has its text beside the offset end, 1 mm to the right, so an
            // interval whose offset lies outside this strip gets no text here.
            TextOut(dc, leftEnd + (rightEnd - leftEnd) / 2 - width / 2, reference - Height(dc), annotation.text);
        } else if (offsetIn) {
            const int x = mapX(annotation.offset) - Mm(half) + Mm(markerLength);
            const int y = mapY(sample(annotation.offset));
            TextOut(dc, x + Mm(1), y - Height(dc) / 2, annotation.text);
        }
    }
    dc->restore();
}

namespace {

// A null lead or text becomes an empty string. PrintAnnotations passes over an annotation with an
// empty lead, and an empty text leaves markers without a caption.
CPrintReportView::RT_ANNOTATION Marks(int onset, int offset, const char* lead, int vertical, const char* text)
{
    CPrintReportView::RT_ANNOTATION annotation;
    annotation.onset = onset;
    annotation.offset = offset;
    annotation.lead = QString::fromUtf8(lead ? lead : "");
    annotation.vertical = vertical;
    annotation.text = QString::fromUtf8(text ? text : "");
    return annotation;
}

// The positions are in the six points, so onset and offset stay 0 and must not be read as samples.
// Kind 1 tells the readers which of the two forms they have.
CPrintReportView::RT_ANNOTATION Tangents(const QPoint (&points)[6], const char* lead, const char* text)
{
    CPrintReportView::RT_ANNOTATION annotation = Marks(0, 0, lead, 1, text);
    annotation.kind = 1;
    std::copy(std::begin(points), std::end(points), annotation.points);
    return annotation;
}

} // namespace

void CPrintReportView::SetECGAnnotation(int onset, int offset, const char* lead, int vertical, const char* text)
{
    m_ecgAnnotations.push_back(Marks(onset, offset, lead, vertical, text));
}

// The points are taken in pairs: p1 to p2, p3 to p4 and p5 to p6 are the three lines, and the text
// belongs to the first.
void CPrintReportView::SetECGTangentAnnotation(QPoint p1, QPoint p2, QPoint p3, QPoint p4, QPoint p5, QPoint p6,
                                               const char* lead, const char* text)
{
    m_ecgAnnotations.push_back(Tangents({p1, p2, p3, p4, p5, p6}, lead, text));
}

// The superimposed list is drawn on the overlay and is also the source of CalcMeasurements(0); the
// other list is drawn only on the separate beats.
void CPrintReportView::SetRepBeatAnnotation(int onset, int offset, const char* lead, int superimposed, int vertical,
                                            const char* text)
{
    (superimposed ? m_superimposedAnnotations : m_singleBeatAnnotations)
        .push_back(Marks(onset, offset, lead, vertical, text));
}

// Tangents go to the list of the separate beats, so the overlay of all leads never shows them.
void CPrintReportView::SetRepBeatTangentAnnotation(QPoint p1, QPoint p2, QPoint p3, QPoint p4, QPoint p5, QPoint p6,
                                                   const char* lead, const char* text)
{
    m_singleBeatAnnotations.push_back(Tangents({p1, p2, p3, p4, p5, p6}, lead, text));
}

namespace {

// The annotation's text before its first digit: "QT2" names "QT".
QString IntervalName(const QString& text)
{
    int end = 0;
    // A text without a digit is kept whole, and one that starts with a digit gives an empty name.
    while (end < text.size() && !text[end].isDigit())
        ++end;
    return text.left(end);
}

} // namespace

// Averages the length in milliseconds of the annotations whose interval name equals name, whatever
// their lead. From sample 100 to 300 at 500 samples per second is 400 ms. Returns -1 if none
// matches.
float CPrintReportView::GetMean(std::vector<RT_ANNOTATION> annotations, const char* name) const
{
    // Without a sample rate no duration can be had.
    if (m_sampleRate <= 0 || !name)
        return -1;
    float sum = 0;
    int count = 0;
    for (const RT_ANNOTATION& annotation : annotations)
        if (IntervalName(annotation.text) == QLatin1String(name)) {
            sum += float(annotation.offset - annotation.onset) / float(m_sampleRate) * 1000.0f;
            ++count;
        }
    return count ? sum / count : -1;
}

// Works out heart rate, PR, QRS, QT and corrected QT and stores them as texts in m_data, replacing
// what was there. The values come from the ECG annotations or from the superimposed beat
// annotations, so the last call before printing decides which are shown.
int CPrintReportView::CalcMeasurements(int fromEcg)
{
    // The RR interval is in milliseconds: 800 gives 75 beats per minute. Without one the rate
    // stays 0 and is shown as dashes.
    const int hr = m_globalRR > 0 ? static_cast<int>(60000 / m_globalRR + 0.5) : 0;
    const std::vector<RT_ANNOTATION>& list = fromEcg ? m_ecgAnnotations : m_superimposedAnnotations;
    // The -1 for no match becomes -0.5 here and is cut to 0, which text turns into dashes.
    auto mean = [&](const char* name) { return static_cast<int>(GetMean(list, name) + 0.5); };
    int pr = mean("PR");
    int qrs = mean("QRS");
    int qt = mean("QT");
    // For the representative beat the last annotation of each interval replaces the mean.
    if (!fromEcg && m_sampleRate > 0)
        for (const RT_ANNOTATION& annotation : m_superimposedAnnotations) {
            const QString interval = IntervalName(annotation.text);
            const int value =
                static_cast<int>(double(annotation.offset - annotation.onset) / m_sampleRate * 1000 + 0.5);
            if (interval == QLatin1String("QT"))
                qt = value;
            else if (interval == QLatin1String("PR"))
                pr = value;
            else if (interval == QLatin1String("QRS"))
                qrs = value;
        }
    int qtcb = 0;
    int qtcf = 0;
    // Corrects QT by the square root (Bazett) and the cube root (Fridericia) of the RR interval in
    // seconds. A QT of 400 ms at an RR of 640 ms gives 500 and 464.
    if (m_globalRR > 0) {
        const double r = m_globalRR / 1000.0;
        qtcb = static_cast<int>(qt / std::sqrt(r) + 0.5);
        qtcf = static_cast<int>(qt / std::pow(r, 0.333333333) + 0.5);
    }
    auto text = [](int value) { return value < 1 ? QStringLiteral(" --- ") : QString::number(value); };
    m_data[10] = text(hr);
    m_data[11] = text(pr);
    m_data[12] = text(qrs);
    m_data[13] = text(qt);
    m_data[16] = (qtcb < 1 || qtcf < 1) ? QStringLiteral(" --- ") : QStringLiteral("%1 / %2").arg(qtcb).arg(qtcf);
    return 1;
}

} // namespace ZEVO::Graphics
