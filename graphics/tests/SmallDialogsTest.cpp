#include "graphics/dialogs/CResizablePropertySheet.h"
#include "graphics/dialogs/CStringListCtrl.h"
#include "graphics/dialogs/CTextShowDlg.h"

#include "graphics/dialogs/DialogResult.h"
#include "graphics/tests/DialogTestSupport.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace ZEVO::Graphics;

TEST(CTextShowDlg, ShowsALongFileFromTheStreamPositionAndLeavesThePositionAlone)
{
    EnsureApplication();
    CTempFolder folder;
    std::string content = "HEADER LINE\n";
    for (int i = 1; i <= 5000; ++i)
        content += "Line " + std::to_string(i) + ": the suite is provided as is, without warranty of any kind.\n";
    const std::string path = folder.File("license.txt", content);
    std::ifstream file(path, std::ios::binary);
    std::string header;
    std::getline(file, header);
    const auto position = file.tellg();

    CTextShowDlg dialog("License agreement", file);
    EXPECT_EQ(file.tellg(), position);
    EXPECT_TRUE(file.good());
    const std::string remainder = content.substr(header.size() + 1);
    EXPECT_TRUE(dialog.GetText().toStdString() == remainder); // too long to print
    auto* edit = dialog.findChild<QPlainTextEdit*>(QStringLiteral("ctl272"));
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_TRUE(edit->toPlainText().toStdString() == remainder);

    bool scrolls = false;
    WhenModal(QStringLiteral("TEXTSHOWDLG"), [&](QWidget* shown) {
        scrolls = edit->verticalScrollBar()->maximum() > 0;
        SaveScreenshot(shown, "text_viewer");
        shown->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("License agreement"));
    EXPECT_TRUE(scrolls);
}

// A text in lines of its own, as a license agreement is written, shows in those lines: a line as
// wide as the box and one wider are not broken again (the wider one scrolls sideways), so no word is
// left alone on a line.
TEST(CTextShowDlg, ShowsTheTextInTheLinesItWasWrittenIn)
{
    EnsureApplication();
    std::string text = "Agreement\n\n";
    for (int i = 1; i <= 3; ++i)
        text += std::to_string(i) + ". A term of the agreement, written on a line of some seventy-five characters.\n";
    text += "A line far wider than the box: " + std::string(40, 'x') + " " + std::string(40, 'y') + " end.\n";
    std::istringstream input(text);
    CTextShowDlg dialog("License agreement", input);
    auto* edit = dialog.findChild<QPlainTextEdit*>(QStringLiteral("ctl272"));
    std::vector<int> shown;
    int sideways = 0;
    WhenModal(QStringLiteral("TEXTSHOWDLG"), [&](QWidget* window) {
        shown = ShownLinesPerLine(edit);
        sideways = edit->horizontalScrollBar()->maximum();
        SaveScreenshot(window, "text_viewer_lines");
        window->findChild<QPushButton*>(QStringLiteral("ctl1"))->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Six lines and the empty one after the last line end.
    EXPECT_EQ(shown, std::vector<int>(7, 1));
    EXPECT_GT(sideways, 0) << "the wide line's end is reached by scrolling";
}

TEST(CTextShowDlg, EndOfStreamLatinOneAndUnseekableInput)
{
    EnsureApplication();
    std::istringstream finished("all read");
    finished.seekg(0, std::ios::end);
    CTextShowDlg empty("Empty", finished);
    EXPECT_TRUE(empty.GetText().isEmpty());
    EXPECT_EQ(finished.tellg(), std::streampos(8));

    std::istringstream latin(std::string("Gr\xfc\xdf" "e"));
    EXPECT_EQ(CTextShowDlg("Latin", latin).GetText(), QString::fromUtf8("Grüße"));
    std::istringstream utf8(std::string("Gr\xc3\xbc\xc3\x9f" "e"));
    EXPECT_EQ(CTextShowDlg("UTF-8", utf8).GetText(), QString::fromUtf8("Grüße"));

    std::istringstream failed("text");
    failed.setstate(std::ios::failbit);
    EXPECT_TRUE(CTextShowDlg("Failed", failed).GetText().isEmpty());
}

TEST(CResizablePropertySheet, CountsPagesAndFillsItsParent)
{
    EnsureApplication();
    QWidget pane;
    pane.resize(640, 480);
    CResizablePropertySheet sheet("Options", &pane);
    sheet.setGeometry(10, 10, 100, 100);
    sheet.Resize(); // no pages: nothing moves
    EXPECT_EQ(sheet.geometry(), QRect(10, 10, 100, 100));

    QWidget first;
    first.setWindowTitle(QStringLiteral("Grid"));
    QWidget second;
    second.setWindowTitle(QStringLiteral("Signal"));
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    EXPECT_EQ(sheet.GetPagesNum(), 2);
    EXPECT_EQ(sheet.tabText(1), QStringLiteral("Signal"));
    sheet.Resize();
    EXPECT_EQ(sheet.geometry(), QRect(0, 0, 640, 480));

    QWidget stranger;
    sheet.RemovePage(&stranger); // refused by the sheet, counted all the same
    EXPECT_EQ(sheet.GetPagesNum(), 1);
    EXPECT_EQ(sheet.count(), 2);
    sheet.RemovePage(0);
    EXPECT_EQ(sheet.GetPagesNum(), 0);
    EXPECT_EQ(sheet.tabText(0), QStringLiteral("Signal"));
}

TEST(CStringListCtrl, ClicksToggleItsOwnFlagsUntilTheNamesChange)
{
    EnsureApplication();
    std::map<std::string, bool> watched{{"V1", true}, {"II", false}, {"aVR", true}};
    CStringListCtrl list(watched);
    list.resize(200, 120);
    list.show();
    list.Synchronise();
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("II"));
    EXPECT_EQ(list.item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(list.CountEnabled(), 2u);

    // A click anywhere on the item inverts it.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
    list.Synchronise();
    EXPECT_EQ(list.item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list.CountEnabled(), 3u);
    SaveScreenshot(&list, "string_list_control");

    // Flags changed by the caller with the same names leave the user's choice.
    watched["V1"] = false;
    list.Synchronise();
    EXPECT_EQ(list.CountEnabled(), 3u);

    // New names: the caller's flags again.
    watched["V2"] = false;
    list.Synchronise();
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.CountEnabled(), 1u);
    EXPECT_EQ(list.item(3)->text(), QStringLiteral("aVR"));

    watched.clear();
    list.Synchronise();
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(list.GetState().empty());
}
