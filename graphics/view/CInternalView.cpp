/*
 * Paints one panel of an ECG view and turns mouse drags and wheel turns over it into scroll bar
 * movements. A paint reads the scroll bars to place the content, splits it into a band per row of
 * leads, and then draws by the kind of panel: a column with grid, traces, annotations and labels,
 * or a side panel with lead names or calibration pulses. Polylines of the traces are kept between
 * paints and rebuilt only when their samples, summary or scale change. The owner hands in
 * callbacks and pointers to shared state (pan mode, vertical shift, summaries, annotation
 * lookups); most are tested before use, so a panel can do without them.
 */
#include "graphics/view/CInternalView.h"

#include "ecgmodel/CMedianECG.h"
#include "graphics/drawing/DrawTrace.h"
#include "graphics/drawing/DrawingPrimitives.h"
#include "graphics/drawing/PaintHelpers.h"
#include "graphics/view/AnnotationMarks.h"
#include "graphics/view/ToolbarSkins.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

namespace ZEVO::Graphics {

// One drag start shared by every panel, in the coordinates of the panel where the button went
// down. A null point means that no drag is going on.
QPoint CInternalView::StartPan;

namespace {

// A point of an annotation is set when its time is a positive normal number.
bool IsSet(float time)
{
    // Zero, negative and denormal times count as not set, and so does NaN, because the comparison
    // is false for it. An annotation at time 0 therefore has no point there.
    return time > FLT_MIN;
}

constexpr int RRGap = 8; // pixels between the first lead's label and the RR interval

// Samples in view beyond which a lead's trace waits for the summary being made for it: reading
// that many takes under a millisecond on a quiet machine (a day of 12 leads at 500 Hz, 1.5 s),
// a strip of 12 such leads some 10 ms.
constexpr std::size_t LongWalk = std::size_t{1} << 18;

// An RR interval is a positive, finite number of milliseconds.
bool HasRRInterval(const ZEVO::CMedianECG& median)
{
    return std::isfinite(median.m_rrInterval) && median.m_rrInterval > 0.0f;
}

// A size option in pixels: a value of zero or more is taken as it is, a negative one is a
// percentage of height, cut to whole pixels. With height 50, 12 stays 12 and -25 gives 0.5 * 25 =
// 12.5, so 12.
int Resolved(int value, int height)
{
    return value >= 0 ? value : static_cast<int>(height / 100.0 * -value);
}

// A lead label: its text in the lead's colour on a small backing of translucent paper, so the text
// stays readable where a trace passes beneath it and the trace still shows through.
void DrawLabel(QPainter* dc, const QRect& rect, const QString& text, const QColor& colour)
{
    // The backing is one pixel wider than the text on each side. DrawColumn cuts the same widened
    // rectangle out of the other leads' traces, so the two adjustments have to stay equal.
    dc->fillRect(rect.adjusted(-1, 0, 1, 0), QColor(255, 255, 255, 190));
    dc->setPen(colour);
    dc->drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

// How many points of the polylines lie in a rectangle.
int PointsIn(const std::vector<const TracePolylines*>& traces, const QRect& rect)
{
    // Counts vertices, not crossings: a long segment that passes through the rectangle without a
    // vertex in it adds nothing. It is a measure for comparing places for a legend, not an exact
    // overlap test.
    int count = 0;
    for (const TracePolylines* trace : traces)
        for (const QPolygon& line : trace->lines)
            for (const QPoint& point : line)
                count += rect.contains(point) ? 1 : 0;
    return count;
}

} // namespace

CInternalView::CInternalView(const CViewOptions& view, const CSignalOptions& signal, const CGridOptions& grid,
                             const CArrowOptions& arrow, const CPulseOptions& pulse, const QSize& contentSize,
                             const CAnnotationOptionsMap& annotations, const CAnnOptions& selected,
                             QScrollBar* vertical, QScrollBar* horizontal, VIEW_TYPE kind, Owner owner,
                             QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_view(view)
    , m_signal(signal)
    , m_grid(grid)
    , m_arrow(arrow)
    , m_pulse(pulse)
    , m_contentSize(contentSize)
    , m_selected(selected)
    , m_annotations(annotations)
    , m_vertical(vertical)
    , m_horizontal(horizontal)
    , m_owner(std::move(owner))
{
    // Reads m_owner because the parameter has been moved from by now. Lookups supplied by the
    // owner replace the panel's own, so a lookup built for one panel serves the others as well;
    // AnnotationsOf dereferences the pointer without a test.
    if (m_owner.annotationIndexes)
        m_annotationIndexes = m_owner.annotationIndexes;
    // Qt no longer erases the background before a paint, so paintEvent has to fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events are needed with no button down too, for the cursor and the owner's mouse
    // callback.
    setMouseTracking(true);
}

CInternalView::~CInternalView() = default;

// Pixels per sample at the panel's present width; 0 without a channel, so a caller that divides by
// it has to test it first.
double CInternalView::PSratio(const ZEVO::CDataChannel<short>* channel) const
{
    return channel ? Graphics::PSratio(width(), m_view.SecondsPerLead, channel->m_sampleRate) : 0.0;
}

// Pixels per sample unit at the panel's present height. Multiplied by the channel's m_resolution
// it gives the height of one millivolt, which sizes the pulses and the column separators.
double CInternalView::PUratio(const ZEVO::CDataChannel<short>* channel) const
{
    return channel ? Graphics::PUratio(height(), RowsPerColumn(m_view), m_view.MilliVoltsPerLead, channel->m_resolution)
                   : 0.0;
}

double CInternalView::PSratio(const ZEVO::CLeadID& lead) const
{
    return PSratio(m_ecg ? m_ecg->FindChannel(lead) : nullptr);
}

double CInternalView::PUratio(const ZEVO::CLeadID& lead) const
{
    return PUratio(m_ecg ? m_ecg->FindChannel(lead) : nullptr);
}

void CInternalView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect().intersected(rect());
    painter.fillRect(area, Qt::white);
    Draw(&painter, area);
}

void CInternalView::Draw(QPainter* dc)
{
    Draw(dc, rect());
}

// Geometry is worked out for the whole panel and only the output is limited to area, so a partial
// paint puts everything at the same pixels as a full one.
void CInternalView::Draw(QPainter* dc, const QRect& area)
{
    const QRect client = rect();
    // Counts the lines of this paint only: DrawAnnotations, which runs several times in a column,
    // adds to it.
    m_markLines = 0;
    // A full paint forgets the old label places first, so that one that draws no column leaves
    // none behind. After a partial paint they stay until DrawColumn replaces them.
    if (area == client) {
        m_labelAreas.clear();
        m_labelLeads.clear();
        m_rrArea = QRect();
    }
    if (!m_ecg) {
        dc->drawText(10, 10 + dc->fontMetrics().ascent(), QStringLiteral("Nothing to display"));
        // Leaves before dc->save(), so no restore is owed here; every path after the save has to
        // reach the restore at the end.
        return;
    }
    dc->save();
    dc->setFont(MakeFont("Arial", -11));
    dc->setPen(Qt::black);
    const int h = m_horizontal ? m_horizontal->value() : 0;
    const int v = m_vertical ? m_vertical->value() : 0;
    // The content moves against the scroll bars: with the horizontal bar at 200 its left edge lies
    // at -200, and the bands computed from it follow.
    const QRect content = QRect(client.topLeft(), m_contentSize).translated(-h, -v);
    const bool pulseInto = m_view.Settings & CViewOptions::PULSE_INTO_ECG;
    const std::vector<LeadBand> bands = LeadBands(m_view, client.height(), content, Leads.size());
    const QFontMetrics metrics(dc->font());

    if (m_kind >= COLUMN_1 && m_kind <= COLUMN_4 && !Leads.empty()) {
        DrawColumn(dc, client, content, area);
    } else if (m_kind == LEFT_PANEL && !pulseInto && ColumnCount(m_view) == 1) {
        // Names go to this side panel only with a single column and no pulse in the ECG. That is
        // the exact opposite of the condition under which DrawColumn puts labels in the column, so
        // a lead is not named twice.
        for (std::size_t u = 0; u < Leads.size(); ++u) {
            const QRect& band = bands[u].band;
            const auto centred = [&](const QString& text, int y) {
                dc->drawText(QRect(0, y, client.width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, text);
            };
            const QString label = QString::fromStdString(Leads[u].m_label);
            if (m_view.Superimposed) {
                dc->setPen(Qt::black);
                if (bands[u].indexInBand == 0)
                    centred(QStringLiteral("Leads"), band.top() + band.height() / 2 + 2);
                dc->setPen(ToQColor(SuperimposedLeadColour(bands[u].indexInBand, m_signal.rgbColor)));
                // The title takes the first text line and the leads the lines below it:
                // indexInBand 0 goes one text height under the title, indexInBand 2 three.
                centred(label, band.top() + band.height() / 2 + 2 + (bands[u].indexInBand + 1) * metrics.height());
            } else {
                centred(QStringLiteral("Lead ") + label, band.top() + band.height() / 2 - metrics.height());
            }
        }
    } else if (m_kind == RIGHT_PANEL && !pulseInto) {
        for (std::size_t u = 0; u < Leads.size(); ++u) {
            const QRect& band = bands[u].band;
            const ZEVO::CDataChannel<short>* channel = m_ecg->FindChannel(Leads[u]);
            if (!channel)
                continue;
            DrawPulse(dc, QPoint(client.width() / 2, band.top() + band.height() / 2),
                      static_cast<int>(PUratio(channel) * channel->m_resolution), &m_pulse);
        }
    }
    dc->restore();
}

const CInternalView::CachedTrace& CInternalView::Polylines(std::size_t lead, const ZEVO::CDataChannel<short>& channel,
                                                           const TraceScale& scale, const CTraceSummary* summary)
{
    // The slot belongs to the lead's position in the column, and at() throws unless DrawColumn has
    // grown m_traces first. The returned reference points into that vector, so it must not be
    // resized while a lead still uses it.
    CachedTrace& cached = m_traces.at(lead);
    const short* data = channel.m_samples.data();
    const std::size_t size = channel.m_samples.size();
    // Samples are compared by address and count, not by content: values changed in place do not
    // cause a rebuild. Colour and pen are left out on purpose of the key's size, since they matter
    // only when the polylines are stroked.
    if (cached.data != data || cached.size != size || cached.summary != summary || !(cached.scale == scale)) {
        cached.data = data;
        cached.size = size;
        cached.summary = summary;
        cached.scale = scale;
        cached.polylines = MakeTracePolylines(data, data + size, scale, summary);
        // Counts the samples read to build the polylines; builds that had a summary are not
        // counted.
        if (!summary)
            m_samplesWalked += TraceSamplesInView(size, scale);
        cached.bounds = QRect();
        for (const QPolygon& line : cached.polylines.lines)
            cached.bounds |= line.boundingRect();
        ++m_polylineBuilds;
    }
    return cached;
}

// The order of steps matters. Scales and polylines come first because the legends are placed where
// few polyline points lie; labels are placed before the traces because the traces are clipped
// around them; and they are painted after everything else.
void CInternalView::DrawColumn(QPainter* dc, const QRect& client, const QRect& content, const QRect& area)
{
    const int columns = ColumnCount(m_view);
    const int rows = RowsPerColumn(m_view);
    const bool pulseInto = m_view.Settings & CViewOptions::PULSE_INTO_ECG;
    const QFontMetrics metrics(dc->font());
    const std::vector<LeadBand> bands = LeadBands(m_view, client.height(), content, Leads.size());

    // The grid goes on from the previous column's, so its thick lines keep their rhythm.
    CGridOptions grid = m_grid;
    // Only the last column keeps the resolution label. The comparison takes the panel's kind as
    // its column number, counted from 1.
    if (columns != m_kind)
        grid.ResolutionLabel.clear();
    QRect gridRect = client;
    if (m_kind > COLUMN_1 && m_grid.GridXThick > 0) {
        // The number of thick-line intervals across the column. With 2.5 s, GridXThick 200 and a
        // width of 500 pixels, f is 12.5 and n is 12, so fitted is 480 and the grid starts 20
        // pixels left of the panel. That is half of a 40 pixel interval, the part the first column
        // left unfinished at its right edge.
        const double f = m_view.SecondsPerLead * 1000.0 / m_grid.GridXThick;
        const double n = std::trunc(f);
        const int w = client.width();
        const int fitted = f > 0.0 ? static_cast<int>(n * w / f + 0.5) : w;
        if (w != fitted)
            gridRect.setLeft(gridRect.left() - (w - fitted));
    }
    DrawGrid(dc, gridRect, m_view.SecondsPerLead, m_view.MilliVoltsPerLead, rows, &grid);

    // Each lead's geometry: where its samples go (kept from the last paint while nothing changed).
    struct Lead {
        // Null when the recording lacks the lead or the lead has no samples; the later loops test
        // this before they use the rest of the entry.
        const ZEVO::CDataChannel<short>* channel = nullptr;
        double ps = 0.0, pu = 0.0;
        int shift = 0;
        const CTraceSummary* summary = nullptr;
        TraceScale scale;
        bool awaited = false; // its trace waits for its summary
        // Stays null while the trace is awaited and when it cannot be kept as polylines; in the
        // second case DrawTrace draws it afresh at each paint.
        const TracePolylines* polylines = nullptr;
        QRect bounds; // of the polylines' points
        QColor colour;
    };
    std::vector<Lead> leads(Leads.size());
    if (m_traces.size() < Leads.size())
        m_traces.resize(Leads.size()); // before any lead keeps a pointer into it
    // Only SignalStyle 0 without numbers written at samples comes down to plain polylines that can
    // be kept. Other settings take the DrawTrace path below.
    const bool cached = m_signal.SignalStyle == 0 && m_signal.WriteNumAfterNSample <= 0;
    const bool everyTrace = m_owner.drawEveryTrace && *m_owner.drawEveryTrace;
    m_tracesAwaited = 0;
    for (std::size_t u = 0; u < Leads.size(); ++u) {
        Lead& lead = leads[u];
        lead.channel = m_ecg->FindChannel(Leads[u]);
        if (!lead.channel || lead.channel->m_samples.empty()) {
            lead.channel = nullptr;
            continue;
        }
        lead.ps = PSratio(lead.channel);
        lead.pu = PUratio(lead.channel);
        const int slider = m_owner.verticalShift ? *m_owner.verticalShift : 0;
        // The slider moves leads apart only while they are superimposed; otherwise each one stays
        // centred in its own band.
        lead.shift = m_view.Superimposed ? SuperimposedShift(slider, static_cast<int>(u)) : 0;
        lead.colour = ToQColor(m_view.Superimposed ? SuperimposedLeadColour(bands[u].indexInBand, m_signal.rgbColor)
                                                   : m_signal.rgbColor);
        if (m_owner.summaries) {
            const auto found = m_owner.summaries->find(lead.channel);
            if (found != m_owner.summaries->end())
                lead.summary = found->second.get();
        }
        // Cut to whole pixels here and again in the DrawTrace call below. Both have to use the
        // same expression, or a trace would jump sideways when the signal style changes.
        const int xOffset = static_cast<int>(lead.ps * lead.channel->m_startOffset);
        lead.scale = StripTraceScale(bands[u].band, lead.ps, lead.pu, xOffset, lead.shift, m_signal, client.width());
        // A line through the samples of a long stretch reads each of them without its summary (a
        // day of 12 leads: over a second); the summary is on its way, and the paint it brings
        // draws the trace. The picture for the printer does not wait.
        lead.awaited = !lead.summary && !everyTrace && m_signal.SignalStyle == 0 && m_owner.summariesComing &&
                       m_owner.summariesComing->count(lead.channel) != 0 &&
                       TraceSamplesInView(lead.channel->m_samples.size(), lead.scale) > LongWalk;
        // Only the trace is left out: the lead keeps its channel, so its label, annotations and
        // pulse still appear. The limit of 2^18 is 262144 samples, nearly nine minutes at 500 Hz.
        // A lead that is not in summariesComing is drawn from its samples however long it is,
        // since no summary would bring another paint.
        if (lead.awaited) {
            ++m_tracesAwaited;
            continue;
        }
        if (cached) {
            const CachedTrace& kept = Polylines(u, *lead.channel, lead.scale, lead.summary);
            lead.polylines = &kept.polylines;
            lead.bounds = kept.bounds;
        }
    }

    // The labels: one per lead in its band's corner, or a legend per band of superimposed leads.
    const bool labelled = columns != 1 || pulseInto;
    // Stays null when there is no interval to show. A null rectangle intersects nothing, so the
    // legend placement and the painting below need no separate test.
    QRect rrRect;
    QString rrText;
    QFont tahoma = MakeFont("Tahoma", -11);
    struct Label {
        QRect rect;
        QString text;
        QColor colour;
        std::size_t lead;
    };
    std::vector<Label> labels;
    // The width the calibration pulse takes at the left of the first column: a base on both sides
    // and the pulse between. A BaseLength of 5 and a PulseWidth of 10 give 20 pixels, and the
    // pulse itself is later centred at 10.
    const auto pulseRoomOf = [&](const Lead& lead) {
        if (!pulseInto || m_kind != COLUMN_1 || !lead.channel)
            return 0;
        const int millivolt = static_cast<int>(lead.pu * lead.channel->m_resolution);
        return Resolved(m_pulse.BaseLength, millivolt) * 2 + Resolved(m_pulse.PulseWidth, millivolt);
    };
    // The RR interval of representative beats goes on the first row's label line, right of the
    // pulse and of the first lead's label, so that it covers neither. Beats without an interval
    // (the readers leave 0 ms where the file gives none) get no text.
    if (m_kind == COLUMN_1 && pulseInto && !Leads.empty())
        if (const auto* median = dynamic_cast<const ZEVO::CMedianECG*>(m_ecg); median && HasRRInterval(*median)) {
            // The stream's default of six significant digits keeps the text short: 800 gives "RR
            // 800 ms", without trailing zeros.
            std::ostringstream text;
            text << "RR " << median->m_rrInterval << " ms";
            rrText = QString::fromStdString(text.str());
            const QFontMetrics tahomaMetrics(tahoma);
            const QSize size(tahomaMetrics.horizontalAdvance(rrText), tahomaMetrics.height());
            rrRect = LabelRect(bands.front().band, client.left(), pulseRoomOf(leads.front()), size);
            // Starts from the place of the first lead's label and moves past that label's width.
            // Superimposed leads have no such label; there the legend keeps clear of this text
            // through the ink count.
            if (!m_view.Superimposed && labelled && leads.front().channel) {
                const QString first = QStringLiteral("Lead ") + QString::fromStdString(Leads.front().m_label);
                rrRect.translate(metrics.horizontalAdvance(first) + RRGap, 0);
            }
        }
    for (std::size_t u = 0; labelled && u < Leads.size(); ++u) {
        const QRect& band = bands[u].band;
        const QString label = QString::fromStdString(Leads[u].m_label);
        if (!m_view.Superimposed) {
            if (!leads[u].channel)
                continue;
            const QString text = QStringLiteral("Lead ") + label;
            const QRect rect = LabelRect(band, client.left(), pulseRoomOf(leads[u]), QSize(metrics.horizontalAdvance(text), metrics.height()));
            labels.push_back({rect, text, leads[u].colour, u});
            continue;
        }
        // The band's first lead builds the legend for the whole band; the inner loop gathers the
        // leads up to the next one with indexInBand 0.
        if (bands[u].indexInBand != 0)
            continue;
        // The legend of this band: its title and the leads drawn in it.
        std::vector<QString> texts{QStringLiteral("Leads")};
        std::vector<QColor> colours{QColor(Qt::black)};
        std::vector<const TracePolylines*> traces;
        int pulseRoom = 0;
        for (std::size_t w = u; w < Leads.size() && (w == u || bands[w].indexInBand != 0); ++w) {
            if (!leads[w].channel)
                continue;
            texts.push_back(QString::fromStdString(Leads[w].m_label));
            colours.push_back(leads[w].colour);
            if (leads[w].polylines)
                traces.push_back(leads[w].polylines);
            pulseRoom = std::max(pulseRoom, pulseRoomOf(leads[w]));
        }
        // Only the title was gathered, so none of the band's leads has samples and there is
        // nothing to name.
        if (texts.size() == 1)
            continue;
        std::vector<QSize> sizes;
        for (const QString& text : texts)
            sizes.emplace_back(metrics.horizontalAdvance(text), metrics.height());
        // Touching the RR text counts as a million points, which far outweighs an ordinary
        // crossing of traces, so a place that covers it compares as very poor.
        const auto ink = [&](const QRect& rect) { return PointsIn(traces, rect) + (rect.intersects(rrRect) ? 1000000 : 0); };
        // The right limit is exclusive, hence the + 1 on QRect::right(). The rectangles come back
        // in the order of sizes, and the loop below pairs them with texts and colours by index.
        const std::vector<QRect> rects = LegendRects(band, client.left(), client.right() + 1, pulseRoom, sizes, ink);
        for (std::size_t k = 0; k < rects.size(); ++k)
            labels.push_back({rects[k], texts[k], colours[k], u});
    }

    const ZEVO::CLeadID global;
    for (std::size_t u = 0; u < Leads.size(); ++u) {
        const Lead& lead = leads[u];
        const QRect& band = bands[u].band;
        if (!lead.channel)
            continue;
        // The trace keeps to its band and half of each neighbour's, and never crosses another
        // lead's label.
        const QRect reach = TraceArea(band).intersected(area.adjusted(-1, -1, 1, 1));
        if (!reach.isEmpty() && !lead.awaited) {
            QRegion clip(reach);
            // What the pen can put down within the panel: the polylines' points and the pen's
            // reach around them (a line's pixels never leave that box).
            const int penReach = std::max(2, m_signal.PenWidth + 1);
            // Ink outside the panel does not matter, so a trace running off its edges does not
            // force a clip for that reason alone.
            const QRect inked = lead.bounds.adjusted(-penReach, -penReach, penReach, penReach).intersected(client);
            // Without polylines the bounds are unknown, and the clip is always set.
            bool clipped = !lead.polylines || !reach.contains(inked);
            if (!m_view.Superimposed)
                for (const Label& label : labels)
                    if (label.lead != u) {
                        // A lead's own label is not cut out: its trace may pass beneath it and
                        // shows through the translucent backing. Superimposed leads skip this, as
                        // their legends are placed by ink instead.
                        clip -= label.rect.adjusted(-1, 0, 1, 0);
                        clipped = clipped || label.rect.adjusted(-1, 0, 1, 0).intersects(inked);
                    }
            dc->save();
            // A clip makes Qt's painter test every run of pixels a line puts down, and so costs
            // more than the line: one that holds everything the pen can reach changes no pixel and
            // is left off.
            if (clipped)
                dc->setClipRegion(clip);
            if (lead.polylines) {
                dc->setRenderHint(QPainter::Antialiasing, false);
                dc->setPen(MakePen(m_signal.PenStyle, m_signal.PenWidth, FromQColor(lead.colour)));
                dc->setBrush(Qt::NoBrush);
                StrokeTrace(dc, *lead.polylines, area.left() - 1, area.right() + 1);
            } else {
                CSignalOptions signal = m_signal;
                signal.rgbColor = FromQColor(lead.colour);
                const short* first = lead.channel->m_samples.data();
                const std::size_t size = lead.channel->m_samples.size();
                // Nothing is kept on this path, so the samples in view are counted at every paint
                // and not just once per build.
                if (!lead.summary)
                    m_samplesWalked += TraceSamplesInView(size, lead.scale);
                DrawTrace(dc, band, first, first + size, lead.ps, lead.pu,
                          static_cast<int>(lead.ps * lead.channel->m_startOffset), lead.shift, &signal, lead.summary);
            }
            dc->restore();
        }

        // Superimposed leads share one band, so it is annotated once, with the global annotations
        // in place of those of each lead.
        if (m_view.ShowAnnotations && (!m_view.Superimposed || bands[u].indexInBand == 0))
            DrawAnnotations(dc, band, m_view.Superimposed ? global : Leads[u], area);

        const int millivolt = static_cast<int>(lead.pu * lead.channel->m_resolution);
        const int middle = band.top() + band.height() / 2;
        if (pulseInto && m_kind == COLUMN_1) {
            const int a = Resolved(m_pulse.BaseLength, millivolt), w = Resolved(m_pulse.PulseWidth, millivolt);
            DrawPulse(dc, QPoint(client.left() + a + w / 2, middle), millivolt, &m_pulse);
        }
        if (m_kind > COLUMN_1 && !(m_view.Settings & CViewOptions::VERTICAL_SCROLLBAR)) {
            // A separator at the column's left edge, 0.4 mV high and centred on the band: at 50
            // pixels per millivolt it reaches 10 pixels above and below the middle.
            const int m = static_cast<int>(lead.pu * lead.channel->m_resolution * 0.4) / 2;
            dc->drawLine(client.left(), middle - m, client.left(), middle + m);
        }
    }
    // Here the global annotations are drawn once over the full height of the content instead of
    // band by band.
    if (!m_view.Superimposed && m_view.GblAnnOnSupImpOFF && m_view.ShowAnnotations)
        DrawAnnotations(dc, content, global, area);
    // Labels go on last, over every trace of the column.
    m_labelAreas.clear();
    m_labelLeads.clear();
    for (const Label& label : labels) {
        // The two lists run in parallel: the same index gives a label's place and its lead. They
        // hold every label of the column, also those outside the painted area.
        m_labelAreas.push_back(label.rect);
        m_labelLeads.push_back(label.lead);
    }
    for (const Label& label : labels)
        if (label.rect.intersects(area))
            DrawLabel(dc, label.rect, label.text, label.colour);
    m_rrArea = rrRect;
    if (!rrText.isEmpty() && rrRect.intersects(area)) {
        dc->save();
        // The rectangle was measured with this font, so the text has to be drawn with it too.
        dc->setFont(tahoma);
        DrawLabel(dc, rrRect, rrText, Qt::black);
        dc->restore();
    }
}

const AnnotationIndex& CInternalView::AnnotationsOf(const ZEVO::CLeadID& lead)
{
    return m_annotationIndexes->Of(m_annotations, lead);
}

void CInternalView::DrawAnnotations(QPainter* dc, const QRect& band, const ZEVO::CLeadID& lead, const QRect& area)
{
    using namespace ZEVO::AnnotationMode;
    // Global annotations belong to no single lead. They take the horizontal scale of the column's
    // first lead, no start offset, and the middle of the band as their height, since there is no
    // sample to follow.
    const bool isGlobal = lead.m_code == ZEVO::LeadSpecification::LEAD_NOT_PRESENT;
    const ZEVO::CDataChannel<short>* channel = isGlobal ? nullptr : m_ecg->FindChannel(lead);
    const ZEVO::CDataChannel<short>* firstChannel = Leads.empty() ? nullptr : m_ecg->FindChannel(Leads.front());
    const double ps = PSratio(isGlobal ? firstChannel : channel);
    const double pu = PUratio(isGlobal ? firstChannel : channel);
    const int middle = band.top() + band.height() / 2;
    // Half the length of a caliper line. In a band of 100 pixels a global one reaches 50 each way
    // and so spans the band; one of a lead reaches 25.
    const int h = isGlobal ? band.height() / 2 : band.height() / 4;
    const QFontMetrics metrics(dc->font());

    // Only the annotations that can reach the painted columns: an annotation's marks lie within a
    // margin of its points' columns (its highlight, half its label, the 100 ms marks of an amplitude).
    const AnnotationIndex& index = AnnotationsOf(lead);
    if (index.Size() == 0)
        return;
    int labelWidth = 0;
    for (const std::string& text : index.Labels())
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(QString::fromStdString(text)));
    const double rate = channel ? static_cast<double>(channel->m_sampleRate) : 0.0;
    // The widest label counts for all annotations. With 0.25 pixels per sample at 500 Hz and a
    // widest label of 40 pixels this is 10 + 20 + 13 = 43. New marks that reach further from their
    // points need a larger margin, or they would be missing at the edges of partial paints.
    const double margin = 10.0 + labelWidth / 2.0 + std::ceil(ps * rate / 10.0);
    const double startOffset = channel ? static_cast<double>(channel->m_startOffset) : 0.0;
    double from = std::numeric_limits<double>::quiet_NaN(), to = from;
    if (ps > 0.0 && std::isfinite(ps) && std::isfinite(margin)) {
        // Turns pixel columns back into sample times. Waves are placed with the start offset and
        // amplitudes, tangents and levels without it, so the range has to cover both: an offset of
        // 100 is taken off the lower end only, one of -100 off the upper end only.
        from = (area.left() - margin - band.left()) / ps - std::max(startOffset, 0.0) - 1.0;
        to = (area.right() + margin - band.left()) / ps - std::min(startOffset, 0.0) + 1.0;
    }

    // The marks go to the list last first, so that what later marks overdraw is left out.
    AnnotationMarks marks(*dc, area.left() - 1, area.right() + 1);
    const auto sampleAt = [&](float time) -> int {
        if (!channel)
            return middle;
        // Rounded in double like the range check below: in float, x + 0.5f rounds up to the next
        // even sample from 2^23 samples on, one past the last sample of a long lead.
        const double rounded = std::floor(static_cast<double>(time) + 0.5);
        // Tested before the conversion to an index, because converting a double out of range is
        // undefined. NaN would pass both comparisons, so call this only with times that IsSet
        // accepts.
        if (rounded < 0 || rounded >= static_cast<double>(channel->m_samples.size()))
            return middle;
        const short value = channel->m_samples[static_cast<std::size_t>(rounded)];
        if (value == ZEVO::CDataChannel<short>::MissingSample)
            return middle;
        return static_cast<int>(middle - pu * value);
    };
    const auto labelOf = [](const ZEVO::CECGAnnotation* annotation) {
        return QString::fromStdString(annotation->m_id.m_label);
    };
    // The items come in the map's order backwards: each one's settings are found from the last one's.
    std::size_t hint = m_annotations.size();
    index.VisitBetweenBackwards(from, to, [&](const AnnotationIndex::Item& item) {
        const ZEVO::CECGAnnotation* annotation = item.annotation;
        const CAnnOptions& options = m_annotations.at(annotation, hint);
        if (options.State == 0)
            return;
        const std::uint32_t pen = options.CaliperColor;
        const bool onset = IsSet(annotation->x1), offset = IsSet(annotation->x2);
        const ANNOTATION_MODE mode = annotation->m_id.m_mode;
        // Each annotation draws its lines, then its label, then its shading: handed over the other
        // way round.
        const auto shade = [&](const QRect& highlight, const QRect& region, const QPolygon& highlightPolygon) {
            // State 1 gets the highlight in the selection's colour, with the polygon preferred to
            // the rectangle. Any other state that is not 0 gets its own region, if that option is
            // on.
            if (options.State == 1) {
                if (!highlightPolygon.isEmpty())
                    marks.Shade(highlightPolygon, m_selected.RegionColor);
                else if (!highlight.isEmpty())
                    marks.Shade(highlight, m_selected.RegionColor);
            } else if (options.DisplayRegion && mode != TANGENT && mode != LEVEL && region.isValid() && !region.isEmpty()) {
                marks.Shade(region, options.RegionColor);
            }
        };
        if (mode == WAVE || mode == PACEMAKER_WAVES || mode == BEAT || mode == NOISE || mode == RHYTHM ||
            mode == MARKERS) {
            if (channel) {
                const auto count = static_cast<double>(channel->m_samples.size());
                // An annotation with either point past the last sample is left out whole, not cut
                // short. The rounding matches that of sampleAt.
                if ((onset && std::floor(annotation->x1 + 0.5) >= count) ||
                    (offset && std::floor(annotation->x2 + 0.5) >= count))
                    return;
            }
            const double start = channel ? channel->m_startOffset : 0.0;
            const auto xAt = [&](float time) { return static_cast<int>(band.left() + ps * (start + time)); };
            int x1 = 0, y1 = middle, x2 = 0, y2 = middle;
            if (onset) {
                x1 = xAt(annotation->x1);
                y1 = sampleAt(annotation->x1);
            }
            if (offset) {
                x2 = xAt(annotation->x2);
                y2 = sampleAt(annotation->x2);
            }
            QRect highlight, region;
            // With just one point set, the highlight is 11 pixels wide around it and there is no
            // region. The label sits on top of the caliper line, pushed down if it would leave the
            // band.
            if (onset != offset) {
                const int x = onset ? x1 : x2, y = onset ? y1 : y2;
                highlight = QRect(QPoint(x - 5, band.top()), QPoint(x + 5, band.bottom()));
                shade(highlight, region, QPolygon());
                if (options.DisplayLabel) {
                    const QString label = labelOf(annotation);
                    marks.Label(QPoint(x - metrics.horizontalAdvance(label) / 2,
                                       std::max(y - metrics.height() - h, band.top()) + metrics.ascent()),
                                label, pen);
                }
            } else if (onset && offset) {
                // The shading runs strictly between the two caliper columns. Points less than two
                // pixels apart give an empty rectangle, which shade ignores.
                highlight = QRect(QPoint(x1 + 1, band.top()), QPoint(x2 - 1, band.bottom()));
                region = QRect(QPoint(x1 + 1, std::min(y1, y2) - h), QPoint(x2 - 1, std::max(y1, y2) + h - 1));
                shade(highlight, region, QPolygon());
                if (options.DisplayLabel) {
                    const QString label = labelOf(annotation);
                    // Under the lower end of the calipers, but raised where needed to stay inside
                    // the band.
                    const int labelTop = std::min(std::max(y1, y2) + h, band.bottom() - metrics.height());
                    marks.Label(QPoint((x1 + x2) / 2 - metrics.horizontalAdvance(label) / 2, labelTop + metrics.ascent()),
                                label, pen);
                }
            }
            // The offset's line is handed over before the onset's, in keeping with the reversed
            // order of the list.
            if (offset && options.DisplayCaliper)
                marks.Line(QPoint(x2, y2 - h), QPoint(x2, y2 + h), pen);
            if (onset && options.DisplayCaliper)
                marks.Line(QPoint(x1, y1 - h), QPoint(x1, y1 + h), pen);
        } else if (mode == AMPLITUDE && onset && offset && !isGlobal && channel) {
            // The pixels of 100 ms. Each bar reaches that far to both sides of its point: 0.25
            // pixels per sample at 500 Hz gives 12.5, a bar 25 pixels long. Its height comes from
            // the annotation's own value, not from the sample at that time.
            const double f = ps * (channel->m_sampleRate / 10.0);
            QRect bounds;
            std::array<std::pair<QPoint, QPoint>, 2> lines;
            std::size_t k = 0;
            for (const auto& [time, value] : {std::pair{annotation->x1, annotation->y1}, std::pair{annotation->x2, annotation->y2}}) {
                const int x0 = static_cast<int>(band.left() + ps * time - f);
                const int x1 = static_cast<int>(x0 + 2 * f);
                const int y = static_cast<int>(middle - pu * value);
                lines[k++] = {QPoint(x0, y), QPoint(x1, y)};
                bounds = bounds.united(QRect(QPoint(x0, y), QPoint(x1, y)));
            }
            shade(bounds, bounds, QPolygon());
            if (options.DisplayCaliper)
                for (auto line = lines.rbegin(); line != lines.rend(); ++line)
                    marks.Line(line->first, line->second, pen);
        } else if ((mode == TANGENT || mode == LEVEL) && onset && offset && !isGlobal && channel) {
            const QPoint p1(static_cast<int>(band.left() + ps * annotation->x1), static_cast<int>(middle - pu * annotation->y1));
            const QPoint p2(static_cast<int>(band.left() + ps * annotation->x2), static_cast<int>(middle - pu * annotation->y2));
            const double dx = p2.x() - p1.x();
            // Chooses the direction in which the highlight is widened by 5 pixels each way. A rise
            // of 8 pixels over 100 is 0.08 and widens up and down; steeper lines widen sideways,
            // as do vertical ones, where the test on dx also prevents a division by zero.
            const bool flat = dx != 0.0 && std::abs((p2.y() - p1.y()) / dx) < 0.1;
            const QPoint side = flat ? QPoint(0, 5) : QPoint(5, 0);
            QPolygon highlightPolygon;
            // The corners go round the outline in order; another order would make its sides cross.
            highlightPolygon << p1 - side << p2 - side << p2 + side << p1 + side;
            shade(QRect(), QRect(), highlightPolygon);
            if (options.DisplayLabel) {
                const QString label = labelOf(annotation);
                // The top of the label: above the first point when its value is zero or positive,
                // below it when negative.
                const int y = annotation->y1 >= 0 ? p1.y() - metrics.height() : p1.y();
                marks.Label(QPoint((p1.x() + p2.x()) / 2 - metrics.horizontalAdvance(label) / 2, y + metrics.ascent()),
                            label, pen);
            }
            if (options.DisplayCaliper)
                marks.Line(p1, p2, pen);
        }
    });
    // The marks gathered by the visit reach the painter only here.
    marks.Draw(dc);
    m_markLines += marks.Lines();
}

bool CInternalView::ScrollBy(QSize offset)
{
    bool moved = false;
    for (auto [bar, delta] : {std::pair{m_horizontal, offset.width()}, std::pair{m_vertical, offset.height()}}) {
        if (!bar || delta == 0)
            continue;
        // Keeps the wanted value within the bar's range: from 90 with a maximum of 100, a step of
        // 20 stops at 100. A bar already at its end counts as not moved, so no repaint is asked
        // for.
        const int wanted = std::clamp(bar->value() + delta, 0, bar->maximum());
        if (wanted != bar->value()) {
            bar->setValue(wanted);
            moved = true;
        }
    }
    if (moved)
        update();
    return moved;
}

void CInternalView::mousePressEvent(QMouseEvent* event)
{
    if (m_owner.mouse)
        m_owner.mouse(event);
    if (m_owner.panMode && *m_owner.panMode && m_kind >= COLUMN_1 && m_kind <= COLUMN_4) {
        StartPan = event->position().toPoint();
        setCursor(PanCursor(true));
    }
}

void CInternalView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_owner.mouse)
        m_owner.mouse(event);
    // Cleared even if pan mode was switched off during the drag, so that no later move continues
    // from an old start.
    StartPan = QPoint();
    if (m_owner.panMode && *m_owner.panMode)
        setCursor(PanCursor(false));
}

void CInternalView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_owner.mouse)
        m_owner.mouse(event);
    if (!m_owner.panMode || !*m_owner.panMode || m_kind < COLUMN_1 || m_kind > COLUMN_4) {
        unsetCursor();
        return;
    }
    if (!(event->buttons() & Qt::LeftButton) || StartPan.isNull()) {
        setCursor(PanCursor(false));
        return;
    }
    // The content follows the mouse.
    const QPoint point = event->position().toPoint();
    // Dragging 10 pixels to the right gives -10, which lowers the bar's value and so shifts the
    // content 10 pixels to the right.
    const QPoint delta = StartPan - point;
    if (ScrollBy(QSize(delta.x(), delta.y())) && ColumnCount(m_view) == 1 && m_owner.panned)
        m_owner.panned();
    // Moved on even when the bars could not follow, so a drag beyond the end takes effect at once
    // when it turns back.
    StartPan = point;
}

void CInternalView::wheelEvent(QWheelEvent* event)
{
    if (!m_vertical)
        return;
    const int page = height();
    // One panel height per wheel event; only the direction of the turn is used, not its size.
    ScrollBy(QSize(0, event->angleDelta().y() <= 0 ? page : -page));
    if (m_owner.wheeled)
        m_owner.wheeled(); // the view keeps its main bar in step
}

} // namespace ZEVO::Graphics
