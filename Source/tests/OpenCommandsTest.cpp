// Open ECG and Open Study as a user runs them: through the file and folder browsers, and the
// progress dialog that can be stopped.
#include "Source/tests/ShellTest.h"

#include "Lib-PluginSystem/CDocumentPool.h"
#include "core/TempFiles.h"
#include "ecgmodel/CECGDocument.h"
#include "graphics/tests/AnnotationWalk.h"
#include "graphics/tests/DialogTestSupport.h"
#include "graphics/view/CExternalView.h"
#include "Source/CMainFrame.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>


namespace fs = std::filesystem;

namespace {

// Types names into the browser's name box and confirms, as a user does.
void WhenBrowsing(const char* browser, const QString& names, bool recurse = true)
{
    WhenModal(browser, [names, recurse](QWidget* chooser) {
        if (auto* box = chooser->findChild<QCheckBox*>("IncludeSubfolders"))
            box->setChecked(recurse);
        chooser->findChild<QLineEdit*>("fileNameEdit")->setText(names);
        static_cast<QDialog*>(chooser)->accept();
    });
}

class OpenCommandsTest : public ShellTest
{
protected:
    ZEVO::Core::CTempFolder m_folder{"shell-open"};
};

} // namespace

TEST_F(OpenCommandsTest, OpenEcgLoadsTheChosenFilesAndSelectsTheFirst)
{
    fs::copy_file(Sample, m_folder.File("a.xml"));
    std::ofstream(m_folder.File("notes.txt")) << "not an ECG";
    TestApp().GetOptions().LastDataFolder = m_folder.Path();
    ASSERT_TRUE(TestApp().ParseCommandLine({OtherSample}));
    m_journal.clear();

    // Of two files, the one no reader takes is only logged.
    WhenBrowsing("CFileBrowser", "\"a.xml\" \"notes.txt\"");
    TestApp().OnOpenEcg();
    EXPECT_EQ(PoolPaths(), std::vector<std::string>{m_folder.File("a.xml")});
    EXPECT_TRUE(TestApp().m_messages.empty());
    EXPECT_EQ(TestApp().m_jobsRun, 3) << "the file on the command line, then the two chosen";
    EXPECT_EQ(Sent(), (std::vector<std::string>{"CPlenvorSuite2App,StartOfParsingInputFiles",
                                                "CPlenvorSuite2App,EndOfParsingInputFiles",
                                                "CPlenvorSuite2App,OnSelectTimeSession"}));
    const ZEVO::CECGDocument* document = Pool()->GetDocument(m_folder.File("a.xml"), false);
    EXPECT_EQ(TestApp().GetOptions().LastFormatName, document->m_formatName);
    EXPECT_EQ(TestApp().GetOptions().LastDataFolder, m_folder.Path());

    // A single file that fails is shown; the first chosen file did not open, so nothing is
    // selected.
    m_journal.clear();
    WhenBrowsing("CFileBrowser", "\"notes.txt\"");
    TestApp().OnOpenEcg();
    EXPECT_TRUE(PoolPaths().empty());
    ASSERT_EQ(TestApp().m_messages.size(), 1u);
    EXPECT_NE(TestApp().m_messages[0].find(m_folder.File("notes.txt")), std::string::npos);
    EXPECT_EQ(Sent().size(), 2u);

    // Cancel in the browser changes nothing.
    ASSERT_TRUE(TestApp().ParseCommandLine({Sample}));
    WhenModal("CFileBrowser", [](QWidget* chooser) { static_cast<QDialog*>(chooser)->reject(); });
    TestApp().OnOpenEcg();
    EXPECT_EQ(PoolPaths(), std::vector<std::string>{Sample});
}

// A file that holds two recordings of a format is not opened, and the box says why: the Sierra
// file's readers refuse it when they tell its format, the maker's XML file (whose recognition reads
// up to the first recording's end) when its header is read.
TEST_F(OpenCommandsTest, OpenEcgOfAFileHoldingTwoRecordingsSaysWhyItIsNotOpened)
{
    const std::pair<std::string, const char*> files[] = {
        {std::string(TESTDATA_DIR) + "/sierra-1.03-example.xml", "restingecgdata"},
        {std::string(INPUT_PLUGINS_DIR) + "/Xorlan/tests/data/text_two_leads.xml", "PLAXEN_ECG"},
    };
    TestApp().GetOptions().LastDataFolder = m_folder.Path();
    for (const auto& [file, element] : files) {
        SCOPED_TRACE(file);
        std::ifstream in(file, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::size_t root = text.find("<" + std::string(element));
        ASSERT_NE(root, std::string::npos);
        const std::string recording = text.substr(root, text.rfind('>') + 1 - root);
        const std::string path = m_folder.File("two.xml");
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << text.substr(0, root) << "<Export>" << recording << recording << "</Export>\n";
        TestApp().m_messages.clear();

        WhenBrowsing("CFileBrowser", "\"two.xml\"");
        TestApp().OnOpenEcg();
        EXPECT_TRUE(PoolPaths().empty());
        ASSERT_EQ(TestApp().m_messages.size(), 1u);
        EXPECT_NE(TestApp().m_messages[0].find("'" + path + "' holds 2 " + element +
                                               " elements; a file is read when it holds one"),
                  std::string::npos)
            << TestApp().m_messages[0];
    }
}

TEST_F(OpenCommandsTest, OpenStudyLoadsTheFolderWithOrWithoutItsSubFolders)
{
    fs::create_directory(m_folder.File("study"));
    MakeStudy(m_folder.File("study"));
    TestApp().GetOptions().LastDataFolder = m_folder.Path();

    WhenBrowsing("CDirectoryBrowser", "study", false);
    TestApp().OnOpenStudy();
    EXPECT_EQ(PoolPaths(), (std::vector<std::string>{m_folder.File("study/a.xml"), m_folder.File("study/b.xml")}));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"CPlenvorSuite2App,StartOfParsingInputFiles",
                                                "CPlenvorSuite2App,EndOfParsingInputFiles"}));
    EXPECT_TRUE(TestApp().m_messages.empty());
    EXPECT_EQ(TestApp().GetOptions().LastDataFolder, m_folder.File("study"));

    // The browser now starts in the study; with the box ticked the sub-folder comes too.
    WhenBrowsing("CDirectoryBrowser", m_folder.File("study").c_str(), true);
    TestApp().OnOpenStudy();
    EXPECT_EQ(PoolPaths().size(), 3u);
}

TEST_F(OpenCommandsTest, StoppingTheProgressDialogDropsWhatWasOpened)
{
    MakeStudy(m_folder.Path());
    TestApp().m_realJobs = true;
    // The worker reads the files; the pool takes each on the GUI thread, in the dialog's own
    // event loop, where the user presses Cancel after the first.
    std::vector<QThread*> poolThreads;
    bool cancelled = false;
    boost::signals2::scoped_connection added =
        Pool()->FileAdded.connect([&](const std::string&) { poolThreads.push_back(QThread::currentThread()); });
    boost::signals2::scoped_connection stop =
        Pool()->DocumentOpened.connect([&](const std::string&, ZEVO::CECGDocument*) {
            poolThreads.push_back(QThread::currentThread());
            QWidget* dialog = QApplication::activeModalWidget();
            if (cancelled || dialog == nullptr || dialog->objectName() != "ProgressDialog")
                return;
            cancelled = true;
            SaveScreenshot(dialog, "loading_progress");
            dialog->findChild<QPushButton*>("ctl528")->click();
        });
    ASSERT_TRUE(TestApp().ParseCommandLine({"-r", m_folder.Path()}));
    EXPECT_TRUE(cancelled);
    ASSERT_FALSE(poolThreads.empty());
    for (QThread* thread : poolThreads)
        EXPECT_EQ(thread, QApplication::instance()->thread());
    EXPECT_TRUE(PoolPaths().empty());
    EXPECT_EQ(Sent(), (std::vector<std::string>{"CPlenvorSuite2App,StartOfParsingInputFiles",
                                                "CPlenvorSuite2App,EndOfParsingInputFiles"}));
}

// The pages let go of a study of thousands of recordings about as slowly as they took it in: what
// was loaded goes once the progress dialog of the new load tells what runs, never before it shows.
TEST_F(OpenCommandsTest, WhatWasLoadedGoesUnderTheProgressDialogOfTheLoadThatReplacesIt)
{
    const std::string study = m_folder.File("study");
    fs::create_directory(study);
    MakeStudy(study);
    fs::create_directory(m_folder.File("empty"));
    const std::vector<std::string> studyFiles{study + "/a.xml", study + "/b.xml"};
    const struct
    {
        const char* label;
        std::function<void()> open;
        std::vector<std::string> loaded;
    } opens[] = {
        {"Open Study",
         [&] {
             WhenBrowsing("CDirectoryBrowser", study.c_str(), false);
             TestApp().OnOpenStudy();
         },
         studyFiles},
        {"Open ECG",
         [] {
             WhenBrowsing("CFileBrowser", "\"a.xml\" \"b.xml\"");
             TestApp().OnOpenEcg();
         },
         studyFiles},
        {"a folder on the command line", [&] { ASSERT_TRUE(TestApp().ParseCommandLine({study})); }, studyFiles},
        {"a file on the command line", [&] { ASSERT_TRUE(TestApp().ParseCommandLine({study + "/a.xml"})); },
         {study + "/a.xml"}},
    };
    for (const auto& [label, open, loaded] : opens) {
        ASSERT_TRUE(TestApp().ParseCommandLine({OtherSample}));
        TestApp().GetOptions().LastDataFolder = study;
        std::vector<std::string> whenTheJobsBegan;
        TestApp().m_whileJobsRun = [&whenTheJobsBegan] { whenTheJobsBegan = PoolPaths(); };
        open();
        EXPECT_EQ(whenTheJobsBegan, std::vector<std::string>{OtherSample}) << label;
        EXPECT_EQ(PoolPaths(), loaded) << label;
    }

    // A folder without files has no dialog: what was loaded goes all the same.
    ASSERT_TRUE(TestApp().ParseCommandLine({OtherSample}));
    ASSERT_TRUE(TestApp().ParseCommandLine({m_folder.File("empty")}));
    EXPECT_TRUE(PoolPaths().empty());

    // In the real dialog the pool is emptied on the GUI thread with the dialog up.
    ASSERT_TRUE(TestApp().ParseCommandLine({OtherSample}));
    TestApp().m_realJobs = true;
    std::vector<std::string> clearedUnder;
    boost::signals2::scoped_connection cleared = Pool()->PoolCleared.connect([&clearedUnder] {
        QWidget* dialog = QApplication::activeModalWidget();
        clearedUnder.push_back(dialog != nullptr && dialog->isVisible() ? dialog->objectName().toStdString()
                                                                        : "no dialog");
        if (dialog != nullptr)
            SaveScreenshot(dialog, "loading_progress_while_the_study_before_goes");
        EXPECT_EQ(QThread::currentThread(), QApplication::instance()->thread());
    });
    ASSERT_TRUE(TestApp().ParseCommandLine({study}));
    EXPECT_EQ(clearedUnder, std::vector<std::string>{"ProgressDialog"});
    EXPECT_EQ(PoolPaths(), studyFiles);
}

// A recording of 32 MiB or more opened from the command line is shown behind the progress dialog:
// the walk of its annotations, and the lookup by time made from it, that each view showing the
// recording would make on the window's thread are made on the dialog's worker, and the views show
// the settings their own walk gives.
TEST_F(OpenCommandsTest, ALongRecordingsAnnotationsAreWalkedOffTheWindowsThread)
{
    const std::string path = m_folder.Path() + "/long.xml";
    {
        ZEVO::Tools::SynthOptions options;
        options.seconds = 2000.0;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        ZEVO::Tools::WriteSyntheticAecg(options, out);
    }
    ASSERT_GE(std::filesystem::file_size(path), std::uintmax_t{32} << 20);
    TestApp().m_realJobs = true;
    // The views live as long as the window: what they did for the tests before is counted apart.
    std::map<const ZEVO::Graphics::CExternalView*, std::pair<std::size_t, std::size_t>> before;
    for (const ZEVO::Graphics::CExternalView* view : ViewsIn(TestApp().GetMainFrame()))
        before[view] = {view->AnnotationWalks(), view->AnnotationIndexesMade()};
    ASSERT_TRUE(TestApp().ParseCommandLine({path}));
    ASSERT_TRUE(Pool()->HoldsDocument(path));
    ZEVO::CECGDocument* document = Pool()->GetDocument(path, false);
    ASSERT_FALSE(document->empty());
    const ZEVO::CECGAnnotationSet& set = *document->front()->m_annotationSets.front();
    int showing = 0;
    for (ZEVO::Graphics::CExternalView* view : ViewsIn(TestApp().GetMainFrame())) {
        if (view->ECG != document->front().get())
            continue;
        ++showing;
        view->repaint();
        EXPECT_EQ(ZEVO::Graphics::Testing::Held(view->AnnotationOptions),
                  ZEVO::Graphics::Testing::FullWalk(set, view->AnnOptions, nullptr));
        EXPECT_EQ(view->AnnotationWalks(), before[view].first) << "the view walked the annotations itself";
        EXPECT_EQ(view->AnnotationIndexesMade(), before[view].second)
            << "the view looked the annotations up by time itself";
    }
    EXPECT_GE(showing, 1);
    SaveScreenshot(TestApp().GetMainFrame(), "long_recording_opened");
}
