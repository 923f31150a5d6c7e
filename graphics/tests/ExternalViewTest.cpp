#include "graphics/view/CExternalView.h"
#include "graphics/options/CAnnOptionsDlg.h"
#include "graphics/report/CPrintSetupDialog.h"
#include "graphics/report/CReportPrinter.h"
#include "core/CKeyWriter.h"
#include "graphics/tests/AnnotationWalk.h"
#include "graphics/tests/DialogTestSupport.h"
#include "graphics/tests/GuiTestSupport.h"
#include "graphics/tests/ReportTestSupport.h"
#include "core/tests/SavedFileAccess.h"
#include "core/tests/TestEnvironment.h"
#include "graphics/tests/WholeText.h"
#include "controls/CCustomDrawSliderCtrl.h"
#include "controls/CxSkinButton.h"
#include "ecgmodel/CMedianECG.h"
#include "graphics/drawing/BitmapFunctions.h"
#include "graphics/drawing/DrawingPrimitives.h"
#include "graphics/drawing/PaintHelpers.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <thread>

using namespace ZEVO::Graphics;
using namespace ZEVO::Graphics::Testing;
using ZEVO::CLeadID;
using ZEVO::LeadSpecification::LEAD_SPECIFICATION;

namespace {

// A synthetic 12-lead recording: 2.5 µV a digit (400 per mV).
std::unique_ptr<ZEVO::CECG> MakeEcg(double seconds = 10.0, int rate = 500)
{
    auto ecg = std::make_unique<ZEVO::CECG>();
    ZEVO::Tools::SynthOptions options;
    options.seconds = seconds;
    options.sampleRate = rate;
    const auto leads = ZEVO::Tools::SynthesizeLeads(options);
    for (int k = 0; k < 12; ++k)
        ecg->AddChannel(CLeadID(static_cast<LEAD_SPECIFICATION>(5 + k), ""), 400, static_cast<unsigned>(rate), 0)
            ->m_samples = leads[static_cast<std::size_t>(k)];
    return ecg;
}

// Beat annotations over the QRS complexes of lead II and one global interval.
void Annotate(ZEVO::CECG& ecg)
{
    ZEVO::CECGAnnotationSet* set = ecg.AddAnnotationSet();
    for (double peak : {0.35, 1.18, 2.02}) {
        ZEVO::CECGAnnotation* qrs = set->AddAnnotation(ZEVO::CAnnotationID(ZEVO::AnnotationMode::BEAT, "QRS"));
        qrs->SetLead(CLeadID(ZEVO::LeadSpecification::II, ""));
        qrs->x1 = static_cast<float>((peak - 0.045) * 500);
        qrs->x2 = static_cast<float>((peak + 0.05) * 500);
    }
    ZEVO::CECGAnnotation* late = set->AddAnnotation(ZEVO::CAnnotationID(ZEVO::AnnotationMode::WAVE, "late"));
    late->SetLead(CLeadID(ZEVO::LeadSpecification::II, ""));
    late->x1 = 99999.0f; // beyond the samples: not drawn
}

// Representative beats of ecg: 1.2 s of the synthetic leads, with that RR interval.
ZEVO::CMedianECG* AddBeats(ZEVO::CECG& ecg, float rrInterval)
{
    ZEVO::CMedianECG* median = ecg.AddMedian();
    const auto beats = MakeEcg(1.2);
    for (const auto& channel : *beats)
        median->AddChannel(channel->m_lead, 400, 500, 0)->m_samples = channel->m_samples;
    median->m_rrInterval = rrInterval;
    return median;
}

// The leads of beats in an ECG that is no median: the beats as they look without any RR text.
std::unique_ptr<ZEVO::CECG> LeadsOf(const ZEVO::CMedianECG& beats)
{
    auto plain = std::make_unique<ZEVO::CECG>();
    for (const auto& channel : beats)
        plain->AddChannel(channel->m_lead, channel->m_resolution, channel->m_sampleRate, 0)->m_samples = channel->m_samples;
    return plain;
}

struct ViewFixture : ::testing::Test {
    void SetUp() override
    {
        App();
        view = std::make_unique<CExternalView>(QStringLiteral("Suite"), QStringLiteral("1.0"));
        view->resize(1100, 760);
        ecg = MakeEcg();
    }
    QImage Grab() { return view->grab().toImage(); }
    // Waits (20 s at most) until shown holds count summaries; answers how many it holds.
    static std::size_t WaitForSummaries(const CExternalView& shown, std::size_t count)
    {
        QElapsedTimer waited;
        waited.start();
        while (shown.Summaries().size() < count && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return shown.Summaries().size();
    }
    template <class T>
    T* Find(const char* id) { return view->findChild<T*>(QString::fromLatin1(id)); }

    std::unique_ptr<CExternalView> view;
    std::unique_ptr<ZEVO::CECG> ecg;
};

} // namespace

TEST_F(ViewFixture, ANewViewShowsItsNoticeAndNothingElse)
{
    EXPECT_TRUE(view->bRhythm);
    EXPECT_EQ(view->ECG, nullptr);
    EXPECT_EQ(view->AnnOptions.size(), 9u);
    view->Display(static_cast<ZEVO::CECG*>(nullptr), true, nullptr); // changes nothing
    EXPECT_EQ(view->ECG, nullptr);
    view->show();
    EXPECT_FALSE(view->Panel(COLUMN_1)->isVisible());
    SaveImage(Grab(), "ecg_view_without_recording.png");
}

// Layouts of one to four columns: which leads each column shows and what a reader sees.
TEST_F(ViewFixture, LayoutsOfOneToFourColumns)
{
    view->show();
    view->Display(ecg.get(), true);
    struct Case {
        const char* button;
        short columns;
        std::vector<std::string> secondColumn;
        const char* picture;
    };
    const Case cases[] = {
        {"322", 2, {"V1", "V2", "V3", "V4", "V5", "V6"}, "ecg_view_6x2.png"},
        {"321", 4, {"aVR", "aVL", "aVF"}, "ecg_view_3x4.png"},
        {"323", 1, {}, "ecg_view_12x1.png"},
    };
    for (const Case& c : cases) {
        QTest::mouseClick(Find<CxSkinButton>(c.button), Qt::LeftButton);
        EXPECT_EQ(view->DisplayOptions.Columns, c.columns) << c.button;
        if (c.columns > 1) {
            EXPECT_EQ(Labels(view->Panel(COLUMN_2)->Leads), c.secondColumn) << c.button;
        }
        EXPECT_EQ(view->Panel(COLUMN_1)->isVisible(), true);
        EXPECT_EQ(view->Panel(COLUMN_4)->isVisible(), c.columns == 4);
        SaveImage(Grab(), c.picture);
    }
    // The layout buttons are remembered for the rhythm mode.
    EXPECT_EQ(view->DisplayOptionsRhythm.Columns, 1);
    EXPECT_FLOAT_EQ(view->DisplayOptionsRhythm.SecondsPerLead, 10.0f);

    // Three columns through the options (no button for it).
    view->DisplayOptions.Columns = 3;
    view->UpdateView(1);
    EXPECT_EQ(Labels(view->Panel(COLUMN_2)->Leads), (std::vector<std::string>{"aVL", "aVF", "V1", "V2"}));
    SaveImage(Grab(), "ecg_view_4x3.png");
}

TEST_F(ViewFixture, SuperimposedLeadsAndTheShiftSlider)
{
    view->show();
    view->Display(ecg.get(), true);
    QTest::mouseClick(Find<CxSkinButton>("320"), Qt::LeftButton);
    EXPECT_TRUE(view->DisplayOptions.Superimposed);
    EXPECT_TRUE(view->ShiftSlider->isVisible());
    EXPECT_FALSE(view->TextField->isVisible());
    view->ShiftSlider->setValue(3);
    SaveImage(Grab(), "ecg_view_superimposed.png");
    QTest::mouseClick(Find<CxSkinButton>("320"), Qt::LeftButton);
    EXPECT_FALSE(view->DisplayOptions.Superimposed);
}

// A tall complex (6 mV up and down in a 2 mV strip) stays within its band and half of each
// neighbour's, and never crosses a neighbour's label; the labels keep apart from each other.
TEST_F(ViewFixture, TracesKeepToTheirBandsAndClearOfOtherLabels)
{
    const auto tall = MakeEcg();
    const auto flat = MakeEcg();
    std::vector<short>& samples = tall->at(1)->m_samples; // lead II
    for (std::size_t k = 0; k < samples.size(); ++k)
        samples[k] = k % 500 < 10 ? 2400 : k % 500 < 20 ? -2400 : 0;
    std::fill(flat->at(1)->m_samples.begin(), flat->at(1)->m_samples.end(), 0);
    view->show();
    for (const char* layout : {"323", "322"}) {
        QImage pictures[2];
        std::vector<QRect> labels;
        for (int k = 0; k < 2; ++k) {
            view->Display((k == 0 ? tall : flat).get(), true);
            QTest::mouseClick(Find<CxSkinButton>(layout), Qt::LeftButton);
            CInternalView* panel = view->Panel(COLUMN_1);
            pictures[k] = panel->grab().toImage();
            labels = panel->LabelAreas();
        }
        CInternalView* panel = view->Panel(COLUMN_1);
        ASSERT_GE(labels.size(), 6u) << layout;
        for (std::size_t a = 0; a < labels.size(); ++a)
            for (std::size_t b = a + 1; b < labels.size(); ++b)
                EXPECT_FALSE(labels[a].intersects(labels[b])) << layout;
        const auto bands = LeadBands(view->DisplayOptions, panel->height(), QRect(QPoint(0, 0), view->ContentSize),
                                     panel->Leads.size());
        const QRect reach = TraceArea(bands[1].band);
        int changed = 0;
        for (int y = 0; y < pictures[0].height(); ++y)
            for (int x = 0; x < pictures[0].width(); ++x) {
                if (pictures[0].pixel(x, y) == pictures[1].pixel(x, y))
                    continue;
                ++changed;
                EXPECT_TRUE(reach.contains(x, y)) << layout << " at " << x << ", " << y;
                for (std::size_t u = 0; u < labels.size(); ++u)
                    EXPECT_TRUE(u == 1 || !labels[u].contains(x, y)) << layout << " label " << u << " at " << x << ", " << y;
            }
        EXPECT_GT(changed, 100) << layout;
    }
}

// A caliper drag repaints part of the columns from the polylines of the last paint; a scroll works
// out the polylines of the new place.
TEST_F(ViewFixture, PartialRepaintsReuseThePolylines)
{
    view->show();
    view->Display(ecg.get(), true);
    QTest::mouseClick(Find<CxSkinButton>("323"), Qt::LeftButton);
    CInternalView* panel = view->Panel(COLUMN_1);
    panel->grab();
    const std::size_t built = panel->PolylineBuilds();
    EXPECT_GE(built, 12u);
    panel->grab(QRect(300, 0, 30, panel->height()));
    panel->grab();
    EXPECT_EQ(panel->PolylineBuilds(), built);
    view->SignalOptions.rgbColor = 0xFF0000; // a colour is no geometry
    panel->grab();
    EXPECT_EQ(panel->PolylineBuilds(), built);
    view->resize(900, 700); // a new size is
    QApplication::processEvents();
    panel->grab();
    EXPECT_GE(panel->PolylineBuilds(), built + 12);
}

TEST_F(ViewFixture, AnnotationsShowAndToggle)
{
    Annotate(*ecg);
    view->show();
    view->Display(ecg.get(), true);
    EXPECT_EQ(view->AnnotationOptions.size(), 4u);
    QTest::mouseClick(Find<CxSkinButton>("325"), Qt::LeftButton);
    EXPECT_FALSE(view->DisplayOptions.ShowAnnotations);
    QTest::mouseClick(Find<CxSkinButton>("325"), Qt::LeftButton);
    EXPECT_TRUE(view->DisplayOptions.ShowAnnotations);
    view->DisplayOptions.SecondsPerLead = 2.5f;
    view->UpdateView(1);
    SaveImage(Grab(), "ecg_view_beat_annotations.png");

    // Selecting one annotation shades it; a null selection changes nothing.
    ZEVO::CECGAnnotationSet* set = ecg->m_annotationSets.front().get();
    auto position = set->begin();
    ++position;
    ZEVO::CECGAnnotation* second = position->get();
    view->Display(set, static_cast<ZEVO::CECGAnnotation*>(nullptr));
    EXPECT_EQ(view->AnnotationOptions.size(), 4u);
    view->Display(set, second);
    EXPECT_EQ(view->AnnotationOptions.at(second).State, 1);
    EXPECT_EQ(view->AnnotationOptions.at(set->begin()->get()).State, 2);
    SaveImage(Grab(), "ecg_view_selected_annotation.png");
}

// A repaint of a narrow strip draws the annotations that reach into it as the whole picture does:
// labels, highlights, amplitude marks and tangent regions of annotations whose points lie outside
// the strip, on scrolled content, for each lead and for those of no particular lead.
TEST_F(ViewFixture, PartialRepaintsDrawTheAnnotationsThatReachIntoThem)
{
    ZEVO::CECGAnnotationSet* set = ecg->AddAnnotationSet();
    const auto add = [&](ZEVO::AnnotationMode::ANNOTATION_MODE mode, const char* label, LEAD_SPECIFICATION lead,
                         float x1, float x2, float y1 = 0.0f, float y2 = 0.0f) {
        ZEVO::CECGAnnotation* annotation = set->AddAnnotation(mode, label);
        if (lead != ZEVO::LeadSpecification::LEAD_NOT_PRESENT)
            annotation->SetLead(CLeadID(lead, ""));
        annotation->x1 = x1;
        annotation->x2 = x2;
        annotation->y1 = y1;
        annotation->y2 = y2;
        return annotation;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    using namespace ZEVO::AnnotationMode;
    using namespace ZEVO::LeadSpecification;
    for (int k = 0; k < 40; ++k) {
        const float at = 60.0f + 123.0f * static_cast<float>(k); // samples at 500 Hz
        add(WAVE, "QRS wave", II, at, at + 40.0f);
        add(MARKERS, "a long marker label", I, k % 2 ? at : nan, k % 2 ? nan : at);
        add(AMPLITUDE, "amp", III, at, at + 20.0f, 300.0f, -200.0f);
        add(TANGENT, "tan", AVR, at, at + 30.0f, 100.0f, 100.0f); // flat: a sloping line clipped to a strip may fall a pixel apart
        add(LEVEL, "lev", AVL, at + 5.0f, at + 5.0f, -100.0f, -100.0f);
        add(BEAT, "global beat", LEAD_NOT_PRESENT, at + 50.0f, at + 90.0f);
    }
    for (auto& [mode, options] : view->AnnOptions) {
        options.DisplayCaliper = options.DisplayLabel = options.DisplayRegion = true;
    }
    view->DisplayOptionsRhythm.SecondsPerLead = 5.0f;
    view->show();
    view->Display(ecg.get(), true);
    ZEVO::CECGAnnotation* selected = set->begin()->get();
    view->Display(set, selected);
    ASSERT_EQ(view->AnnotationOptions.size(), 240u);
    QApplication::processEvents();
    CInternalView* panel = view->Panel(COLUMN_1);
    auto* bar = Find<QScrollBar>("32799");
    ASSERT_GT(bar->maximum(), 0);
    for (const int scroll : {0, 377}) {
        SCOPED_TRACE(scroll);
        bar->setValue(scroll);
        const QImage full = panel->grab().toImage();
        if (scroll == 0)
            SaveImage(full, "ecg_view_annotations_of_every_kind.png");
        // Strips 9 pixels wide, 7 apart: each column lies inside one, away from its edges (where
        // the grid's lines may fall a pixel apart from the whole picture's).
        for (int x = -1; x < panel->width(); x += 7) {
            const QRect strip = QRect(x, 0, 9, panel->height()).intersected(panel->rect());
            const QRect inside = strip.adjusted(1, 0, -1, 0).translated(-strip.left(), 0);
            ASSERT_EQ(panel->grab(strip).toImage().copy(inside), full.copy(inside.translated(strip.left(), 0)))
                << "strip at " << x;
        }
    }
}

// A recording longer than the last choice by more than a second adds its length, and the choices
// read as the values they hold, however long the recording.
TEST_F(ViewFixture, SecondsChoicesGrowForLongRecordingsAndReadAsWritten)
{
    struct Case {
        double seconds;
        int rate;
        std::size_t choices;
        const char* last; // the last item of the seconds box
    };
    for (const Case& c : {Case{20.0, 500, 7, "20 seconds"}, Case{10.5, 500, 6, "10 seconds"},
                          Case{999.5, 2, 7, "999.5 seconds"}, Case{1000.0, 2, 7, "1000 seconds"},
                          Case{3600.5, 2, 7, "3600.5 seconds"}, Case{86400.0, 10, 7, "86400 seconds"}}) {
        // Lead I alone: a day at a low rate takes little room and is as long as any other day.
        ZEVO::CECG recording;
        recording.AddChannel(CLeadID(ZEVO::LeadSpecification::I, ""), 400, static_cast<unsigned>(c.rate), 0)
            ->m_samples.assign(static_cast<std::size_t>(std::llround(c.seconds * c.rate)), 0);
        CExternalView other;
        other.OnInitialUpdate();
        other.Display(&recording, true);
        EXPECT_EQ(other.DisplayOptions.SecondChoices.size(), c.choices) << c.seconds;
        ASSERT_EQ(other.SecondsCombo->count(), 6 + (c.choices > 6)) << c.seconds;
        EXPECT_EQ(other.SecondsCombo->itemText(0).toStdString(), "0.5 second") << c.seconds;
        EXPECT_EQ(other.SecondsCombo->itemText(other.SecondsCombo->count() - 1).toStdString(), c.last) << c.seconds;
        if (c.seconds == 86400.0) {
            other.resize(700, 400);
            other.show();
            QApplication::processEvents();
            other.SecondsCombo->showPopup();
            QWidget* list = other.SecondsCombo->view()->window();
            QApplication::processEvents();
            // The toolbar with the open list of choices under the seconds box.
            QImage picture(700, 60 + list->height(), QImage::Format_RGB32);
            picture.fill(Qt::white);
            {
                QPainter painter(&picture);
                painter.drawImage(0, 0, other.Toolbar()->grab().toImage());
                painter.drawImage(other.SecondsCombo->x(), other.SecondsCombo->geometry().bottom() + 1, list->grab().toImage());
            }
            SaveImage(picture, "ecg_view_seconds_choices_of_a_day.png");
            other.SecondsCombo->hidePopup();
        }
    }
    // The millivolts alike: a choice worked out from the paper, and a large one.
    view->show();
    view->DisplayOptionsRhythm.MilliVoltChoices = {1.0f, 2.0f, 1500.0f};
    view->DisplayOptionsRhythm.MilliVoltsPerLead = 11.36364f;
    view->Display(ecg.get(), true);
    QComboBox* millivolts = Find<QComboBox>("319");
    ASSERT_EQ(millivolts->count(), 4);
    EXPECT_EQ(millivolts->itemText(1).toStdString(), "2 mvolts");
    EXPECT_EQ(millivolts->itemText(2).toStdString(), "1500 mvolts");
    EXPECT_EQ(millivolts->currentText().toStdString(), "11.36364 mvolts");
}

// A seconds or millivolt choice holds the value it shows, however long the recording: the one
// chosen is the one the view uses and keeps for its mode, and its box shows its text uncut, the
// controls after it moved along.
TEST_F(ViewFixture, AChoiceHoldsTheValueItShowsAtAnySize)
{
    struct Case {
        float value;
        int rate; // of a recording value seconds long
        const char* seconds;
        const char* millivolts;
    };
    const Case cases[] = {
        {0.5f, 500, "0.5 second", "0.5 mvolt"},
        {10.0f, 500, "10 seconds", "10 mvolts"},
        {3600.5f, 2, "3600.5 seconds", "3600.5 mvolts"},
        {21474.84f, 100, "21474.84 seconds", "21474.84 mvolts"},
        {21475.0f, 1, "21475 seconds", "21475 mvolts"},
        {86400.0f, 1, "86400 seconds", "86400 mvolts"},
        {999999.0f, 1, "999999 seconds", "999999 mvolts"},
    };
    view->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ZEVO::CECG recording;
        recording.AddChannel(CLeadID(ZEVO::LeadSpecification::I, ""), 400, static_cast<unsigned>(c.rate), 0)
            ->m_samples.assign(static_cast<std::size_t>(std::llround(static_cast<double>(c.value) * c.rate)), 0);
        view->DisplayOptionsRhythm.SecondChoices = CViewOptions().SecondChoices;
        view->DisplayOptionsRhythm.MilliVoltChoices = {1.0f, 2.0f, c.value};
        view->Display(&recording, true);
        QComboBox* seconds = Find<QComboBox>("318");
        QComboBox* millivolts = Find<QComboBox>("319");
        for (QComboBox* box : {seconds, millivolts}) {
            const int item = box->findText(box == seconds ? c.seconds : c.millivolts);
            ASSERT_GE(item, 0) << box->itemText(box->count() - 1).toStdString();
            box->setCurrentIndex(item);
            emit box->activated(item);
        }
        EXPECT_EQ(view->DisplayOptions.SecondsPerLead, c.value);
        EXPECT_EQ(view->DisplayOptionsRhythm.SecondsPerLead, c.value);
        EXPECT_EQ(view->DisplayOptions.MilliVoltsPerLead, c.value);
        EXPECT_EQ(view->DisplayOptionsRhythm.MilliVoltsPerLead, c.value);
        EXPECT_EQ(seconds->currentText().toStdString(), c.seconds);
        EXPECT_EQ(millivolts->currentText().toStdString(), c.millivolts);
        EXPECT_TRUE(ShowsWholeText(*seconds)) << seconds->width();
        EXPECT_TRUE(ShowsWholeText(*millivolts)) << millivolts->width();
        EXPECT_LE(seconds->geometry().right(), millivolts->x());
        EXPECT_LT(millivolts->geometry().right(), view->Layout3x4Button->x());
        EXPECT_LT(view->OptionsButton->geometry().right(), view->TextField->x());
        if (c.value == 21474.84f)
            SaveImage(view->Toolbar()->grab().toImage(), "ecg_view_toolbar_21474.84s.png");
        view->Clear();
    }
}

// Every toolbar command through its button; the signal reports each change of the picture.
TEST_F(ViewFixture, ToolbarCommandsChangeTheLayout)
{
    view->show();
    view->Display(ecg.get(), true);
    int changes = 0;
    view->SignalViewChanged.connect([&changes]() { ++changes; });
    QComboBox* seconds = Find<QComboBox>("318");
    ASSERT_NE(seconds, nullptr);
    EXPECT_EQ(seconds->currentText(), "10 seconds");
    seconds->setCurrentIndex(seconds->findText("2 seconds"));
    emit seconds->activated(seconds->currentIndex());
    EXPECT_FLOAT_EQ(view->DisplayOptions.SecondsPerLead, 2.0f);
    QComboBox* millivolts = Find<QComboBox>("319");
    millivolts->setCurrentIndex(millivolts->findText("4 mvolts"));
    emit millivolts->activated(millivolts->currentIndex());
    EXPECT_FLOAT_EQ(view->DisplayOptions.MilliVoltsPerLead, 4.0f);
    QComboBox* leads = Find<QComboBox>("317");
    leads->setCurrentIndex(leads->findText("4 leads"));
    emit leads->activated(leads->currentIndex());
    EXPECT_EQ(view->DisplayOptions.LeadPerColumn, 4);
    EXPECT_GE(changes, 3);
    SaveImage(Grab(), "ecg_view_toolbar_4_leads_2s_4mV.png");

    QTest::mouseClick(Find<CxSkinButton>("324"), Qt::LeftButton);
    EXPECT_TRUE(view->PanMode);
    EXPECT_FALSE(Find<CxSkinButton>("329")->isEnabled()); // no representative beats to switch to

    QTest::mouseClick(Find<CxSkinButton>("326"), Qt::LeftButton);
    EXPECT_EQ(view->Calipers->m_timeOn, 1);
    EXPECT_EQ(view->Calipers->m_voltageOn, 0);
    QTest::mouseClick(Find<CxSkinButton>("327"), Qt::LeftButton);
    EXPECT_EQ(view->Calipers->m_voltageOn, 1);
    view->CreateMeasureCalipers(4);
    EXPECT_EQ(view->Calipers->m_timeOn, 0);
}

// Every button wears its skin with a symbol or caption; the picture is the toolbar at three times its size.
TEST_F(ViewFixture, ToolbarButtonsWearTheirSkins)
{
    view->show();
    view->Display(ecg.get(), true);
    for (const char* id : {"320", "321", "322", "323", "324", "325", "326", "327", "329", "57607", "316"}) {
        auto* button = Find<CxSkinButton>(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->HasSkin()) << id;
        EXPECT_FALSE(button->toolTip().isEmpty()) << id;
    }
    QTest::mouseClick(Find<CxSkinButton>("326"), Qt::LeftButton); // pressed while on
    const QImage toolbar = view->Toolbar()->grab(QRect(0, 0, 640, 28)).toImage();
    SaveImage(toolbar.scaled(toolbar.size() * 3), "ecg_view_toolbar.png");
}

TEST_F(ViewFixture, RhythmAndRepresentativeBeatsSwitch)
{
    ZEVO::CMedianECG* median = AddBeats(*ecg, 833.0f);
    view->show();
    view->Display(ecg.get(), true);
    int toggled = 0;
    view->SignalBeatToggled.connect([&toggled]() { ++toggled; });
    CxSkinButton* button = Find<CxSkinButton>("329");
    ASSERT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(toggled, 1);
    EXPECT_FALSE(view->bRhythm);
    EXPECT_EQ(view->ECG, median);
    EXPECT_TRUE(view->DisplayOptions.Superimposed);
    EXPECT_FLOAT_EQ(view->DisplayOptions.SecondsPerLead, 1.2f);
    SaveImage(Grab(), "ecg_view_representative_beats.png");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(view->bRhythm);
    EXPECT_EQ(view->ECG, ecg.get());
}

// A day-long lead scrolls: the main bar moves every column and raises its signal.
TEST_F(ViewFixture, ScrollingMovesThePanels)
{
    view->show();
    view->Display(ecg.get(), true);
    view->DisplayOptions.SecondsPerLead = 2.0f;
    view->DisplayOptions.LeadPerColumn = 4;
    view->UpdateView(1);
    auto* horizontal = Find<QScrollBar>("32799");
    auto* vertical = Find<QScrollBar>("32798");
    ASSERT_TRUE(horizontal->isVisible());
    ASSERT_TRUE(vertical->isVisible());
    unsigned scrolled = 0;
    view->SignalVScroll.connect([&scrolled](unsigned, unsigned position) { scrolled = position; });
    horizontal->setValue(horizontal->maximum());
    vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_GT(scrolled, 0u);
    EXPECT_EQ(view->findChild<QScrollBar*>("32788")->value(), vertical->value());
    SaveImage(Grab(), "ecg_view_scrolled_to_the_end.png");
    view->VScroll(5, 0);
    EXPECT_EQ(vertical->value(), 0);

    // The wheel over the column scrolls it a page; the main bar and the side panels follow.
    CInternalView* column = view->Panel(COLUMN_1);
    QWheelEvent wheel(QPointF(50, 50), column->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(column, &wheel);
    EXPECT_GT(view->findChild<QScrollBar*>("32788")->value(), 0);
    EXPECT_EQ(vertical->value(), view->findChild<QScrollBar*>("32788")->value());

    // With vertical bars per column, a column's own bar scrolls that column alone and is reported.
    view->DisplayOptions.Settings |= CViewOptions::VERTICAL_SCROLLBAR;
    view->DisplayOptions.Columns = 2;
    view->UpdateView(1);
    auto* second = Find<QScrollBar>("32790");
    ASSERT_TRUE(second->isVisible());
    const int first = Find<QScrollBar>("32788")->value();
    scrolled = 0;
    second->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_GT(scrolled, 0u);
    EXPECT_EQ(Find<QScrollBar>("32788")->value(), first);
    SaveImage(Grab(), "ecg_view_columns_with_own_scroll_bars.png");
}

TEST_F(ViewFixture, OptionsFileKeepsTheSettingsOnFailure)
{
    const CTempFolder folder;
    const std::string path = folder.Path() + "/view.txt";
    view->DisplayOptionsRhythm.Columns = 2;
    view->GridOptions.GridXThin = 20;
    EXPECT_EQ(view->Serialize(path), 1);
    CExternalView other;
    EXPECT_EQ(other.Deserialize(path), 1);
    EXPECT_EQ(other.DisplayOptions.Columns, 2); // the current layout is the rhythm layout of the file
    EXPECT_EQ(other.GridOptions.GridXThin, 20);
    std::ofstream(path, std::ios::trunc) << "22 serialization::archive 18 0 2 1 2 200 0";
    other.GridOptions.GridXThin = 33;
    EXPECT_EQ(other.Deserialize(path), 0);
    EXPECT_EQ(other.GridOptions.GridXThin, 33);
    EXPECT_EQ(other.Deserialize(folder.Path() + "/missing.txt"), 0);
    EXPECT_EQ(other.Serialize(folder.Path() + "/no/such.txt"), 0);
}

// The view options file is private when it is made, also in a folder that shares new files; saved
// over, it keeps who may read it, its ACL included, and whose it is. One the saver may not write
// is refused with the trace line, and stays as it was.
TEST_F(ViewFixture, ASavedOptionsFileKeepsWhoMayReadIt)
{
    const auto save = [this](const std::string& path) {
        const CScopedEnv debug("ZEVO_DEBUG", std::string("1"));
        ::testing::internal::CaptureStderr();
        const int saved = view->Serialize(path);
        std::string trace = ::testing::internal::GetCapturedStderr();
        if (saved != 1)
            throw std::runtime_error(trace.substr(0, trace.find_last_not_of('\n') + 1));
    };
    ZEVO::Testing::ExpectSavesKeepTheFileAccess(save, true);
    const auto refusal = [](const std::string& path) {
        return "Cannot save configuration file " + path + ": Cannot open file '" + path + "': Permission denied";
    };
    ZEVO::Testing::ExpectSavesOntoAFileTheSaverMayNotWriteAreRefused(save, refusal);
    ZEVO::Testing::ExpectASaveNeverTakesAFileFromItsOwner(save, refusal);
}

// The options button opens the settings: Cancel leaves the options as they were, OK applies the pages.
TEST_F(ViewFixture, SettingsDialogAppliesOnlyOnOk)
{
    view->show();
    view->Display(ecg.get(), true);
    for (bool ok : {false, true}) {
        WhenModal(QStringLiteral("Settings Dialog"), [ok](QWidget* sheet) {
            sheet->findChild<QLineEdit*>(QStringLiteral("259"))->setText(QStringLiteral("5"));
            SaveImage(sheet->grab().toImage(), "settings_dialog.png");
            auto* buttons = sheet->findChild<QDialogButtonBox*>();
            buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        QTest::mouseClick(Find<CxSkinButton>("316"), Qt::LeftButton);
        EXPECT_FLOAT_EQ(view->DisplayOptions.SecondsPerLead, ok ? 5.0f : 10.0f) << ok;
    }
    EXPECT_FLOAT_EQ(view->DisplayOptionsRhythm.SecondsPerLead, 5.0f);
    EXPECT_EQ(Find<QComboBox>("318")->currentText(), "5 seconds");
}

// The annotation page of the settings: Cancel keeps the kinds; OK gives every shown annotation its
// kind's new settings and keeps each one's selection state.
TEST_F(ViewFixture, SettingsDialogAnnotationPageReachesTheShownAnnotations)
{
    Annotate(*ecg);
    view->show();
    view->Display(ecg.get(), true);
    ZEVO::CECGAnnotationSet* set = ecg->m_annotationSets.front().get();
    ZEVO::CECGAnnotation* first = set->begin()->get();
    view->Display(set, first);
    for (bool ok : {false, true}) {
        WhenModal(QStringLiteral("Settings Dialog"), [ok](QWidget* sheet) {
            auto* tabs = sheet->findChild<QTabWidget*>();
            ASSERT_EQ(tabs->count(), 4);
            EXPECT_EQ(tabs->tabText(1), "Annotation Options");
            auto* page = static_cast<CAnnOptionsDlg*>(tabs->widget(1));
            tabs->setCurrentIndex(1);
            page->ColourHook = [](std::uint32_t) { return std::optional<std::uint32_t>(0x00C000); };
            auto* kind = page->findChild<QComboBox*>(QStringLiteral("241"));
            kind->setCurrentIndex(kind->findText(QStringLiteral("Beat annotation")));
            page->findChild<QPushButton*>(QStringLiteral("244"))->click();
            if (ok)
                SaveImage(sheet->grab().toImage(), "settings_dialog_annotation_page.png");
            sheet->findChild<QDialogButtonBox*>()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        QTest::mouseClick(Find<CxSkinButton>("316"), Qt::LeftButton);
        const std::uint32_t expected = ok ? 0x00C000u : 0xFF0000u;
        EXPECT_EQ(view->AnnOptions.at(ZEVO::AnnotationMode::BEAT).CaliperColor, expected) << ok;
        EXPECT_EQ(view->AnnotationOptions.at(first).CaliperColor, expected) << ok;
        EXPECT_EQ(view->AnnotationOptions.at(first).State, 1) << ok;
    }
}

// The print button: the picture goes through a private temporary file onto one landscape page
// with its caption, and the file is gone afterwards; cancelling the dialog prints nothing.
TEST_F(ViewFixture, PrintButtonPrintsTheScreenshot)
{
    CTempFolder folder;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(folder.Path()));
    ecg->m_path = "/data/ecg/resting.xml";
    view->show();
    view->Display(ecg.get(), true);
    const std::string pdf = folder.Path() + "/screenshot.pdf";
    for (bool confirm : {false, true}) {
        QPageLayout::Orientation orientation = QPageLayout::Portrait;
        bool asked = false;
        view->PrintDialogHook = [&](QPrinter* printer) {
            asked = true;
            orientation = printer->pageLayout().orientation();
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1); // the picture
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(QString::fromStdString(pdf));
            return confirm;
        };
        QTest::mouseClick(Find<CxSkinButton>("57607"), Qt::LeftButton);
        EXPECT_TRUE(asked);
        EXPECT_EQ(orientation, QPageLayout::Landscape);
        EXPECT_EQ(std::filesystem::exists(pdf), confirm);
    }
    std::filesystem::remove(pdf);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 0); // no picture left behind
    std::filesystem::create_directory(folder.Path() + "/pages");
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    view->PrintScreenshot(&printer);
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Input file: /data/ecg/resting.xml"), std::string::npos);
    EXPECT_NE(text.find("by Suite version 1.0"), std::string::npos);
    const QStringList pages = PdfPages(pdf, folder.Path() + "/pages/page");
    ASSERT_EQ(pages.size(), 1);
    const QImage page(pages.front());
    EXPECT_GT(page.width(), page.height());
    SaveImage(page, "ecg_view_printed_screenshot.png");

    // Without a preparation there is nothing to print.
    std::filesystem::remove(pdf);
    QPrinter unprepared;
    unprepared.setOutputFormat(QPrinter::PdfFormat);
    unprepared.setOutputFileName(QString::fromStdString(pdf));
    view->OnPrint(&unprepared);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}

// The print button prints on the application's printer (here the built-in Win2PDF printer chosen
// in the printer set-up, into the file of its settings, with their title), and the paper chosen in
// its dialog stays the application's.
TEST_F(ViewFixture, PrintButtonUsesTheApplicationsPrinterAndKeepsTheChoice)
{
    CTempFolder folder;
    setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    const std::string pdf = folder.Path() + "/view.pdf";
    {
        ZEVO::Core::CKeyWriter key(ZEVO::Core::HKEY_CURRENT_USER, "Software\\Dane Prairie Systems\\Win2PDF");
        key.SetValue("PDFFileName", ZEVO::Core::REG_SZ, pdf);
        key.SetValue("PDFTitle", ZEVO::Core::REG_SZ, "Resting ECG");
    }
    CReportPrinter::SetPageSize(QPageSize(QPageSize::A4));
    {
        CPrintSetupDialog setUp; // the File menu's Print Setup
        auto* printers = setUp.findChild<QComboBox*>(QStringLiteral("printers"));
        printers->setCurrentIndex(printers->findText(CReportPrinter::Win2PDF));
        setUp.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }
    view->show();
    view->Display(ecg.get(), true);
    QString format;
    view->PrintDialogHook = [&](QPrinter* printer) {
        format = printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName() : QString();
        printer->setPageSize(QPageSize(QPageSize::Letter));
        return true;
    };
    QTest::mouseClick(Find<CxSkinButton>("57607"), Qt::LeftButton);
    EXPECT_EQ(format.toStdString(), pdf);
    std::map<std::string, std::string> info = PdfInfo(pdf);
    EXPECT_EQ(info["Title"], "Resting ECG");
    EXPECT_NE(info["Page size"].find("792 x 612 pts (letter)"), std::string::npos) << info["Page size"];
    EXPECT_TRUE(CReportPrinter::GetPageSize().isEquivalentTo(QPageSize(QPageSize::Letter)));
    EXPECT_EQ(CReportPrinter::GetPrinterName(), CReportPrinter::Win2PDF);

    // The next print starts from that paper.
    QPageSize next;
    view->PrintDialogHook = [&](QPrinter* printer) {
        next = printer->pageLayout().pageSize();
        return false;
    };
    QTest::mouseClick(Find<CxSkinButton>("57607"), Qt::LeftButton);
    EXPECT_TRUE(next.isEquivalentTo(QPageSize(QPageSize::Letter)));
    CReportPrinter::SelectPrinter(QString());
    CReportPrinter::SetPageSize(QPageSize(QPageSize::A4));
    unsetenv("XDG_CONFIG_HOME");
}

// The print button on the built-in PDF printer: a print cut short by a full disk says why in the
// trace and leaves the earlier PDF as it was and nothing beside it.
TEST_F(ViewFixture, APrintedScreenshotCutShortKeepsTheOldPdf)
{
    CTempFolder settings;
    setenv("XDG_CONFIG_HOME", settings.Path().c_str(), 1);
    CReportPrinter::SelectPrinter(CReportPrinter::Win2PDF);
    view->show();
    view->Display(ecg.get(), true);
    // Each print runs in a child of this process, which holds none of its other threads: the
    // summaries' worker must have ended first, or the child may wait on a lock it held.
    ASSERT_EQ(WaitForSummaries(*view, ecg->size()), ecg->size());
    CExternalView::StopAllSummaries();
    const auto print = [this](const std::string& path, const std::function<void()>& bound) {
        ZEVO::Core::CKeyWriter(ZEVO::Core::HKEY_CURRENT_USER, "Software\\Dane Prairie Systems\\Win2PDF")
            .SetValue("PDFFileName", ZEVO::Core::REG_SZ, path);
        // The screen shot is taken before the dialog; the PDF is written after it.
        view->PrintDialogHook = [&bound](QPrinter*) {
            bound();
            return true;
        };
        const CScopedEnv debug("ZEVO_DEBUG", std::string("1"));
        ::testing::internal::CaptureStderr();
        QTest::mouseClick(Find<CxSkinButton>("57607"), Qt::LeftButton);
        const std::string trace = ::testing::internal::GetCapturedStderr();
        view->PrintDialogHook = nullptr;
        if (!trace.empty())
            throw std::runtime_error(trace.substr(0, trace.find_last_not_of('\n') + 1));
        if (!CReportPrinter::IsPdfFile(path))
            throw std::runtime_error("no PDF was printed");
    };
    const auto refusal = [](const std::string& path) { return "The PDF file " + path + " was not written"; };
    // The printed screen shot is far larger than the bound.
    ZEVO::Testing::ExpectASaveCutShortKeepsTheOldFile(print, refusal, 16384, "screenshot.pdf");
    CReportPrinter::SelectPrinter(QString());
    unsetenv("XDG_CONFIG_HOME");
}

// The right button opens the popup menu; its one item opens the settings.
TEST_F(ViewFixture, ContextMenuOpensTheSettings)
{
    view->show();
    view->Display(ecg.get(), true);
    QMenu* menu = view->ContextMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* options = menu->actions().front();
    EXPECT_EQ(options->text(), "Options");
    EXPECT_EQ(options->objectName(), "32785");
    bool settingsShown = false;
    WhenModal(QStringLiteral("Settings Dialog"), [&settingsShown](QWidget* sheet) {
        settingsShown = true;
        sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    // Pick the item once the popup is up.
    auto* poll = new QTimer(view.get());
    QObject::connect(poll, &QTimer::timeout, [menu, options, poll]() {
        if (!menu->isVisible())
            return;
        poll->stop();
        SaveImage(menu->grab().toImage(), "ecg_view_context_menu.png");
        options->trigger();
        menu->close();
    });
    poll->start(0);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(300, 300), view->mapToGlobal(QPoint(300, 300)));
    QApplication::sendEvent(view.get(), &event);
    EXPECT_TRUE(settingsShown);
}

// A long recording shows at once, drawn from its samples; the leads' summaries follow from a
// worker and leave the picture as it was. Another recording or the view's end stops the worker.
TEST_F(ViewFixture, LongRecordingsShowAtOnceAndTheirSummariesFollow)
{
    auto hour = MakeEcg(1200.0, 500);
    view->Display(hour.get(), true);
    EXPECT_TRUE(view->Summaries().empty()) << "they arrive through the event loop";
    const QImage first = Grab();
    SaveImage(first, QStringLiteral("external_view_long_recording_first_paint.png"));
    int ink = 0;
    for (int y = 0; y < first.height(); y += 2)
        for (int x = 0; x < first.width(); x += 2)
            ink += first.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(ink, 500) << "traces on the first picture";

    WaitForSummaries(*view, hour->size());
    ASSERT_EQ(view->Summaries().size(), hour->size());
    for (const auto& channel : *hour) {
        const auto found = view->Summaries().find(channel.get());
        ASSERT_NE(found, view->Summaries().end());
        EXPECT_EQ(found->second->Data(), channel->m_samples.data());
        EXPECT_EQ(found->second->Size(), channel->m_samples.size());
    }
    EXPECT_EQ(Grab(), first);

    // The recording goes while its summaries are built: nothing of it is read or kept later.
    auto other = MakeEcg(1200.0, 500);
    view->Display(other.get(), true);
    hour.reset();
    view->Display(ecg.get(), true);
    WaitForSummaries(*view, ecg->size());
    EXPECT_EQ(view->Summaries().size(), ecg->size());
    for (const auto& channel : *ecg)
        EXPECT_EQ(view->Summaries().count(channel.get()), 1u);
    view->Display(other.get(), true);
    view.reset();
    QCoreApplication::processEvents();
}

// A recording shown whole whose leads' summaries are still being made: the screen leaves its
// traces to them, while the picture taken for the printer meanwhile draws every trace, the one
// taken once they have come.
TEST_F(ViewFixture, APictureForThePrinterDoesNotWaitForTheSummaries)
{
    CTempFolder folder;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(folder.Path()));
    const auto picture = [&folder] {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            files.push_back(entry.path());
        return files.size() == 1 ? LoadDIB(files.front().c_str()) : QImage();
    };
    auto hour = MakeEcg(1200.0, 500);
    view->DisplayOptionsRhythm.SecondsPerLead = 1200.0f;
    view->show();
    view->Display(hour.get(), true);
    ASSERT_TRUE(view->Summaries().empty()) << "they arrive through the event loop";
    QPrinter printer;
    ASSERT_TRUE(view->OnPreparePrinting(&printer));
    const QImage early = picture();
    EXPECT_EQ(view->Panel(COLUMN_1)->TracesAwaited(), 0u);
    Grab();
    EXPECT_EQ(view->Panel(COLUMN_1)->TracesAwaited(), hour->size()) << "the screen waits";

    ASSERT_EQ(WaitForSummaries(*view, hour->size()), hour->size());
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->OnPreparePrinting(&printer));
    const QImage late = picture();
    ASSERT_FALSE(late.isNull());
    SaveImage(late, "external_view_whole_length_printed.png");
    EXPECT_EQ(early, late);
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}

// A recording another view shows, or keeps while it shows the recording's beats (a comparison
// pane, the graphics page), is shown from a copy of that view's walk of its annotations and of
// its lookups by time: nothing is walked or looked up again, and what is shown is what a walk
// gives, the picture the other view's.
TEST_F(ViewFixture, AnAnnotationSetAnotherViewHoldsIsNotWalkedAgain)
{
    Annotate(*ecg);
    AddBeats(*ecg, 800.0f);
    const ZEVO::CECGAnnotationSet& set = *ecg->m_annotationSets.front();
    view->Display(ecg.get(), true);
    const QImage shown = Grab();
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept while the beats are shown" : "shown");
        if (kept)
            view->Display(ecg->GetMedian(0), false, ecg.get());
        CExternalView other(QStringLiteral("Suite"), QStringLiteral("1.0"));
        other.resize(view->QWidget::size());
        other.Display(ecg.get(), true);
        const QImage picture = other.grab().toImage();
        EXPECT_EQ(other.AnnotationWalks(), 0u);
        EXPECT_EQ(other.AnnotationIndexesMade(), 0u);
        EXPECT_EQ(Held(other.AnnotationOptions), FullWalk(set, other.AnnOptions, nullptr));
        EXPECT_EQ(picture, shown);
    }
}

// Two views of one recording (the graphics page and a comparison pane) hold one summary of each
// lead between them, whether the second view starts while the first one's worker still builds or
// after; a view that goes on to another recording leaves the other view's summaries as they are.
TEST_F(ViewFixture, TwoViewsOfOneRecordingShareItsSummaries)
{
    auto hour = MakeEcg(1200.0, 500);
    CExternalView second(QStringLiteral("Suite"), QStringLiteral("1.0"));
    second.resize(800, 600);
    for (const bool whileBuilt : {true, false}) {
        SCOPED_TRACE(whileBuilt ? "second view while the first one's worker builds" : "second view after");
        view->Display(hour.get(), true);
        if (!whileBuilt) {
            ASSERT_EQ(WaitForSummaries(*view, hour->size()), hour->size());
        }
        second.Display(hour.get(), true);
        ASSERT_EQ(WaitForSummaries(*view, hour->size()), hour->size());
        ASSERT_EQ(WaitForSummaries(second, hour->size()), hour->size());
        for (const auto& channel : *hour) {
            const CTraceSummary* mine = view->Summaries().at(channel.get()).get();
            EXPECT_EQ(second.Summaries().at(channel.get()).get(), mine);
            EXPECT_EQ(mine->Data(), channel->m_samples.data());
        }
        second.Display(ecg.get(), true);
        WaitForSummaries(second, ecg->size());
        EXPECT_EQ(view->Summaries().size(), hour->size());
        for (const auto& channel : *hour)
            EXPECT_EQ(view->Summaries().at(channel.get())->Size(), channel->m_samples.size());
        view->Clear();
        second.Clear();
    }
}

// The document of the shown recording goes (unloaded, or the pool cleared) while the worker
// summarises its leads: the worker reads on from leads it shares, and keeps none of them once
// it has stopped.
TEST_F(ViewFixture, ARecordingDroppedWhileItsSummariesAreBuiltIsNotReadFreed)
{
    const auto block = MakeEcg();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Two hours of the ten seconds repeated: the worker needs a while for its twelve leads.
        auto hours = std::make_unique<ZEVO::CECG>();
        for (const auto& lead : *block) {
            std::vector<short>& samples = hours->AddChannel(lead->m_lead, lead->m_resolution, lead->m_sampleRate, 0)->m_samples;
            samples.reserve(lead->m_samples.size() * 720);
            for (int r = 0; r < 720; ++r)
                samples.insert(samples.end(), lead->m_samples.begin(), lead->m_samples.end());
        }
        const std::weak_ptr<ZEVO::CDataChannel<short>> last = hours->back();
        view->Display(hours.get(), true);
        hours.reset();
        if (round == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        view->Clear();
        EXPECT_TRUE(last.expired()) << "a stopped worker keeps no lead";
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->Summaries().empty());
    }
}

// The lead box names the leads per column the view draws, adding that count where the choices
// lack it: 12x1 on a Holter recording of one or three leads reads "12 leads" (its rows are those of
// a twelve-lead recording in 12x1, a twelfth of the panel). Picking the item the box shows changes
// nothing, neither the picture nor, on mimic paper, the millivolts. The count chosen comes back
// for the next recording of twelve leads, and a count picked in the box is kept.
TEST_F(ViewFixture, TheLeadBoxNamesTheLeadsPerColumnItDraws)
{
    const std::vector<std::int32_t> twoColumns{2, 4, 6, 8, 10, 12}, fourColumns{4, 8, 12};
    struct Case {
        std::size_t leads;
        const char* button; // "": as the recording is first shown (12 leads, one column)
        std::vector<std::int32_t> items;
    };
    const Case cases[] = {
        {1, "", {1, 12}},          {1, "321", fourColumns},  {1, "322", twoColumns},  {1, "323", {1, 12}},
        {3, "", {1, 2, 3, 12}},    {3, "321", fourColumns},  {3, "322", twoColumns},  {3, "323", {1, 2, 3, 12}},
        {12, "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, {12, "321", fourColumns}, {12, "322", twoColumns},
        {12, "323", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    view->show();
    view->GridOptions.ResolutionMode = 1; // mimic paper: the millivolts follow the rows
    QComboBox* box = Find<QComboBox>("317");
    ASSERT_NE(box, nullptr);
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.leads) + " leads, button " + c.button;
        auto few = MakeEcg();
        few->resize(c.leads);
        view->Display(few.get(), true);
        if (*c.button)
            QTest::mouseClick(Find<CxSkinButton>(c.button), Qt::LeftButton);
        std::vector<std::int32_t> items;
        for (int i = 0; i < box->count(); ++i)
            items.push_back(box->itemData(i).toInt());
        EXPECT_EQ(items, c.items) << name;
        EXPECT_EQ(box->currentText().toStdString(), "12 leads") << name;
        EXPECT_EQ(box->currentData().toInt(), view->DisplayOptions.LeadPerColumn) << name;

        const QString millivolts = view->MilliVoltCombo->currentText();
        const QImage before = view->Panel(COLUMN_1)->grab().toImage();
        emit box->activated(box->currentIndex());
        EXPECT_EQ(box->currentText().toStdString(), "12 leads") << name;
        EXPECT_EQ(view->MilliVoltCombo->currentText().toStdString(), millivolts.toStdString()) << name;
        EXPECT_TRUE(view->Panel(COLUMN_1)->grab().toImage() == before) << name << ": the picture changed";
        if (c.leads == 3 && std::string(c.button) == "323") {
            // Three rows of a twelve-lead recording's.
            const CInternalView* column = view->Panel(COLUMN_1);
            const auto bands = LeadBands(view->DisplayOptions, column->height(), QRect(QPoint(0, 0), view->ContentSize), 3);
            EXPECT_EQ(bands.back().band.bottom() + 1, column->height() / 12 * 3) << name;
            SaveImage(Grab(), "ecg_view_12x1_three_leads.png");
        }
        view->Clear();
    }
    view->GridOptions.ResolutionMode = 0;

    // 12x1 on a one-lead recording, then a twelve-lead one: twelve leads at a time again.
    auto one = MakeEcg();
    one->resize(1);
    view->Display(one.get(), true);
    QTest::mouseClick(Find<CxSkinButton>("323"), Qt::LeftButton);
    EXPECT_EQ(box->currentText().toStdString(), "12 leads");
    view->Display(ecg.get(), true);
    EXPECT_EQ(box->currentText().toStdString(), "12 leads");
    EXPECT_EQ(view->DisplayOptionsRhythm.LeadPerColumn, 12);

    // "1 lead" picked for the one-lead recording: one row of the whole panel, and the box says so.
    view->Display(one.get(), true);
    box->setCurrentIndex(box->findText("1 lead"));
    emit box->activated(box->currentIndex());
    EXPECT_EQ(box->currentText().toStdString(), "1 lead");
    const CInternalView* column = view->Panel(COLUMN_1);
    const auto bands = LeadBands(view->DisplayOptions, column->height(), QRect(QPoint(0, 0), view->ContentSize), 1);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands.front().band.height(), column->height());
    SaveImage(Grab(), "ecg_view_12x1_one_lead_picked.png");

    // A count picked in the box is the one kept, even where it is all of a recording's leads.
    auto three = MakeEcg();
    three->resize(3);
    for (const char* picked : {"2 leads", "3 leads"}) {
        view->Display(three.get(), true);
        box->setCurrentIndex(box->findText(picked));
        emit box->activated(box->currentIndex());
        view->Display(ecg.get(), true);
        EXPECT_EQ(box->currentText().toStdString(), picked);
    }
}

// Where the first column holds more leads than the panel shows rows (three leads on two columns of
// four leads: three rows of half the panel), the main vertical bar shows and scrolls to the last
// lead's row; where every row fits, it stays hidden.
TEST_F(ViewFixture, TheMainBarReachesEveryRowOfTheFullestColumn)
{
    struct Case {
        std::size_t leads;
        short columns;
        int leadPerColumn;
        bool bar;
    };
    const Case cases[] = {
        {3, 2, 4, true}, {2, 2, 2, true}, {3, 4, 8, true}, {1, 2, 2, false}, {3, 2, 12, false}, {12, 2, 12, false}, {12, 2, 6, true},
    };
    view->show();
    auto* vertical = Find<QScrollBar>("32798");
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.leads) + " leads, " + std::to_string(c.columns) + " columns of " +
                                 std::to_string(c.leadPerColumn);
        auto few = MakeEcg();
        few->resize(c.leads);
        view->Display(few.get(), true);
        view->DisplayOptions.Columns = c.columns;
        view->DisplayOptions.LeadPerColumn = c.leadPerColumn;
        view->UpdateView(1);
        EXPECT_EQ(vertical->isVisible(), c.bar) << name;
        if (!c.bar)
            continue;
        vertical->triggerAction(QAbstractSlider::SliderToMaximum);
        const CInternalView* column = view->Panel(COLUMN_1);
        const QRect content = QRect(QPoint(0, 0), view->ContentSize).translated(0, -Find<QScrollBar>("32788")->value());
        const auto bands = LeadBands(view->DisplayOptions, column->height(), content, column->Leads.size());
        EXPECT_LE(bands.back().band.bottom(), column->height()) << name << ": the last row lies below the panel";
        if (c.leads == 3 && c.columns == 2 && c.leadPerColumn == 4)
            SaveImage(Grab(), "ecg_view_three_leads_scrolled_to_the_last_row.png");
        view->Clear();
    }
}

namespace {

// A recording of count leads (I, II, ... in order) whose every sample is 0: each trace is a level
// line on its lead's baseline.
std::unique_ptr<ZEVO::CECG> MakeFlatEcg(int count)
{
    auto ecg = std::make_unique<ZEVO::CECG>();
    for (int k = 0; k < count; ++k)
        ecg->AddChannel(CLeadID(static_cast<LEAD_SPECIFICATION>(5 + k), ""), 400, 500, 0)->m_samples.assign(5000, 0);
    return ecg;
}

// The rows of a panel's picture where a level line of colour runs across the panel's middle third
// (clear of labels, legends and pulses), top to bottom.
std::vector<int> LevelLines(const QImage& picture, QColor colour)
{
    std::vector<int> lines;
    const int from = picture.width() / 3, to = picture.width() * 2 / 3;
    for (int y = 0; y < picture.height(); ++y) {
        int inked = 0;
        for (int x = from; x < to; ++x)
            inked += QColor(picture.pixel(x, y)).rgb() == colour.rgb() ? 1 : 0;
        if (inked > (to - from) * 9 / 10)
            lines.push_back(y);
    }
    return lines;
}

constexpr std::uint32_t FlatTraceColour = 0x00A000; // a green that neither grid nor pulse wears

} // namespace

// Every column lays its leads on the rows of the first: on 6x2 an 8-lead recording's V1 and V2 lie
// level with leads I and II, on 3x4 its V1 and V2 level with leads I and II too; and a recording of
// fewer leads than its layout holds (the comparison pane's 3 leads a column) lies on the rows of a
// twelve-lead recording in the same view, a row a lead.
TEST_F(ViewFixture, EveryColumnLaysItsLeadsOnTheRowsOfTheFirst)
{
    struct Case {
        int leads;
        short columns;
        int leadPerColumn;
        std::vector<std::size_t> linesPerColumn; // level lines in columns 1 to 4
        const char* picture;
    };
    const Case cases[] = {
        // A twelve-lead recording first in each layout: the rows the others are held to.
        {12, 2, 12, {6, 6}, nullptr},
        {8, 2, 12, {6, 2}, "ecg_view_6x2_eight_leads.png"},
        {7, 2, 12, {6, 1}, nullptr},
        {12, 4, 12, {3, 3, 3, 3}, nullptr},
        {8, 4, 12, {3, 3, 2, 0}, "ecg_view_3x4_eight_leads.png"},
        {12, 1, 3, {3}, nullptr},
        {2, 1, 3, {2}, "ecg_view_one_column_of_three_two_leads.png"},
        {1, 1, 3, {1}, "ecg_view_one_column_of_three_one_lead.png"},
    };
    view->show();
    view->SignalOptions.rgbColor = FlatTraceColour;
    std::map<std::pair<short, int>, std::vector<int>> twelveLeadLines; // by layout: column 1's lines
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.leads) + " leads in " + std::to_string(c.columns) + " columns of " +
                                 std::to_string(c.leadPerColumn);
        const auto flat = MakeFlatEcg(c.leads);
        view->Display(flat.get(), true);
        view->DisplayOptions.Columns = c.columns;
        view->DisplayOptions.LeadPerColumn = c.leadPerColumn;
        view->UpdateView(1);
        std::vector<std::vector<int>> lines;
        for (int kind = COLUMN_1; kind <= c.columns; ++kind)
            lines.push_back(LevelLines(view->Panel(kind)->grab().toImage(), ToQColor(FlatTraceColour)));
        if (c.leads == 12)
            twelveLeadLines[{c.columns, c.leadPerColumn}] = lines.front();
        ASSERT_EQ(twelveLeadLines.count({c.columns, c.leadPerColumn}), 1u) << name;
        const std::vector<int>& rows = twelveLeadLines.at({c.columns, c.leadPerColumn});
        for (std::size_t k = 0; k < lines.size(); ++k) {
            ASSERT_EQ(lines[k].size(), c.linesPerColumn[k]) << name << ", column " << k + 1;
            EXPECT_EQ(lines[k], std::vector<int>(rows.begin(), rows.begin() + static_cast<long>(lines[k].size())))
                << name << ", column " << k + 1;
        }
        if (c.picture)
            SaveImage(Grab(), c.picture);
        view->Clear();
    }
}

// Superimposed leads fan out by the "Vertical Shift" slider: lead 1 the slider's value down, lead 2
// twice the value up, lead 3 three times the value down, each from lead 0's baseline.
TEST_F(ViewFixture, TheShiftSliderFansSuperimposedLeadsDownUpDown)
{
    struct Case {
        int value;
        int lead;
        int pixelsDown; // of lead's baseline below lead 0's
    };
    const Case cases[] = {
        {3, 1, 3}, {3, 2, -6}, {3, 3, 9}, {7, 1, 7}, {7, 2, -14}, {7, 3, 21}, {20, 1, 20}, {20, 2, -40}, {20, 3, 60},
    };
    const auto flat = MakeFlatEcg(4);
    view->show();
    view->SignalOptions.rgbColor = FlatTraceColour;
    view->Display(flat.get(), true);
    QTest::mouseClick(Find<CxSkinButton>("320"), Qt::LeftButton);
    ASSERT_TRUE(view->DisplayOptions.Superimposed);
    for (const Case& c : cases) {
        view->ShiftSlider->setValue(c.value);
        const QImage picture = view->Panel(COLUMN_1)->grab().toImage();
        const std::vector<int> first = LevelLines(picture, ToQColor(FlatTraceColour));
        const std::vector<int> shifted =
            LevelLines(picture, ToQColor(SuperimposedLeadColour(c.lead, view->SignalOptions.rgbColor)));
        const std::string name = "slider " + std::to_string(c.value) + ", lead " + std::to_string(c.lead);
        ASSERT_EQ(first.size(), 1u) << name;
        ASSERT_EQ(shifted.size(), 1u) << name;
        EXPECT_EQ(shifted.front() - first.front(), c.pixelsDown) << name;
        if (c.value == 7 && c.lead == 3)
            SaveImage(Grab(), "ecg_view_superimposed_shift_7.png");
    }
}

// The RR interval of representative beats stands on the first row's label line, clear of the
// calibration pulse and of every lead's label, in each layout the beats are shown in: laid over
// each other as they start, three leads a column as a comparison pane shows them (in a pane's
// height, where the pulse reaches the row's top, and a taller one), 6x2 and 12x1.
TEST_F(ViewFixture, TheRRIntervalOfBeatsCoversNoLabelAndNoPulse)
{
    ZEVO::CMedianECG* median = AddBeats(*ecg, 833.333f);
    const auto plain = LeadsOf(*median); // what the RR text would cover

    struct Case {
        const char* name;
        bool superimposed;
        short columns;
        int leadPerColumn;
        int height; // of the view
    };
    const Case cases[] = {{"superimposed", true, 1, 12, 300},         {"three leads a column", false, 1, 3, 300},
                          {"a pane's three leads", false, 1, 3, 130}, {"6x2", false, 2, 12, 300},
                          {"12x1", false, 1, 12, 300}};
    view->show();
    view->SignalOptions.rgbColor = FlatTraceColour; // the pulse alone is black
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->resize(1100, c.height);
        view->DisplayOptionsRepBeat.Superimposed = c.superimposed;
        view->DisplayOptionsRepBeat.Columns = c.columns;
        view->DisplayOptionsRepBeat.LeadPerColumn = c.leadPerColumn;
        CInternalView* column = view->Panel(COLUMN_1);
        view->Display(plain.get(), false, ecg.get());
        const QImage without = column->grab().toImage();
        view->Display(median, false, ecg.get());
        const QImage with = column->grab().toImage();
        const QRect rr = column->RRArea();
        ASSERT_FALSE(rr.isEmpty());
        EXPECT_TRUE(column->rect().contains(rr));
        const auto bands = LeadBands(view->DisplayOptions, column->height(), QRect(QPoint(0, 0), view->ContentSize),
                                     column->Leads.size());
        ASSERT_FALSE(bands.empty());
        EXPECT_TRUE(bands.front().band.contains(rr)) << "the RR text leaves the first row";
        for (const QRect& label : column->LabelAreas())
            EXPECT_FALSE(label.intersects(rr)) << "a label at " << label.x() << ", " << label.y();
        int pulse = 0;
        for (int y = rr.top(); y <= rr.bottom(); ++y)
            for (int x = rr.left(); x <= rr.right(); ++x)
                pulse += QColor(without.pixel(x, y)).rgb() == QColor(Qt::black).rgb() ? 1 : 0;
        EXPECT_EQ(pulse, 0) << "pixels of the pulse under the RR text";
        SaveImage(with, QStringLiteral("ecg_view_beats_rr_%1.png").arg(QString::fromLatin1(c.name).replace(' ', '_').remove('\'')));
    }
}

// Beats whose file gives no RR interval (0 ms, as the readers leave it, or a value no interval
// has) show no RR text, laid over each other or a lead a row: the column looks as the same leads
// do when they are no beats at all. An interval there is still shows.
TEST_F(ViewFixture, BeatsWithoutAnRRIntervalShowNoRRText)
{
    ZEVO::CMedianECG* median = AddBeats(*ecg, 0.0f);
    const auto plain = LeadsOf(*median);
    view->show();
    CInternalView* column = view->Panel(COLUMN_1);
    for (float rr : {0.0f, -800.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        median->m_rrInterval = rr;
        for (bool superimposed : {true, false}) {
            const std::string name = "RR " + std::to_string(rr) + (superimposed ? ", superimposed" : ", a lead a row");
            view->DisplayOptionsRepBeat.Superimposed = superimposed;
            view->Display(plain.get(), false, ecg.get());
            const QImage without = column->grab().toImage();
            view->Display(median, false, ecg.get());
            const QImage with = column->grab().toImage();
            EXPECT_TRUE(column->RRArea().isEmpty()) << name;
            EXPECT_TRUE(with == without) << name << ": the beats' picture differs from their leads'";
            if (rr == 0.0f)
                SaveImage(Grab(), superimposed ? "ecg_view_beats_without_rr_superimposed.png"
                                               : "ecg_view_beats_without_rr.png");
        }
    }
    median->m_rrInterval = 800.0f;
    view->Display(plain.get(), false, ecg.get());
    const QImage without = column->grab().toImage();
    view->Display(median, false, ecg.get());
    EXPECT_FALSE(column->grab().toImage() == without);
    EXPECT_FALSE(column->RRArea().isEmpty());
}

namespace {

// What a reader measures on column 1 as it is painted: the pixels between two thick grid lines
// down, and the top of the calibration pulse (the highest row with a black run as wide as the
// pulse's top, near the panel's left edge).
struct PaperGeometry {
    double thickY = 0.0;
    int pulseTop = -1;
    bool operator==(const PaperGeometry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PaperGeometry& geometry)
{
    return out << "thick grid every " << geometry.thickY << " px, pulse top at y " << geometry.pulseTop;
}

PaperGeometry MeasurePaper(const CExternalView& view, const QImage& column)
{
    PaperGeometry geometry;
    const CViewOptions& o = view.DisplayOptions;
    const GridPlan plan = PlanGrid(column.size(), o.SecondsPerLead, o.MilliVoltsPerLead, RowsPerColumn(o),
                                   view.GridOptions, 1.0);
    geometry.thickY = plan.thinY * view.GridOptions.GridYThick / view.GridOptions.GridYThin;
    // The pulse's top is PulseWidth pixels wide, BaseLength pixels from the edge; the traces are
    // of another colour.
    const int least = view.PulseOptions.PulseWidth * 3 / 4;
    const int room = 2 * view.PulseOptions.BaseLength + view.PulseOptions.PulseWidth;
    for (int y = 0; y < column.height() && geometry.pulseTop < 0; ++y) {
        int run = 0;
        for (int x = 0; x < std::min(column.width(), room); ++x) {
            run = QColor(column.pixel(x, y)).rgb() == QColor(Qt::black).rgb() ? run + 1 : 0;
            if (run >= least) {
                geometry.pulseTop = y;
                break;
            }
        }
    }
    return geometry;
}

} // namespace

// On mimic paper a lead count that brings the main vertical bar (12x1, then "1 lead" of a 3- or
// 12-lead recording) is drawn at once on the scale that choosing it again draws: the first paint
// after the switch keeps the thin boxes square on the narrower panel, as every later one does.
TEST_F(ViewFixture, TheFirstPaintAfterALeadCountSwitchUsesTheSteadyScale)
{
    view->show();
    // The pages' paper, 50 mm/s and 10 mm/mV: mimic paper with 20 ms and 100 ms lines across.
    view->GridOptions.ResolutionMode = 1;
    view->GridOptions.GridXThin = 20;
    view->GridOptions.GridXThick = 100;
    view->SignalOptions.rgbColor = FlatTraceColour;
    QComboBox* box = Find<QComboBox>("317");
    ASSERT_NE(box, nullptr);
    // At 1600 x 1000 the calibration pulse of the two scales differs by a pixel.
    for (const QSize size : {QSize(1100, 760), QSize(1600, 1000)}) {
        for (const std::size_t leads : {std::size_t{3}, std::size_t{12}}) {
            const std::string name = std::to_string(leads) + " leads at " + std::to_string(size.width()) + " x " +
                                     std::to_string(size.height());
            view->resize(size);
            auto few = MakeEcg();
            few->resize(leads);
            view->Display(few.get(), true);
            QTest::mouseClick(Find<CxSkinButton>("323"), Qt::LeftButton);
            box->setCurrentIndex(box->findText("1 lead"));
            emit box->activated(box->currentIndex());
            ASSERT_TRUE(view->findChild<QScrollBar*>(QStringLiteral("32798"))->isVisible()) << name;
            const QImage switched = view->Panel(COLUMN_1)->grab().toImage();
            const PaperGeometry afterSwitch = MeasurePaper(*view, switched);
            const QString millivolts = view->MilliVoltCombo->currentText();
            if (size == QSize(1600, 1000))
                SaveImage(Grab(), QString("ecg_view_one_lead_after_12x1_%1_leads.png").arg(leads));

            emit box->activated(box->currentIndex());
            const QImage again = view->Panel(COLUMN_1)->grab().toImage();
            const PaperGeometry afterAgain = MeasurePaper(*view, again);
            EXPECT_EQ(box->currentText().toStdString(), "1 lead") << name;
            ASSERT_GE(afterAgain.pulseTop, 0) << name;
            EXPECT_EQ(afterSwitch, afterAgain) << name;
            EXPECT_EQ(view->MilliVoltCombo->currentText().toStdString(), millivolts.toStdString()) << name;
            EXPECT_TRUE(switched == again) << name << ": the picture changed";
            // Square thin boxes: as many pixels per thick line down as across.
            const double thickX = view->Panel(COLUMN_1)->width() / (view->DisplayOptions.SecondsPerLead * 1000.0 /
                                                                   view->GridOptions.GridXThick);
            EXPECT_NEAR(afterAgain.thickY, thickX, 0.01) << name;
            view->Clear();
        }
    }
}
