// The main window on a 1024 x 768 screen, opened with a left pane width saved on a larger one.
#include "Source/tests/ShellTest.h"

#include "Source/CMainFrame.h"
#include "controls/CCustomDrawSliderCtrl.h"
#include "controls/CxSkinButton.h"
#include "core/CSerializer.h"
#include "core/TempFiles.h"
#include "graphics/tests/DialogTestSupport.h"
#include "graphics/view/CExternalView.h"
#include "lib-mostrel/CGraphicModule.h"
#include "lib-mostrel/CMainFrameCfg.h"
#include "lib-mostrel/CMainFrameOptions.h"
#include "lib-mostrel/CPaneView.h"
#include "lib-mostrel/CTab.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QSplitter>

#include <memory>
#include <string>

namespace {

// The View page's toolbar: every button inside it and the information box at least this wide.
constexpr int InformationBoxLeast = 150;

std::unique_ptr<ZEVO::CECG> TwelveLeads()
{
    auto ecg = std::make_unique<ZEVO::CECG>();
    ZEVO::Tools::SynthOptions options;
    const auto leads = ZEVO::Tools::SynthesizeLeads(options);
    for (int k = 0; k < 12; ++k)
        ecg->AddChannel(ZEVO::CLeadID(static_cast<ZEVO::LeadSpecification::LEAD_SPECIFICATION>(5 + k), ""), 400,
                        static_cast<unsigned>(options.sampleRate), 0)
            ->m_samples = leads[static_cast<std::size_t>(k)];
    return ecg;
}

} // namespace

// A left pane saved 478 pixels wide on a larger screen opens narrower on a 1024 x 768 screen, so
// that the View page's toolbar keeps every button (calipers, print, display options) and its
// information box in reach; it never opens narrower than on a first start.
TEST(SmallScreen, ARestoredPaneWidthLeavesTheViewToolbarWhole)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    if (screen->availableGeometry().size() != QSize(1024, 768)) {
        // This process has another screen: the test runs in a process of its own on one of 1024 x 768.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" SHELL_TEST_DATA_DIR "/screen_1024x768.json");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SmallScreen.ARestoredPaneWidthLeavesTheViewToolbarWhole"});
        ASSERT_TRUE(child.waitForFinished(300000));
        const std::string output = child.readAll().toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        return;
    }

    ZEVO::Core::CTempFolder folder;
    {
        ZEVO::Framework::CMainFrameOptions saved;
        saved.iLeftPaneSize = 478;
        ZEVO::Core::CSerializer<ZEVO::Core::TEXT_ARCHIVE> serializer(folder.File("MainFrame.txt"));
        serializer.Serialize("options", saved);
        serializer.Close();
    }
    // The window as the program builds and shows it, with its right pane's pages.
    ZEVO::Framework::CMainFrameCfg configuration;
    configuration.AddLeftModule("Fenwary.so");
    for (const char* page : {"LoggerPage.so", "Caldris.so", "QuesselPage.so", "PrintingPage.so", "Lintaro.so"})
        configuration.AddRightModule(page);
    CMainFrame frame("Small screen", folder.Path(), TestApp().GetBus(), configuration);
    frame.setGeometry(screen->availableGeometry());
    frame.showMaximized();
    QApplication::processEvents();

    ZEVO::Graphics::CExternalView* view = nullptr;
    QWidget* viewPage = nullptr;
    for (ZEVO::Framework::CGraphicModule* page : frame.GetRightPane()->GetTab()->GetPages())
        if (page->windowTitle() == "View") {
            viewPage = page;
            if (const auto views = ViewsIn(page); !views.empty())
                view = views.front();
        }
    ASSERT_NE(view, nullptr);
    frame.GetRightPane()->GetTab()->setCurrentWidget(viewPage);
    const auto ecg = TwelveLeads();
    view->Display(ecg.get(), true);
    QApplication::processEvents();
    SaveScreenshot(&frame, "main_window_1024x768_restored_pane");

    const int left = frame.GetLeftPane()->width();
    EXPECT_LT(left, 478);
    EXPECT_GE(left, 200);
    const QWidget* toolbar = view->Toolbar();
    ASSERT_TRUE(toolbar->isVisible());
    for (const CxSkinButton* button : toolbar->findChildren<CxSkinButton*>())
        EXPECT_LE(button->geometry().right(), toolbar->width() - 1)
            << button->objectName().toStdString() << " lies beyond the toolbar, " << toolbar->width() << " wide";
    EXPECT_GE(toolbar->width() - view->TextField->x(), InformationBoxLeast);

    // Superimposed, the shift slider takes the information box's place and keeps its end in reach.
    view->OverlapButton->click();
    QApplication::processEvents();
    ASSERT_TRUE(view->ShiftSlider->isVisible());
    EXPECT_LE(view->ShiftSlider->geometry().right(), toolbar->width() - 1);
    EXPECT_GE(view->ShiftSlider->width(), InformationBoxLeast);
}
