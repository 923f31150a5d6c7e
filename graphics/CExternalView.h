#pragma once

#include "graphics/CBaseECGView.h"
#include "graphics/CCalipers.h"
#include "graphics/CInternalView.h"
#include "graphics/ViewLayout.h"
#include "graphics/ViewOptionsFile.h"

#include <boost/signals2/signal.hpp>

#include <QRect>
#include <QSize>

#include <array>
#include <string>

class CCustomDrawSliderCtrl;
class CxSkinButton;
class QComboBox;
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

    using CBaseECGView::Display;
    void Display(ZEVO::CECGAnnotationSet* annotationSet) override;
    void Display(ZEVO::CECG* ecg, bool rhythm) override;
    virtual void Display(ZEVO::CECGAnnotationSet* annotationSet, ZEVO::CECGAnnotation* selected);
    virtual void Display(ZEVO::CECG* ecg, bool rhythm, ZEVO::CECG* other);
    void Clear() override;

    // The options file: 1 done, 0 failed (a line on the debug trace; the options stay as they were).
    int Serialize(const std::string& path);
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

    // Prints the view's picture on one landscape page with its caption lines.
    void PrintScreenshot(QPrinter* printer);

    CInternalView* Panel(int kind) const { return m_panels[static_cast<std::size_t>(kind)]; }
    QWidget* Toolbar() const { return m_toolbar; }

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
    void RecurseAnnotations(const ZEVO::CECGAnnotation* selected, ZEVO::CECGAnnotationSet& set,
                            ZEVO::CECGAnnotationSet::sibling_iterator position, bool insideSelected);

private:
    CViewOptionsFile OptionsFile() const;
    void CreateToolbar();
    void Relayout();
    void RebuildDisplayedLeads();
    void BuildSummaries();

    bool m_initialised = false;
    ViewLayout m_layout;
    QWidget* m_toolbar = nullptr;
    std::array<CInternalView*, 6> m_panels{};
    std::array<QScrollBar*, 6> m_panelVertical{};
    std::array<QScrollBar*, 6> m_panelHorizontal{};
    QScrollBar* m_mainVertical = nullptr;
    QScrollBar* m_mainHorizontal = nullptr;
    int m_shift = 0;
    CTraceSummaryMap m_summaries;
};

} // namespace ZEVO::Graphics
