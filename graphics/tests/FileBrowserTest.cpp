/*
 * Runs the file and folder choosers as real modal dialogs and compares what they hand back with
 * what was typed. A dialog test registers a callback through WhenModal first and then calls
 * DoModal or ShowWindow, since those return only when the dialog has closed; the callback is what
 * confirms or rejects it. State seen inside the callback is copied into locals and checked
 * afterwards. The temporary folder's path is the base of the expected paths. The filter test opens
 * no dialog and compares converted texts.
 */
#include "graphics/dialogs/CDirectoryBrowser.h"
#include "graphics/dialogs/CFileBrowser.h"

#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "graphics/dialogs/DialogResult.h"
#include "core/tests/FreshProcess.h"
#include "graphics/tests/DialogTestSupport.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <list>

using namespace ZEVO::Graphics;

namespace {

// Types names into the chooser's name box and confirms, as a user does.
void TypeAndConfirm(QWidget* chooser, const QString& names)
{
    // This is the object name inside Qt's own file dialog; a native chooser would offer no such
    // child to find.
    auto* edit = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(names);
    // QFileDialog declares accept() protected, so the call goes through the public QDialog slot;
    // being virtual, it still runs the chooser's own checks.
    static_cast<QDialog*>(chooser)->accept();
}

// Keeps the iteration order, so the comparisons also check the order in which files are handed
// over.
std::vector<std::string> Paths(const CFileBrowser& browser)
{
    std::vector<std::string> paths;
    for (const auto& path : browser)
        paths.push_back(path.string());
    return paths;
}

} // namespace

TEST(CFileBrowser, NameFiltersFromTheFormatsOfLoadedPlugins)
{
    // The kernel keeps every plugin an earlier test loaded.
    if (!ZEVO::Testing::InFreshProcess())
        return;
    EnsureApplication();
    auto* kernel = ZEVO::PluginSystem::CKernel::Instance();
    kernel->LoadPlugins(std::string(TEST_PLUGIN_DIR), ".so", false);
    std::list<std::string> names;
    std::list<std::string> extensions;
    kernel->GetInputFileManager()->GetFormatNames(names);
    kernel->GetInputFileManager()->GetFileExtensions(extensions);
    // The filter text as the suite's open command builds it.
    std::string filter;
    // The two lists are walked in step and only the names are tested for the end, so there must be
    // an extension for each name. Name Alpha with extension alp adds "Alpha Files (*.alp)|*.alp|".
    for (auto name = names.begin(), extension = extensions.begin(); name != names.end(); ++name, ++extension)
        filter += *name + " Files (*." + *extension + ")|*." + *extension + "|";
    filter += "All Files (*.*)|*.*||";
    EXPECT_EQ(CFileBrowser::NameFilters(filter),
              (QStringList{"Alpha Files (*.alp)", "Beta Files (*.bet)", "All Files (*)"}));

    // A filter is a row of label and pattern pairs split by bars. The patterns end up in the
    // brackets: "Text|*.txt||" gives "Text (*.txt)", a semicolon turns into a space, and a label
    // without patterns gets (*). A missing end mark is accepted, and empty text gives an empty
    // list.
    struct Case
    {
        std::string filter;
        QStringList expected;
    } cases[] = {
        {"Suite State Files (*.ssf)|*.ssf|All Files (*.*)|*.*||", {"Suite State Files (*.ssf)", "All Files (*)"}},
        {"XML (*.xml;*.XML)|*.xml;*.XML||", {"XML (*.xml *.XML)"}},
        {"Text|*.txt||", {"Text (*.txt)"}},
        {"No patterns||", {"No patterns (*)"}},
        {"", {}},
        {"Missing end|*.a", {"Missing end (*.a)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFileBrowser::NameFilters(c.filter), c.expected) << c.filter;
}

TEST(CFileBrowser, OpenHandsOverEveryChosenFileAndTheirFolder)
{
    EnsureApplication();
    CTempFolder folder;
    folder.File("first.alp", "x");
    folder.File("o'brien.alp", "x"); // an apostrophe is part of a name, not an escape
    folder.File("third.alp", "x");
    CFileBrowser browser(true, nullptr, nullptr, CFileBrowser::DefaultFlags,
                         "Alpha Files (*.alp)|*.alp|All Files (*.*)|*.*||", folder.Path());
    WhenModal(QStringLiteral("CFileBrowser"), [](QWidget* chooser) {
        SaveScreenshot(chooser, "file_browser_open");
        TypeAndConfirm(chooser, QStringLiteral("\"third.alp\" \"o'brien.alp\""));
    });
    ASSERT_EQ(browser.DoModal(), IDOK);
    // The typed order counts, not the alphabetical one: third.alp comes before o'brien.alp, and
    // first.alp was not named.
    EXPECT_EQ(Paths(browser), (std::vector<std::string>{folder.Path() + "/third.alp", folder.Path() + "/o'brien.alp"}));
    EXPECT_EQ(browser.size(), 2u);
    EXPECT_EQ(browser.rbegin()->string(), folder.Path() + "/o'brien.alp");
    EXPECT_EQ(browser.directory().string(), folder.Path());
}

TEST(CFileBrowser, SaveChoosesOneNewFileWithTheDefaultExtension)
{
    EnsureApplication();
    CTempFolder folder;
    CFileBrowser browser(false, "ssf", "StateFile", CFileBrowser::DefaultFlags,
                         "Suite State Files (*.ssf)|*.ssf|All Files (*.*)|*.*||", folder.Path());
    // Saving must accept a name that does not exist yet, which AnyFile allows.
    EXPECT_EQ(browser.fileMode(), QFileDialog::AnyFile);
    QString offered;
    WhenModal(QStringLiteral("CFileBrowser"), [&offered](QWidget* chooser) {
        // Read before typing, because TypeAndConfirm replaces the offered name.
        offered = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        SaveScreenshot(chooser, "file_browser_save");
        TypeAndConfirm(chooser, QStringLiteral("monday"));
    });
    ASSERT_EQ(browser.DoModal(), IDOK);
    EXPECT_EQ(offered, QStringLiteral("StateFile"));
    // "monday" was typed without an extension, so the default "ssf" is appended.
    EXPECT_EQ(Paths(browser), std::vector<std::string>{folder.Path() + "/monday.ssf"});
    EXPECT_EQ(browser.directory().string(), folder.Path());
}

TEST(CFileBrowser, CancelLeavesNoSelection)
{
    EnsureApplication();
    CTempFolder folder;
    folder.File("first.alp", "x");
    CFileBrowser browser(true, nullptr, nullptr, CFileBrowser::DefaultFlags, "All Files (*.*)|*.*||", folder.Path());
    WhenModal(QStringLiteral("CFileBrowser"), [](QWidget* chooser) { static_cast<QFileDialog*>(chooser)->reject(); });
    EXPECT_EQ(browser.DoModal(), IDCANCEL);
    EXPECT_EQ(browser.size(), 0u);
    EXPECT_EQ(browser.begin(), browser.end());
}

TEST(CDirectoryBrowser, OpensOnTheStartFolderAndHandsBackFolderAndSubfolderChoice)
{
    EnsureApplication();
    CTempFolder folder;
    std::filesystem::create_directory(folder.Path() + "/ecgs");
    // Widens char by char, which fits as long as the temporary path is plain ASCII.
    const std::wstring start(folder.Path().begin(), folder.Path().end());
    CDirectoryBrowser browser;
    // Starts as the opposite of the expected value, so the check below also fails if the callback
    // never ran.
    bool boxShownTicked = true;
    QString openedOn;
    WhenModal(QStringLiteral("CDirectoryBrowser"), [&](QWidget* picker) {
        auto* box = picker->findChild<QCheckBox*>(QStringLiteral("IncludeSubfolders"));
        ASSERT_NE(box, nullptr);
        boxShownTicked = box->isChecked();
        openedOn = static_cast<QFileDialog*>(picker)->directory().absolutePath();
        // Clicks near the left edge, because a check box ignores clicks beyond its box and label.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        SaveScreenshot(picker, "directory_browser");
        TypeAndConfirm(picker, QStringLiteral("ecgs"));
    });
    ASSERT_TRUE(browser.ShowWindow(start, false));
    EXPECT_FALSE(boxShownTicked);
    EXPECT_EQ(openedOn.toStdString(), folder.Path());
    // The start folder comes back with a slash at the end, the selected path below without one.
    EXPECT_EQ(browser.GetStartFolder(), start + L"/");
    // Passed in as false and clicked once, so it comes back true.
    EXPECT_TRUE(browser.GetRecurse());
    EXPECT_EQ(browser.GetSelectedPath(), folder.Path() + "/ecgs");
}

TEST(CDirectoryBrowser, WithoutArgumentsStartsAtTheRootWithSubfoldersAndCancels)
{
    EnsureApplication();
    CDirectoryBrowser browser;
    bool boxShownTicked = false;
    WhenModal(QStringLiteral("CDirectoryBrowser"), [&](QWidget* picker) {
        boxShownTicked = picker->findChild<QCheckBox*>(QStringLiteral("IncludeSubfolders"))->isChecked();
        static_cast<QFileDialog*>(picker)->reject();
    });
    // Without arguments the box starts ticked, and cancelling leaves that choice in place.
    EXPECT_FALSE(browser.ShowWindow());
    EXPECT_TRUE(boxShownTicked);
    EXPECT_EQ(browser.GetStartFolder(), L"/");
    EXPECT_TRUE(browser.GetRecurse());
}
