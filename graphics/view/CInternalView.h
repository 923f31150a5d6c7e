#pragma once

#include "ecgmodel/CECG.h"
#include "graphics/drawing/CTraceSummary.h"
#include "graphics/drawing/TraceGeometry.h"
#include "graphics/options/CAnnOptions.h"
#include "graphics/options/CArrowOptions.h"
#include "graphics/options/CGridOptions.h"
#include "graphics/options/CPulseOptions.h"
#include "graphics/options/CSignalOptions.h"
#include "graphics/options/CViewOptions.h"
#include "graphics/view/AnnotationIndex.h"
#include "graphics/view/CBaseECGView.h"
#include "graphics/view/ViewLayout.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QScrollBar;

namespace ZEVO::Graphics {

// Min/max summaries of the shown recording's leads, by channel; shared by the views that show it.
using CTraceSummaryMap = std::map<const ZEVO::CDataChannel<short>*, std::shared_ptr<const CTraceSummary>>;

// One panel of the ECG view: a side panel (lead labels or calibration pulses) or an ECG column
// with grid, traces, annotations, pulses and labels. It keeps no options of its own: it reads
// the owner's records, so a change there shows at the next paint.
class CInternalView : public QWidget
{
public:
    // What the panel asks its owner while it paints and when the mouse moves over it.
    struct Owner {
        const int* verticalShift = nullptr;     // the "Vertical Shift" slider, pixels per lead
        const bool* panMode = nullptr;          // pan drags scroll the panel
        const CTraceSummaryMap* summaries = nullptr;
        // The leads whose summaries a worker is making: a paint leaves out the trace of one that
        // would read many samples without it, and is made again when the summary comes.
        const std::set<const ZEVO::CDataChannel<short>*>* summariesComing = nullptr;
        // True while a picture is taken for the printer: every trace is drawn, from the samples
        // where its summary has not come.
        const bool* drawEveryTrace = nullptr;
        AnnotationIndexes* annotationIndexes = nullptr; // of the owner's map, shared by its panels
        std::function<void(QMouseEvent*)> mouse; // every press, release and move, for the calipers
        std::function<void()> panned;            // after a pan drag moved a one-column panel
        std::function<void()> wheeled;           // after the wheel scrolled the panel
    };

    CInternalView(const CViewOptions& view, const CSignalOptions& signal, const CGridOptions& grid,
                  const CArrowOptions& arrow, const CPulseOptions& pulse, const QSize& contentSize,
                  const CAnnotationOptionsMap& annotations, const CAnnOptions& selected, QScrollBar* vertical,
                  QScrollBar* horizontal, VIEW_TYPE kind, Owner owner, QWidget* parent = nullptr);
    ~CInternalView() override;

    // Both forget the polylines of the last paint: a new recording may reuse the old one's memory.
    // The lookup of the annotations follows the map by itself.
    void Display(ZEVO::CECG* ecg)
    {
        m_ecg = ecg;
        m_traces.clear();
    }
    void Clear()
    {
        m_ecg = nullptr;
        m_traces.clear();
    }
    ZEVO::CECG* GetECG() const { return m_ecg; }
    VIEW_TYPE Kind() const { return m_kind; }

    // Paints the panel as the widget shows it; with an area, only what lies in it (a partial repaint).
    void Draw(QPainter* dc);
    void Draw(QPainter* dc, const QRect& area);

    double PSratio(const ZEVO::CDataChannel<short>* channel) const;
    double PUratio(const ZEVO::CDataChannel<short>* channel) const;
    double PSratio(const ZEVO::CLeadID& lead) const;
    double PUratio(const ZEVO::CLeadID& lead) const;

    // What the last paint put where: the rectangles of the lead labels (legend lines included), and
    // how many leads' polylines were worked out since the panel was made (the others came from
    // the previous paint).
    const std::vector<QRect>& LabelAreas() const { return m_labelAreas; }
    // The lead (index into Leads) of each label area: a legend's lines belong to its band's first lead.
    const std::vector<std::size_t>& LabelLeads() const { return m_labelLeads; }
    std::size_t PolylineBuilds() const { return m_polylineBuilds; }
    // How many samples the panel's paints read to work out traces without a summary since the
    // panel was made (those that lie in view; a summary spares reading most of a dense strip's).
    std::size_t SamplesWalked() const { return m_samplesWalked; }
    // How many leads' traces the last paint left out while their summaries were being made.
    std::size_t TracesAwaited() const { return m_tracesAwaited; }
    // How many lines the annotations' marks of the last paint drew.
    std::size_t MarkLines() const { return m_markLines; }
    // Where the last paint wrote the representative beats' RR interval; empty when it wrote none.
    const QRect& RRArea() const { return m_rrArea; }
    // The polylines kept for the lead of Leads at that index, in the panel's pixels, as the last
    // paint that worked them out made them; null when none are kept.
    const TracePolylines* KeptPolylines(std::size_t lead) const
    {
        return lead < m_traces.size() && m_traces[lead].data ? &m_traces[lead].polylines : nullptr;
    }

    // Moves the scroll positions, limited to the bars' ranges; true when either moved.
    bool ScrollBy(QSize offset);

    std::vector<ZEVO::CLeadID> Leads; // this panel's leads, top to bottom; set by the owner

    // The mouse position where a pan drag started or last moved; (0, 0): no drag. Shared by all.
    static QPoint StartPan;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // A lead's polylines as the last paint drew them, kept while its data, scale and strip stay.
    struct CachedTrace {
        const short* data = nullptr;
        std::size_t size = 0;
        const CTraceSummary* summary = nullptr;
        TraceScale scale;
        TracePolylines polylines;
        QRect bounds; // of every point of the polylines
    };
    const CachedTrace& Polylines(std::size_t lead, const ZEVO::CDataChannel<short>& channel, const TraceScale& scale,
                                 const CTraceSummary* summary);

    void DrawColumn(QPainter* dc, const QRect& client, const QRect& content, const QRect& area);
    // Draws the annotations of lead (the global lead: those of no particular lead) that can show in area.
    void DrawAnnotations(QPainter* dc, const QRect& band, const ZEVO::CLeadID& lead, const QRect& area);
    const AnnotationIndex& AnnotationsOf(const ZEVO::CLeadID& lead);

    VIEW_TYPE m_kind;
    const CViewOptions& m_view;
    const CSignalOptions& m_signal;
    const CGridOptions& m_grid;
    const CArrowOptions& m_arrow;
    const CPulseOptions& m_pulse;
    const QSize& m_contentSize;
    const CAnnOptions& m_selected;
    const CAnnotationOptionsMap& m_annotations;
    QScrollBar* m_vertical;
    QScrollBar* m_horizontal;
    ZEVO::CECG* m_ecg = nullptr;
    Owner m_owner;
    std::vector<CachedTrace> m_traces; // by lead of this panel
    // The shown annotations by lead: the owner's, shared by its panels, or the panel's own.
    AnnotationIndexes m_ownAnnotationIndexes;
    AnnotationIndexes* m_annotationIndexes = &m_ownAnnotationIndexes;
    std::vector<QRect> m_labelAreas;
    std::vector<std::size_t> m_labelLeads;
    QRect m_rrArea;
    std::size_t m_polylineBuilds = 0;
    std::size_t m_samplesWalked = 0;
    std::size_t m_tracesAwaited = 0;
    std::size_t m_markLines = 0;
};

} // namespace ZEVO::Graphics
