#pragma once

#include "ecgmodel/CECG.h"
#include "graphics/CAnnOptions.h"
#include "graphics/CArrowOptions.h"
#include "graphics/CBaseECGView.h"
#include "graphics/CGridOptions.h"
#include "graphics/CPulseOptions.h"
#include "graphics/CSignalOptions.h"
#include "graphics/CTraceSummary.h"
#include "graphics/CViewOptions.h"
#include "graphics/ViewLayout.h"

#include <QPoint>
#include <QSize>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QScrollBar;

namespace ZEVO::Graphics {

// Min/max summaries of the shown recording's leads, by channel; owned by the view.
using CTraceSummaryMap = std::map<const ZEVO::CDataChannel<short>*, CTraceSummary>;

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
        std::function<void(QMouseEvent*)> mouse; // every press, release and move, for the calipers
        std::function<void()> panned;            // after a pan drag moved a one-column panel
        std::function<void()> wheeled;           // after the wheel scrolled the panel
    };

    CInternalView(const CViewOptions& view, const CSignalOptions& signal, const CGridOptions& grid,
                  const CArrowOptions& arrow, const CPulseOptions& pulse, const QSize& contentSize,
                  const CAnnotationOptionsMap& annotations, const CAnnOptions& selected, QScrollBar* vertical,
                  QScrollBar* horizontal, VIEW_TYPE kind, Owner owner, QWidget* parent = nullptr);
    ~CInternalView() override;

    void Display(ZEVO::CECG* ecg) { m_ecg = ecg; }
    void Clear() { m_ecg = nullptr; }
    ZEVO::CECG* GetECG() const { return m_ecg; }
    VIEW_TYPE Kind() const { return m_kind; }

    // Paints the panel as the widget shows it.
    void Draw(QPainter* dc);

    double PSratio(const ZEVO::CDataChannel<short>* channel) const;
    double PUratio(const ZEVO::CDataChannel<short>* channel) const;
    double PSratio(const ZEVO::CLeadID& lead) const;
    double PUratio(const ZEVO::CLeadID& lead) const;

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
    void DrawColumn(QPainter* dc, const QRect& client, const QRect& content);
    void DrawAnnotations(QPainter* dc, const QRect& band, const ZEVO::CLeadID& lead);
    int RowHeight(const QRect& client, const QRect& content) const;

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
};

} // namespace ZEVO::Graphics
