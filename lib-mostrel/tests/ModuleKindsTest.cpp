/*
 * Checks three kinds of framework module with small fakes: a command with menu and toolbar
 * settings, a list of commands, and a page. CPrint and CPage take their empty bus handlers from
 * Silent, so construction, assignment, casts and the first show are tested without a bus. Code
 * that needs a QAction or a widget calls EnsureApplication first, since Qt wants its application
 * object before any widget.
 */
#include "lib-mostrel/CCommandModule.h"
#include "lib-mostrel/CGraphicModule.h"
#include "lib-mostrel/CMultiCommandModule.h"

#include "lib-mostrel/tests/TestApplication.h"
#include "lib-mostrel/tests/modules/SilentHandlers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>

using namespace ZEVO::Framework;

namespace {

using ZEVO::Framework::Testing::EnsureApplication;

using ZEVO::Framework::Testing::Silent;

class CPrint : public Silent<CCommandModule>
{
public:
    // Silent inherits its base's constructors, so the name goes straight through to
    // CCommandModule.
    explicit CPrint(const char* name = "Print") : Silent(name) {}
    void Execute() override { ++m_executed; }
    // A new QAction starts enabled, so a disabled one proves that this override ran.
    void UpdateUI(QAction* ui) override { ui->setEnabled(false); }

    // Moves settings away from the values of a new command, for example the menu position from
    // 0xFFFFFFFF to 2, so that a copied value cannot be mistaken for a default.
    void Customise()
    {
        m_menuName = "&File";
        m_menuItemName = "Print...";
        m_menuItemPosition = 2;
        m_bMenuSeparatorBefore = false;
        m_toolbarButtonBitmap = QImage(16, 15, QImage::Format_RGB32);
        // A QImage made from a size has uninitialised pixels; the fill gives them a known colour.
        m_toolbarButtonBitmap.fill(Qt::red);
        m_toolbarButtonPosition = 0;
        m_bToolbarSeparatorAfter = false;
    }

    int m_executed = 0;
};

class CPage : public Silent<CGraphicModule>
{
public:
    CPage() : Silent("Caldris") { setWindowTitle("View"); }
    bool OnInitDialog() override
    {
        ++m_initialised;
        return true;
    }
    int m_initialised = 0;
};

} // namespace

TEST(CCommand, NewCommandIsNamedEverywhereAndPlacedAtTheEnds)
{
    CPrint command;
    EXPECT_STREQ(command.CCommand::Name(), "Print");
    EXPECT_STREQ(command.GetMenuName(), "Print");
    EXPECT_STREQ(command.GetMenuItemName(), "Print");
    // The largest 32-bit unsigned value stands for no chosen position, because 0 is a real one:
    // Customise gives it to the button.
    EXPECT_EQ(command.GetMenuItemPosition(), 0xFFFFFFFFu);
    EXPECT_EQ(command.GetToolbarButtonPosition(), 0xFFFFFFFFu);
    EXPECT_TRUE(command.GetMenuSperatorBefore());
    EXPECT_TRUE(command.GetMenuSperatorAfter());
    EXPECT_TRUE(command.GetToolbarButtonSperatorBefore());
    EXPECT_TRUE(command.GetToolbarButtonSperatorAfter());
    // The getter must return a pointer to a null image rather than a null pointer, since the
    // result is used unchecked.
    EXPECT_TRUE(command.GetToolbarButtonBitmap()->isNull());
    EXPECT_TRUE(command.GetToolbarButtonDisabledBitmap()->isNull());
}

TEST(CCommandModule, AssignmentCopiesModuleAndCommandParts)
{
    CPrint source("Printer");
    source.Customise();
    source.SetProperty("ConfigurationPath", std::string("/cfg"));
    CPrint target("Other");
    target = source;
    EXPECT_STREQ(target.Name(), "Printer");
    EXPECT_EQ(target.GetProperty<std::string>("ConfigurationPath"), "/cfg");
    EXPECT_STREQ(target.GetMenuName(), "&File");
    EXPECT_STREQ(target.GetMenuItemName(), "Print...");
    EXPECT_EQ(target.GetMenuItemPosition(), 2u);
    EXPECT_FALSE(target.GetMenuSperatorBefore());
    EXPECT_EQ(target.GetToolbarButtonPosition(), 0u);
    EXPECT_FALSE(target.GetToolbarButtonSperatorAfter());
    // QImage compares by content, so this holds whether the two images share their pixels or not.
    EXPECT_EQ(*target.GetToolbarButtonBitmap(), *source.GetToolbarButtonBitmap());

    // A command module reaches the framework through its CCommand base.
    ZEVO::Core::CObject* object = static_cast<CCommand*>(&target);
    auto* module = dynamic_cast<CCommandModule*>(object);
    // Going up to CObject and down again must end at the same object. The assertion stops the test
    // here, as the pointer is used below.
    ASSERT_EQ(module, &target);
    EnsureApplication();
    QAction action(nullptr);
    static_cast<CCommand*>(module)->UpdateUI(&action);
    EXPECT_FALSE(action.isEnabled());
    static_cast<CCommand*>(module)->Execute();
    EXPECT_EQ(target.m_executed, 1);
}

TEST(CMultiCommandModule, ListsCommandModulesWithoutOwningThem)
{
    CPrint first, second("Second");
    {
        // The inner scope destroys the list while both commands still live on the stack. A list
        // that deleted its entries would free stack objects here.
        CMultiCommandModule commands;
        commands.Add(&first);
        // A null entry is kept as it is: it counts towards the size of 3 and holds index 1.
        commands.Add(nullptr);
        commands.Add(&second);
        ASSERT_EQ(commands.GetSize(), 3u);
        EXPECT_EQ(commands.GetAt(0), &first);
        EXPECT_EQ(commands.GetAt(1), nullptr);
        EXPECT_EQ(commands.GetAt(2), &second);
    }
    EXPECT_STREQ(second.Name(), "Second");
}

TEST(CGraphicModule, IsAPageNamedLikeItsModuleInitialisedOnFirstShow)
{
    EnsureApplication();
    CPage page;
    EXPECT_EQ(page.objectName(), "Caldris");
    EXPECT_STREQ(page.Name(), "Caldris");
    EXPECT_EQ(dynamic_cast<CGraphicModule*>(static_cast<ZEVO::Core::CObject*>(&page)), &page);
    EXPECT_EQ(page.m_initialised, 0);
    page.show();
    page.hide();
    // The second show must not initialise the page again, so the counter stays at 1.
    page.show();
    EXPECT_EQ(page.m_initialised, 1);
    EXPECT_TRUE(page.IsInitialized());
}
