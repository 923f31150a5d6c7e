/*
 * Checks the main window: loading page and command modules from libraries, placing commands in
 * menus and toolbar, running them, and keeping the left pane's width in a file. The MainFrame
 * fixture owns the bus, a host module, a log collector and the windows. A test builds a
 * configuration with Configuration, opens a window with Make and then inspects its widgets, the
 * journal that the modules write to, or the collected warnings. Destroy takes a window down and
 * afterwards frees the command modules it had loaded, an order that the fixture's destructor
 * follows as well.
 */
#include "lib-mostrel/CMainFrameWnd.h"

#include "core/CDeserializer.h"
#include "core/CSerializer.h"
#include "core/TempFiles.h"
#include "lib-mostrel/CCommandModule.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "lib-mostrel/CGraphicModule.h"
#include "lib-mostrel/CPaneView.h"
#include "lib-mostrel/CTab.h"
#include "lib-mostrel/tests/FrameTestSupport.h"
#include "lib-mostrel/tests/RecordingModule.h"
#include "lib-mostrel/tests/TestApplication.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace ZEVO::Framework;
using ZEVO::Framework::Testing::CCollectingLogHandler;
using ZEVO::Framework::Testing::CRecordingModule;
using ZEVO::Framework::Testing::EnsureApplication;

namespace {

// Ids of the host's own commands. Loaded commands are numbered from 1025 in these tests, so the
// two groups do not collide in lookups by id.
constexpr unsigned OpenEcgId = 57601;
constexpr unsigned ExitId = 57665;
constexpr unsigned AboutId = 57664;
// Must be the colour ToolbarStrip paints as Qt::magenta, or the corners would not become
// transparent. Red and blue are both full, so the value reads the same in either byte order.
constexpr ZEVO::Controls::ColorRef Magenta = 0xFF00FF;
const QSize ButtonSize(24, 24);

// Gives the full path of a test library. The same path appears in the window's warnings, so
// expected messages are built with this function too.
std::string ModuleFile(const char* name)
{
    return std::string(TEST_MODULE_DIR) + "/" + name;
}

// A strip of two button images: a red one whose corners are the mask colour, and a blue one.
QImage ToolbarStrip(QColor first, QColor second)
{
    QImage strip(ButtonSize.width() * 2, ButtonSize.height(), QImage::Format_RGB32);
    // The whole 48 by 24 strip gets the second colour, then the left 24 by 24 is painted over with
    // the mask colour and a 16 by 16 square of the first colour. So pixel (0, 0) is mask, pixel
    // (12, 12) is the first colour, and the right image has no mask pixels.
    strip.fill(second);
    QPainter painter(&strip);
    painter.fillRect(0, 0, ButtonSize.width(), ButtonSize.height(), Qt::magenta);
    painter.fillRect(4, 4, ButtonSize.width() - 8, ButtonSize.height() - 8, first);
    return strip;
}

// Menu items as texts, "-" for a separator.
QStringList MenuLayout(const QMenu* menu)
{
    QStringList items;
    for (const QAction* action : menu->actions())
        items << (action->isSeparator() ? QString("-") : action->text());
    return items;
}

// The caption must match exactly, ampersand included. The result is null when there is no such
// menu, and MenuLayout does not accept null.
QMenu* MenuNamed(CMainFrameWnd& frame, const QString& caption)
{
    for (QAction* top : frame.menuBar()->actions()) {
        if (top->text() == caption)
            return top->menu();
    }
    return nullptr;
}

// Toolbar buttons as their command ids, 0 for a separator.
std::vector<unsigned> ToolbarLayout(const CMainFrameWnd& frame)
{
    // The command id is read from the data stored in each action.
    std::vector<unsigned> ids;
    for (const QAction* action : frame.GetToolBar()->actions())
        ids.push_back(action->isSeparator() ? 0 : action->data().toUInt());
    return ids;
}

QStringList TabCaptions(const CPaneView* pane)
{
    QStringList captions;
    const CTab* tab = pane->GetTab();
    for (int i = 0; i < tab->count(); ++i)
        captions << tab->tabText(i);
    return captions;
}

// A command with no effect, for filling up the identifiers. All instances ask for the same menu.
// It is not a CCommandModule, so Destroy leaves its deletion to the test.
class SilentCommand : public CCommand
{
public:
    explicit SilentCommand(const std::string& name) : CCommand(name.c_str()) { m_menuName = "&Extra"; }
    void Execute() override {}
    void UpdateUI(QAction*) override {}
};

// Common setup for the window tests: one bus shared by all windows of a test, with the host and
// the log collector attached before the first window is made, so that nothing from loading is
// missed.
class MainFrame : public ::testing::Test
{
protected:
    MainFrame()
    {
        EnsureApplication();
        m_bus.RegisterModule(&m_host);
        m_bus.GetLogger()->AddHandler(&m_log);
    }

    ~MainFrame() override
    {
        // Each call removes the last window from the vector, which ends the loop. Windows go one
        // by one through Destroy, because clearing the vector would leave their command modules
        // allocated.
        while (!m_frames.empty())
            Destroy(m_frames.back());
        // The collector is destroyed before the bus, so it has to leave the bus's logger first. It
        // stays attached until here to catch messages from windows being closed down.
        m_bus.GetLogger()->RemoveHandler(&m_log);
    }

    // The configuration of the suite's window: File and Help menus, a toolbar of Open ECG, a
    // separator and About, and the given module libraries.
    CMainFrameCfg Configuration(std::vector<std::string> left, std::vector<std::string> right,
                                std::vector<std::string> commands)
    {
        CMainFrameCfg configuration;
        // Id 0 with an empty text stands for a separator, in the menu here and in the toolbar
        // below.
        configuration.SetMenu({{"&File", {{OpenEcgId, "Open ECG"}, {0, ""}, {ExitId, "Exit"}}},
                               {"&Help", {{AboutId, "About..."}}}});
        // Has to come before the buttons are added, because it empties the button list. The strip
        // holds two images for three entries: the separator takes none, so Open ECG gets image 0
        // and About image 1.
        configuration.InitToolbarImages(ToolbarStrip(Qt::red, Qt::blue),
                                        ToolbarStrip(Qt::gray, Qt::darkGray), ButtonSize, Magenta);
        configuration.AddToolbarButton(OpenEcgId, "Open ECG");
        configuration.AddToolbarButton(0, "");
        configuration.AddToolbarButton(AboutId, "About...");
        for (const std::string& library : left)
            configuration.AddLeftModule(ModuleFile(library.c_str()).c_str());
        for (const std::string& library : right)
            configuration.AddRightModule(ModuleFile(library.c_str()).c_str());
        for (const std::string& library : commands)
            configuration.AddCommandModule(ModuleFile(library.c_str()).c_str());
        return configuration;
    }

    // The configuration is taken by value, so a test can go on changing its own. The returned
    // reference stays good when more windows are made, since the vector holds pointers and the
    // windows themselves do not move.
    CMainFrameWnd& Make(CMainFrameCfg configuration, const std::string& folder = std::string())
    {
        m_frames.push_back(std::make_unique<CMainFrameWnd>("Vireltra v.2.0.0.0", folder, m_bus,
                                                           configuration));
        return *m_frames.back();
    }

    // Destroys the window, which takes its pages with it; the command modules it loaded outlive
    // it, so the test frees them.
    void Destroy(CMainFrameWnd& frame)
    {
        // The modules are noted down first, because the command list belongs to the window and is
        // gone after the erase.
        std::vector<CModule*> modules;
        for (const auto& [id, command] : frame.GetCommands())
            if (auto* module = dynamic_cast<CCommandModule*>(command))
                modules.push_back(module);
        // The window must be one that Make returned and that has not been destroyed yet: the
        // search result is used without a check.
        const auto found = std::find_if(m_frames.begin(), m_frames.end(),
                                        [&](const auto& owned) { return owned.get() == &frame; });
        // From here on the reference to the window is dead, so the rest works only with the noted
        // modules.
        m_frames.erase(found);
        for (CModule* module : modules) {
            // A module is taken off the bus before it is deleted, so the bus is not left with a
            // pointer to freed memory.
            if (m_bus.IsModuleRegistered(module->Name()))
                m_bus.UnRegisterModule(module);
            delete module;
        }
    }

    // Lets the destructor pass an element of m_frames; the window is looked up through it before
    // that element is erased.
    void Destroy(std::unique_ptr<CMainFrameWnd>& frame) { Destroy(*frame); }

    // Archive type and entry name are the same as in ReadOptions, so each side can read what the
    // other wrote, and the window's own file must match them as well.
    static void WriteOptions(const std::string& path, int width)
    {
        CMainFrameOptions options;
        options.iLeftPaneSize = width;
        ZEVO::Core::CSerializer<ZEVO::Core::TEXT_ARCHIVE> serializer(path);
        serializer.Serialize("options", options);
        serializer.Close();
    }

    static int ReadOptions(const std::string& path)
    {
        CMainFrameOptions options;
        ZEVO::Core::CDeserializer<ZEVO::Core::TEXT_ARCHIVE> deserializer(path);
        deserializer.Deserialize("options", options);
        return options.iLeftPaneSize;
    }

    // Pane widths and mouse clicks are meaningful only once the window is on the screen, so this
    // waits for it. A failed wait ends this helper but not the test.
    static void Show(CMainFrameWnd& frame)
    {
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }

    // The order of these members matters, as they are destroyed from the bottom up: windows,
    // collector, bus, host, journal. The bus thus outlives the windows, and the host, whose
    // address the bus was given, outlives the bus.
    std::vector<std::string> m_journal;
    CRecordingModule m_host{"Host", m_journal};
    CCommunicationManager m_bus;
    CCollectingLogHandler m_log;
    std::vector<std::unique_ptr<CMainFrameWnd>> m_frames;
};

// Compares whole lines, so a message with anything added to it does not count.
bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST_F(MainFrame, PagesBecomeTabsInLoadingOrderAndBrokenOnesAreSkippedWithAWarning)
{
    // Five libraries, of which three fail in different ways: one does not exist, one throws while
    // its page is made, and one throws when its page meets the bus.
    CMainFrameWnd& frame = Make(Configuration({"StudyPage.so", "Missing.so"},
                                              {"ThrowingPage.so", "DetailPage.so", "RefusingPage.so"},
                                              {}));
    EXPECT_EQ(TabCaptions(frame.GetLeftPane()), QStringList({"Study Tree"}));
    EXPECT_EQ(TabCaptions(frame.GetRightPane()), QStringList({"Details"}));
    EXPECT_TRUE(frame.GetLeftPane()->HasPages());

    // Each page met the bus before its widgets existed, and was initialised after loading.
    EXPECT_TRUE(Contains(m_journal, "Host.OnData(StudyPage,StudyPage registered before init)"));
    EXPECT_TRUE(Contains(m_journal, "Host.OnData(DetailPage,DetailPage registered before init)"));
    for (const CPaneView* pane : {frame.GetLeftPane(), frame.GetRightPane()})
        for (const CGraphicModule* page : pane->GetTab()->GetPages())
            EXPECT_TRUE(page->IsInitialized());
    // The page that threw while joining must not stay listed on the bus.
    EXPECT_FALSE(m_bus.IsModuleRegistered("RefusingPage"));

    // Warnings come in loading order: the left pane's libraries first, then the right pane's, each
    // in the order of the configuration.
    const std::vector<std::string> expected = {
        "Cannot load page module " + ModuleFile("Missing.so"),
        "Cannot load page module " + ModuleFile("ThrowingPage.so") + ": page cannot be made",
        "Cannot load page module " + ModuleFile("RefusingPage.so") + ": page refuses the bus",
    };
    ASSERT_EQ(m_log.m_messages.size(), expected.size());
    // rfind with position 0 tests whether the message starts with the expected text. Anything
    // after that is printed on failure but not compared.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(m_log.m_messages[i].rfind(expected[i], 0), 0u) << m_log.m_messages[i];
}

// The pages go with their window, each taken off the bus first, where it still speaks. The page of
// a second window that found its name taken on the bus was never registered: as it goes, the first
// window's page of that name stays.
TEST_F(MainFrame, PagesLeaveTheBusAndGoWithTheirWindow)
{
    CMainFrameWnd& first = Make(Configuration({"StudyPage.so"}, {"DetailPage.so"}, {}));
    CMainFrameWnd& second = Make(Configuration({"StudyPage.so"}, {}, {}));
    // A QPointer turns null when its object is destroyed, so the test can ask whether a page is
    // gone without touching freed memory.
    const QPointer<CGraphicModule> firstStudy = first.GetLeftPane()->GetTab()->GetPages().at(0);
    const QPointer<CGraphicModule> firstDetail = first.GetRightPane()->GetTab()->GetPages().at(0);
    const QPointer<CGraphicModule> secondStudy = second.GetLeftPane()->GetTab()->GetPages().at(0);
    // Drops the lines written while loading, so the checks below see only what happens as the
    // windows go.
    m_journal.clear();

    // The second window goes first, while the first window's page of the same name is still on the
    // bus. If pages were removed by name alone, this would take the wrong one off.
    Destroy(second);
    EXPECT_TRUE(secondStudy.isNull());
    EXPECT_FALSE(firstStudy.isNull());
    EXPECT_TRUE(m_bus.IsModuleRegistered("StudyPage"));
    EXPECT_FALSE(Contains(m_journal, "Host.OnData(StudyPage,StudyPage unregistered)"));

    Destroy(first);
    EXPECT_TRUE(firstStudy.isNull());
    EXPECT_TRUE(firstDetail.isNull());
    EXPECT_FALSE(m_bus.IsModuleRegistered("StudyPage"));
    EXPECT_FALSE(m_bus.IsModuleRegistered("DetailPage"));
    EXPECT_TRUE(Contains(m_journal, "Host.OnData(StudyPage,StudyPage unregistered)"));
    EXPECT_TRUE(Contains(m_journal, "Host.OnData(DetailPage,DetailPage unregistered)"));
}

TEST_F(MainFrame, PaneWhoseLibrariesAllFailStaysEmpty)
{
    // The left pane has one library that fails and the right pane has none, so both ways of ending
    // up without pages are covered.
    CMainFrameWnd& frame = Make(Configuration({"Missing.so"}, {}, {}));
    EXPECT_FALSE(frame.GetLeftPane()->HasPages());
    EXPECT_EQ(frame.GetLeftPane()->GetTab()->count(), 0);
    // The placeholder goes once pages are loaded, even when there are none to load.
    EXPECT_FALSE(frame.GetRightPane()->HasPages());
    EXPECT_EQ(frame.GetRightPane()->GetTab()->count(), 0);
}

TEST_F(MainFrame, CommandsArePlacedInMenusAndToolbarAsTheyAsk)
{
    // Identifiers follow loading order: Print gets 1025, Measure 1026 and Compare 1027. The
    // toolbar starts as Open ECG, separator, About; Compare goes in front with a separator after
    // it, and Print goes to the end with a separator before it.
    CMainFrameWnd& frame =
        Make(Configuration({}, {}, {"PrintCommand.so", "MeasureCommand.so", "CompareCommand.so"}));

    std::vector<std::string> names;
    for (const auto& [id, command] : frame.GetCommands())
        names.push_back(std::to_string(id) + " " + command->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"1025 Print", "1026 Measure", "1027 Compare"}));

    QStringList menus;
    for (const QAction* top : frame.menuBar()->actions())
        menus << top->text();
    // The Tools menu is made for Measure and reused by Compare, which has no item text.
    EXPECT_EQ(menus, QStringList({"&File", "&Help", "&Tools"}));
    // Print ECG lands just before Exit with a separator of its own, so the configured "Open ECG",
    // "-", "Exit" grows by two entries.
    EXPECT_EQ(MenuLayout(MenuNamed(frame, "&File")),
              QStringList({"Open ECG", "-", "Print ECG", "-", "Exit"}));
    EXPECT_EQ(MenuLayout(MenuNamed(frame, "&Tools")), QStringList({"-", "Measure Intervals", "-"}));

    // Measure has no button; Compare asked for the first place with a separator after it.
    EXPECT_EQ(ToolbarLayout(frame),
              (std::vector<unsigned>{1027, 0, OpenEcgId, 0, AboutId, 0, 1025}));
    EXPECT_EQ(frame.GetCommandAction(OpenEcgId)->toolTip(), "Open ECG");
    EXPECT_EQ(frame.GetCommandAction(AboutId)->toolTip(), "About...");
    EXPECT_EQ(frame.GetCommandAction(1025)->toolTip(), "Print ECG");

    // Images: the configured strip first, then one per command button, in placing order.
    EXPECT_EQ(frame.GetButtonImage(OpenEcgId), 0);
    // The separator between the two buttons uses no image, so About has 1. Measure has no button
    // and takes none either, which leaves 2 for Print and 3 for Compare.
    EXPECT_EQ(frame.GetButtonImage(AboutId), 1);
    EXPECT_EQ(frame.GetButtonImage(1025), 2);
    EXPECT_EQ(frame.GetButtonImage(1027), 3);
    // Pixel (12, 12) lies inside the coloured square of the strip and pixel (0, 0) in its masked
    // border, so the two show that the right image was cut out and that masking worked.
    const QImage open = frame.GetCommandAction(OpenEcgId)->icon().pixmap(ButtonSize).toImage();
    EXPECT_EQ(open.pixelColor(12, 12), QColor(Qt::red));
    EXPECT_EQ(open.pixelColor(0, 0).alpha(), 0) << "the mask colour is transparent";
    // Image 1 is the blue half of the strip, so the centre of the button must change from red to
    // blue.
    frame.SetButtonImage(OpenEcgId, 1);
    EXPECT_EQ(frame.GetCommandAction(OpenEcgId)->icon().pixmap(ButtonSize).toImage().pixelColor(12, 12),
              QColor(Qt::blue));

    // An image for a button's other state follows the placed ones and is masked like them.
    QImage green(ButtonSize, QImage::Format_RGB32);
    green.fill(Qt::green);
    // One pixel in the mask colour is enough to show that images added later are masked too.
    green.setPixelColor(0, 0, QColor(0xFF, 0x00, 0xFF));
    // Images 0 to 3 are in use by now, so the new one gets 4.
    const int extra = frame.AddButtonImage(green, green);
    EXPECT_EQ(extra, 4);
    frame.SetButtonImage(OpenEcgId, extra);
    const QImage shown = frame.GetCommandAction(OpenEcgId)->icon().pixmap(ButtonSize).toImage();
    EXPECT_EQ(shown.pixelColor(12, 12), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(0, 0).alpha(), 0);
}

TEST_F(MainFrame, CommandsRunAndUpdateThroughTheirIdentifiers)
{
    CMainFrameWnd& frame =
        Make(Configuration({}, {}, {"PrintCommand.so", "MeasureCommand.so", "CompareCommand.so"}));
    Show(frame);

    // Three ways to start a command are tried in turn: the action itself, a direct call with the
    // identifier, and a mouse click on the toolbar button. Each must add its own line at the end
    // of the journal.
    frame.GetCommandAction(1025)->trigger();
    EXPECT_EQ(m_journal.back(), "Host.OnData(Print,Executed Print)");
    frame.OnModuleCommand(1026);
    EXPECT_EQ(m_journal.back(), "Host.OnData(Measure,Executed Measure)");
    QTest::mouseClick(frame.GetToolBar()->widgetForAction(frame.GetCommandAction(1027)),
                      Qt::LeftButton);
    EXPECT_EQ(m_journal.back(), "Host.OnData(Compare,Executed Compare)");

    // Print has run once by now, so the update shows it as checked. A second run followed by
    // another update clears the mark again.
    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.GetCommandAction(1025)->isChecked());
    frame.GetCommandAction(1025)->trigger();
    frame.UpdateCommandUI();
    EXPECT_FALSE(frame.GetCommandAction(1025)->isChecked());

    // The host's own commands do nothing until it attaches them.
    QAction* open = frame.GetCommandAction(OpenEcgId);
    EXPECT_FALSE(open->isEnabled());
    int opened = 0;
    // Attaching a handler also enables the action, which is then triggered to show that the
    // handler is called.
    frame.SetCommandHandler(OpenEcgId, [&] { ++opened; });
    EXPECT_TRUE(open->isEnabled());
    open->trigger();
    EXPECT_EQ(opened, 1);
}

TEST_F(MainFrame, FailingCommandIsLoggedShownAsPlainTextAndTheWindowGoesOn)
{
    CMainFrameWnd& frame = Make(Configuration({}, {}, {}));
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    // Answers the next message box, noting what it showed.
    const auto answerBox = [&] {
        // Cleared each time, so that text from an earlier box cannot satisfy a later check when no
        // box appears.
        shown.clear();
        // The box is modal and trigger does not return until it is closed, so the answer has to be
        // arranged beforehand. A timer of 0 ms fires once the box runs its own event loop.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = box->text();
                format = box->textFormat();
                box->accept();
            }
        });
    };

    frame.SetCommandHandler(OpenEcgId, [] { throw std::runtime_error("<b>broken</b> file"); });
    answerBox();
    frame.GetCommandAction(OpenEcgId)->trigger();
    EXPECT_EQ(shown, "<b>broken</b> file");
    // As plain text the tags are shown literally; an automatic format could take them for markup
    // and show a bold word.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(Contains(m_log.m_messages, "Command 57601 failed: <b>broken</b> file"));

    // An int is not a std::exception and has no message, so a fixed text is shown instead.
    frame.SetCommandHandler(AboutId, [] { throw 7; });
    answerBox();
    frame.GetCommandAction(AboutId)->trigger();
    EXPECT_EQ(shown, "Unknown error");

    int opened = 0;
    // The command that failed before gets a new handler and must run normally, which shows that a
    // failure does not disable it.
    frame.SetCommandHandler(OpenEcgId, [&] { ++opened; });
    frame.GetCommandAction(OpenEcgId)->trigger();
    EXPECT_EQ(opened, 1);
}

TEST_F(MainFrame, FiftyFirstCommandIsRefusedWithAWarning)
{
    CMainFrameWnd& frame = Make(Configuration({}, {}, {}));
    // These are freed when the test body ends, which is before the fixture's destructor runs. For
    // that reason the windows are dropped at the end of the body rather than left to the
    // destructor.
    std::vector<std::unique_ptr<SilentCommand>> commands;
    for (int i = 0; i < 51; ++i)
        commands.push_back(std::make_unique<SilentCommand>("Command " + std::to_string(i + 1)));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(frame.RegisterCommand(commands[i].get()));
    // Commands are ordered by identifier, so the last entry has the highest one. The fiftieth
    // command using LastCommandId shows that the range is exactly full.
    EXPECT_EQ(frame.GetCommands().rbegin()->first, CMainFrameWnd::LastCommandId);
    // Leaves only the refusal's own warning to be counted below.
    m_log.m_messages.clear();

    // A refused command must leave no trace: it is not in the command list and has no menu item,
    // even though the menu it asked for exists.
    EXPECT_FALSE(frame.RegisterCommand(commands[50].get()));
    EXPECT_EQ(frame.GetCommands().size(), 50u);
    EXPECT_FALSE(MenuLayout(MenuNamed(frame, "&Extra")).contains("Command 51"));
    ASSERT_EQ(m_log.m_messages.size(), 1u);
    EXPECT_EQ(m_log.m_messages[0], "Cannot place command Command 51: every command identifier is taken");

    // The test owns these commands: the window must not keep them.
    while (!m_frames.empty())
        m_frames.pop_back();
}

TEST_F(MainFrame, LeftPaneWidthIsRestoredAndSavedOnClose)
{
    ZEVO::Core::CTempFolder folder;
    const std::string options = folder.File("MainFrame.txt");
    WriteOptions(options, 350);

    CMainFrameWnd& first = Make(Configuration({}, {}, {}), folder.Path());
    Show(first);
    EXPECT_EQ(first.GetLeftPane()->width(), 350);
    // Changes the split as a user would by dragging, giving the rest of the width to the right
    // pane.
    first.GetSplitter()->setSizes({420, first.GetSplitter()->width() - 420});
    // Closing the window is what saves the width, so the file is read only afterwards.
    first.close();
    Destroy(first);
    EXPECT_EQ(ReadOptions(options), 420);

    CMainFrameWnd& second = Make(Configuration({}, {}, {}), folder.Path());
    // A second window on the same folder must open with the saved 420 and not the original 350,
    // which completes the round trip.
    Show(second);
    EXPECT_EQ(second.GetLeftPane()->width(), 420);
}

TEST_F(MainFrame, MissingOrBrokenOptionsFileGivesTheDefaultWidth)
{
    // Each case has a name, the file's content and whether a warning is expected. A null content
    // means no file is written: a missing file is normal and passes silently, while an unreadable
    // one is reported.
    const std::vector<std::tuple<std::string, const char*, bool>> cases = {
        {"missing", nullptr, false},
        {"garbage", "this is not an archive\n", true},
        {"cut after the header", "22 serialization::archive 19 0 0", true},
        {"newer class version", "22 serialization::archive 19 0 7 350\n", true},
    };
    for (const auto& [name, content, warns] : cases) {
        SCOPED_TRACE(name);
        ZEVO::Core::CTempFolder folder;
        const std::string options = folder.File("MainFrame.txt");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the window reads it.
        if (content != nullptr)
            std::ofstream(options) << content;
        // The collector is shared by all cases, so messages from the previous one have to go
        // first.
        m_log.m_messages.clear();

        CMainFrameWnd& frame = Make(Configuration({}, {}, {}), folder.Path());
        EXPECT_EQ(frame.GetOptions().iLeftPaneSize, 200);
        if (warns) {
            ASSERT_EQ(m_log.m_messages.size(), 1u);
            EXPECT_EQ(m_log.m_messages[0].rfind("Cannot load configuration file " + options
                                                    + ": Error in deserialization: ",
                                                0),
                      0u)
                << m_log.m_messages[0];
        } else {
            EXPECT_TRUE(m_log.m_messages.empty());
        }
        Show(frame);
        EXPECT_EQ(frame.GetLeftPane()->width(), 200);
        frame.close();
        Destroy(frame);
        // The next save rewrites the file.
        EXPECT_EQ(ReadOptions(options), 200);
    }
}

TEST_F(MainFrame, StoredPaneWidthsAreClampedToTheScreen)
{
    // The limits are 50 at the bottom and the screen width less 100 at the top. For a screen of
    // 1280 that is 1180, so 1180 passes unchanged and 1181 is cut by one.
    const std::vector<std::tuple<int, int>> cases = {
        {-40, 50}, {0, 50}, {49, 50}, {350, 350}, {1180, 1180}, {1181, 1180}, {100000, 1180},
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(CMainFrameWnd::ClampLeftPaneWidth(stored, 1280), shown) << stored;

    ZEVO::Core::CTempFolder folder;
    WriteOptions(folder.File("MainFrame.txt"), -40);
    CMainFrameWnd& frame = Make(Configuration({}, {}, {}), folder.Path());
    Show(frame);
    // Only lower bounds are checked in the real window: 50 for the left pane and 100 left over for
    // the right one.
    EXPECT_GE(frame.GetLeftPane()->width(), 50);
    EXPECT_GE(frame.GetRightPane()->width(), 100);
}

// A stored width that would cut the right pane's pages (room: the widest left pane that leaves
// them whole) opens narrower, but never narrower than the first start's 200 pixels, nor wider than
// the stored width or the screen allows.
TEST_F(MainFrame, ARestoredLeftPaneLeavesTheRightPanesPagesWhole)
{
    struct Case {
        int stored, screen, room;
        int shown;
    };
    // The stored width is first held between 50 and the screen less 100. If the room is smaller,
    // the width drops to the room but not below 200: 478 with room 238 gives 238, and with room
    // 150 or -20 gives 200. A stored 150 is already below 200, so it stays 150 even with room for
    // only 100.
    const Case cases[] = {
        {478, 1920, 1200, 478}, {478, 1024, 238, 238}, {478, 1024, 150, 200}, {478, 800, -20, 200},
        {150, 1024, 100, 150},  {200, 1024, 238, 200}, {-40, 1024, 500, 50},  {100000, 1280, 2000, 1180},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMainFrameWnd::RestoredLeftPaneWidth(c.stored, c.screen, c.room), c.shown)
            << c.stored << " stored, a screen " << c.screen << " wide, room for " << c.room;
}

TEST_F(MainFrame, CaptionIsTheTitleFollowedByTheText)
{
    CMainFrameWnd& frame = Make(Configuration({}, {}, {}));
    EXPECT_EQ(frame.windowTitle(), "Vireltra v.2.0.0.0");
    frame.SetWindowTextA("No ECGs Selected");
    EXPECT_EQ(frame.windowTitle(), "Vireltra v.2.0.0.0 - No ECGs Selected");
}

TEST_F(MainFrame, ConfigurationCopiesKeepTheirOwnImagesAndShareTheMenu)
{
    CMainFrameCfg configuration = Configuration({"StudyPage.so"}, {}, {});
    // The same id may be on the toolbar twice. The button list keeps both entries, while the
    // tooltip stays the one given first.
    configuration.AddToolbarButton(OpenEcgId, "Open again");
    {
        // The copy lives only in this block, so the window made further down uses the shared menu
        // after one of its holders is gone.
        const CMainFrameCfg copy(configuration);
        EXPECT_EQ(copy.GetToolbarButtons(), (std::vector<unsigned>{OpenEcgId, 0, AboutId, OpenEcgId}));
        EXPECT_EQ(copy.GetToolbarTooltips().at(OpenEcgId), "Open ECG");
        EXPECT_EQ(copy.GetLeftModules(), configuration.GetLeftModules());
    }
    // InitToolbarImages starts the toolbar afresh.
    configuration.InitToolbarImages(ToolbarStrip(Qt::red, Qt::blue), QImage(), ButtonSize, Magenta);
    EXPECT_TRUE(configuration.GetToolbarButtons().empty());
    EXPECT_TRUE(configuration.GetToolbarTooltips().empty());
    // Without buttons the toolbar stays empty; the menu of the destroyed copy still works.
    CMainFrameWnd& frame = Make(configuration);
    EXPECT_TRUE(frame.GetToolBar()->actions().isEmpty());
    EXPECT_EQ(MenuLayout(MenuNamed(frame, "&File")), QStringList({"Open ECG", "-", "Exit"}));
}

TEST_F(MainFrame, DemoWindowLooksLikeADesktopProgram)
{
    const QStyle* style = QApplication::style();
    // Unlike the strips of the other tests this one has an alpha channel and starts out
    // transparent, so the icons keep their own soft edges without a mask colour.
    QImage strip(ButtonSize.width() * 2, ButtonSize.height(), QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    {
        // The block ends the painter before the strip is handed on, since an image should not be
        // used while it is still being painted.
        QPainter painter(&strip);
        painter.drawPixmap(0, 0, style->standardIcon(QStyle::SP_DialogOpenButton).pixmap(ButtonSize));
        painter.drawPixmap(24, 0, style->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(ButtonSize));
    }
    CMainFrameCfg configuration =
        Configuration({"StudyPage.so"}, {"DetailPage.so"}, {"PrintCommand.so", "CompareCommand.so"});
    // Replacing the images empties the button list that Configuration had filled, so the same
    // three entries are added again below.
    configuration.InitToolbarImages(strip, QImage(), ButtonSize, Magenta);
    configuration.AddToolbarButton(OpenEcgId, "Open ECG");
    configuration.AddToolbarButton(0, "");
    configuration.AddToolbarButton(AboutId, "About...");
    CMainFrameWnd& frame = Make(configuration);
    // Empty handlers are enough to enable these two actions; without them the picture would show
    // disabled buttons.
    frame.SetCommandHandler(OpenEcgId, [] {});
    frame.SetCommandHandler(AboutId, [] {});
    frame.resize(1024, 700);
    Show(frame);
    frame.SetWindowTextA("Multiple ECGs Selected");
    // Saving does not create folders, so the folder is made first; mkpath also succeeds when it
    // already exists.
    QDir().mkpath(SCREENSHOT_DIR);
    ASSERT_TRUE(frame.grab().save(SCREENSHOT_DIR "/main_frame_demo.png"));

    // What the picture shows: the caption, the File menu with the print command, the buttons
    // with their images (Compare first, Print last), the study tree on the left beside the details
    // on the right.
    EXPECT_EQ(frame.windowTitle(), "Vireltra v.2.0.0.0 - Multiple ECGs Selected");
    EXPECT_EQ(MenuLayout(MenuNamed(frame, "&File")), QStringList({"Open ECG", "-", "Print ECG", "-", "Exit"}));
    ASSERT_NE(MenuNamed(frame, "&Help"), nullptr);
    // Only Print and Compare are loaded here, so Compare is 1026 and not 1027 as in the test with
    // three commands.
    EXPECT_EQ(ToolbarLayout(frame), (std::vector<unsigned>{1026, 0, OpenEcgId, 0, AboutId, 0, 1025}));
    for (unsigned id : {1026u, OpenEcgId, AboutId, 1025u}) {
        QWidget* button = frame.GetToolBar()->widgetForAction(frame.GetCommandAction(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->isVisible()) << id;
        EXPECT_FALSE(frame.GetCommandAction(id)->icon().isNull()) << id;
    }
    EXPECT_EQ(TabCaptions(frame.GetLeftPane()), QStringList({"Study Tree"}));
    EXPECT_EQ(TabCaptions(frame.GetRightPane()), QStringList({"Details"}));
    // Geometry is relative to the parent widget, so comparing the two panes relies on their
    // sharing one. Equal tops and a left pane that ends before the right one starts mean that they
    // stand side by side without overlapping.
    const QRect left = frame.GetLeftPane()->geometry();
    const QRect right = frame.GetRightPane()->geometry();
    EXPECT_TRUE(frame.GetLeftPane()->isVisible());
    EXPECT_TRUE(frame.GetRightPane()->isVisible());
    EXPECT_GT(left.width(), 0);
    EXPECT_LT(left.right(), right.left());
    EXPECT_EQ(left.top(), right.top());
}
