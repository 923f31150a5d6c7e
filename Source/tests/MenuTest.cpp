// The window's menus, toolbar and keys as a user reaches the commands: every item and button is
// the action of its command id, and triggering it runs the command.
#include "Source/tests/ShellTest.h"

#include "Source/CDataFilter.h"
#include "Source/CMainFrame.h"
#include "Source/SuiteImages.h"
#include "core/TempFiles.h"
#include "graphics/tests/DialogTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <functional>

namespace {

using App = CPlenvorSuite2App;

// Drives the main window through its menu bar, toolbar and keyboard, and checks the window that
// opens, the texts in m_messages, what Sent() reports and the picture on the filter button. The
// helpers look menus and actions up in the window on each call and keep nothing. A command that
// opens a dialog returns only after the dialog ends, so the code that answers it is registered
// with WhenModal before the command is triggered. The tests share one frame and one application,
// so they clear the journal or the messages before a step whose output they compare.
CMainFrame& Frame()
{
    return *TestApp().GetMainFrame();
}

// The caption is compared as stored, ampersand included: "&File" finds the menu, "File" gives
// null. MenuLayout and WindowWithMenu need a menu that was found.
QMenu* MenuNamed(const QString& caption)
{
    for (QAction* top : Frame().menuBar()->actions())
        if (top->menu() != nullptr && top->text() == caption)
            return top->menu();
    return nullptr;
}

// The entries of a menu as the user reads them: the text, a tab and the key where it has one;
// "-" for a separator.
QStringList MenuLayout(const QMenu* menu)
{
    QStringList layout;
    for (const QAction* action : menu->actions()) {
        // Separators are tested first, because they have no shortcut and would otherwise come out
        // as an ordinary text entry.
        if (action->isSeparator())
            layout << "-";
        else if (action->shortcut().isEmpty())
            layout << action->text();
        else
            layout << action->text() + "\t" + action->shortcut().toString(QKeySequence::NativeText);
    }
    return layout;
}

// The menu item with that text, in any menu.
QAction* ItemNamed(const QString& text)
{
    // Searches one level deep in menu bar order and returns the first match. The text has to be
    // exact, dots included: "Open Study..." is found, "Open Study" is not.
    for (QAction* top : Frame().menuBar()->actions())
        if (top->menu() != nullptr)
            for (QAction* action : top->menu()->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}

// The toolbar's buttons by command id, 0 for a separator.
std::vector<unsigned> ToolbarLayout()
{
    std::vector<unsigned> ids;
    // The command id travels in the action's data. toUInt gives 0 for data that is not a number,
    // so an action without an id would read like a separator.
    for (const QAction* action : Frame().GetToolBar()->actions())
        ids.push_back(action->isSeparator() ? 0u : action->data().toUInt());
    return ids;
}

// Closes the next modal window of that name; true once it was shown.
std::shared_ptr<bool> DismissWhenShown(const char* objectName)
{
    // The flag is shared because the handler runs after this function has returned. The caller
    // reads it once the command is over; it stays false if the window never came up.
    auto shown = std::make_shared<bool>(false);
    WhenModal(objectName, [shown](QWidget* window) {
        *shown = true;
        // Rejecting ends the dialog's own event loop, which lets the trigger or click that opened
        // it return. The named window has to be a QDialog for this cast.
        static_cast<QDialog*>(window)->reject();
    });
    return shown;
}

// A picture of the window with the menu open below its title in the menu bar.
QImage WindowWithMenu(QMenu* menu)
{
    // The menu is a window of its own and does not appear in a grab of the frame, so the frame is
    // taken first and the menu painted onto it afterwards.
    QImage picture = Frame().grab().toImage();
    QAction* title = menu->menuAction();
    const QPoint below = Frame().menuBar()->actionGeometry(title).bottomLeft();
    menu->popup(Frame().menuBar()->mapToGlobal(below));
    // popup returns at once, unlike exec; the wait runs the event loop so that the menu is laid
    // out and drawn before it is grabbed.
    QTest::qWait(50);
    QPainter painter(&picture);
    // The menu's real position is mapped back into the frame, so the picture is right even if the
    // menu did not open exactly at the point asked for.
    painter.drawPixmap(Frame().mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
    painter.end();
    menu->close();
    return picture;
}

class MenuTest : public ShellTest
{
};

} // namespace

TEST_F(MenuTest, MenusHoldEveryCommandWithItsKey)
{
    QStringList menus;
    for (const QAction* top : Frame().menuBar()->actions())
        menus << top->text();
    // The lists are compared whole and in order, so an item that is added, renamed or moved has to
    // be changed here and in the table of ids below.
    EXPECT_EQ(menus, QStringList({"&File", "&Data", "&Help"}));
    EXPECT_EQ(MenuLayout(MenuNamed("&File")),
              QStringList({"Open ECG\tCtrl+O", "Open Study...\tCtrl+D", "Open URL...", "Open and Execute...", "-",
                           "Save State File...", "Load State File...", "-", "Print Setup...", "-", "Exit"}));
    EXPECT_EQ(MenuLayout(MenuNamed("&Data")), QStringList({"Filter Data..."}));
    EXPECT_EQ(MenuLayout(MenuNamed("&Help")),
              QStringList({"Supported Codes and Codesystems", "HL7 Vocabularies", "-", "About..."}));

    // Each item is the action of its command: found by its text and by its id alike.
    const std::pair<const char*, unsigned> items[] = {
        {"Open ECG", App::OpenEcgId},           {"Open Study...", App::OpenStudyId},
        {"Open URL...", App::OpenUrlId},        {"Open and Execute...", App::OpenAndExecuteId},
        {"Save State File...", App::SaveStateFileId}, {"Load State File...", App::LoadStateFileId},
        {"Print Setup...", App::PrintSetupId},  {"Exit", App::ExitId},
        {"Filter Data...", App::FilterDataId},
        {"Supported Codes and Codesystems", App::CodeSystemsId},
        {"HL7 Vocabularies", App::VocabulariesId}, {"About...", App::AboutId}};
    for (const auto& [text, id] : items) {
        QAction* action = ItemNamed(text);
        // Stops the test here, since the checks after it dereference the action.
        ASSERT_NE(action, nullptr) << text;
        // Compares pointers, not texts: the menu has to hold the very action that GetCommandAction
        // returns, so that a change made through the id shows in the menu.
        EXPECT_EQ(action, Frame().GetCommandAction(id)) << text;
        EXPECT_TRUE(action->isEnabled()) << text;
    }

    QImage picture = WindowWithMenu(MenuNamed("&File"));
    // Saving an image does not create its folder. No expectation rests on these pictures; they are
    // for looking at.
    QDir().mkpath(SCREENSHOT_DIR);
    picture.save(SCREENSHOT_DIR "/main_window_file_menu.png");
    WindowWithMenu(MenuNamed("&Data")).save(SCREENSHOT_DIR "/main_window_data_menu.png");
}

TEST_F(MenuTest, ToolbarHasTheOpenCommandsAndFilterDataWithAboutLast)
{
    EXPECT_EQ(ToolbarLayout(), (std::vector<unsigned>{App::OpenEcgId, App::OpenStudyId, App::OpenUrlId, 0,
                                                      App::FilterDataId, 0, App::AboutId}));
    const std::pair<unsigned, const char*> tips[] = {{App::OpenEcgId, "Open ECG"},
                                                     {App::OpenStudyId, "Open Study"},
                                                     {App::OpenUrlId, "Open URL"},
                                                     {App::FilterDataId, "Filter Data"},
                                                     {App::AboutId, "About..."}};
    std::vector<QImage> pictures;
    for (const auto& [id, tip] : tips) {
        const QAction* action = Frame().GetCommandAction(id);
        EXPECT_EQ(action->toolTip(), tip);
        // The icons are compared at the size the toolbar draws them, where two different sources
        // could still come out alike.
        pictures.push_back(action->icon().pixmap(Suite::ToolbarButtonSize).toImage());
        EXPECT_FALSE(pictures.back().isNull()) << tip;
        // Compares the newest picture with those before it; the bound leaves out the picture
        // itself. The first has none to compare with, the third is held against two, and five
        // buttons make ten pairs.
        for (std::size_t other = 0; other + 1 < pictures.size(); ++other)
            EXPECT_NE(pictures[other], pictures.back()) << tip << " has a picture of its own";
    }
    SaveScreenshot(Frame().GetToolBar(), "main_window_toolbar");
}

TEST_F(MenuTest, EachItemAndButtonRunsItsCommand)
{
    struct Case
    {
        unsigned id;
        // The window the command shows first.
        const char* window;
    };
    // Save State File, Filter Data and Exit are not in the table, as they are expected to open no
    // window here; they are run one by one below.
    const Case cases[] = {{App::OpenEcgId, "CFileBrowser"},
                          {App::OpenStudyId, "CDirectoryBrowser"},
                          {App::OpenUrlId, "CURLOpenDlg"},
                          {App::OpenAndExecuteId, "BATCH_DIALOG"},
                          {App::LoadStateFileId, "CFileBrowser"},
                          {App::PrintSetupId, "PrintSetup"},
                          {App::CodeSystemsId, "Supported CodeSystems"},
                          {App::VocabulariesId, "HL7 Vocabularies"},
                          {App::AboutId, "ZEVOABOUT"}};
    for (const Case& c : cases) {
        QAction* action = Frame().GetCommandAction(c.id);
        // Has to come before the trigger, which does not return while the dialog is open.
        auto shown = DismissWhenShown(c.window);
        action->trigger();
        EXPECT_TRUE(*shown) << c.window << " from the menu";
        // widgetForAction gives null for an action without a button. Of these cases Open ECG, Open
        // Study, Open URL and About have one and are run a second time by a click.
        if (QWidget* button = Frame().GetToolBar()->widgetForAction(action)) {
            // A new handler and a new flag: the old flag is already true and would pass the check
            // whatever the click did.
            shown = DismissWhenShown(c.window);
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_TRUE(*shown) << c.window << " from the toolbar";
        }
    }

    // Commands that have nothing to work on say so.
    Frame().GetCommandAction(App::SaveStateFileId)->trigger();
    QTest::mouseClick(Frame().GetToolBar()->widgetForAction(Frame().GetCommandAction(App::FilterDataId)),
                      Qt::LeftButton);
    // The whole list is compared, so this also shows that none of the dismissed windows above left
    // a message.
    EXPECT_EQ(TestApp().m_messages, (std::vector<std::string>{
                                        "Nothing to save!",
                                        "Two or more ECGs need to be loaded prior to applying a filter."}));

    // The keys reach their commands from the window.
    for (const auto& [key, window] : {std::pair{Qt::Key_O, "CFileBrowser"}, {Qt::Key_D, "CDirectoryBrowser"}}) {
        // A window's shortcuts work only while it is active, and the dialogs closed before may
        // have taken that from it.
        Frame().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
        auto shown = DismissWhenShown(window);
        QTest::keyClick(&Frame(), key, Qt::ControlModifier);
        EXPECT_TRUE(*shown) << window << " by its key";
    }

    // Exit closes the window.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // With quitting on the last window switched off, closing the frame leaves the application
    // running for the checks and tests that follow.
    Frame().GetCommandAction(App::ExitId)->trigger();
    EXPECT_FALSE(Frame().isVisible());
    // Later tests use the same frame and need it visible.
    Frame().show();
}

TEST_F(MenuTest, FilterDataConfirmedSendsFilterOnAndTheButtonShowsTheFilter)
{
    // Two recordings are the least the filter accepts; with fewer the command only shows its
    // message.
    ASSERT_TRUE(TestApp().ParseCommandLine({Sample, OtherSample}));
    ASSERT_EQ(PoolPaths().size(), 2u);
    m_journal.clear();
    const auto choose = [](QWidget* dialog) {
        auto* first = dialog->findChild<QComboBox*>("ctl1042");
        first->setCurrentIndex(CDataFilter::Trial);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so it is emitted by hand. It comes before the list is used, because the entry picked
        // next belongs to this choice.
        emit first->activated(CDataFilter::Trial);
        dialog->findChild<QListWidget*>("ctl1043")->item(0)->setSelected(true);
        dialog->findChild<QPushButton*>("ctl1")->click();
    };
    bool opened = false;
    WhenModal("DIRECTORY_FILTER", [&](QWidget* dialog) {
        opened = true;
        choose(dialog);
    });
    QAction* filter = Frame().GetCommandAction(App::FilterDataId);
    QTest::mouseClick(Frame().GetToolBar()->widgetForAction(filter), Qt::LeftButton);
    EXPECT_TRUE(opened);
    EXPECT_EQ(Sent(), std::vector<std::string>{"DataFilter,FilterOn"});
    EXPECT_EQ(Frame().GetButtonImage(App::FilterDataId), Frame().GetFilterOnImage());
    // Without this, the check above would also pass if both states had the same picture.
    EXPECT_NE(Frame().GetFilterOnImage(), Frame().GetFilterOffImage());
    SaveScreenshot(Frame().GetToolBar(), "main_window_toolbar_filter_on");

    // Reset from the menu: the filter ends and the button shows it.
    m_journal.clear();
    // Drops the filter through the dialog's check box instead of a new choice, then confirms with
    // the same button as before.
    WhenModal("DIRECTORY_FILTER", [](QWidget* dialog) {
        dialog->findChild<QCheckBox*>("ctl1048")->setChecked(true);
        dialog->findChild<QPushButton*>("ctl1")->click();
    });
    ItemNamed("Filter Data...")->trigger();
    EXPECT_EQ(Sent(), std::vector<std::string>{"DataFilter,FilterOff"});
    EXPECT_EQ(Frame().GetButtonImage(App::FilterDataId), Frame().GetFilterOffImage());
}

// An Open ECG whose only file no reader takes empties the loaded set: the filter that was on is
// gone, the button shows it, and Filter Data asks for recordings again.
TEST_F(MenuTest, AnEmptiedLoadedSetTurnsTheFilterButtonOff)
{
    ASSERT_TRUE(TestApp().ParseCommandLine({Sample, OtherSample}));
    CDataFilter* filter = CDataFilter::Instance(nullptr);
    filter->ClearSelection();
    std::vector<std::string> trials;
    filter->GetLabels(CDataFilter::Trial, trials);
    // front() below needs at least one label.
    ASSERT_FALSE(trials.empty());
    filter->SetFirstLevel(CDataFilter::Trial, {trials.front()});
    filter->ApplyFilter();
    // Makes sure that the button starts in the on state; otherwise finding it off at the end would
    // prove nothing.
    ASSERT_EQ(Frame().GetButtonImage(App::FilterDataId), Frame().GetFilterOnImage());

    ZEVO::Core::CTempFolder folder("shell-menu");
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the chooser looks for it.
    std::ofstream(folder.File("notes.txt")) << "not an ECG";
    WhenModal("CFileBrowser", [&](QWidget* chooser) {
        static_cast<QFileDialog*>(chooser)->selectFile(QString::fromStdString(folder.File("notes.txt")));
        // accept is protected in QFileDialog but public in QDialog, hence the cast; being virtual,
        // it still runs the file dialog's version.
        static_cast<QDialog*>(chooser)->accept();
    });
    TestApp().m_messages.clear();
    ItemNamed("Open ECG")->trigger();
    // Lets events still in the queue run before the pool and the button are looked at.
    QApplication::processEvents();
    ASSERT_TRUE(PoolPaths().empty());
    EXPECT_FALSE(filter->IsFilterActive());
    EXPECT_EQ(Frame().GetButtonImage(App::FilterDataId), Frame().GetFilterOffImage());
    SaveScreenshot(Frame().GetToolBar(), "main_window_toolbar_after_an_empty_load");

    // Drops what the failed load reported, so that the comparison below sees only the answer of
    // Filter Data.
    TestApp().m_messages.clear();
    ItemNamed("Filter Data...")->trigger();
    EXPECT_EQ(TestApp().m_messages, std::vector<std::string>{"Two or more ECGs need to be loaded prior to applying a filter."});
}
