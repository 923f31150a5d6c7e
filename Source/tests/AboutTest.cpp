// The About box with its plugin information and license agreement windows.
#include "Source/tests/ShellTestApp.h"

#include "Source/CMainFrame.h"
#include "graphics/tests/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

TEST(AboutBox, ShowsNameVersionAndItsPluginAndLicenseButtons)
{
    // The handler is registered before the command runs, because the box is modal and OnAppAbout
    // returns only once the handler has closed it.
    WhenModal("ZEVOABOUT", [](QWidget* about) {
        SaveScreenshot(about, "about_box");
        EXPECT_EQ(about->findChild<QPushButton*>("ctl278")->text(), "Plugins");
        EXPECT_EQ(about->findChild<QPushButton*>("ctl279")->text(), "License");
        EXPECT_FALSE(about->findChild<QPushButton*>("ctl280")->isVisible());
        // The label with the name is looked for among all labels, so the test does not depend on
        // its position or its control name.
        bool named = false;
        for (const QLabel* label : about->findChildren<QLabel*>())
            named = named || label->text().contains("Vireltra");
        EXPECT_TRUE(named);
        // The program's own icon, the main window's.
        const QLabel* icon = about->findChild<QLabel*>("ctl277");
        ASSERT_NE(icon, nullptr);
        const QImage shown = icon->pixmap().toImage();
        ASSERT_FALSE(shown.isNull()) << "no icon";
        const QIcon own = TestApp().GetMainFrame()->windowIcon();
        ASSERT_FALSE(own.isNull());
        // QImage counts images of different formats as unequal, so both are converted to ARGB32
        // first. The window's icon is asked for at the label's size, so equal pictures also have
        // equal dimensions.
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
                  own.pixmap(icon->size()).toImage().convertToFormat(QImage::Format_ARGB32));
        static_cast<QDialog*>(about)->accept();
    });
    TestApp().OnAppAbout();
}

TEST(AboutBox, LicenseButtonShowsTheAgreementBesideTheProgram)
{
    // The checks inside the handler run only if the window opens; this flag makes the test fail
    // when it does not.
    bool shown = false;
    WhenModal("TEXTSHOWDLG", [&shown](QWidget* window) {
        shown = true;
        SaveScreenshot(window, "license_agreement");
        EXPECT_EQ(window->windowTitle(), "License agreement");
        const auto* edit = window->findChild<QPlainTextEdit*>();
        EXPECT_TRUE(edit->toPlainText().startsWith("Vireltra ECG review suite"));
        // Each line of the agreement is one line of the box, whole: none is broken again (which
        // would leave its last word alone on a line) or cut at the box's edge.
        EXPECT_EQ(ShownLinesPerLine(edit), std::vector<int>(static_cast<std::size_t>(edit->blockCount()), 1));
        // A scroll range of 0 means that nothing lies beyond the right edge.
        EXPECT_EQ(edit->horizontalScrollBar()->maximum(), 0) << "a line wider than the box";
        static_cast<QDialog*>(window)->accept();
    });
    CPlenvorSuite2App::OnAboutLicense(nullptr);
    EXPECT_TRUE(shown);
    // The agreement was shown without a message to the user on the way.
    EXPECT_TRUE(TestApp().m_messages.empty());
}

TEST(AboutBox, PluginsButtonListsTheLoadedPluginsAndKeepsTheFolder)
{
    // The folder is set to a known value first, so the last check can tell that looking at the
    // plugin list left it alone.
    TestApp().GetOptions().LastPluginFolder = SAMPLES_DIR;
    WhenModal("PLUGININFO", [](QWidget* window) {
        SaveScreenshot(window, "plugin_information");
        // Only a lower bound is checked, so further plugins do not break the test.
        EXPECT_GE(window->findChild<QListWidget*>("ctl1021")->count(), 2);
        static_cast<QDialog*>(window)->accept();
    });
    CPlenvorSuite2App::OnAboutPlugins(&TestApp());
    EXPECT_EQ(TestApp().GetOptions().LastPluginFolder, SAMPLES_DIR);
}
