/*
 * Builds the interactive ECG view: toolbar, side and column panels with scroll bars, caliper
 * overlay, options files and printing. Display stores the recording, starts a worker thread that
 * summarises long leads, shows the annotations and ends in Relayout, which derives panel
 * rectangles, scroll ranges and caliper scales from DisplayOptions. Toolbar commands change
 * DisplayOptions and mostly pass through AfterCommand to the same Relayout, while InitToolbar
 * copies DisplayOptions to the record of the mode shown. The worker hands its results to the GUI
 * thread as queued calls and is joined before the recording changes or the view ends.
 */
#include "graphics/view/CExternalView.h"

#include "controls/CCustomDrawSliderCtrl.h"
#include "controls/CxSkinButton.h"
#include "core/DebugTrace.h"
#include "core/TempFiles.h"
#include "ecgmodel/CMedianECG.h"
#include "graphics/drawing/BitmapFunctions.h"
#include "graphics/drawing/DrawingPrimitives.h"
#include "graphics/drawing/PaintHelpers.h"
#include "graphics/options/CAnnOptionsDlg.h"
#include "graphics/options/CDisplayOptionsDlg.h"
#include "graphics/options/CGridOptionsDlg.h"
#include "graphics/options/CSignalOptionsDlg.h"
#include "graphics/options/ViewOptionsFile.h"
#include "graphics/report/CReportPrinter.h"
#include "graphics/view/ToolbarSkins.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPrintDialog>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextOption>
#include <QPrinter>
#include <QScrollBar>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <boost/format.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace ZEVO::Graphics {

namespace {

constexpr int ToolbarHeight = 28;
constexpr int RulerHeight = 12;
constexpr int ChoiceBoxWidth = 90; // the narrowest a seconds or millivolt box gets
constexpr int ShiftSliderWidth = 220; // where the toolbar has room for it

// The text of a seconds or millivolt choice: the shortest decimal that reads back as the very
// value the item holds, never in exponent form (a day reads 86400 seconds, a value worked out
// from the paper 11.36364 mvolts, a long Holter day 999999 seconds).
QString ChoiceText(float value, const char* unit)
{
    // The largest float takes 39 digits in fixed form, so 64 characters are enough. Should
    // to_chars fail, the start of the buffer also serves as its end and the text holds the unit
    // alone.
    char digits[64];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    std::string text(digits, written.ec == std::errc() ? written.ptr : digits);
    text += ' ';
    text += unit;
    // The plural starts above one: "0.5 second", "1 second", "1.2 seconds".
    if (value > 1.0f)
        text += 's';
    return QString::fromStdString(text);
}

// Each item holds its value itself, so that the value chosen is the value shown, at any size.
void FillChoices(QComboBox* combo, const std::vector<float>& choices, float current, const char* unit)
{
    combo->clear();
    int index = -1;
    for (float value : choices) {
        // Exact comparison of floats works because the choices are kept as values and not read
        // back from their texts. Of equal choices the first is selected.
        if (index < 0 && value == current)
            index = combo->count();
        combo->addItem(ChoiceText(value, unit), value);
    }
    // A value outside the choices gets an item of its own at the end, so the box can show what is
    // in force: with choices 0.5 and 1 and a current value of 1.2, the third item is added and
    // selected.
    if (index < 0) {
        index = combo->count();
        combo->addItem(ChoiceText(current, unit), current);
    }
    combo->setCurrentIndex(index);
}

// The width at which the box shows its longest item whole, as its style frames it.
int WidthForItems(const QComboBox& box)
{
    int text = 0;
    for (int i = 0; i < box.count(); ++i)
        text = std::max(text, box.fontMetrics().horizontalAdvance(box.itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(&box);
    const QSize contents(text, box.fontMetrics().height());
    return box.style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, &box).width();
}

// A toolbar button with its skin; the layout buttons carry their caption, the others a symbol.
CxSkinButton* MakeButton(QWidget* parent, int id, int x, const QString& caption, const char* tooltip, bool check)
{
    // Ids 321 to 323 are the three layout buttons, 28 pixels wide instead of 20. For other ids the
    // caption passed in is dropped and the skin, chosen by the id, tells them apart.
    const bool layout = id >= 321 && id <= 323;
    auto* button = new CxSkinButton(layout ? caption : QString(), parent);
    button->setObjectName(QString::number(id));
    const int width = layout ? 28 : 20, height = 19;
    button->setGeometry(x, 1, width, height);
    const ToolbarSkin skin = MakeToolbarSkin(id, width, height);
    button->SetSkin(skin.normal, skin.pressed, skin.hover, skin.disabled, QImage(), skin.mask);
    button->SetToolTipText(QString::fromUtf8(tooltip));
    button->setCheckable(check);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The leads' summaries that a view holds or a worker builds, by channel: two views of one recording
// (the graphics page and a comparison pane) hold one summary of each lead between them, not two.
struct SharedSummaries {
    // The summary is held weakly: the views own it, and the entry expires with the last of them.
    // While building is set there is no summary yet, and the flag keeps the entry from being swept
    // away as expired.
    struct Entry {
        // The lead itself: a lead freed and another made at its address is summarised anew.
        std::weak_ptr<const ZEVO::CDataChannel<short>> lead;
        const short* data = nullptr; // the samples summarised: a lead that moved is summarised anew
        std::size_t size = 0;
        std::weak_ptr<const CTraceSummary> summary;
        bool building = false;
    };
    // Guards entries and what is in them. It is released while a summary is computed, so that
    // workers busy with different leads do not hold each other up.
    std::mutex mutex;
    std::condition_variable built;
    std::map<const ZEVO::CDataChannel<short>*, Entry> entries;
};

SharedSummaries& Shared()
{
    // Made at the first call; the language guarantees that this happens once even when two workers
    // arrive together.
    static SharedSummaries shared;
    return shared;
}

// The summary of lead: the one another view holds, the one another worker builds (waited for), or
// a new one. Null when stop is raised while it waits.
std::shared_ptr<const CTraceSummary> SummaryOf(const std::shared_ptr<const ZEVO::CDataChannel<short>>& lead,
                                               const std::atomic<bool>& stop)
{
    // Works in three steps: claim the entry under the lock, compute without it, publish under it
    // again. Since the entry can change hands in the middle step, the last one checks it anew.
    SharedSummaries& shared = Shared();
    const short* data = lead->m_samples.data();
    const std::size_t size = lead->m_samples.size();
    std::unique_lock lock(shared.mutex);
    for (;;) {
        // Drops the entries that no view uses any more. One being built has an empty summary
        // pointer, which also counts as expired, hence the test of building.
        std::erase_if(shared.entries, [](const auto& entry) {
            return !entry.second.building && entry.second.summary.expired();
        });
        // Looked up again on each turn, because the wait below gives up the lock and another
        // worker may erase the entry meanwhile. A lead not seen before gets an empty entry here,
        // which fails the comparison and is claimed further down.
        SharedSummaries::Entry& entry = shared.entries[lead.get()];
        if (entry.lead.lock() == lead && entry.data == data && entry.size == size) {
            if (std::shared_ptr<const CTraceSummary> held = entry.summary.lock())
                return held;
            if (entry.building) {
                if (stop)
                    return nullptr;
                // Raising stop does not signal built, so the wait is cut into short pieces: a
                // stopped worker notices within about 10 milliseconds, and StopSummaries, which
                // joins it on the GUI thread, is not held up until the other worker's summary is
                // done.
                shared.built.wait_for(lock, std::chrono::milliseconds(10));
                continue;
            }
        }
        // Claims the entry; workers asking for the same samples now wait. A claim made for samples
        // that have since moved is overwritten, and its builder finds the mismatch when it comes
        // to publish.
        entry = SharedSummaries::Entry{lead, data, size, {}, true};
        break;
    }
    lock.unlock();
    std::shared_ptr<const CTraceSummary> summary;
    try {
        summary = std::make_shared<const CTraceSummary>(data, size);
    } catch (...) {
        // The claim is withdrawn before the error goes on. A waiting worker then finds no entry
        // and tries the summary itself, instead of waiting for a result that no longer comes.
        lock.lock();
        shared.entries.erase(lead.get());
        shared.built.notify_all();
        throw;
    }
    lock.lock();
    SharedSummaries::Entry& entry = shared.entries[lead.get()];
    // While the lock was open the entry may have been claimed for other samples or erased. In that
    // case the summary is not published, but the caller still gets it.
    if (entry.lead.lock() == lead && entry.data == data && entry.size == size) {
        entry.summary = summary;
        entry.building = false;
    }
    shared.built.notify_all();
    return summary;
}

// The share that keeps set alive, when it is one of the recording's annotation sets.
std::shared_ptr<const ZEVO::CECGAnnotationSet> OwnerIn(const ZEVO::CECG* ecg, const ZEVO::CECGAnnotationSet* set)
{
    // Compares addresses, not contents: a set that belongs to another recording, or to none, gives
    // null even when it holds equal annotations.
    if (ecg)
        for (const auto& held : ecg->m_annotationSets)
            if (held.get() == set)
                return held;
    return nullptr;
}

// The views of the process (GUI thread only). The application's end stops their summary workers:
// from the destructor of the application object, and failing that, since this object is made
// with the first view, after any document of the pool it shows and before the pool goes.
struct LiveViews {
    std::set<CExternalView*> views;
    QCoreApplication* stopsWith = nullptr; // the application whose end stops the workers
    ~LiveViews();
};

LiveViews& Views()
{
    static LiveViews live;
    return live;
}

// A plain function, because qAddPostRoutine takes a function pointer without any context.
void StopAtApplicationEnd()
{
    CExternalView::StopAllSummaries();
}

LiveViews::~LiveViews()
{
    StopAtApplicationEnd();
}

} // namespace

CExternalView::CExternalView(const QString& applicationName, const QString& applicationVersion, QWidget* parent)
    : CBaseECGView(parent)
{
    setObjectName(QStringLiteral("Base ECG View"));
    ApplicationName = applicationName;
    ApplicationVersion = applicationVersion;
    PulseOptions.PulseWidth = 20;
    PulseOptions.BaseLength = 5;
    DisplayOptionsRhythm.MilliVoltsPerLead = 2.0f;
    DisplayOptionsRhythm.SecondsPerLead = 10.0f;
    DisplayOptionsRhythm.LeadPerColumn = 12;
    DisplayOptionsRhythm.Columns = 1;
    DisplayOptionsRhythm.Superimposed = false;
    DisplayOptionsRepBeat.MilliVoltsPerLead = 5.0f;
    DisplayOptionsRepBeat.SecondsPerLead = 1.2f;
    DisplayOptionsRepBeat.LeadPerColumn = 12;
    DisplayOptionsRepBeat.Columns = 1;
    DisplayOptionsRepBeat.Superimposed = true;
    DisplayOptionsRepBeat.SecondChoices = {0.5f, 1.0f, 1.2f, 2.0f, 2.4f};
    // The base class copied the rhythm record before the values above were set, so it is copied
    // again.
    DisplayOptions = DisplayOptionsRhythm;
    LiveViews& live = Views();
    live.views.insert(this);
    // Registered once for each application object the views meet: further views under the same
    // application find it in stopsWith and add no second routine.
    if (QCoreApplication* application = QCoreApplication::instance(); application && live.stopsWith != application) {
        live.stopsWith = application;
        qAddPostRoutine(&StopAtApplicationEnd);
    }
    OnInitialUpdate();
}

CExternalView::~CExternalView()
{
    // The worker uses this object's members, so it is joined before any of them is destroyed; a
    // std::thread destroyed while still joinable would also end the process. Results already
    // queued for the view are dropped by Qt with the object. A screenshot that was prepared but
    // not printed is removed here.
    Views().views.erase(this);
    StopSummaries();
    if (!m_screenshotFile.empty())
        std::remove(m_screenshotFile.c_str());
}

void CExternalView::OnInitialUpdate()
{
    // The constructor already comes through here, so a later call from an owner does nothing
    // instead of making a second set of controls.
    if (m_initialised)
        return;
    m_initialised = true;
    PulseOptions.rgbColor = 0;
    PulseOptions.bShaded = false;
    CreateToolbar();
    for (int kind = LEFT_PANEL; kind <= RIGHT_PANEL; ++kind) {
        const auto k = static_cast<std::size_t>(kind);
        m_panelVertical[k] = new QScrollBar(Qt::Vertical, this);
        // The names count on in pairs by kind: kind 1 gets 32788 for its vertical and 32789 for
        // its horizontal bar. The two main bars, named further down, use 32798 and 32799, so the
        // pairs must end below those.
        m_panelVertical[k]->setObjectName(QString::number(32786 + 2 * kind));
        m_panelHorizontal[k] = new QScrollBar(Qt::Horizontal, this);
        m_panelHorizontal[k]->setObjectName(QString::number(32787 + 2 * kind));
        m_panelVertical[k]->hide();
        m_panelHorizontal[k]->hide();
        CInternalView::Owner owner;
        // The panels receive pointers to the view's members, so a new shift, pan mode or summary
        // reaches them without a call; what they need is a repaint.
        owner.verticalShift = &m_shift;
        owner.panMode = &PanMode;
        owner.summaries = &m_summaries;
        owner.summariesComing = &m_summariesComing;
        owner.drawEveryTrace = &m_drawEveryTrace;
        owner.annotationIndexes = &m_annotationIndexes;
        owner.mouse = [this](QMouseEvent* event) {
            // The overlay is made after the panels in this function, hence the test. Positions go
            // out in screen coordinates because each panel has an origin of its own; the overlay
            // maps them to its own. Anything but a press or a release counts as a move.
            if (!Calipers)
                return;
            const QPoint global = event->globalPosition().toPoint();
            if (event->type() == QEvent::MouseButtonPress)
                Calipers->ButtonDown(global);
            else if (event->type() == QEvent::MouseButtonRelease)
                Calipers->ButtonUp(global);
            else
                Calipers->MouseMove(global);
        };
        owner.wheeled = [this]() {
            // The main bar, and with it the side panels, follows a single column.
            if (m_mainVertical->isVisible() && ColumnCount(DisplayOptions) == 1)
                m_mainVertical->setValue(m_panelVertical[COLUMN_1]->value());
        };
        owner.panned = [this]() {
            // Both side panels and the main bars follow a one-column pan.
            const int v = m_panelVertical[COLUMN_1]->value(), h = m_panelHorizontal[COLUMN_1]->value();
            for (int other : {LEFT_PANEL, RIGHT_PANEL}) {
                m_panelVertical[static_cast<std::size_t>(other)]->setValue(v);
                m_panels[static_cast<std::size_t>(other)]->update();
            }
            if (m_mainVertical)
                m_mainVertical->setValue(v);
            if (m_mainHorizontal)
                m_mainHorizontal->setValue(h);
            // Code 5 is the one VScroll reads as a move to the given position, so the pair can be
            // handed to the VScroll of another view.
            SignalVScroll(5, static_cast<unsigned>(v));
        };
        m_panels[k] = new CInternalView(DisplayOptions, SignalOptions, GridOptions, ArrowOptions, PulseOptions,
                                        ContentSize, AnnotationOptions, SelectedAnnotation, m_panelVertical[k],
                                        m_panelHorizontal[k], static_cast<VIEW_TYPE>(kind), owner, this);
        m_panels[k]->hide();
        QScrollBar* vertical = m_panelVertical[k];
        QScrollBar* horizontal = m_panelHorizontal[k];
        CInternalView* panel = m_panels[k];
        connect(vertical, &QScrollBar::valueChanged, panel, [panel]() { panel->update(); });
        // A column's own vertical bar is reported like the main bar.
        connect(vertical, &QScrollBar::actionTriggered, this, [this, vertical](int action) {
            // When actionTriggered arrives, Qt has moved sliderPosition but not yet value; value
            // would report the place before the action.
            SignalVScroll(static_cast<unsigned>(action), static_cast<unsigned>(vertical->sliderPosition()));
        });
        connect(horizontal, &QScrollBar::valueChanged, panel, [panel]() { panel->update(); });
    }
    m_mainVertical = new QScrollBar(Qt::Vertical, this);
    m_mainVertical->setObjectName(QStringLiteral("32798"));
    m_mainHorizontal = new QScrollBar(Qt::Horizontal, this);
    m_mainHorizontal->setObjectName(QStringLiteral("32799"));
    m_mainVertical->hide();
    m_mainHorizontal->hide();
    connect(m_mainVertical, &QScrollBar::valueChanged, this, [this](int value) {
        const int columns = ColumnCount(DisplayOptions);
        // Reaches the left panel, the columns in use and the right panel. The bars of unused
        // columns stay where they are.
        for (int kind = LEFT_PANEL; kind <= RIGHT_PANEL; ++kind)
            if (kind <= columns || kind == RIGHT_PANEL)
                m_panelVertical[static_cast<std::size_t>(kind)]->setValue(value);
        // The recording has moved under the overlay, and its paintEvent fits the calipers to the
        // new place.
        if (Calipers)
            Calipers->update();
    });
    connect(m_mainVertical, &QScrollBar::actionTriggered, this, [this](int action) {
        SignalVScroll(static_cast<unsigned>(action), static_cast<unsigned>(m_mainVertical->sliderPosition()));
    });
    connect(m_mainHorizontal, &QScrollBar::valueChanged, this, [this](int value) {
        for (int kind = COLUMN_1; kind <= ColumnCount(DisplayOptions); ++kind)
            m_panelHorizontal[static_cast<std::size_t>(kind)]->setValue(value);
        if (Calipers)
            Calipers->update();
    });
    Calipers = new CCalipers(this);
    Calipers->setObjectName(QStringLiteral("1234"));
    Calipers->repaintColumns = [this](const QRect& changed) {
        // The rectangle goes from the overlay's coordinates to the view's and then to each
        // panel's. With the overlay at x 100 and a panel at x 400, a change starting at 310 lies
        // at 410 in the view and at 10 in the panel.
        const QRect area = changed.translated(Calipers->pos());
        for (int kind = COLUMN_1; kind <= ColumnCount(DisplayOptions); ++kind) {
            CInternalView* panel = m_panels[static_cast<std::size_t>(kind)];
            const QRect part = area.intersected(panel->geometry());
            if (!part.isEmpty())
                panel->update(part.translated(-panel->pos()));
        }
    };
    // The calipers think in overlay coordinates and RecordedArea in the view's, so the point is
    // shifted on the way in and the rectangle on the way out. An empty rectangle stays empty when
    // shifted.
    Calipers->recordedArea = [this](QPoint point) { return RecordedArea(point + Calipers->pos()).translated(-Calipers->pos()); };
    Calipers->hasSample = [this](QPoint point) { return HasSampleAt(point + Calipers->pos()); };
    Calipers->hide();
    m_contextMenu = new QMenu(this);
    QAction* options = m_contextMenu->addAction(QStringLiteral("Options"));
    options->setObjectName(QStringLiteral("32785"));
    connect(options, &QAction::triggered, this, [this]() { ShowOptionsDialog(); });
}

void CExternalView::CreateToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    const QFont font = MakeFont("Arial", -11);
    const auto combo = [&](int id, int left) {
        auto* box = new QComboBox(m_toolbar);
        box->setObjectName(QString::number(id));
        box->setGeometry(left, 2, ChoiceBoxWidth, 22);
        box->setFont(font);
        box->setMaxVisibleItems(12);
        return box;
    };
    LeadCombo = combo(317, 2);
    SecondsCombo = combo(318, 92);
    MilliVoltCombo = combo(319, 182);
    Layout3x4Button = MakeButton(m_toolbar, 321, 292, QStringLiteral("3x4"), "Select 3x4 visualization mode", false);
    Layout6x2Button = MakeButton(m_toolbar, 322, 322, QStringLiteral("6x2"), "Select 6x2 visualization mode", false);
    Layout12x1Button = MakeButton(m_toolbar, 323, 352, QStringLiteral("12x1"), "Select 12x1 visualization mode", false);
    MedianButton = MakeButton(m_toolbar, 329, 387, QStringLiteral("RB"), "Toggle Representative Beat/Rhythm data", true);
    OverlapButton = MakeButton(m_toolbar, 320, 417, QStringLiteral("Sup"), "Toggle On/Off leads superimposition", true);
    PanButton = MakeButton(m_toolbar, 324, 447, QStringLiteral("Pan"), "Toggle On/Off real scroll mode", true);
    AnnotationsButton = MakeButton(m_toolbar, 325, 477, QStringLiteral("Ann"), "Toggle On/Off Annotations visualization", true);
    TimeCaliperButton = MakeButton(m_toolbar, 326, 512, QStringLiteral("T"), "Time Caliper", true);
    VoltageCaliperButton = MakeButton(m_toolbar, 327, 542, QStringLiteral("V"), "Voltage Caliper", true);
    PrintButton = MakeButton(m_toolbar, 57607, 577, QStringLiteral("Prt"), "Print Screen Shot", false);
    OptionsButton = MakeButton(m_toolbar, 316, 607, QStringLiteral("Opt"), "Display Options", false);
    for (CxSkinButton* button : {Layout3x4Button, Layout6x2Button, Layout12x1Button})
        button->setFont(font);
    TextField = new QPlainTextEdit(m_toolbar);
    TextField->setObjectName(QStringLiteral("65535"));
    TextField->setReadOnly(true);
    TextField->setGeometry(637, 0, 2020, 28);
    TextField->setFont(font);
    TextField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Two lines fit its 28 pixels; a scroll bar would cover the second.
    TextField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextField->document()->setDocumentMargin(2);
    ShiftSlider = new CCustomDrawSliderCtrl(m_toolbar);
    ShiftSlider->setObjectName(QStringLiteral("328"));
    ShiftSlider->setGeometry(637, 0, ShiftSliderWidth, 28);

    // The activated signal comes from a choice by the user, not from filling a box or setting its
    // index. InitToolbar can therefore refill the three boxes without running these handlers
    // again.
    connect(LeadCombo, QOverload<int>::of(&QComboBox::activated), this, [this]() { OnChangeLeadDisplayOptions(); });
    connect(SecondsCombo, QOverload<int>::of(&QComboBox::activated), this, [this]() { OnChangeSecondDisplayOptions(); });
    connect(MilliVoltCombo, QOverload<int>::of(&QComboBox::activated), this,
            [this]() { OnChangeMillivoltDisplayOptions(); });
    connect(OverlapButton, &QPushButton::clicked, this, [this]() {
        // Superimposing changes how much height a lead gets. The seconds handler reads its box
        // again, which leaves the seconds as they are, then adapts the millivolts and refreshes
        // the toolbar and the view.
        DisplayOptions.Superimposed = !DisplayOptions.Superimposed;
        OnChangeSecondDisplayOptions();
    });
    // The three layouts show the same stretch of time across the page: 4 columns of 2.5 seconds, 2
    // of 5 and 1 of 10 each make 10 seconds.
    connect(Layout3x4Button, &QPushButton::clicked, this, [this]() { OnClickLayout(2.5f, 12, 4); });
    connect(Layout6x2Button, &QPushButton::clicked, this, [this]() { OnClickLayout(5.0f, 12, 2); });
    connect(Layout12x1Button, &QPushButton::clicked, this, [this]() { OnClickLayout(10.0f, 12, 1); });
    connect(PanButton, &QPushButton::clicked, this, [this]() { PanMode = !PanMode; });
    connect(AnnotationsButton, &QPushButton::clicked, this, [this]() {
        DisplayOptions.ShowAnnotations = !DisplayOptions.ShowAnnotations;
        // This handler does not pass through InitToolbar, which otherwise stores the options, so
        // it has to write the mode's record itself. Without that the switch would be lost at the
        // next Display.
        StoreModeOptions();
        for (int kind = COLUMN_1; kind <= ColumnCount(DisplayOptions); ++kind)
            m_panels[static_cast<std::size_t>(kind)]->update();
    });
    // Connected to toggled and not to clicked, because CreateMeasureCalipers works the buttons
    // through setChecked, which sends toggled alone.
    connect(TimeCaliperButton, &QPushButton::toggled, this, [this](bool on) {
        Calipers->m_timeOn = on ? 1 : 0;
        Invalidate(0);
    });
    connect(VoltageCaliperButton, &QPushButton::toggled, this, [this](bool on) {
        Calipers->m_voltageOn = on ? 1 : 0;
        Invalidate(0);
    });
    // Here clicked is needed: InitToolbar sets the checked state to match the mode, and with
    // toggled that would switch the recording again.
    connect(MedianButton, &QPushButton::clicked, this, [this]() { OnClickMedian(); });
    connect(OptionsButton, &QPushButton::clicked, this, [this]() { ShowOptionsDialog(); });
    connect(PrintButton, &QPushButton::clicked, this, [this]() { OnFilePrint(); });
    connect(ShiftSlider, &QSlider::valueChanged, this, [this](int value) {
        // The panels read m_shift through their owner pointer, so a repaint shows the new shift
        // and no layout is needed.
        m_shift = value;
        for (int kind = COLUMN_1; kind <= ColumnCount(DisplayOptions); ++kind)
            m_panels[static_cast<std::size_t>(kind)]->update();
    });
    ShiftSlider->SetRange(0, 100);
    ShiftSlider->SetTicFreq(2);
    ShiftSlider->SetLineSize(10);
    ShiftSlider->SetPrimaryColor(0xE6BEA0);
    ShiftSlider->SetHiliteColor(0x32C8FA);
    ShiftSlider->SetText(QStringLiteral("Vertical Shift"));
    m_toolbar->hide();
}

void CExternalView::InitToolbar(int width)
{
    // Brings the controls in line with DisplayOptions and then stores DisplayOptions for its mode.
    // A width of 0 leaves the text field and the slider at their present widths; Relayout passes
    // the real width.
    if (!m_toolbar)
        return;
    const std::vector<std::int32_t> leads = LeadChoicesFor(DisplayOptions, static_cast<int>(DisplayedLeads.size()));
    DisplayOptions.LeadChoices = leads;
    LeadCombo->clear();
    for (std::int32_t n : LeadBoxItems(leads, DisplayOptions.LeadPerColumn))
        LeadCombo->addItem(n == 1 ? QStringLiteral("1 lead") : QStringLiteral("%1 leads").arg(n), n);
    // For a count that has no item, findData answers -1, and the box is left without a selection.
    LeadCombo->setCurrentIndex(LeadCombo->findData(DisplayOptions.LeadPerColumn));
    FillChoices(SecondsCombo, DisplayOptions.SecondChoices, DisplayOptions.SecondsPerLead, "second");
    FillChoices(MilliVoltCombo, DisplayOptions.MilliVoltChoices, DisplayOptions.MilliVoltsPerLead, "mvolt");
    PlaceChoiceBoxes();
    OverlapButton->setChecked(DisplayOptions.Superimposed);
    PanButton->setChecked(PanMode);
    AnnotationsButton->setChecked(DisplayOptions.ShowAnnotations);
    MedianButton->setChecked(!bRhythm);
    // The switch between rhythm and representative beats needs a recording to switch to.
    MedianButton->setEnabled(OtherECG != nullptr);
    if (width != 0) {
        // The field reaches the toolbar's right edge: a width of 1000 with the field at x 637
        // gives 363 pixels. On a toolbar that ends before the field, 10 pixels remain.
        TextField->setFixedWidth(std::max(10, width - TextField->x()));
        // A narrower toolbar keeps the slider's end, and so its whole range, in reach.
        ShiftSlider->resize(std::clamp(width - ShiftSlider->x(), 10, ShiftSliderWidth), ShiftSlider->height());
    }
    // Moving the slider back would otherwise send valueChanged and repaint the columns. With the
    // signal blocked, m_shift has to be set by hand below. As Relayout comes through here, the
    // vertical shift also starts again from 0 after a resize.
    const QSignalBlocker blocker(ShiftSlider);
    ShiftSlider->SetPos(0);
    m_shift = 0;
    StoreModeOptions();
}

CViewOptions& CExternalView::ModeOptions()
{
    // The record is chosen by bRhythm, so bRhythm and DisplayOptions must change together. A store
    // between the two changes would write one mode's settings over the other's.
    return bRhythm ? DisplayOptionsRhythm : DisplayOptionsRepBeat;
}

void CExternalView::StoreModeOptions()
{
    ModeOptions() = DisplayOptions;
}

void CExternalView::PlaceChoiceBoxes()
{
    // Each box is as wide as its longest item needs (90 pixels at least); what follows the
    // millivolt box moves along by what the two boxes grew.
    const int seconds = std::max(ChoiceBoxWidth, WidthForItems(*SecondsCombo));
    const int millivolts = std::max(ChoiceBoxWidth, WidthForItems(*MilliVoltCombo));
    SecondsCombo->setGeometry(SecondsCombo->x(), SecondsCombo->y(), seconds, SecondsCombo->height());
    // The right edge of a QRect is its last pixel, so the next box starts one further on.
    MilliVoltCombo->setGeometry(SecondsCombo->geometry().right() + 1, MilliVoltCombo->y(), millivolts,
                                MilliVoltCombo->height());
    const int grown = seconds + millivolts - 2 * ChoiceBoxWidth;
    // m_choiceBoxesGrown remembers the shift already applied, so repeated calls do not add up.
    // Boxes of 110 and 100 pixels make 30 and move the rest by 30; if the first then needs 90
    // again, grown is 10 and the rest moves back by 20.
    const int move = grown - m_choiceBoxesGrown;
    if (move == 0)
        return;
    m_choiceBoxesGrown = grown;
    for (QWidget* control : m_toolbar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (control != LeadCombo && control != SecondsCombo && control != MilliVoltCombo)
            control->move(control->x() + move, control->y());
}

void CExternalView::ShowToolbar(bool show)
{
    // The text field and the shift slider start at the same place on the toolbar, so at most one
    // of them is shown: the slider while leads are superimposed, the field otherwise.
    m_toolbar->setVisible(show);
    TextField->setVisible(show && !DisplayOptions.Superimposed);
    ShiftSlider->setVisible(show && DisplayOptions.Superimposed);
}

void CExternalView::Display(ZEVO::CECG* ecg, bool rhythm)
{
    Display(ecg, rhythm, nullptr);
}

void CExternalView::Display(ZEVO::CECG* ecg, bool rhythm, ZEVO::CECG* other)
{
    // A null recording changes nothing; Clear is the way to empty the view.
    if (!ecg)
        return;
    // Comes before any change of ECG, so that no worker or queued result of the previous recording
    // reaches the new state.
    StopSummaries();
    m_notice.clear();
    ECG = ecg;
    bRhythm = rhythm;
    DisplayOptions = rhythm ? DisplayOptionsRhythm : DisplayOptionsRepBeat;
    // A rhythm recording brings its own representative beats, and the argument is ignored. For
    // beats the caller names the recording to go back to; with null the toolbar's mode button is
    // disabled.
    OtherECG = rhythm ? ecg->GetMedian(0) : other;
    // Leads the order does not know yet are added at its end, since RebuildDisplayedLeads shows
    // just the leads it finds there. The additions reach the mode's record when InitToolbar stores
    // the options.
    std::vector<CLeadID>& order = DisplayOptions.LeadOrder;
    for (const auto& channel : *ecg)
        if (channel && std::none_of(order.begin(), order.end(), [&](const CLeadID& lead) { return channel->m_lead == lead; }))
            order.push_back(channel->m_lead);
    for (CInternalView* panel : m_panels)
        panel->Display(ecg);
    if (!ecg->empty() && ecg->front()) {
        std::size_t longest = 0;
        for (const auto& channel : *ecg)
            if (channel && std::any_of(order.begin(), order.end(), [&](const CLeadID& lead) { return channel->m_lead == lead; }))
                longest = std::max(longest, channel->m_samples.size());
        const float seconds = static_cast<float>(longest) / static_cast<float>(ecg->front()->m_sampleRate);
        // The whole length is offered when it exceeds the longest choice by more than a second:
        // after a last choice of 60, a recording of 61 seconds adds nothing and one of 300 adds
        // 300. The test also keeps the same recording from adding its length twice.
        if (!DisplayOptions.SecondChoices.empty() && DisplayOptions.SecondChoices.back() + 1.0f < seconds)
            DisplayOptions.SecondChoices.push_back(seconds);
    }
    BuildSummaries();
    // The map empties as the first set is shown; what the view built for the sets of the
    // recordings it now shows is kept for their next showing, the rest goes.
    m_annotationSelection.Hide(AnnotationOptions, m_annotationIndexes);
    m_annotationSelection.KeepOnly(AnnotationOptions, [this](const ZEVO::CECGAnnotationSet* set) {
        return OwnerIn(ECG, set) || OwnerIn(OtherECG, set);
    });
    RebuildDisplayedLeads();
    if (!ecg->m_annotationSets.empty() && ecg->m_annotationSets.front())
        Display(ecg->m_annotationSets.front().get());
    else
        Invalidate(0);
    InitToolbar(0);
    Relayout();
}

void CExternalView::ShowAnnotations(ZEVO::CECGAnnotationSet& set, const ZEVO::CECGAnnotation* selected)
{
    // The set may belong to the recording shown or to its counterpart of the other mode. The owner
    // stays null when neither has it.
    std::shared_ptr<const ZEVO::CECGAnnotationSet> owner = OwnerIn(ECG, &set);
    if (!owner)
        owner = OwnerIn(OtherECG, &set);
    // A walk of the set that another view holds (a comparison pane shows the recording) is copied
    // with its lookups: a day's walk and lookups take the window's thread some 400 ms.
    AnnotationSelection::Source from;
    // Another view is searched only when nothing is selected and this view does not hold the set
    // already. It has to hold the same set under equal annotation options, or its settings would
    // not fit here.
    if (!selected && !m_annotationSelection.HoldsAlone(set, AnnOptions))
        for (const CExternalView* view : Views().views)
            if (view != this && view->m_annotationSelection.HoldsAlone(set, AnnOptions)) {
                from = {&view->m_annotationSelection, &view->AnnotationOptions, &view->m_annotationIndexes};
                break;
            }
    m_annotationSelection.Show(AnnotationOptions, m_annotationIndexes, AnnOptions, set, owner, selected,
                               from.selection ? &from : nullptr);
}

void CExternalView::Display(ZEVO::CECGAnnotationSet* annotationSet)
{
    if (!annotationSet) {
        m_annotationSelection.Hide(AnnotationOptions, m_annotationIndexes);
        return;
    }
    ShowAnnotations(*annotationSet, nullptr);
    Invalidate(0);
}

void CExternalView::Display(ZEVO::CECGAnnotationSet* annotationSet, ZEVO::CECGAnnotation* selected)
{
    if (!annotationSet || !selected)
        return;
    ShowAnnotations(*annotationSet, selected);
    Invalidate(0);
}

void CExternalView::Clear()
{
    m_notice.clear();
    for (CInternalView* panel : m_panels)
        panel->Clear();
    ECG = nullptr;
    OtherECG = nullptr;
    // The worker is joined before the summaries are emptied, and its queued results become void.
    // m_heldSummaries keeps its shares, from which BuildSummaries takes them when the recording is
    // shown again.
    StopSummaries();
    m_summaries.clear();
    DisplayedLeads.clear();
    // What was built for the recording stays while the recording lives, for when it is selected
    // again; a closed document's goes now.
    std::erase_if(m_heldSummaries, [](const HeldSummary& held) { return held.lead.expired(); });
    m_annotationSelection.Hide(AnnotationOptions, m_annotationIndexes);
    m_annotationSelection.KeepOnly(AnnotationOptions, [](const ZEVO::CECGAnnotationSet*) { return true; });
    if (m_annotationSelection.Kept() == 0)
        m_annotationIndexes.Clear();
    Invalidate(1);
}

void CExternalView::ShowNotice(const QString& text)
{
    // Clear also empties the notice, so the text is set after it.
    Clear();
    m_notice = text;
    update();
}

void CExternalView::BuildSummaries()
{
    StopSummaries();
    m_summaries.clear();
    // The held list is taken apart: what matches a lead of the new recording goes back into
    // m_heldSummaries, and the rest is released further down.
    std::vector<HeldSummary> held = std::move(m_heldSummaries);
    m_heldSummaries.clear();
    if (!ECG)
        return;
    std::vector<std::shared_ptr<const ZEVO::CDataChannel<short>>> leads;
    for (const auto& channel : *ECG) {
        // Short leads get no summary and are drawn from their samples. At 500 samples a second,
        // 4096 are about 8 seconds.
        if (!channel || channel->m_samples.size() < 4096)
            continue;
        // A summary is used again when the lead is the same object and its samples have neither
        // moved nor changed in number. A lead that has grown or been reallocated is summarised
        // anew.
        const auto kept = std::find_if(held.begin(), held.end(), [&channel](const HeldSummary& summary) {
            return summary.lead.lock() == channel && summary.summary->Data() == channel->m_samples.data() &&
                   summary.summary->Size() == channel->m_samples.size();
        });
        if (kept != held.end()) {
            m_summaries.insert_or_assign(channel.get(), kept->summary);
            m_heldSummaries.push_back(*kept);
        } else {
            leads.push_back(channel);
        }
    }
    held.clear(); // the other recording's summaries go before new ones are built
    if (leads.empty())
        return;
    // Each run has its own number, which its queued results carry. Joining the worker does not
    // take back calls it has already queued; they find a newer number and return without touching
    // the new recording's summaries.
    const unsigned run = ++m_summaryRun;
    // StopSummaries left the flag raised, and a worker started before this line could return at
    // once.
    m_stopSummaries = false;
    for (const auto& lead : leads)
        m_summariesComing.insert(lead.get());
    // Every change of the shown recording, the view's end and the application's end stop and
    // join the worker; the leads it shares outlive a document dropped in between.
    m_summaryWorker = std::thread([this, run, leads = std::move(leads)]() mutable {
        // An exception that left the thread's function would end the process, so it is caught here
        // and turned into a queued call.
        try {
            for (auto& lead : leads) {
                if (m_stopSummaries)
                    return;
                std::shared_ptr<const CTraceSummary> summary = SummaryOf(lead, m_stopSummaries);
                if (!summary || m_stopSummaries)
                    return;
                // The maps belong to the GUI thread, so the result is queued there and stored
                // without a lock. The channel's address serves as a key alone, and the lead
                // travels as a weak pointer, so a waiting result does not keep a closed document's
                // samples in memory.
                QMetaObject::invokeMethod(
                    this,
                    [this, run, channel = lead.get(), weak = std::weak_ptr<const ZEVO::CDataChannel<short>>(lead),
                     summary] {
                        if (run != m_summaryRun)
                            return;
                        m_summaries.insert_or_assign(channel, summary);
                        m_heldSummaries.push_back(HeldSummary{weak, summary});
                        // The lead is no longer awaited, and the repaint lets the panels draw it
                        // from its summary.
                        m_summariesComing.erase(channel);
                        for (CInternalView* panel : m_panels)
                            panel->update();
                    },
                    Qt::QueuedConnection);
                lead.reset(); // summarised: the worker no longer keeps this lead
            }
        } catch (const std::exception& error) {
            // No more summaries come: the leads still without one are drawn from their samples.
            Core::DebugTrace() << "Cannot summarise the leads shown: " << error.what() << Core::DebugTraceEndl;
            QMetaObject::invokeMethod(
                this,
                [this, run] {
                    if (run != m_summaryRun)
                        return;
                    m_summariesComing.clear();
                    for (CInternalView* panel : m_panels)
                        panel->update();
                },
                Qt::QueuedConnection);
        }
    });
}

void CExternalView::StopSummaries()
{
    // The flag is raised before the join, otherwise the GUI thread would wait for all the
    // remaining leads. A summary under construction is still finished, because the flag is looked
    // at between leads and while waiting for another worker. Calling this with no worker running
    // is allowed.
    m_stopSummaries = true;
    if (m_summaryWorker.joinable())
        m_summaryWorker.join();
    // Voids the results that the joined worker has already queued.
    ++m_summaryRun;
    m_summariesComing.clear();
}

void CExternalView::StopAllSummaries()
{
    for (CExternalView* view : Views().views)
        view->StopSummaries();
}

std::vector<std::pair<CAnnModeOptions, std::size_t>> CExternalView::AnnotationModesOfViews()
{
    // Groups the views by equal annotation options and counts them: three views, two of which
    // agree, give two pairs with the counts 2 and 1. The counts add up to the number of views.
    std::vector<std::pair<CAnnModeOptions, std::size_t>> modes;
    for (const CExternalView* view : Views().views) {
        const auto same = std::find_if(modes.begin(), modes.end(),
                                       [view](const auto& held) { return held.first == view->AnnOptions; });
        if (same == modes.end())
            modes.emplace_back(view->AnnOptions, 1);
        else
            ++same->second;
    }
    return modes;
}

void CExternalView::RebuildDisplayedLeads()
{
    DisplayedLeads.clear();
    if (!ECG)
        return;
    // The outer loop runs over the order, so the leads appear as the options list them and not as
    // the recording stores them. Channels that agree in code and label appear once.
    for (const CLeadID& wanted : DisplayOptions.LeadOrder)
        for (const auto& channel : *ECG)
            if (channel && channel->m_lead == wanted &&
                std::none_of(DisplayedLeads.begin(), DisplayedLeads.end(),
                             [&](const CLeadID& shown) { return shown.m_code == channel->m_lead.m_code && shown.m_label == channel->m_lead.m_label; }))
                DisplayedLeads.push_back(channel->m_lead);
}

int CExternalView::ColumnAt(QPoint point, bool nearest) const
{
    // Zero stands for no column, which works because the columns' kinds start above it. Only the
    // horizontal position counts.
    int best = 0, bestDistance = 0;
    for (int kind = COLUMN_1; kind <= ColumnCount(DisplayOptions); ++kind) {
        const QRect column = m_layout.panels[static_cast<std::size_t>(kind)];
        if (column.isEmpty())
            continue;
        if (point.x() >= column.left() && point.x() <= column.right())
            return kind;
        const int distance = std::min(std::abs(point.x() - column.left()), std::abs(point.x() - column.right()));
        // With columns at 100 to 399 and 410 to 709, x 403 lies in neither; it is 4 from the first
        // and 7 from the second, so the first is the nearest. At equal distances the earlier
        // column stays.
        if (nearest && (best == 0 || distance < bestDistance)) {
            best = kind;
            bestDistance = distance;
        }
    }
    return best;
}

QRect CExternalView::RecordedArea(QPoint point) const
{
    const int kind = ECG ? ColumnAt(point, true) : 0;
    if (kind == 0)
        return QRect();
    const auto k = static_cast<std::size_t>(kind);
    const QRect column = m_layout.panels[k];
    // The content starts left of and above the column by as much as the bars are scrolled, and is
    // then cut to what the column shows. Content 200 pixels wide in an unscrolled column from 100
    // to 399 gives 100 to 299, so a caliper cannot be kept beyond the recording's end.
    const QRect content(column.topLeft() - QPoint(m_panelHorizontal[k]->value(), m_panelVertical[k]->value()), ContentSize);
    return content.intersected(column);
}

bool CExternalView::HasSampleAt(QPoint point) const
{
    // Asks for the column right at the point: between two columns there is no sample, whereas
    // RecordedArea falls back on the nearest one.
    const int kind = ECG ? ColumnAt(point, false) : 0;
    if (kind == 0)
        return false;
    const auto k = static_cast<std::size_t>(kind);
    const CInternalView* panel = m_panels[k];
    const QRect column = m_layout.panels[k];
    const std::vector<CLeadID>& leads = panel->Leads;
    if (leads.empty() || column.isEmpty())
        return false;
    // Turns the view's point into a place in the whole content by adding what is scrolled away,
    // the reverse of the shift in RecordedArea.
    const int x = point.x() - column.left() + m_panelHorizontal[k]->value();
    const int y = point.y() - column.top() + m_panelVertical[k]->value();
    // The bands as the panel lays them out: one per lead, or one per group when superimposed.
    const int found = LeadAt(LeadBands(DisplayOptions, column.height(), QRect(QPoint(0, 0), ContentSize), leads.size()), y);
    if (found < 0)
        return false;
    const auto lead = static_cast<std::size_t>(found);
    const ZEVO::CDataChannel<short>* channel = ECG->FindChannel(leads[lead]);
    const double ps = channel ? PSratio(column.width(), DisplayOptions.SecondsPerLead, channel->m_sampleRate) : 0.0;
    // Covers a lead missing from the recording as well as a ratio that could not be divided by.
    if (ps <= 0.0)
        return false;
    // Rounds to the nearest sample and takes off the samples by which the lead starts late. At 0.2
    // pixels a sample, x 101 is sample 505; with a start offset of 100 that is index 405. It stays
    // a double until the range is checked, so a negative index is not wrapped into a large
    // unsigned one.
    const double index = std::floor(x / ps + 0.5) - channel->m_startOffset;
    return index >= 0.0 && index < static_cast<double>(channel->m_samples.size()) &&
           channel->m_samples[static_cast<std::size_t>(index)] != ZEVO::CDataChannel<short>::MissingSample;
}

float CExternalView::GetMaxLengthSec() const
{
    float longest = 0.0f;
    if (!ECG)
        return longest;
    // The start offset counts as length: 4500 samples after an offset of 500, at 500 samples a
    // second, reach to 10 seconds.
    for (const CLeadID& lead : DisplayedLeads)
        if (const auto* channel = ECG->FindChannel(lead))
            longest = std::max(longest, static_cast<float>(channel->m_samples.size() + channel->m_startOffset) /
                                            static_cast<float>(channel->m_sampleRate));
    return longest;
}

int CExternalView::GetMaxLengthPixel() const
{
    int longest = 0;
    if (!ECG)
        return longest;
    // Uses the column width of the last layout, so ComputeLayout must have run before. A width of
    // 1000 for 10 seconds and 30000 samples at 500 a second make 6000 pixels.
    const int width = m_layout.panels[COLUMN_1].width();
    for (const CLeadID& lead : DisplayedLeads)
        if (const auto* channel = ECG->FindChannel(lead)) {
            const double pixels = static_cast<double>(width) * (channel->m_startOffset + static_cast<double>(channel->m_samples.size())) /
                                  (channel->m_sampleRate * static_cast<double>(DisplayOptions.SecondsPerLead));
            // A sample rate or a time span of zero gives infinity or no number, and such a lead is
            // passed over. The cap keeps the value within an int, since converting a larger double
            // is undefined.
            if (std::isfinite(pixels))
                longest = std::max(longest, static_cast<int>(std::min(pixels, 1e9)));
        }
    return longest;
}

QRect CExternalView::GetInternalViewRect(int index)
{
    // Lays out first, so the answer fits the present size and options; an index outside 0 to 5
    // gives an empty rectangle.
    Relayout();
    return index >= 0 && index < 6 ? m_layout.panels[static_cast<std::size_t>(index)] : QRect();
}

void CExternalView::Relayout()
{
    if (!m_initialised)
        return;
    // Without a recording the controls are hidden, and paintEvent fills the view with the notice
    // or the standard text.
    if (!ECG) {
        for (QWidget* child : {static_cast<QWidget*>(m_mainVertical), static_cast<QWidget*>(m_mainHorizontal),
                               static_cast<QWidget*>(Calipers), m_toolbar})
            child->hide();
        for (std::size_t k = 0; k < 6; ++k) {
            m_panels[k]->hide();
            m_panelVertical[k]->hide();
            m_panelHorizontal[k]->hide();
        }
        return;
    }
    RebuildDisplayedLeads();
    ViewLayoutInput input;
    input.client = rect();
    input.displayedLeads = static_cast<int>(DisplayedLeads.size());
    input.maxLengthSec = GetMaxLengthSec();
    input.scrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    input.scrollBarHeight = input.scrollBarWidth;
    // Laid out twice: the length in pixels depends on the column width, which this first pass
    // finds, and the second pass takes the length into account. GetMaxLengthPixel reads m_layout,
    // so the order of the three steps matters.
    m_layout = ComputeLayout(DisplayOptions, input);
    input.maxLengthPixel = GetMaxLengthPixel();
    m_layout = ComputeLayout(DisplayOptions, input);
    ContentSize = m_layout.content;
    // Mimic paper keeps the thin boxes square on the panels as they are now laid out: a change
    // that brings or takes a scroll bar (a lead count, a length) is drawn at once on the scale
    // it keeps from then on. The layout does not depend on the millivolts.
    if (GridOptions.ResolutionMode == 1) {
        const QRect column = m_layout.panels[COLUMN_1];
        // If either computed value already equals the one in force, the boxes count as square and
        // nothing changes. Otherwise the millivolts give way and not the seconds, because new
        // seconds would call for another layout.
        const float seconds = SquareBoxSeconds(DisplayOptions, GridOptions, column.width(), column.height());
        const float millivolts = SquareBoxMilliVolts(DisplayOptions, GridOptions, column.width(), column.height());
        if (column.width() > 0 && column.height() > 0 && seconds != DisplayOptions.SecondsPerLead &&
            millivolts != DisplayOptions.MilliVoltsPerLead)
            DisplayOptions.MilliVoltsPerLead = millivolts;
    }

    const int columns = ColumnCount(DisplayOptions);
    const int bar = input.scrollBarWidth;
    const auto panelLeads = AssignLeads(DisplayedLeads, DisplayOptions);
    for (int kind = LEFT_PANEL; kind <= RIGHT_PANEL; ++kind) {
        const auto k = static_cast<std::size_t>(kind);
        CInternalView* panel = m_panels[k];
        // The left panel and the columns in use have kinds up to the number of columns; the right
        // panel comes last and is named apart. The remaining columns are hidden.
        const bool shown = kind <= columns || kind == RIGHT_PANEL;
        const QRect area = m_layout.panels[k];
        panel->setGeometry(area);
        panel->setVisible(shown && area.width() > 0 && area.height() > 0);
        panel->Leads = panelLeads[k];
        const bool column = kind >= COLUMN_1 && kind <= columns;
        // The ranges come from the first column for each panel, the side panels included, so one
        // scroll position means the same rows in all of them. When a range shrinks, the bar pulls
        // its value back into it.
        m_panelVertical[k]->setRange(0, std::max(0, ContentSize.height() - m_layout.panels[COLUMN_1].height()));
        m_panelHorizontal[k]->setRange(0, std::max(0, ContentSize.width() - m_layout.panels[COLUMN_1].width()));
        m_panelVertical[k]->setPageStep(std::max(1, area.height()));
        // An arrow click moves one row: 600 pixels with 6 rows give steps of 100. Sideways it
        // moves one second, so 1000 pixels for 10 seconds also give 100. The lower limit of 1
        // keeps the bars working on tiny panels.
        m_panelVertical[k]->setSingleStep(std::max(1, area.height() / RowsPerColumn(DisplayOptions)));
        m_panelHorizontal[k]->setPageStep(std::max(1, area.width()));
        m_panelHorizontal[k]->setSingleStep(std::max(1, static_cast<int>(area.width() / DisplayOptions.SecondsPerLead)));
        // The bars lie just outside the panel's rectangle, to its right and beneath it.
        m_panelVertical[k]->setGeometry(area.right() + 1, area.top(), bar, area.height());
        m_panelHorizontal[k]->setGeometry(area.left(), area.bottom() + 1, area.width(), bar);
        m_panelVertical[k]->setVisible(column && m_layout.columnVBars);
        m_panelHorizontal[k]->setVisible(column && m_layout.columnHBars);
        panel->update();
    }
    const QRect first = m_layout.panels[COLUMN_1];
    m_mainVertical->setRange(0, std::max(0, ContentSize.height() - first.height()));
    m_mainVertical->setPageStep(std::max(1, first.height()));
    m_mainVertical->setSingleStep(std::max(1, first.height() / RowsPerColumn(DisplayOptions)));
    m_mainVertical->setGeometry(m_layout.layout.right() + 1, first.top(), bar, first.height());
    // Also where the fullest column has more rows than the panel shows (three leads on two
    // columns of four leads): every row can be scrolled to.
    m_mainVertical->setVisible(DisplayOptions.LeadPerColumn < static_cast<int>(DisplayedLeads.size()) ||
                               (m_layout.mainVBar && ContentSize.height() > first.height()));
    const int columnsLeft = m_layout.panels[LEFT_PANEL].left() + m_layout.panels[LEFT_PANEL].width();
    // Where there is no right panel, the columns extend to the end of the layout area. The
    // horizontal main bar and the caliper overlay span from the left panel to this edge.
    const int columnsRight = m_layout.panels[RIGHT_PANEL].width() > 0 ? m_layout.panels[RIGHT_PANEL].left()
                                                                       : m_layout.layout.right() + 1;
    m_mainHorizontal->setRange(0, std::max(0, ContentSize.width() - first.width()));
    m_mainHorizontal->setPageStep(std::max(1, first.width()));
    m_mainHorizontal->setSingleStep(std::max(1, static_cast<int>(first.width() / DisplayOptions.SecondsPerLead)));
    m_mainHorizontal->setGeometry(columnsLeft, m_layout.layout.bottom() + 1, columnsRight - columnsLeft, bar);
    m_mainHorizontal->setVisible(m_layout.mainHBar);

    m_toolbar->setGeometry(0, 0, m_layout.layout.width(), ToolbarHeight);
    // The setting is a bit flag and decides alone whether the toolbar is seen while a recording is
    // shown.
    ShowToolbar(DisplayOptions.Settings & CViewOptions::TOOLBAR);
    InitToolbar(m_layout.layout.width());

    Calipers->setGeometry(QRect(first.left(), first.top(), columnsRight - first.left(), first.height()));
    Calipers->show();
    // The overlay has to lie above the panels; the mouse still reaches them, because the overlay
    // lets it through.
    Calipers->raise();
    // Superimposed leads are scaled over the whole height, others over their own row. A column 600
    // pixels high with 6 rows at 2 millivolts a lead gives 600 / (2 * 6) = 50 pixels a millivolt.
    const double rows = DisplayOptions.Superimposed ? 1.0 : RowsPerColumn(DisplayOptions);
    Calipers->SetScales(first.height() / (DisplayOptions.MilliVoltsPerLead * rows),
                        first.width() / static_cast<double>(DisplayOptions.SecondsPerLead));
}

QSize CExternalView::minimumSizeHint() const
{
    if (!TextField)
        return CBaseECGView::minimumSizeHint();
    // The text field's left edge moves when the choice boxes grow, so the least width is worked
    // out afresh at each call.
    return QSize(TextField->x() + InformationBoxLeast + style()->pixelMetric(QStyle::PM_ScrollBarExtent), ToolbarHeight);
}

void CExternalView::resizeEvent(QResizeEvent* event)
{
    CBaseECGView::resizeEvent(event);
    Relayout();
}

void CExternalView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (!ECG) {
        painter.setFont(MakeFont("Arial", -11));
        if (m_notice.isEmpty()) {
            painter.drawText(5, 5 + painter.fontMetrics().ascent(),
                             QStringLiteral("This element doesn't imply any graphical representation"));
        } else {
            // A path has no blanks to break at: a line too long for the view breaks anywhere.
            QTextOption wrapping(Qt::AlignLeft | Qt::AlignTop);
            wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            painter.drawText(QRectF(rect().adjusted(5, 5, -5, -5)), m_notice, wrapping);
        }
        return;
    }
    const int settings = DisplayOptions.Settings;
    if (!(settings & (CViewOptions::TIMELINE_ABOVE | CViewOptions::TIMELINE_BELOW)))
        return;
    const int toolbar = (settings & CViewOptions::TOOLBAR) ? ToolbarHeight : 0;
    // With both flags set the ruler goes to the bottom. Above the columns it starts under the
    // toolbar, or at the very top when there is none.
    const int y = (settings & CViewOptions::TIMELINE_BELOW) ? height() - RulerHeight : toolbar;
    for (int kind = COLUMN_1; kind <= ColumnCount(DisplayOptions); ++kind) {
        const QRect column = m_layout.panels[static_cast<std::size_t>(kind)];
        DrawRuler(&painter, QRect(column.left(), y, column.width(), RulerHeight), DisplayOptions.SecondsPerLead);
    }
}

void CExternalView::Invalidate(int)
{
    // The argument has no effect. What sets this apart from UpdateView is the signal at the end.
    Relayout();
    update();
    for (CInternalView* panel : m_panels)
        panel->update();
    if (Calipers)
        Calipers->update();
    SignalViewChanged();
}

void CExternalView::UpdateView(int erase)
{
    // Sends no SignalViewChanged, so a handler of that signal can refresh a view through here
    // without setting it off again.
    Relayout();
    update();
    for (CInternalView* panel : m_panels)
        panel->update();
    (void)erase;
}

void CExternalView::VScroll(unsigned code, unsigned position)
{
    // Blocked so that the last line, which moves the main bar to where the first column ended up,
    // does not send the value round to the panels once more.
    const QSignalBlocker blocker(m_mainVertical);
    const int columns = ColumnCount(DisplayOptions);
    for (int kind = LEFT_PANEL; kind <= RIGHT_PANEL; ++kind) {
        if (kind > columns && kind != RIGHT_PANEL)
            continue;
        QScrollBar* bar = m_panelVertical[static_cast<std::size_t>(kind)];
        // Code 5 is also Qt's action for going to the minimum. That works out, since the position
        // reported with that action is the minimum itself. The remaining codes are Qt slider
        // actions, which each bar carries out with its own step and page.
        if (code == 5 || code == QAbstractSlider::SliderMove)
            bar->setValue(static_cast<int>(position));
        else
            bar->triggerAction(static_cast<QAbstractSlider::SliderAction>(code));
    }
    m_mainVertical->setValue(m_panelVertical[COLUMN_1]->value());
}

void CExternalView::CreateMeasureCalipers(int which)
{
    // Codes 0 and 1 switch a caliper on, 3 and 4 switch it off, and others do nothing. The work is
    // done by the buttons' toggled handlers, which do not run when the state stays the same.
    switch (which) {
    case 0:
        VoltageCaliperButton->setChecked(true);
        break;
    case 1:
        TimeCaliperButton->setChecked(true);
        break;
    case 3:
        VoltageCaliperButton->setChecked(false);
        break;
    case 4:
        TimeCaliperButton->setChecked(false);
        break;
    default:
        break;
    }
}

void CExternalView::CalcDisplaySeconds()
{
    // Works from the column as last laid out, so a change of the layout needs a Relayout before
    // this or CalcDisplayMVolt.
    const QRect column = m_layout.panels[COLUMN_1];
    DisplayOptions.SecondsPerLead = SquareBoxSeconds(DisplayOptions, GridOptions, column.width(), column.height());
}

void CExternalView::CalcDisplayMVolt()
{
    const QRect column = m_layout.panels[COLUMN_1];
    DisplayOptions.MilliVoltsPerLead = SquareBoxMilliVolts(DisplayOptions, GridOptions, column.width(), column.height());
}

void CExternalView::AfterCommand()
{
    // The options go into the controls and the mode's record before Invalidate lays out and
    // reports the change. Taking the focus back keeps later key presses from changing the box just
    // used.
    InitToolbar(0);
    Invalidate(1);
    setFocus();
}

void CExternalView::OnChangeLeadDisplayOptions()
{
    DisplayOptions.LeadPerColumn = LeadCombo->currentData().toInt();
    AfterCommand();
}

void CExternalView::OnChangeSecondDisplayOptions()
{
    DisplayOptions.SecondsPerLead = SecondsCombo->currentData().toFloat();
    // The value the user chose stays and the other one adapts to it: here the millivolts follow
    // the seconds, and in the millivolt handler it is the reverse.
    CalcDisplayMVolt();
    AfterCommand();
}

void CExternalView::OnChangeMillivoltDisplayOptions()
{
    DisplayOptions.MilliVoltsPerLead = MilliVoltCombo->currentData().toFloat();
    CalcDisplaySeconds();
    AfterCommand();
}

void CExternalView::OnClickLayout(float seconds, int leads, short columns)
{
    DisplayOptions.SecondsPerLead = seconds;
    DisplayOptions.LeadPerColumn = leads;
    DisplayOptions.Columns = columns;
    // Another number of columns changes their width, and CalcDisplayMVolt works from the laid out
    // column. Without this step it would use the previous one.
    Relayout();
    CalcDisplayMVolt();
    AfterCommand();
}

void CExternalView::OnClickMedian()
{
    if (!OtherECG)
        return;
    // Kept because Display overwrites ECG. From a rhythm recording, the beats are shown with the
    // recording as their other; the next click then shows the recording again, and Display finds
    // its beats anew.
    ZEVO::CECG* current = ECG;
    Display(OtherECG, !bRhythm, current);
    Invalidate(0);
    SignalBeatToggled();
}

CViewOptionsFile CExternalView::OptionsFile() const
{
    // DisplayOptions itself is not part of the file. Its values are saved through the record of
    // its mode, which is why changes have to go through StoreModeOptions.
    CViewOptionsFile file;
    file.GridOptions = GridOptions;
    file.SignalOptions = SignalOptions;
    file.AnnOptions = AnnOptions;
    file.SelectedAnnotation = SelectedAnnotation;
    file.DisplayOptionsRhythm = DisplayOptionsRhythm;
    file.DisplayOptionsRepBeat = DisplayOptionsRepBeat;
    return file;
}

int CExternalView::Serialize(const std::string& path)
{
    std::string reason;
    return Serialize(path, reason);
}

int CExternalView::Serialize(const std::string& path, std::string& reason)
{
    // Errors do not leave this function: the result is 0, the reason goes to the caller and a line
    // goes to the debug trace.
    try {
        SaveViewOptions(path, OptionsFile());
        return 1;
    } catch (const std::exception& error) {
        reason = error.what();
        Core::DebugTrace() << (boost::format("Cannot save configuration file %s: %s") % path % reason).str()
                           << Core::DebugTraceEndl;
        return 0;
    }
}

int CExternalView::Deserialize(const std::string& path)
{
    try {
        // The file is read into a copy and taken over after the load has succeeded, so an
        // unreadable file leaves the view's settings as they were. Nothing is laid out here; new
        // settings take effect on screen with the next Relayout.
        CViewOptionsFile file = OptionsFile();
        LoadViewOptions(path, file);
        GridOptions = file.GridOptions;
        SignalOptions = file.SignalOptions;
        AnnOptions = file.AnnOptions;
        SelectedAnnotation = file.SelectedAnnotation;
        DisplayOptionsRhythm = file.DisplayOptionsRhythm;
        DisplayOptionsRepBeat = file.DisplayOptionsRepBeat;
        DisplayOptions = DisplayOptionsRhythm;
        return 1;
    } catch (const std::exception& error) {
        Core::DebugTrace() << (boost::format("Cannot load configuration file %s: %s") % path % error.what()).str()
                           << Core::DebugTraceEndl;
        return 0;
    }
}

void CExternalView::ShowOptionsDialog()
{
    QDialog sheet(this);
    sheet.setObjectName(QStringLiteral("Settings Dialog"));
    sheet.setWindowTitle(QStringLiteral("Settings Dialog"));
    auto* layout = new QVBoxLayout(&sheet);
    auto* tabs = new QTabWidget(&sheet);
    layout->addWidget(tabs);
    // The pages are children of the tab widget and go with the dialog at the end of this function,
    // so the list does not own them.
    std::vector<CPropertyPage*> pages = {new CDisplayOptionsDlg(DisplayOptions, tabs),
                                         new CAnnOptionsDlg(AnnOptions, SelectedAnnotation, tabs),
                                         new CSignalOptionsDlg(SignalOptions, false, tabs),
                                         new CGridOptionsDlg(GridOptions, DisplayOptions, false, tabs)};
    for (CPropertyPage* page : pages)
        tabs->addTab(page, page->windowTitle());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    // Applies the pages in the order of the tabs. The first that refuses is brought to the front
    // and the dialog stays open; the pages after it have not been asked yet.
    connect(buttons, &QDialogButtonBox::accepted, &sheet, [&sheet, &pages, tabs]() {
        for (CPropertyPage* page : pages)
            if (!page->OnApply()) {
                tabs->setCurrentWidget(page);
                return;
            }
        sheet.accept();
    });
    if (sheet.exec() == QDialog::Accepted)
        AnnotationOptions.Restyle([this](const ZEVO::CECGAnnotation* annotation, const CAnnOptions& options) {
            // An annotation whose mode has no settings keeps those it has.
            const auto mode = AnnOptions.find(annotation->m_id.m_mode);
            if (mode == AnnOptions.end())
                return options;
            CAnnOptions restyled = mode->second;
            // The state belongs to the single annotation and not to its mode. Without this line a
            // selected annotation would lose its selected look when the settings change.
            restyled.State = options.State;
            return restyled;
        });
    // Runs after Cancel too, because an earlier OK may have applied some pages before one refused.
    InitToolbar(0);
    CalcDisplayMVolt();
    AfterCommand();
}

bool CExternalView::OnPreparePrinting(QPrinter* printer)
{
    // A picture left by an earlier preparation is removed, so the view has at most one such file
    // at a time.
    if (!m_screenshotFile.empty())
        std::remove(m_screenshotFile.c_str());
    m_screenshotFile.clear();
    if (!printer || !ECG)
        return false;
    QRect area = m_layout.layout;
    if (DisplayOptions.Settings & CViewOptions::TOOLBAR)
        area.setTop(area.top() + ToolbarHeight);
    // The toolbar was cut off above, so the picture starts with what lies beneath it.
    try {
        m_screenshotFile = Core::CreateTempFile("zevo_screenshot_", ".bmp");
    } catch (const std::exception& error) {
        Core::DebugTrace() << "Cannot create the screenshot file: " << error.what() << Core::DebugTraceEndl;
        return false;
    }
    int taken = 0;
    {
        // The panels read this flag through their owner pointer. It is set just while the picture
        // is taken, and the rollback restores it on any way out of the block, an exception
        // included.
        const QScopedValueRollback<bool> everyTrace(m_drawEveryTrace, true);
        taken = WndToBmpFile(this, &area, m_screenshotFile.c_str());
    }
    // With the name cleared, a following OnPrint finds no picture and prints nothing.
    if (!taken) {
        std::remove(m_screenshotFile.c_str());
        m_screenshotFile.clear();
        return false;
    }
    // Set before OnPrint opens its painter on the printer, since that begins the page.
    SetOrientationLandscape(printer);
    return true;
}

void CExternalView::OnPrint(QPrinter* printer)
{
    if (m_screenshotFile.empty() || !printer)
        return;
    // The name is taken out of the member, so from here on this function alone removes the file,
    // and a second OnPrint has nothing to print.
    const std::string file = std::exchange(m_screenshotFile, std::string());
    QPainter painter(printer);
    const QRect page = painter.viewport();
    // At 600 dots an inch p is about 23.6, so the margin of 10 millimetres is 236 pixels.
    const double p = printer->logicalDpiX() / 25.4; // device pixels per millimetre
    const int margin = static_cast<int>(10 * p), top = 2 * static_cast<int>(5 * p);
    const QRect target(margin, top, page.width() - 2 * margin, page.height() - 2 * top);
    // The picture is scaled alike in both directions and centred between the margins, so the
    // grid's boxes stay square and the traces keep their proportions; smoothed, so the enlarged
    // screen pixels do not show as steps.
    const QImage picture = LoadDIB(file.c_str());
    const QRect fitted = FitCentred(picture.size(), target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    DrawDIB(&painter, picture, fitted);
    std::remove(file.c_str());
    painter.setFont(MakeFont("Arial", static_cast<int>(3 * p), 400, true));
    // The rule runs from margin to margin along the picture's bottom edge, the caption under it.
    painter.drawLine(target.left(), fitted.bottom(), target.right(), fitted.bottom());
    const QString caption = QStringLiteral("Screenshot printed on %1 by %2 version %3 - Zevo llc(%4)")
                                .arg(QLocale().toString(QDateTime::currentDateTime(), QLocale::LongFormat), ApplicationName,
                                     ApplicationVersion, QStringLiteral("https://www.zevo.example"));
    painter.drawText(target.left(), fitted.bottom() + painter.fontMetrics().height(), caption);
    // Representative beats have no file of their own: they were read from their rhythm
    // recording's, the other ECG while they are shown.
    const ZEVO::CECG* source = ECG && ECG->m_path.empty() && OtherECG ? OtherECG : ECG;
    if (source)
        painter.drawText(target.left(), static_cast<int>(5 * p),
                         QStringLiteral("Input file: %1").arg(QString::fromStdString(source->m_path)));
}

void CExternalView::PrintScreenshot(QPrinter* printer)
{
    // Nothing is printed when no recording is shown or the picture could not be taken.
    if (OnPreparePrinting(printer))
        OnPrint(printer);
}

void CExternalView::OnFilePrint()
{
    // The application's printer, and whatever is chosen in the dialog becomes it.
    const bool builtInPdf = CReportPrinter::IsBuiltInPdf(CReportPrinter::GetPrinterName());
    QPrinter printer(QPrinter::HighResolution);
    CReportPrinter::PdfInformation pdf;
    CReportPrinter::SetUp(printer, QStringLiteral("Base ECG View"), 0, &pdf);
    // The picture is taken before the dialog opens, so the dialog cannot appear in it. A cancelled
    // dialog must then remove the file.
    if (!OnPreparePrinting(&printer))
        return;
    bool confirmed = false;
    // A hook, when set, answers in place of the dialog: it may adjust the printer, and its result
    // says whether to print.
    if (PrintDialogHook) {
        confirmed = PrintDialogHook(&printer);
    } else {
        QPrintDialog dialog(&printer, this);
        dialog.setObjectName(QStringLiteral("Print"));
        dialog.setMinMax(1, 1);
        confirmed = dialog.exec() == QDialog::Accepted;
    }
    if (!confirmed) {
        if (!m_screenshotFile.empty())
            std::remove(std::exchange(m_screenshotFile, std::string()).c_str());
        return;
    }
    // Comes after the confirmation, so a cancelled dialog leaves the application's printer as it
    // was.
    CReportPrinter::Remember(printer);
    // The built-in PDF printer's file, wherever the dialog put it.
    const bool toPdf = builtInPdf && printer.outputFormat() == QPrinter::PdfFormat;
    std::string error;
    // On failure the picture is removed here, because OnPrint, which otherwise does it, is not
    // reached.
    if (toPdf && !CReportPrinter::BeginPdf(printer, pdf, error)) {
        Core::DebugTrace() << error << Core::DebugTraceEndl;
        std::remove(std::exchange(m_screenshotFile, std::string()).c_str());
        return;
    }
    OnPrint(&printer);
    // Comes after OnPrint has returned: its painter has ended by then, so the page is written out.
    if (toPdf && !CReportPrinter::FinishPdf(pdf, error))
        Core::DebugTrace() << error << Core::DebugTraceEndl;
}

void CExternalView::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_contextMenu)
        m_contextMenu->exec(event->globalPos());
}

} // namespace ZEVO::Graphics
