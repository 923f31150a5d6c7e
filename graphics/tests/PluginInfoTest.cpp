/*
 * Drives the plugin dialog the way a user would and reads its widgets back as text. Tests load
 * real plugin libraries into the kernel that CKernel::Instance() hands out, build the dialog on
 * that kernel, then compare list rows, group box title and detail fields. That kernel is shared
 * state, so the tests that build a dialog go on only when InFreshProcess() is true; otherwise
 * their expected rows and counts would depend on what ran before. Modal windows are answered by
 * callbacks that have to be registered before the click that opens them.
 */
#include "graphics/dialogs/CPluginInfo.h"

#include "Lib-PluginSystem/CKernel.h"
#include "core/tests/FreshProcess.h"
#include "graphics/tests/DialogTestSupport.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

using namespace ZEVO::Graphics;
using ZEVO::PluginSystem::CKernel;

namespace {

// What the detail fields show for one selected row. Select fills it by position, so the member
// order here must match the order of the widget reads there.
struct Details
{
    std::string nameAndVersion;
    std::string file;
    std::string description;
    std::string author;
};

// Selecting the row makes the dialog refill its detail fields, and the texts are read straight
// afterwards. The call therefore leaves the selection changed.
Details Select(CPluginInfo& dialog, int row)
{
    dialog.findChild<QListWidget*>(QStringLiteral("ctl1021"))->setCurrentRow(row);
    // The file comes from ctl1024 and the description from ctl1023, so the ids do not run in the
    // order of the struct members.
    return {dialog.findChild<QLineEdit*>(QStringLiteral("ctl1022"))->text().toStdString(),
            dialog.findChild<QPlainTextEdit*>(QStringLiteral("ctl1024"))->toPlainText().toStdString(),
            dialog.findChild<QPlainTextEdit*>(QStringLiteral("ctl1023"))->toPlainText().toStdString(),
            dialog.findChild<QLineEdit*>(QStringLiteral("ctl1026"))->text().toStdString()};
}

QStringList Rows(CPluginInfo& dialog)
{
    QStringList rows;
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ctl1021"));
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

QString CountText(CPluginInfo& dialog)
{
    return dialog.findChild<QGroupBox*>(QStringLiteral("ctl505"))->title();
}

// Picks the file in the dialog's file chooser, then notes and closes the message box that follows.
void ChooseFileThenCloseMessage(const std::string& path, QString& message)
{
    // Only registers the callback, so call it before the click that opens the chooser. The message
    // is captured by reference and written during that click, so the caller's string must live
    // until the click returns.
    WhenModal(QStringLiteral("LoadPluginFile"), [path, &message](QWidget* chooser) {
        static_cast<QFileDialog*>(chooser)->selectFile(QString::fromStdString(path));
        // Registered before the chooser is accepted, because accepting it lets the dialog go on to
        // its message box, which would otherwise wait with nobody to close it.
        WhenModal(QStringLiteral("PluginInfoMessage"), [&message](QWidget* box) {
            message = static_cast<QMessageBox*>(box)->text();
            static_cast<QMessageBox*>(box)->accept();
        });
        static_cast<QDialog*>(chooser)->accept();
    });
}

} // namespace

// With the keyword, "$Revision: 1.31 $" is cut down to 1.31 and joined with " V. ". A version
// without the keyword is appended as it stands, with no separator, and an empty one leaves just
// the name.
TEST(CPluginInfo, NameAndVersionDropsTheRevisionKeyword)
{
    EXPECT_EQ(CPluginInfo::NameAndVersion("HL7 Reader", "$Revision: 1.31 $"), "HL7 Reader V. 1.31");
    EXPECT_EQ(CPluginInfo::NameAndVersion("HL7 Reader", "2.0"), "HL7 Reader2.0");
    EXPECT_EQ(CPluginInfo::NameAndVersion("HL7 Reader", ""), "HL7 Reader");
}

TEST(CPluginInfo, RowsAndDetailsOfTheLoadedPlugins)
{
    // The kernel keeps every plugin an earlier test loaded.
    if (!ZEVO::Testing::InFreshProcess())
        return;
    EnsureApplication();
    CKernel* kernel = CKernel::Instance();
    const std::string good = std::string(KERNEL_TEST_PLUGIN_DIR) + "/GoodPlugin.so";
    kernel->LoadPlugins(good, ".so", false);
    // Loaded second, so this plugin is expected in row 1. The rows follow the load order here, not
    // the alphabet, which would put "Format" before "Good".
    kernel->LoadPlugins(std::string(TEST_PLUGIN_DIR) + "/AlphaPlugin.so", ".so", false);

    CPluginInfo dialog(kernel, 1, QString());
    dialog.show();
    EXPECT_EQ(Rows(dialog), (QStringList{"Good test plugin", "Format test plugin"}));
    // The title ends with a space, which is part of the compared text.
    EXPECT_EQ(CountText(dialog), QStringLiteral("Available Plugins: 2 "));
    const Details alpha = Select(dialog, 1);
    EXPECT_EQ(alpha.nameAndVersion, "Format test plugin V. 1.7");
    EXPECT_EQ(alpha.file, std::string(TEST_PLUGIN_DIR) + "/AlphaPlugin.so");
    EXPECT_EQ(alpha.description, "Reads the Alpha format");
    EXPECT_EQ(alpha.author, "Alpha makers");
    // The second constructor argument is 1 here, and both buttons show. With 0 they stay hidden,
    // as WithoutLoadingOnlyTheListShows checks.
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("ctl3000"))->isVisible());
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("ctl3001"))->isVisible());
    SaveScreenshot(&dialog, "plugin_info");
    EXPECT_EQ(Select(dialog, 0).nameAndVersion, "Good test plugin V. 1.4");
}

TEST(CPluginInfo, PluginsOfOneNameCountOnceAndShowTheLastListed)
{
    // The kernel keeps every plugin an earlier test loaded.
    if (!ZEVO::Testing::InFreshProcess())
        return;
    EnsureApplication();
    CKernel* kernel = CKernel::Instance();
    // Given a folder instead of a single file, the kernel loads the .so files in it. Two of them
    // report the name "Format test plugin".
    kernel->LoadPlugins(std::string(TEST_PLUGIN_DIR), ".so", false);
    CPluginInfo dialog(kernel, 1, QString());
    EXPECT_EQ(Rows(dialog), (QStringList{"Format test plugin", "Format test plugin"}));
    // The list has two rows but the title counts distinct names, hence 1.
    EXPECT_EQ(CountText(dialog), QStringLiteral("Available Plugins: 1 "));
    // Both rows carry the same name and lead to the same details, those of BetaPlugin.so. Its
    // version "2.0" has no revision keyword, so it follows the name without a space.
    for (int row : {0, 1}) {
        const Details details = Select(dialog, row);
        EXPECT_EQ(details.nameAndVersion, "Format test plugin2.0");
        EXPECT_EQ(details.file, std::string(TEST_PLUGIN_DIR) + "/BetaPlugin.so");
    }
}

TEST(CPluginInfo, WithoutLoadingOnlyTheListShows)
{
    // The kernel keeps every plugin an earlier test loaded.
    if (!ZEVO::Testing::InFreshProcess())
        return;
    EnsureApplication();
    CPluginInfo dialog(CKernel::Instance(), 0, QStringLiteral("/plugins"));
    // A child widget reports itself invisible until its window is shown, so without this call the
    // two checks for hidden buttons would pass for any dialog.
    dialog.show();
    EXPECT_EQ(CountText(dialog), QStringLiteral("Available Plugins: 0 "));
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("ctl3000"))->isVisible());
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("ctl3001"))->isVisible());
    EXPECT_TRUE(dialog.findChild<QLineEdit*>(QStringLiteral("ctl1022"))->text().isEmpty());
    // The third constructor argument is the starting value of the last used folder, and it stays
    // as long as no file is chosen.
    EXPECT_EQ(dialog.GetLastAccessDir(), QStringLiteral("/plugins"));
    SaveScreenshot(&dialog, "plugin_info_no_plugins");
}

TEST(CPluginInfo, LoadButtonLoadsOneFileAndRemembersItsFolderAlsoOnFailure)
{
    // The kernel keeps every plugin an earlier test loaded.
    if (!ZEVO::Testing::InFreshProcess())
        return;
    EnsureApplication();
    CTempFolder folder;
    // The copy sits in a folder of its own, so the remembered folder after the failure differs
    // both from the empty start value and from the folder of the second load.
    std::filesystem::copy_file(std::string(KERNEL_TEST_PLUGIN_DIR) + "/RefusingPlugin.so",
                               folder.Path() + "/RefusingPlugin.so");
    CPluginInfo dialog(CKernel::Instance(), 1, QString());
    dialog.show();
    auto* load = dialog.findChild<QPushButton*>(QStringLiteral("ctl3000"));

    QString message;
    ChooseFileThenCloseMessage(folder.Path() + "/RefusingPlugin.so", message);
    load->click();
    EXPECT_EQ(message, QStringLiteral("Error: Cannot load plugin %1/RefusingPlugin.so. Interface mismatch?")
                           .arg(QString::fromStdString(folder.Path())));
    // The folder is stored although the load failed, while the plugin count stays at 0.
    EXPECT_EQ(dialog.GetLastAccessDir().toStdString(), folder.Path());
    EXPECT_EQ(CountText(dialog), QStringLiteral("Available Plugins: 0 "));

    ChooseFileThenCloseMessage(std::string(TEST_PLUGIN_DIR) + "/AlphaPlugin.so", message);
    load->click();
    EXPECT_EQ(message, QStringLiteral("Plugin loaded correctly"));
    EXPECT_EQ(dialog.GetLastAccessDir().toStdString(), std::string(TEST_PLUGIN_DIR));
    // The refused plugin left no row behind, so the list holds just the one that loaded.
    EXPECT_EQ(Rows(dialog), QStringList{"Format test plugin"});
}
