#include "graphics/CCalipers.h"
#include "graphics/CExternalView.h"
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
