#include "graphics/view/CCalipers.h"
#include "graphics/view/CExternalView.h"
#include "graphics/tests/GuiTestSupport.h"
#include "controls/CxSkinButton.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace ZEVO::Graphics;
using namespace ZEVO::Graphics::Testing;

TEST(MeasurementCaliper, ShowsSpanOverScale)
{
    App();
    QWidget owner;
    owner.resize(600, 300);
    CMeasurementCaliper caliper(&owner);
    CALIPER_SETS settings = caliper.GetParametres();
    settings.unit = QStringLiteral("mV");
    caliper.SetParametres(settings);
    EXPECT_EQ(caliper.Text(), "25.000 mV");
    settings.unit = QStringLiteral("sec");
    settings.scale = 250.0;
    settings.span = 100;
    caliper.SetParametres(settings);
    EXPECT_EQ(caliper.Text(), "0.400 sec");
}

// Drags of a horizontal caliper over a 600-pixel overlay: grip or handle, mouse moves, result.
TEST(MeasurementCaliper, DragsStayInsideTheOverlay)
{
    App();
    QWidget owner;
    owner.resize(600, 300);
    struct Case {
        const char* what;
        QPoint press;
        QPoint move;
        double maximum;
        int x;
        int span;
    };
    // Defaults: X 150, Y 10, grips 5, arms 100, span 25: grips at (150, 110) and (175, 110), handle
    // at (162, 162).
    const Case cases[] = {
        {"handle beyond the right edge", {164, 164}, {900, 164}, -1.0, 600 - 5 - 25 - 1, 25},
        {"first grip left of the overlay", {152, 112}, {-50, 112}, -1.0, 0, 175},
        {"second grip to the right", {177, 112}, {302, 112}, -1.0, 150, 150},
        {"second grip past the maximum", {177, 112}, {590, 112}, 1.0, 150, 250},
        {"press beside the caliper", {10, 10}, {300, 10}, -1.0, 150, 25},
    };
    for (const Case& c : cases) {
        CMeasurementCaliper caliper(&owner);
        CALIPER_SETS settings = caliper.GetParametres();
        settings.scale = 250.0;
        settings.maximum = c.maximum;
        caliper.SetParametres(settings);
        QImage canvas = White(600, 300);
        QPainter painter(&canvas);
        caliper.Enable(&painter, 1);
        const int hit = caliper.LftMouseBtnDown(c.press);
        caliper.MouseIsMoving(c.move);
        caliper.LftMouseBtnUp();
        EXPECT_EQ(hit, std::string(c.what) != "press beside the caliper" ? 1 : 0) << c.what;
        EXPECT_EQ(caliper.GetParametres().X, c.x) << c.what;
        EXPECT_EQ(caliper.GetParametres().span, c.span) << c.what;
    }
}

// The label's side after a drag step, with labels 50 x 20 pixels and grips of 5: after the far grip
// it starts at X + 5 + span + 10 (below: Y + 5 + span + 10), before the near grip at X - 60 (above:
// Y - 30).
TEST(MeasurementCaliper, LabelChangesSideAtTheOverlaysEdges)
{
    struct Case {
        const char* what;
        int orientation;
        int x, y, span, side;
        int drag; // 1 moving, 2 first grip, 3 second grip
        int sideAfter;
    };
    constexpr int W = 300, H = 200;
    const Case cases[] = {
        {"second grip near the right edge", 0, 150, 10, 133, 0, 3, 1},
        {"second grip, the label still fits after it", 0, 150, 10, 25, 0, 3, 0},
        {"second grip, the label stays before once moved there", 0, 150, 10, 25, 1, 3, 1},
        {"first grip near the left edge", 0, 40, 10, 100, 1, 2, 0},
        {"first grip never moves the label before it", 0, 40, 10, 250, 0, 2, 0},
        {"moved towards the right edge", 0, 240, 10, 25, 0, 1, 1},
        {"moved towards the left edge", 0, 20, 10, 25, 1, 1, 0},
        {"moved in the middle", 0, 150, 10, 25, 1, 1, 1},
        {"voltage caliper, second grip near the bottom", 1, 150, 10, 160, 0, 3, 1},
        {"voltage caliper moved to the top", 1, 150, 5, 25, 1, 1, 0},
        {"voltage caliper, first grip at the top", 1, 150, 20, 50, 1, 2, 0},
        {"voltage caliper moved in the middle", 1, 150, 60, 25, 0, 1, 0},
    };
    for (const Case& c : cases) {
        CALIPER_SETS settings;
        settings.orientation = c.orientation;
        settings.X = c.x;
        settings.Y = c.y;
        settings.span = c.span;
        settings.labelSide = c.side;
        EXPECT_EQ(CMeasurementCaliper::LabelSide(settings, c.drag, W, H), c.sideAfter) << c.what;
    }

    // Dragging the second grip to x = 285 of a 300-pixel overlay keeps the value on the overlay.
    App();
    QWidget owner;
    owner.resize(W, H);
    CMeasurementCaliper caliper(&owner);
    QImage canvas = White(W, H);
    QPainter painter(&canvas);
    caliper.Enable(&painter, 1);
    ASSERT_EQ(caliper.LftMouseBtnDown({177, 112}), 1);
    caliper.MouseIsMoving({285, 112});
    caliper.LftMouseBtnUp();
    EXPECT_EQ(caliper.GetParametres().labelSide, 1);
    const QRect label = caliper.GetGeometry().label;
    EXPECT_GE(label.left(), 0);
    EXPECT_LT(label.right(), W);
}

TEST(MeasurementCaliper, WiderThanTheOverlayIsNotDrawn)
{
    App();
    QWidget owner;
    owner.resize(100, 100);
    CMeasurementCaliper caliper(&owner);
    CALIPER_SETS settings = caliper.GetParametres();
    settings.span = 300;
    caliper.SetParametres(settings);
    QImage canvas = White(100, 100);
    QPainter painter(&canvas);
    caliper.Enable(&painter, 1);
    EXPECT_FALSE(caliper.IsVisible());
}

// The time caliper on an ECG view measures in seconds at the view's scale, dragged with the mouse.
TEST(Calipers, TimeCaliperMeasuresOnTheView)
{
    App();
    ZEVO::CECG ecg;
    const auto leads = ZEVO::Tools::SynthesizeLeads(ZEVO::Tools::SynthOptions());
    for (int k = 0; k < 12; ++k)
        ecg.AddChannel(ZEVO::CLeadID(static_cast<ZEVO::LeadSpecification::LEAD_SPECIFICATION>(5 + k), ""), 400, 500, 0)
            ->m_samples = leads[static_cast<std::size_t>(k)];
    CExternalView view;
    view.resize(1000, 700);
    view.show();
    view.Display(&ecg, true);
    QTest::mouseClick(view.findChild<CxSkinButton*>("326"), Qt::LeftButton);
    QTest::mouseClick(view.findChild<CxSkinButton*>("327"), Qt::LeftButton);
    CMeasurementCaliper& time = *view.Calipers->m_time;
    EXPECT_DOUBLE_EQ(time.GetParametres().scale, 100.0); // 1000 pixels for 10 s
    // Drag the second grip 75 pixels right through the column panel beneath the overlay.
    CInternalView* panel = view.Panel(COLUMN_1);
    const QRect grip = time.GetGeometry().grip2;
    const QPoint start = panel->mapFrom(&view, view.Calipers->mapTo(&view, grip.center()));
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent move(QEvent::MouseMove, start + QPoint(75, 0), panel->mapToGlobal(start + QPoint(75, 0)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(panel, &move);
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, start + QPoint(75, 0));
    EXPECT_EQ(time.GetParametres().span, 100);
    EXPECT_EQ(time.Text(), "1.000 sec");
    SaveImage(view.grab().toImage(), "ecg_view_calipers.png");
}

namespace {

// Twelve synthetic leads of the given length at 500 Hz, 400 digits per mV.
std::unique_ptr<ZEVO::CECG> TwelveLeads(double seconds)
{
    auto ecg = std::make_unique<ZEVO::CECG>();
    ZEVO::Tools::SynthOptions options;
    options.seconds = seconds;
    const auto leads = ZEVO::Tools::SynthesizeLeads(options);
    for (int k = 0; k < 12; ++k)
        ecg->AddChannel(ZEVO::CLeadID(static_cast<ZEVO::LeadSpecification::LEAD_SPECIFICATION>(5 + k), ""), 400, 500, 0)
            ->m_samples = leads[static_cast<std::size_t>(k)];
    return ecg;
}

// A view whose column is 1000 x 600 pixels for 10 s and 12 x 2 mV: 100 pixels a second (10 ms a
// pixel) and 25 pixels a millivolt (40 µV a pixel); both calipers on.
struct CaliperView {
    explicit CaliperView(ZEVO::CECG* ecg)
    {
        view.resize(1000, 600 + 28 + 13);
        view.show();
        view.Display(ecg, true);
        QTest::mouseClick(view.findChild<CxSkinButton*>("326"), Qt::LeftButton);
        QTest::mouseClick(view.findChild<CxSkinButton*>("327"), Qt::LeftButton);
        view.Calipers->repaint();
    }
    // A press at from and a move to to (overlay coordinates) through the column panel beneath, then a release.
    void Drag(QPoint from, QPoint to)
    {
        CInternalView* panel = view.Panel(COLUMN_1);
        const auto local = [&](QPoint point) { return panel->mapFrom(&view, view.Calipers->mapTo(&view, point)); };
        QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, local(from));
        QMouseEvent move(QEvent::MouseMove, local(to), panel->mapToGlobal(local(to)), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(panel, &move);
        QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, local(to));
        view.Calipers->repaint();
    }
    CExternalView view;
};

} // namespace

// Grips dragged with the mouse: the time between the arms in ms, the voltage in µV.
TEST(Calipers, MeasureTimeAndVoltageBetweenTwoPoints)
{
    App();
    const auto ecg = TwelveLeads(10.0);
    struct Case {
        bool time;
        int move; // pixels the second grip moves along the caliper's axis
        int span;
        const char* text;
    };
    const Case cases[] = {
        {true, 0, 25, "0.250 sec"},    {true, 75, 100, "1.000 sec"},   {true, -15, 10, "0.100 sec"},
        {false, 0, 25, "1.000 mV"},    {false, 25, 50, "2.000 mV"},    {false, -20, 5, "0.200 mV"},
    };
    for (const Case& c : cases) {
        CaliperView fixture(ecg.get());
        CMeasurementCaliper& caliper = c.time ? *fixture.view.Calipers->m_time : *fixture.view.Calipers->m_voltage;
        EXPECT_DOUBLE_EQ(caliper.GetParametres().scale, c.time ? 100.0 : 25.0);
        const QPoint grip = caliper.GetGeometry().grip2.center();
        if (c.move != 0)
            fixture.Drag(grip, grip + (c.time ? QPoint(c.move, 0) : QPoint(0, c.move)));
        EXPECT_EQ(caliper.GetParametres().span, c.span) << c.text;
        EXPECT_EQ(caliper.Text(), c.text);
        const double milliseconds = caliper.Value() * 1000.0; // seconds or millivolts, in thousandths
        EXPECT_NEAR(milliseconds, c.time ? c.span * 10.0 : c.span * 40.0, 1e-9) << c.text;
        if (c.move == 75)
            SaveImage(fixture.view.grab().toImage(), "ecg_view_calipers_1000ms_1mV.png");
    }
}

// A 2 s recording in a 10 s strip: the calipers stay on the 200 recorded pixels.
TEST(Calipers, StayOnTheRecording)
{
    App();
    const auto ecg = TwelveLeads(2.0);
    CaliperView fixture(ecg.get());
    CMeasurementCaliper& time = *fixture.view.Calipers->m_time;
    const QPoint handle = time.GetGeometry().handle.center();
    fixture.Drag(handle, handle + QPoint(600, 0));
    EXPECT_EQ(time.SecondPoint().x(), 199);
    EXPECT_EQ(time.Text(), "0.250 sec");
    const QPoint grip = time.GetGeometry().grip2.center();
    fixture.Drag(grip, {20, grip.y()}); // the second grip cannot pass the first
    fixture.Drag(time.GetGeometry().grip1.center(), {-300, grip.y()});
    EXPECT_EQ(time.GetParametres().X, 0); // the grip stops at the edge, its arm half a grip inside
    fixture.Drag(time.GetGeometry().grip2.center(), {900, grip.y()});
    EXPECT_EQ(time.SecondPoint().x(), 199);
    EXPECT_EQ(time.Text(), "1.970 sec");
    SaveImage(fixture.view.grab().toImage(), "ecg_view_calipers_on_a_short_recording.png");
}

// Lead III has no samples from 1 s to 3 s: the time caliper over that gap shows no value until it
// is moved onto recorded samples.
TEST(Calipers, OverMissingSamplesShowNoValue)
{
    App();
    const auto ecg = TwelveLeads(10.0);
    std::vector<short>& third = (*ecg)[2]->m_samples;
    std::fill(third.begin() + 500, third.begin() + 1500, ZEVO::CDataChannel<short>::MissingSample);
    CaliperView fixture(ecg.get());
    CMeasurementCaliper& time = *fixture.view.Calipers->m_time;
    ASSERT_EQ(time.FirstPoint().y() / 50, 2); // the measuring line lies in the band of lead III
    EXPECT_FALSE(time.HasValue());
    EXPECT_EQ(time.Text(), "--- sec");
    SaveImage(fixture.view.grab().toImage(), "ecg_view_caliper_over_missing_samples.png");
    const QPoint handle = time.GetGeometry().handle.center();
    fixture.Drag(handle, handle + QPoint(200, 0));
    EXPECT_TRUE(time.HasValue());
    EXPECT_EQ(time.Text(), "0.250 sec");
    EXPECT_TRUE(fixture.view.Calipers->m_voltage->HasValue()); // on lead I, recorded throughout
}
