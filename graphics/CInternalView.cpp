/*
 * Paints one panel of an ECG view and turns drags and wheel turns over it into scrolling. A
 * repaint goes from paintEvent to Draw, which shifts the content by the scroll bar values and then
 * draws either a signal column, through DrawColumn and DrawAnnotations, or the labels or pulses of
 * a side panel. The input handlers move the bars through ScrollBy, and the next paint reads them
 * back. Options, content size and bars belong to the caller, and the drag position is shared by
 * the panels. A recording and the leads have to be set before signals can appear.
 */
#include "graphics/CInternalView.h"

#include "ecgmodel/CMedianECG.h"
#include "graphics/DrawTrace.h"
#include "graphics/DrawingPrimitives.h"
#include "graphics/PaintHelpers.h"
#include "graphics/ToolbarSkins.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>

namespace ZEVO::Graphics {

QPoint CInternalView::StartPan;

namespace {

// A point of an annotation is set when its time is a positive normal number.
bool IsSet(float time)
{
    return time > FLT_MIN;
}

int Resolved(int value, int height)
{
    // A negative setting is a percentage of the height: -50 at a height of 40 gives 20 pixels,
    // while 20 stays 20 at any height.
    return value >= 0 ? value : static_cast<int>(height / 100.0 * -value);
}

// A lead label over the trace: written on a patch of nearly opaque paper, so a trace that runs
// through it neither crosses the letters nor disappears beneath them.
void DrawLabel(QPainter* dc, int x, int baseline, const QString& text)
{
    const QFontMetrics metrics(dc->font());
    // The text is placed by its baseline but the patch by its top, hence the ascent is taken off.
    const QRect patch(x - 1, baseline - metrics.ascent(), metrics.horizontalAdvance(text) + 2, metrics.height());
    dc->fillRect(patch, QColor(255, 255, 255, 210));
    dc->drawText(x, baseline, text);
}

} // namespace

// Options, content size and annotations are kept as references and the bars as plain pointers, so
// they must outlive the panel, and no temporary may be passed for them. Either bar may be null:
// Draw then takes its position as 0 and ScrollBy leaves it out.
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
    // Qt does not clear the background of an opaque widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would arrive only while a button is down, and the owner's callback
    // and the cursor would miss plain hovering.
    setMouseTracking(true);
}

CInternalView::~CInternalView() = default;

double CInternalView::PSratio(const ZEVO::CDataChannel<short>* channel) const
{
    return channel ? Graphics::PSratio(width(), m_view.SecondsPerLead, channel->m_sampleRate) : 0.0;
}

double CInternalView::PUratio(const ZEVO::CDataChannel<short>* channel) const
{
    // The panel height is shared among the rows of a column. The result times the channel's
    // resolution is the height of one millivolt in pixels, which sizes the pulses.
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

// Superimposed leads share bands as high as the panel. Otherwise the content height is divided
// evenly and rounded down: 1000 pixels for 12 leads give rows of 83. With no leads the result is 0
// instead of a division by zero.
int CInternalView::RowHeight(const QRect& client, const QRect& content) const
{
    if (m_view.Superimposed)
        return client.height();
    return Leads.empty() ? 0 : content.height() / static_cast<int>(Leads.size());
}

void CInternalView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    Draw(&painter);
}

void CInternalView::Draw(QPainter* dc)
{
    const QRect client = rect();
    if (!m_ecg) {
        dc->drawText(10, 10 + dc->fontMetrics().ascent(), QStringLiteral("Nothing to display"));
        return;
    }
    dc->save();
    dc->setFont(MakeFont("Arial", -11));
    dc->setPen(Qt::black);
    const int h = m_horizontal ? m_horizontal->value() : 0;
    const int v = m_vertical ? m_vertical->value() : 0;
    // Scrolling moves the content the other way: a horizontal bar at 40 puts the content's left
    // edge at -40.
    const QRect content = QRect(client.topLeft(), m_contentSize).translated(-h, -v);
    const bool pulseInto = m_view.Settings & CViewOptions::PULSE_INTO_ECG;
    const int rowHeight = RowHeight(client, content);
    // Leads that share one band when superimposed: 12 per column over 4 columns give 3. The lower
    // limit of 1 keeps the modulo tests below from dividing by zero.
    const int group = std::max(1, m_view.LeadPerColumn / ColumnCount(m_view));
    const QFontMetrics metrics(dc->font());

    if (m_kind >= COLUMN_1 && m_kind <= COLUMN_4 && !Leads.empty()) {
        DrawColumn(dc, client, content);
    } else if (m_kind == LEFT_PANEL && !pulseInto && ColumnCount(m_view) == 1) {
        // DrawColumn writes the labels itself when there are several columns or pulses in the
        // traces, so its test and this one must change together. The top starts one row above the
        // content because the loop adds a row before it draws.
        int top = content.top() - rowHeight;
        for (std::size_t u = 0; u < Leads.size(); ++u) {
            if (!m_view.Superimposed || u % group == 0)
                top += rowHeight;
            const auto centred = [&](const QString& text, int y) {
                dc->drawText(QRect(0, y, client.width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, text);
            };
            const QString label = QString::fromStdString(Leads[u].m_label);
            if (m_view.Superimposed) {
                if (u % group == 0)
                    centred(QStringLiteral("Leads"), top + rowHeight / 2 + 2);
                // Names are stacked below the heading: in a group of 12, the lead with index 4
                // goes 5 text lines down.
                centred(label, top + rowHeight / 2 + 2 + static_cast<int>((u % std::max(1, m_view.LeadPerColumn)) % group + 1) * metrics.height());
            } else {
                centred(QStringLiteral("Lead ") + label, top + rowHeight / 2 - metrics.height());
            }
        }
    } else if (m_kind == RIGHT_PANEL && !pulseInto) {
        int top = content.top() - rowHeight;
        for (std::size_t u = 0; u < Leads.size(); ++u) {
            if (!m_view.Superimposed || u % group == 0)
                top += rowHeight;
            const ZEVO::CDataChannel<short>* channel = m_ecg->FindChannel(Leads[u]);
            // The row has already been counted, so a lead without a channel leaves its place empty
            // and the pulses below stay level with their traces.
            if (!channel)
                continue;
            DrawPulse(dc, QPoint(client.width() / 2, top + rowHeight / 2),
                      static_cast<int>(PUratio(channel) * channel->m_resolution), &m_pulse);
        }
    }
    dc->restore();
}

// Paints the grid first, then lead by lead the trace, its annotations and its pulse. A lead
// without a channel or samples still keeps its row, since the top moves on before that test. The
// pixel ratios are taken per channel, so leads with different sample rates or resolutions can
// share a column.
void CInternalView::DrawColumn(QPainter* dc, const QRect& client, const QRect& content)
{
    const int columns = ColumnCount(m_view);
    const int rows = RowsPerColumn(m_view);
    const int group = std::max(1, m_view.LeadPerColumn / columns);
    const bool pulseInto = m_view.Settings & CViewOptions::PULSE_INTO_ECG;
    const int rowHeight = RowHeight(client, content);
    const QFontMetrics metrics(dc->font());

    // The grid goes on from the previous column's, so its thick lines keep their rhythm.
    CGridOptions grid = m_grid;
    // The resolution label stays only in the panel whose kind number equals the column count. A
    // copy is changed because m_grid belongs to the owner.
    if (columns != m_kind)
        grid.ResolutionLabel.clear();
    QRect gridRect = client;
    if (m_kind > COLUMN_1 && m_grid.GridXThick > 0) {
        const double f = m_view.SecondsPerLead * 1000.0 / m_grid.GridXThick;
        const double n = std::trunc(f);
        const int w = client.width();
        const int fitted = f > 0.0 ? static_cast<int>(n * w / f + 0.5) : w;
        if (w != fitted)
            gridRect.setLeft(gridRect.left() - (w - fitted));
    }
    DrawGrid(dc, gridRect, m_view.SecondsPerLead, m_view.MilliVoltsPerLead, rows, &grid);

    const ZEVO::CLeadID global;
    int top = content.top() - rowHeight;
    int drawnInBand = 0;
    // Labels go on last, over every trace of the column.
    struct Label {
        int x, baseline;
        QString text;
    };
    std::vector<Label> labels;
    for (std::size_t u = 0; u < Leads.size(); ++u) {
        if (!m_view.Superimposed || u % group == 0) {
            top += rowHeight;
            drawnInBand = 0;
        }
        const QRect band(content.left(), top, content.width(), rowHeight);
        const ZEVO::CDataChannel<short>* channel = m_ecg->FindChannel(Leads[u]);
        if (!channel || channel->m_samples.empty())
            continue;
        const double ps = PSratio(channel), pu = PUratio(channel);
        const int xOffset = static_cast<int>(ps * channel->m_startOffset);
        const int slider = m_owner.verticalShift ? *m_owner.verticalShift : 0;
        const int ui = static_cast<int>(u);
        // Superimposed traces fan out in both directions: a slider at 4 gives the leads with index
        // 0 to 3 shifts of 0, -4, 8 and -12.
        const int shift = m_view.Superimposed ? slider * (ui % 2 == 0 ? ui : -ui) : 0;
        const CTraceSummary* summary = nullptr;
        if (m_owner.summaries) {
            const auto found = m_owner.summaries->find(channel);
            if (found != m_owner.summaries->end())
                summary = &found->second;
        }
        const short* first = channel->m_samples.data();
        DrawTrace(dc, band, first, first + channel->m_samples.size(), ps, pu, xOffset, shift, &m_signal, summary);

        // Superimposed leads share one set of annotations, drawn with the band's first lead;
        // separate rows get those of their own lead.
        if (m_view.ShowAnnotations && (!m_view.Superimposed || u % group == 0))
            DrawAnnotations(dc, band, m_view.Superimposed ? global : Leads[u]);

        const int millivolt = static_cast<int>(pu * channel->m_resolution);
        const int middle = band.top() + rowHeight / 2;
        if (pulseInto && m_kind == COLUMN_1) {
            // With a base length of 5, a width of -50 and 40 pixels per millivolt, the width
            // becomes 20 and the pulse is centred 15 pixels from the left edge. The label then
            // starts after the 30 pixels of pulseRoom.
            const int a = Resolved(m_pulse.BaseLength, millivolt), w = Resolved(m_pulse.PulseWidth, millivolt);
            DrawPulse(dc, QPoint(client.left() + a + w / 2, middle), millivolt, &m_pulse);
        }
        if (columns != 1 || pulseInto) {
            const int pulseRoom = pulseInto && m_kind == COLUMN_1
                                      ? Resolved(m_pulse.BaseLength, millivolt) * 2 + Resolved(m_pulse.PulseWidth, millivolt)
                                      : 0;
            const QString label = QString::fromStdString(Leads[u].m_label);
            if (m_view.Superimposed) {
                const int y = band.bottom() - metrics.height() - 2;
                // drawnInBand counts drawn leads, not indexes, so a missing lead neither
                // suppresses the heading nor leaves a gap among the names, which get 25 pixels
                // each.
                if (drawnInBand == 0)
                    labels.push_back({client.left() + 3 + pulseRoom, y + metrics.ascent(), QStringLiteral("Leads")});
                labels.push_back({client.left() + 3 + pulseRoom + metrics.horizontalAdvance(QStringLiteral("Leads ")) + 25 * drawnInBand,
                                  y + metrics.ascent(), label});
            } else {
                labels.push_back({client.left() + 3 + pulseRoom, middle + 2 + metrics.ascent(), QStringLiteral("Lead ") + label});
            }
        }
        if (m_kind > COLUMN_1 && !(m_view.Settings & CViewOptions::VERTICAL_SCROLLBAR)) {
            // Marks the column's left edge with a line about 0.4 millivolt high: 40 pixels per
            // millivolt give 16, so 8 up and 8 down from the middle.
            const int m = static_cast<int>(pu * channel->m_resolution * 0.4) / 2;
            dc->drawLine(client.left(), middle - m, client.left(), middle + m);
        }
        // The interval comes from a median recording, hence the cast. The test on u writes it
        // once, and its fixed position keeps it in the corner while the content scrolls.
        if (m_kind == COLUMN_1 && pulseInto && u == 0) {
            if (const auto* median = dynamic_cast<const ZEVO::CMedianECG*>(m_ecg)) {
                std::ostringstream text;
                text << "RR " << median->m_rrInterval << " ms";
                dc->save();
                QFont tahoma = MakeFont("Tahoma", -11);
                dc->setFont(tahoma);
                dc->drawText(0, QFontMetrics(tahoma).ascent(), QString::fromStdString(text.str()));
                dc->restore();
            }
        }
        ++drawnInBand;
    }
    // Separate rows got only their own lead's annotations in the loop, so the global ones are
    // drawn here, once, over the full content height.
    if (!m_view.Superimposed && m_view.GblAnnOnSupImpOFF && m_view.ShowAnnotations)
        DrawAnnotations(dc, content, global);
    for (const Label& label : labels)
        DrawLabel(dc, label.x, label.baseline, label.text);
}

// Draws the annotations of one lead or, for the code LEAD_NOT_PRESENT, the global ones. Those have
// no trace to sit on, so the first lead's channel supplies the scale and their calipers are
// centred in the band. Each annotation sets its pen inside a save and restore pair, so any way out
// after the save must restore.
void CInternalView::DrawAnnotations(QPainter* dc, const QRect& band, const ZEVO::CLeadID& lead)
{
    using namespace ZEVO::AnnotationMode;
    const bool isGlobal = lead.m_code == ZEVO::LeadSpecification::LEAD_NOT_PRESENT;
    const ZEVO::CDataChannel<short>* channel = isGlobal ? nullptr : m_ecg->FindChannel(lead);
    const ZEVO::CDataChannel<short>* firstChannel = Leads.empty() ? nullptr : m_ecg->FindChannel(Leads.front());
    const double ps = PSratio(isGlobal ? firstChannel : channel);
    const double pu = PUratio(isGlobal ? firstChannel : channel);
    const int middle = band.top() + band.height() / 2;
    // Calipers reach this far up and down: global ones span the band, a lead's span half of it
    // around the trace.
    const int h = isGlobal ? band.height() / 2 : band.height() / 4;
    const QFontMetrics metrics(dc->font());

    for (const auto& [annotation, options] : m_annotations) {
        // State 0 hides an annotation; state 1, tested at the end, marks it as selected.
        if (!annotation || options.State == 0)
            continue;
        // Lead match: equal codes; a custom lead only by its label, without regard to case.
        const ZEVO::CLeadID& own = annotation->m_lead;
        if (own.m_code != lead.m_code)
            continue;
        if (own.m_code == ZEVO::LeadSpecification::CUSTOM_LEAD && ZEVO::CompareNoCase(own.m_label, lead.m_label) != 0)
            continue;
        dc->save();
        dc->setPen(MakePen(0, 1, options.CaliperColor));
        const bool onset = IsSet(annotation->x1), offset = IsSet(annotation->x2);
        QRect highlight, region;
        QPolygon highlightPolygon;
        const ANNOTATION_MODE mode = annotation->m_id.m_mode;
        const auto sampleAt = [&](float time) -> int {
            if (!channel)
                return middle;
            // Times are sample positions and go to the nearest sample, 10.5 to 11. The index is
            // not tested here, so callers must have checked it against the sample count.
            const auto index = static_cast<std::size_t>(std::floor(time + 0.5f));
            const short value = channel->m_samples[index];
            if (value == ZEVO::CDataChannel<short>::MissingSample)
                return middle;
            return static_cast<int>(middle - pu * value);
        };
        const QString label = QString::fromStdString(annotation->m_id.m_label);
        if (mode == WAVE || mode == PACEMAKER_WAVES || mode == BEAT || mode == NOISE || mode == RHYTHM ||
            mode == MARKERS) {
            if (channel) {
                // One point past the end drops the whole annotation before sampleAt can index with
                // it. Of 5000 samples, 4999.4 rounds to 4999 and is drawn, while 4999.5 rounds to
                // 5000 and is not.
                const auto count = static_cast<double>(channel->m_samples.size());
                if ((onset && std::floor(annotation->x1 + 0.5) >= count) ||
                    (offset && std::floor(annotation->x2 + 0.5) >= count)) {
                    dc->restore();
                    continue;
                }
            }
            const double start = channel ? channel->m_startOffset : 0.0;
            const auto xAt = [&](float time) { return static_cast<int>(band.left() + ps * (start + time)); };
            int x1 = 0, y1 = middle, x2 = 0, y2 = middle;
            if (onset) {
                x1 = xAt(annotation->x1);
                y1 = sampleAt(annotation->x1);
                if (options.DisplayCaliper)
                    dc->drawLine(x1, y1 - h, x1, y1 + h);
            }
            if (offset) {
                x2 = xAt(annotation->x2);
                y2 = sampleAt(annotation->x2);
                if (options.DisplayCaliper)
                    dc->drawLine(x2, y2 - h, x2, y2 + h);
            }
            if (onset != offset) {
                const int x = onset ? x1 : x2, y = onset ? y1 : y2;
                // QRect includes both corners, so a single point gets a strip 11 pixels wide.
                highlight = QRect(QPoint(x - 5, band.top()), QPoint(x + 5, band.bottom()));
                if (options.DisplayLabel)
                    dc->drawText(x - metrics.horizontalAdvance(label) / 2,
                                 std::max(y - metrics.height() - h, band.top()) + metrics.ascent(), label);
            } else if (onset && offset) {
                // The shaded areas stay one pixel inside the calipers. Points no more than one
                // pixel apart make them empty, and the tests below then shade nothing.
                highlight = QRect(QPoint(x1 + 1, band.top()), QPoint(x2 - 1, band.bottom()));
                region = QRect(QPoint(x1 + 1, std::min(y1, y2) - h), QPoint(x2 - 1, std::max(y1, y2) + h - 1));
                if (options.DisplayLabel) {
                    const int labelTop = std::min(std::max(y1, y2) + h, band.bottom() - metrics.height());
                    dc->drawText((x1 + x2) / 2 - metrics.horizontalAdvance(label) / 2, labelTop + metrics.ascent(), label);
                }
            }
        } else if (mode == AMPLITUDE && onset && offset && !isGlobal && channel) {
            // A tenth of a second in pixels, so each mark is 0.2 seconds wide around its time. At
            // 0.5 pixels per sample and 500 samples per second f is 25, and time 200 in a band
            // starting at 0 gives a line from 75 to 125.
            const double f = ps * (channel->m_sampleRate / 10.0);
            QRect marks;
            for (const auto& [time, value] : {std::pair{annotation->x1, annotation->y1}, std::pair{annotation->x2, annotation->y2}}) {
                const int x0 = static_cast<int>(band.left() + ps * time - f);
                const int x1 = static_cast<int>(x0 + 2 * f);
                const int y = static_cast<int>(middle - pu * value);
                if (options.DisplayCaliper)
                    dc->drawLine(x0, y, x1, y);
                marks = marks.united(QRect(QPoint(x0, y), QPoint(x1, y)));
            }
            highlight = region = marks;
        } else if ((mode == TANGENT || mode == LEVEL) && onset && offset && !isGlobal && channel) {
            const QPoint p1(static_cast<int>(band.left() + ps * annotation->x1), static_cast<int>(middle - pu * annotation->y1));
            const QPoint p2(static_cast<int>(band.left() + ps * annotation->x2), static_cast<int>(middle - pu * annotation->y2));
            if (options.DisplayCaliper)
                dc->drawLine(p1, p2);
            const double dx = p2.x() - p1.x();
            // The selection area reaches 5 pixels to either side of the line. A nearly flat line
            // is widened vertically, because a sideways shift would leave hardly any area: 100
            // pixels across and 5 down is a slope of 0.05 and counts as flat. Testing dx first
            // keeps a vertical line from dividing by zero.
            const bool flat = dx != 0.0 && std::abs((p2.y() - p1.y()) / dx) < 0.1;
            const QPoint side = flat ? QPoint(0, 5) : QPoint(5, 0);
            highlightPolygon << p1 - side << p2 - side << p2 + side << p1 + side;
            if (options.DisplayLabel) {
                const int y = annotation->y1 >= 0 ? p1.y() - metrics.height() : p1.y();
                dc->drawText((p1.x() + p2.x()) / 2 - metrics.horizontalAdvance(label) / 2, y + metrics.ascent(), label);
            }
        }
        // Selection shading replaces the normal region shading; the rectangle serves the modes
        // that build no polygon.
        if (options.State == 1) {
            if (!highlightPolygon.isEmpty())
                ShadeRgn(dc, QRegion(highlightPolygon), m_selected.RegionColor);
            else if (!highlight.isEmpty())
                ShadeRect(dc, highlight, m_selected.RegionColor);
        } else if (options.DisplayRegion && mode != TANGENT && mode != LEVEL && region.isValid() && !region.isEmpty()) {
            ShadeRect(dc, region, options.RegionColor);
        }
        dc->restore();
    }
}

bool CInternalView::ScrollBy(QSize offset)
{
    bool moved = false;
    for (auto [bar, delta] : {std::pair{m_horizontal, offset.width()}, std::pair{m_vertical, offset.height()}}) {
        if (!bar || delta == 0)
            continue;
        // The target stops at the bar's end: with a maximum of 100, a step of 40 from 90 goes to
        // 100, and the same step again moves nothing, repaints nothing and returns false.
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
    // A null position ends the drag, as mouseMoveEvent scrolls only while one is set.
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
    // Old minus new position: a move 10 pixels to the right gives -10, which takes the horizontal
    // bar from 40 to 30 and the content 10 pixels to the right.
    const QPoint delta = StartPan - point;
    if (ScrollBy(QSize(delta.x(), delta.y())) && ColumnCount(m_view) == 1 && m_owner.panned)
        m_owner.panned();
    // Stored even when a bar is at its end, so turning back scrolls at once.
    StartPan = point;
}

void CInternalView::wheelEvent(QWheelEvent* event)
{
    if (!m_vertical)
        return;
    const int page = height();
    // Each wheel event scrolls by a full panel height, however far the wheel turned. The owner is
    // told afterwards even if the bar was already at its end.
    ScrollBy(QSize(0, event->angleDelta().y() <= 0 ? page : -page));
    if (m_owner.wheeled)
        m_owner.wheeled(); // the view keeps its main bar in step
}

} // namespace ZEVO::Graphics
