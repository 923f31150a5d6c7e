#pragma once

#include "graphics/options/ViewOptionsFile.h"
#include "graphics/view/AnnotationSelection.h"
#include "graphics/view/CBaseECGView.h"
#include "graphics/view/CCalipers.h"
#include "graphics/view/CInternalView.h"
#include "graphics/view/ViewLayout.h"

#include <boost/signals2/signal.hpp>

#include <QRect>
#include <QSize>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

class CCustomDrawSliderCtrl;
class CxSkinButton;
class QComboBox;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QScrollBar;

namespace ZEVO::Graphics {

// The ECG view the pages embed: one recording (a rhythm ECG or its representative beats) on
// calibrated paper in one to four columns, with calipers, time rulers, scroll bars and a toolbar.
// The recording and its annotations are not owned: the caller keeps them alive while shown.
class CExternalView : public CBaseECGView
{
public:
    explicit CExternalView(const QString& applicationName = QString(), const QString& applicationVersion = QString(),
                           QWidget* parent = nullptr);
    ~CExternalView() override;

    // Builds the toolbar, panels, scroll bars and calipers; later calls do nothing.
    void OnInitialUpdate();
    // Stops the summary workers of every view. The pages keep their views to the very end of the
    // process, past the documents and the readers that made them, so this runs when the
    // application ends.
    static void StopAllSummaries();
    // The annotation settings of the views of the process, each different one once with the
    // number of views that have it (GUI thread): those with which a recording's annotations may
    // be shown (AnnotationSelection::Prepare).
    static std::vector<std::pair<CAnnModeOptions, std::size_t>> AnnotationModesOfViews();

    using CBaseECGView::Display;
    void Display(ZEVO::CECGAnnotationSet* annotationSet) override;
    void Display(ZEVO::CECG* ecg, bool rhythm) override;
    virtual void Display(ZEVO::CECGAnnotationSet* annotationSet, ZEVO::CECGAnnotation* selected);
    virtual void Display(ZEVO::CECG* ecg, bool rhythm, ZEVO::CECG* other);
    void Clear() override;
    // Clears the view and writes text (plain, wrapped to the view) where a recording is drawn,
    // until the next Clear or recording: why there is no recording to show.
    void ShowNotice(const QString& text);
    // Empty while no notice is shown (a recording is, or nothing).
    const QString& Notice() const { return m_notice; }

    // The options file: 1 done, 0 failed (a line on the debug trace; the options stay as they were).
    int Serialize(const std::string& path);
    // The same; on failure reason gets the error's text.
    int Serialize(const std::string& path, std::string& reason);
    int Deserialize(const std::string& path);

    void UpdateView(int erase);
    // A vertical scroll as if from the main bar (code as QAbstractSlider::SliderAction, or
    // SB_THUMBTRACK = 5 with a position); raises no signal.
    void VScroll(unsigned code, unsigned position);
    // 0 voltage caliper on, 1 time caliper on, 3 voltage off, 4 time off.
    void CreateMeasureCalipers(int which);

    float GetMaxLengthSec() const;
    int GetMaxLengthPixel() const;
    QRect GetInternalViewRect(int index);

    // The modal "Settings Dialog": display, annotation, signal and grid pages on the view's options; OK applies
    // every page (a page that refuses keeps the dialog open on it), Cancel changes nothing.
    void ShowOptionsDialog();

    // Print preparation: the view's picture (less the toolbar) into a private temporary BMP file,
    // the printer turned to landscape and limited to page 1. False when no picture was written.
    bool OnPreparePrinting(QPrinter* printer);
    // Prints the prepared picture stretched over the page with its caption lines, then removes the
    // file; prints nothing without a preparation.
    void OnPrint(QPrinter* printer);
    // The print button: preparation, the print dialog, and the print when the dialog is confirmed.
    void OnFilePrint();
    // Prints the view's picture on one landscape page with its caption lines (both steps above).
    void PrintScreenshot(QPrinter* printer);
    // Answers the print dialog in its place (tests): true prints on the printer as set up.
    std::function<bool(QPrinter*)> PrintDialogHook;
    // The popup menu of the view: one item "Options" (object name 32785) that opens the settings.
    QMenu* ContextMenu() const { return m_contextMenu; }

    CInternalView* Panel(int kind) const { return m_panels[static_cast<std::size_t>(kind)]; }
    // The trace summaries built so far for the shown recording's leads.
    const CTraceSummaryMap& Summaries() const { return m_summaries; }
    // How many times the view walked a whole annotation set itself, and made a lookup by time of
    // a lead's annotations (walks prepared elsewhere, and their lookups, are taken, not made).
    std::size_t AnnotationWalks() const { return m_annotationSelection.Walks(); }
    std::size_t AnnotationIndexesMade() const { return m_annotationIndexes.Made(); }
    QWidget* Toolbar() const { return m_toolbar; }
    // As wide as shows every control of the toolbar whole, with the information box (or the
    // shift slider in its place) InformationBoxLeast pixels wide, beside a main vertical bar.
    QSize minimumSizeHint() const override;
    static constexpr int InformationBoxLeast = 150;

    boost::signals2::signal<void()> SignalBeatToggled;
    boost::signals2::signal<void()> SignalViewChanged;
    boost::signals2::signal<void(unsigned, unsigned)> SignalVScroll;

    bool PanMode = false;
    ZEVO::CECG* OtherECG = nullptr;
    CCalipers* Calipers = nullptr;
    QSize ContentSize;

    // Toolbar controls (object names are their command ids).
    QComboBox* LeadCombo = nullptr;      // 317
    QComboBox* SecondsCombo = nullptr;   // 318
    QComboBox* MilliVoltCombo = nullptr; // 319
    CxSkinButton* OverlapButton = nullptr;    // 320
    CxSkinButton* Layout3x4Button = nullptr;  // 321
    CxSkinButton* Layout6x2Button = nullptr;  // 322
    CxSkinButton* Layout12x1Button = nullptr; // 323
    CxSkinButton* PanButton = nullptr;        // 324
    CxSkinButton* AnnotationsButton = nullptr; // 325
    CxSkinButton* TimeCaliperButton = nullptr;    // 326
    CxSkinButton* VoltageCaliperButton = nullptr; // 327
    CxSkinButton* MedianButton = nullptr;     // 329
    CxSkinButton* PrintButton = nullptr;      // 57607
    CxSkinButton* OptionsButton = nullptr;    // 316
    QPlainTextEdit* TextField = nullptr;
    CCustomDrawSliderCtrl* ShiftSlider = nullptr; // 328

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    void InitToolbar(int width);
    void ShowToolbar(bool show);
    void Invalidate(int erase);
    void CalcDisplaySeconds();
    void CalcDisplayMVolt();
    void OnChangeLeadDisplayOptions();
    void OnChangeSecondDisplayOptions();
    void OnChangeMillivoltDisplayOptions();
    void OnClickLayout(float seconds, int leads, short columns);
    void OnClickMedian();
    void AfterCommand();

private:
    CViewOptionsFile OptionsFile() const;
    void CreateToolbar();
    // Widens the seconds and millivolt boxes to their items and moves the later controls along.
    void PlaceChoiceBoxes();
    void Relayout();
    void RebuildDisplayedLeads();
    // The rhythm or representative-beat options, whichever are in force.
    CViewOptions& ModeOptions();
    // Copies the current options into the mode's.
    void StoreModeOptions();
    // Shows the set's annotations with selected marked (null: none), changing only what differs
    // from the last time this set was shown.
    void ShowAnnotations(ZEVO::CECGAnnotationSet& set, const ZEVO::CECGAnnotation* selected);
    // Starts building the trace summaries of the shown leads on a worker thread; each arrives on
    // the GUI thread as it is done and the view repaints. Until then a lead is drawn from its
    // samples where few of them are in view, and waits for its summary where many are.
    // The worker shares the leads it reads, so a recording dropped while it runs (a document
    // unloaded, the pool cleared) stays readable until it stops. A lead whose summary the view
    // holds already (it showed the recording before) keeps it.
    void BuildSummaries();
    // Stops the worker (it ends after the lead it builds) and waits for it.
    void StopSummaries();
    // The ECG column under a point of the view, or the nearest one (0 when no column is shown).
    int ColumnAt(QPoint point, bool nearest) const;
    // The recorded part of the column under (or nearest to) a point of the view, in view coordinates.
    QRect RecordedArea(QPoint point) const;
    // Whether the lead drawn under a point of the view has a recorded sample at that time.
    bool HasSampleAt(QPoint point) const;

    bool m_initialised = false;
    QString m_notice;
    ViewLayout m_layout;
    QWidget* m_toolbar = nullptr;
    std::array<CInternalView*, 6> m_panels{};
    std::array<QScrollBar*, 6> m_panelVertical{};
    std::array<QScrollBar*, 6> m_panelHorizontal{};
    QScrollBar* m_mainVertical = nullptr;
    QScrollBar* m_mainHorizontal = nullptr;
    QMenu* m_contextMenu = nullptr;
    std::string m_screenshotFile; // the picture of the last print preparation; empty when none
    int m_shift = 0;
    int m_choiceBoxesGrown = 0; // pixels the seconds and millivolt boxes are wider than at first
    CTraceSummaryMap m_summaries;
    // The leads the worker summarises whose summaries have not come yet (GUI thread).
    std::set<const ZEVO::CDataChannel<short>*> m_summariesComing;
    bool m_drawEveryTrace = false; // while the picture for the printer is taken
    // Every summary the view holds, the shown ones and those of the recording it showed last
    // (kept through a Clear while the leads live), with the lead each was built from: a summary
    // is used again only for that very lead, never for another made at its address.
    struct HeldSummary {
        std::weak_ptr<const ZEVO::CDataChannel<short>> lead;
        std::shared_ptr<const CTraceSummary> summary;
    };
    std::vector<HeldSummary> m_heldSummaries;
    AnnotationIndexes m_annotationIndexes; // of AnnotationOptions, shared by the panels
    AnnotationSelection m_annotationSelection; // how AnnotationOptions was built, for the next selection
    std::thread m_summaryWorker;
    std::atomic<bool> m_stopSummaries{false};
    unsigned m_summaryRun = 0; // numbers the builds, so that a late summary of an earlier one is dropped
};

} // namespace ZEVO::Graphics
