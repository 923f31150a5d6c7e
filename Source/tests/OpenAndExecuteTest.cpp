// Open and Execute: the dialog, the choosers it leads through, the jobs and the state file.
#include "Source/tests/ShellTestApp.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Source/CBatchDlg.h"
#include "core/TempFiles.h"
#include "graphics/tests/DialogTestSupport.h"
#include "lib-mostrel/tests/RecordingModule.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using ZEVO::Framework::Testing::CRecordingModule;
using ZEVO::PluginSystem::CDocumentPool;

namespace {

// Answers the next file or folder chooser with path.
void ChooseFile(const char* objectName, const std::string& path)
{
    // The path is copied into the handler, which runs after this function has returned.
    WhenModal(objectName, [path](QWidget* chooser) {
        auto* dialog = static_cast<QFileDialog*>(chooser);
        dialog->selectFile(QString::fromStdString(path));
        // Ends the chooser with done instead of accept, so the checks accept makes on the chosen
        // name play no part; the state file, for one, does not exist yet. done is protected in
        // QFileDialog, hence the cast.
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    });
}

// Rejects the next modal window of that name, be it the dialog or one of the choosers.
void Cancel(const char* objectName)
{
    WhenModal(objectName, [](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
}

// Ticks the named boxes of the Open & Execute dialog and confirms it.
void AnswerBatchDialog(std::vector<const char*> boxes)
{
    WhenModal("BATCH_DIALOG", [boxes](QWidget* dialog) {
        // Each name has to be that of a check box in the dialog, as the result is used unchecked.
        // Boxes not named stay as the dialog set them.
        for (const char* box : boxes)
            dialog->findChild<QCheckBox*>(box)->setChecked(true);
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Gives each test a fresh folder with a study of two files, and two modules that write to one
// journal. The modules are not on the bus until RegisterJobModules is called, so a test can also
// see the dialog without them.
class OpenAndExecuteTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Runs once, before the suite's first test; the kernel is a singleton, so the plug-in
        // stays loaded for the tests after it.
        ZEVO::PluginSystem::CKernel::Instance()->LoadPlugins(STATE_TEST_PLUGIN, nullptr, false);
    }

    OpenAndExecuteTest()
    {
        fs::create_directory(m_study);
        std::ofstream(m_study + "/a.sst") << "ecgs 1\n";
        std::ofstream(m_study + "/b.sst") << "ecgs 1\n";
    }

    ~OpenAndExecuteTest() override
    {
        // Runs for each test, also for those that registered nothing. It has to happen here,
        // because the modules are members that die right after this body while the bus lives on.
        for (CRecordingModule* module : {&m_scoring, &m_validation})
            TestApp().GetBus().UnRegisterModule(module);
        // The pool and the messages outlast the test; leftovers would spoil the counts and lists
        // of the next one.
        CDocumentPool::Instance()->CloseAllDocuments(true);
        TestApp().m_messages.clear();
    }

    void RegisterJobModules()
    {
        for (CRecordingModule* module : {&m_scoring, &m_validation})
            TestApp().GetBus().RegisterModule(module);
        // Cleared after registering, so that calls made to the modules while they join do not
        // count.
        m_journal.clear();
    }

    // Picks the job calls out of the journal in the order they came, so tests need not list the
    // other calls a load causes.
    std::vector<std::string> Jobs() const
    {
        std::vector<std::string> jobs;
        for (const std::string& call : m_journal)
            if (call.find("ExecuteJob") != std::string::npos)
                jobs.push_back(call);
        return jobs;
    }

    // Members are built in the order they are declared: the folder has to exist before m_study
    // takes its path from it.
    ZEVO::Core::CTempFolder m_temp;
    std::string m_study = m_temp.File("study");
    // Stands before the two modules, which are handed it when they are built, and so outlives them
    // as well.
    std::vector<std::string> m_journal;
    CRecordingModule m_scoring{"QualificationPage", m_journal};
    CRecordingModule m_validation{"ValidationPage", m_journal};
};

} // namespace

TEST(BatchDialog, ShowsTheBoxesOfTheModulesThatAreThere)
{
    CBatchDlg dialog;
    // Set before OnInitDialog, which turns the flag into the visibility of the box.
    dialog.m_hideScoring = true;
    dialog.OnInitDialog();
    // A child of a hidden window counts as not visible, so without this the check for the hidden
    // box would pass for the wrong reason and the next two would fail.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Open & Execute");
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("ctl1030")->isVisible());
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("ctl1029")->isVisible());
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("ctl1031")->isVisible());
    EXPECT_TRUE(dialog.findChild<QLabel*>("ctl1033")->text().startsWith(
        "This feature combines the loading of datafiles and execution of the specified modules all in one step.\n\n"));

    dialog.m_hideScoring = false;
    dialog.OnInitDialog();
    dialog.findChild<QCheckBox*>("ctl1030")->setChecked(true);
    dialog.findChild<QCheckBox*>("ctl1031")->setChecked(true);
    SaveScreenshot(&dialog, "open_and_execute_dialog");
    dialog.DoDataExchange();
    // Ticked boxes read as 1 after the exchange: ctl1030 and ctl1031 were ticked, ctl1029 was left
    // alone and gives 0.
    EXPECT_EQ(dialog.m_runScoring, 1);
    EXPECT_EQ(dialog.m_runValidation, 0);
    EXPECT_EQ(dialog.m_saveState, 1);
}

TEST_F(OpenAndExecuteTest, LoadsTheFolderRunsTheJobsAndWritesTheStateFile)
{
    RegisterJobModules();
    const std::string stateFile = m_temp.File("batch.ssf");
    // All three answers are laid out before the command starts, since it runs through the dialog
    // and both choosers in one call.
    AnswerBatchDialog({"ctl1029", "ctl1030", "ctl1031"});
    ChooseFile("CFileBrowser", stateFile);
    ChooseFile("CDirectoryBrowser", m_study);
    TestApp().OnOpenAndExecute();

    EXPECT_EQ(TestApp().m_messages, (std::vector<std::string>{"Please select the name and location of the output state file.",
                                                              "Please select the location of the data folder."}));
    EXPECT_EQ(CDocumentPool::Instance()->GetDocumentCount(false), 2u);
    EXPECT_EQ(Jobs(), (std::vector<std::string>{"QualificationPage.OnData(CPlenvorSuite2App,ExecuteJob)",
                                                "ValidationPage.OnData(CPlenvorSuite2App,ExecuteJob)"}));
    ASSERT_TRUE(fs::exists(stateFile));
    // Empties the pool, so that the two documents counted at the end can only come from the state
    // file.
    CDocumentPool::Instance()->CloseAllDocuments(true);
    EXPECT_TRUE(TestApp().LoadStateFromFile(stateFile.c_str()));
    EXPECT_EQ(CDocumentPool::Instance()->GetDocumentCount(false), 2u);
}

TEST_F(OpenAndExecuteTest, WithoutModulesOnlyTheStateFileCanBeAskedFor)
{
    WhenModal("BATCH_DIALOG", [](QWidget* dialog) {
        // RegisterJobModules was not called, so neither job has a module and both boxes are
        // hidden.
        EXPECT_FALSE(dialog->findChild<QCheckBox*>("ctl1029")->isVisible());
        EXPECT_FALSE(dialog->findChild<QCheckBox*>("ctl1030")->isVisible());
        dialog->findChild<QCheckBox*>("ctl1031")->setChecked(true);
        static_cast<QDialog*>(dialog)->accept();
    });
    // Cancelling this chooser gives up only the state file; the command still goes on to ask for
    // the folder and load it.
    Cancel("CFileBrowser");
    ChooseFile("CDirectoryBrowser", m_study);
    TestApp().OnOpenAndExecute();
    EXPECT_EQ(TestApp().m_messages, (std::vector<std::string>{"Please select the name and location of the output state file.",
                                                              "State file will not be automatically saved",
                                                              "Please select the location of the data folder."}));
    EXPECT_EQ(CDocumentPool::Instance()->GetDocumentCount(false), 2u);
    // The iterator does not enter subfolders, so the one entry is the study folder; a state file
    // would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_temp.Path()), fs::directory_iterator()), 1)
        << "no state file was written";
}

TEST_F(OpenAndExecuteTest, FolderWithoutRecordingsRunsNoJob)
{
    RegisterJobModules();
    const std::string empty = m_temp.File("empty");
    fs::create_directory(empty);
    std::ofstream(empty + "/notes.txt") << "not an ECG";
    // The box for the state file, ctl1031, is left out, so the folder is the only thing asked for.
    AnswerBatchDialog({"ctl1029", "ctl1030"});
    ChooseFile("CDirectoryBrowser", empty);
    TestApp().OnOpenAndExecute();
    EXPECT_EQ(TestApp().m_messages,
              (std::vector<std::string>{"Please select the location of the data folder.", "No ECGs opened"}));
    EXPECT_TRUE(Jobs().empty());
}

TEST_F(OpenAndExecuteTest, CancelledDialogDoesNothing)
{
    // With the modules on the bus, it is the cancel that keeps the command from going further, not
    // a lack of modules.
    RegisterJobModules();
    Cancel("BATCH_DIALOG");
    TestApp().OnOpenAndExecute();
    EXPECT_TRUE(TestApp().m_messages.empty());
    EXPECT_EQ(CDocumentPool::Instance()->GetDocumentCount(false), 0u);
}
