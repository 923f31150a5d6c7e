// A study whose files changed on disk after it was opened, reviewed in the program's window: a
// recording that cannot be loaded when its row is selected is said on every page, in place of
// whatever the pages showed before. Also what the serial comparison shows for a row that is no
// recording, and what the summary says of a subject, in a study loaded from a state file.
#include "Source/tests/ShellTest.h"

#include "Lib-PluginSystem/InputPlugins/tests/SwapAtOpening.h"
#include "Source/CMainFrame.h"
#include "core/tests/PlatformTestSupport.h"
#include "ecgmodel/CECGDocument.h"
#include "graphics/tests/DialogTestSupport.h"
#include "graphics/view/CExternalView.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sstream>
#include <thread>
#include <utility>

#include <unistd.h>

namespace {

using ZEVO::Graphics::CExternalView;

// edit: the first text found replaced by the second, where the study's opening does not look.
void WriteRecordingOfSubject(const std::string& path, const std::string& subject, std::uint32_t seed,
                             const std::pair<std::string, std::string>& edit = {})
{
    ZEVO::Tools::SynthOptions options;
    options.seconds = 3.0;
    options.subjectId = subject;
    options.seed = seed;
    std::ostringstream text;
    ZEVO::Tools::WriteSyntheticAecg(options, text);
    std::string bytes = text.str();
    if (const auto at = bytes.find(edit.first); !edit.first.empty() && at != std::string::npos)
        bytes.replace(at, edit.first.size(), edit.second);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// How a file of the study is spoilt between the opening of the study and the selection.
struct SpoiltFile {
    const char* name;   // names the screenshots too
    const char* file;
    const char* subject;
    int pane;           // its pane on Serial Comparison, which shows the first four files; -1: none
    std::function<void(const std::string&)> spoil;
    std::pair<std::string, std::string> edit = {}; // spoilt from the start, where the opening does not look
};

const std::vector<SpoiltFile>& SpoiltFiles()
{
    static const std::vector<SpoiltFile> files{
        {"replaced", "a.xml", "SUBJ-A", 0,
         [](const std::string& path) { WriteRecordingOfSubject(path, "SUBJ-OTHER", 7); }},
        {"removed", "b.xml", "SUBJ-B", 1, [](const std::string& path) { std::filesystem::remove(path); }},
        {"unreadable", "c.xml", "SUBJ-C", 2,
         [](const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string("\x01\x02 no recording \xff\xfe", 18);
         }},
        // Unchanged on disk: the reader's own refusal of the waveform.
        {"refused_by_reader", "e.xml", "SUBJ-E", -1, [](const std::string&) {},
         {"<increment value=\"", "<increment value=\"ms "}},
    };
    return files;
}

class UnloadableSelection : public ShellTest
{
protected:
    static CMainFrame& Window() { return *TestApp().GetMainFrame(); }

    static QWidget* Page(const char* module)
    {
        QWidget* page = Window().findChild<QWidget*>(module);
        EXPECT_NE(page, nullptr) << module;
        return page;
    }

    // The page's ECG views.
    static std::vector<CExternalView*> Views(const char* module) { return ViewsIn(Page(module)); }

    static QTextBrowser* Summary() { return Page("Lintaro")->findChild<QTextBrowser*>("DetailView"); }

    // Makes the page the current tab and saves what it shows.
    static void ShowAndSave(const char* module, const std::string& name)
    {
        QWidget* page = Page(module);
        for (QWidget* up = page->parentWidget(); up != nullptr; up = up->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(up); tabs != nullptr && tabs->indexOf(page) >= 0) {
                tabs->setCurrentWidget(page);
                break;
            }
        QApplication::processEvents();
        SaveScreenshot(page, name);
    }

    QTreeView* Tree() const { return Window().findChild<QTreeView*>("TREECTRL"); }

    // The recording row of the subject's one recording, its group rows filled on the way and no
    // recording loaded.
    QModelIndex RecordingRow(const std::string& subject) const
    {
        QTreeView* tree = Tree();
        const QAbstractItemModel* model = tree->model();
        std::vector<QModelIndex> pending{model->index(0, 0)};
        while (!pending.empty()) {
            const QModelIndex row = pending.back();
            pending.pop_back();
            const QString text = row.data().toString();
            if (text == QString::fromStdString("Subject: " + subject)) {
                tree->expand(row);
                const QModelIndex visit = model->index(0, 0, row);
                tree->expand(visit);
                return model->index(0, 0, visit);
            }
            if (text.startsWith("Subject: "))
                continue;
            tree->expand(row);
            for (int i = model->rowCount(row) - 1; i >= 0; --i)
                pending.push_back(model->index(i, 0, row));
        }
        return QModelIndex();
    }

    void Select(const QModelIndex& row) const
    {
        Tree()->setCurrentIndex(row);
        QApplication::processEvents();
    }

    // The study: the files to spoil and a sound one, each of its own subject.
    void OpenStudy()
    {
        for (const SpoiltFile& file : SpoiltFiles())
            WriteRecordingOfSubject(PathOf(file.file), file.subject, 1, file.edit);
        WriteRecordingOfSubject(PathOf("d.xml"), "SUBJ-D", 2);
        ASSERT_TRUE(TestApp().ParseCommandLine({"-r", m_folder.Path()}));
        ASSERT_EQ(PoolPaths().size(), SpoiltFiles().size() + 1);
    }

    // What loading the pool's document of path says now: the reason the pages are to show.
    static std::string LoadFailureOf(const std::string& path)
    {
        for (const auto& [entryPath, entry] : *Pool())
            if (entryPath == path && entry.document) {
                try {
                    entry.document->LoadECGs();
                } catch (const std::exception& error) {
                    return error.what();
                }
                return "(it loads)";
            }
        return "(not in the pool)";
    }

    // The texts of the rows of the tree in their order, each row filled and expanded on the way; the
    // rows below the recordings only with recordings.
    std::vector<QString> RowTexts(bool recordings = true) const
    {
        QTreeView* tree = Tree();
        const QAbstractItemModel* model = tree->model();
        std::vector<QString> texts;
        std::vector<QModelIndex> pending{model->index(0, 0)};
        while (!pending.empty()) {
            const QModelIndex row = pending.back();
            pending.pop_back();
            if (!row.isValid())
                continue;
            texts.push_back(row.data().toString());
            if (!recordings && row.parent().isValid() && row.parent().data().toString().startsWith("Visit: "))
                continue;
            tree->expand(row);
            for (int i = model->rowCount(row) - 1; i >= 0; --i)
                pending.push_back(model->index(i, 0, row));
        }
        return texts;
    }

    // A file of the study folder; CTempFolder::File would write it.
    std::string PathOf(const std::string& name) const { return m_folder.Path() + "/" + name; }

    CTempFolder m_folder;
};

} // namespace

TEST_F(UnloadableSelection, EachPageShowsWhySelectedRecordingIsMissingInPlaceOfTheRecordingShownBefore)
{
    OpenStudy();
    const QPersistentModelIndex sound = RecordingRow("SUBJ-D");
    ASSERT_TRUE(sound.isValid());
    std::vector<QPersistentModelIndex> spoilt;
    for (const SpoiltFile& file : SpoiltFiles()) {
        spoilt.emplace_back(RecordingRow(file.subject));
        ASSERT_TRUE(spoilt.back().isValid()) << file.name;
        file.spoil(PathOf(file.file));
    }
    const std::vector<CExternalView*> view = Views("Caldris");
    std::vector<CExternalView*> panes = Views("QuesselPage");
    ASSERT_EQ(view.size(), 1u);
    ASSERT_EQ(panes.size(), 4u);
    QStatusBar* status = Window().statusBar();
    int told = 0;
    // The status bar outlives the test: the count goes with the test.
    const QObject counting;
    QObject::connect(status, &QStatusBar::messageChanged, &counting, [&told](const QString& text) {
        if (!text.isEmpty())
            ++told;
    });

    for (std::size_t k = 0; k < SpoiltFiles().size(); ++k) {
        const SpoiltFile& file = SpoiltFiles()[k];
        SCOPED_TRACE(file.name);
        const std::string path = PathOf(file.file);
        // The sound recording first, so that the pages have one to drop; the comparison shows the
        // study's first four files, and says in each spoilt file's pane why it is not there.
        Select(sound);
        ASSERT_NE(view[0]->ECG, nullptr);
        // The panes in their order, top to bottom: the page raises them, which reorders its children.
        std::sort(panes.begin(), panes.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
        const QString summaryBefore = Summary()->toPlainText();
        ASSERT_FALSE(summaryBefore.isEmpty());
        const std::string reason = LoadFailureOf(path);
        ASSERT_NE(reason, "(it loads)");
        if (file.pane >= 0) {
            const CExternalView* pane = panes[static_cast<std::size_t>(file.pane)];
            EXPECT_EQ(pane->ECG, nullptr);
            EXPECT_TRUE(pane->Notice().contains(QString::fromStdString(path))) << pane->Notice().toStdString();
            EXPECT_TRUE(pane->Notice().contains(QString::fromStdString(reason))) << pane->Notice().toStdString();
        }
        EXPECT_NE(panes[3]->ECG, nullptr);
        if (k == 0)
            ShowAndSave("QuesselPage", "unloadable_serial_comparison_with_spoilt_files");
        told = 0;
        TestApp().m_messages.clear();

        Select(spoilt[k]);
        const QString pathText = QString::fromStdString(path);
        const QString reasonText = QString::fromStdString(LoadFailureOf(path));
        EXPECT_EQ(reasonText.toStdString(), reason);
        // View: nothing of the sound recording, its information box included.
        EXPECT_EQ(view[0]->ECG, nullptr);
        EXPECT_TRUE(view[0]->TextField == nullptr || view[0]->TextField->toPlainText().isEmpty());
        EXPECT_TRUE(view[0]->Notice().contains(pathText)) << view[0]->Notice().toStdString();
        EXPECT_TRUE(view[0]->Notice().contains(reasonText)) << view[0]->Notice().toStdString();
        ShowAndSave("Caldris", std::string("unloadable_") + file.name + "_view");
        // Summary.
        const QString summary = Summary()->toPlainText();
        EXPECT_FALSE(summary.contains(summaryBefore));
        EXPECT_TRUE(summary.contains(pathText)) << summary.toStdString();
        EXPECT_TRUE(summary.contains(reasonText)) << summary.toStdString();
        ShowAndSave("Lintaro", std::string("unloadable_") + file.name + "_summary");
        // Serial Comparison: the first pane alone, over the page.
        for (const CExternalView* pane : panes)
            EXPECT_EQ(pane->ECG, nullptr);
        EXPECT_TRUE(panes[0]->Notice().contains(pathText)) << panes[0]->Notice().toStdString();
        EXPECT_TRUE(panes[0]->Notice().contains(reasonText)) << panes[0]->Notice().toStdString();
        ShowAndSave("QuesselPage", std::string("unloadable_") + file.name + "_serial_comparison");
        EXPECT_TRUE(panes[0]->isVisible());
        EXPECT_GT(panes[0]->height(), Page("QuesselPage")->height() / 2);
        // The reviewer is told once, in the status line, and the caption names the selected file.
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(TestApp().m_messages.empty());
        EXPECT_TRUE(status->currentMessage().contains(pathText)) << status->currentMessage().toStdString();
        EXPECT_TRUE(status->currentMessage().contains(reasonText)) << status->currentMessage().toStdString();
        EXPECT_TRUE(Window().windowTitle().contains(pathText)) << Window().windowTitle().toStdString();
        SaveScreenshot(&Window(), std::string("unloadable_") + file.name + "_main_window");
    }

    // A sound recording selected again is shown again, and the status line no longer speaks of
    // the failure.
    Select(sound);
    EXPECT_NE(view[0]->ECG, nullptr);
    EXPECT_TRUE(view[0]->Notice().isEmpty());
    EXPECT_TRUE(status->currentMessage().isEmpty());
}

// A recording given a visit code after its study was opened: its row stood under "Visit:
// MISSING_VISIT_CODE" as the file said then. Selected, it loads with the header its file has now,
// and its row moves under its visit, staying selected, the pages showing it; the visit row it
// leaves goes with it, being empty.
TEST_F(UnloadableSelection, ARecordingGivenAVisitCodeMovesUnderItsVisitWhenItLoads)
{
    const std::string path = PathOf("a.xml");
    const std::pair<std::string, std::string> noVisit{
        "<code code=\"VISIT_2\" codeSystem=\"2.16.840.1.113883.3.2\" displayName=\"Visit 2\"/>", ""};
    WriteRecordingOfSubject(path, "SUBJ-A", 1, noVisit);
    WriteRecordingOfSubject(PathOf("d.xml"), "SUBJ-D", 2);
    ASSERT_TRUE(TestApp().ParseCommandLine({"-r", m_folder.Path()}));
    const QModelIndex row = RecordingRow("SUBJ-A");
    ASSERT_TRUE(row.isValid());
    ASSERT_EQ(row.parent().data().toString().toStdString(), "Visit: MISSING_VISIT_CODE");
    const std::vector<CExternalView*> view = Views("Caldris");
    ASSERT_EQ(view.size(), 1u);

    // The same recording, its visit given.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    WriteRecordingOfSubject(path + ".new", "SUBJ-A", 1);
    std::filesystem::rename(path + ".new", path);
    Select(row);
    QApplication::processEvents();

    const QModelIndexList selected = Tree()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    const QModelIndex moved = selected.front();
    EXPECT_EQ(moved.parent().data().toString().toStdString(), "Visit: VISIT_2");
    EXPECT_EQ(moved.parent().parent().data().toString().toStdString(), "Subject: SUBJ-A");
    ZEVO::CECGDocument* document = Pool()->GetDocument(path, false);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(view[0]->ECG, document->empty() ? nullptr : (*document)[0].get());
    EXPECT_NE(view[0]->ECG, nullptr);
    const std::vector<QString> rows = RowTexts(false);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), QString("Visit: MISSING_VISIT_CODE")), 0);
    EXPECT_TRUE(TestApp().m_messages.empty());
    SaveScreenshot(&Window(), "recording_moved_under_its_visit");
}

namespace {

// How a loaded and shown recording's file changes before the user opens it again with -k.
struct Reopening {
    const char* name; // names the screenshots too
    std::function<void(const std::string&)> change;
    // What the reopen shows: another recording, read by the reader that takes the file now; the
    // same recording; or that the recording cannot be loaded.
    enum { Other, Same, NotLoaded } shows;
    // The file is opened in a study and loaded when its row is selected after the change; otherwise
    // it is opened, loaded and shown before.
    bool selectedAfterTheChange = false;
};

} // namespace

// A recording the reviewer sees, whose file changes before it is opened again with -k, keeping what
// is loaded: the file is read as it is now. Another format at the path is read by its own reader
// and the study tree shows the new recording in place of the old, also after the row of the old
// one was selected and said to have changed; a touched file shows the same recording again; a file
// the reader now refuses is said on the pages as a recording that cannot be loaded, also when its
// row is selected again, and nothing of what it held before stays on them.
TEST_F(UnloadableSelection, OpeningAgainWithKeepShowsTheFileAsItIsNow)
{
    const std::string sierra = std::string(TESTDATA_DIR) + "/sierra-1.03-example.xml";
    const Reopening reopenings[] = {
        {"replaced_by_another_format",
         [](const std::string& path) {
             std::filesystem::copy_file(OtherSample, path + ".new");
             std::filesystem::rename(path + ".new", path);
         },
         Reopening::Other},
        {"replaced_by_another_format_before_its_first_load",
         [](const std::string& path) {
             std::filesystem::copy_file(OtherSample, path + ".new");
             std::filesystem::rename(path + ".new", path);
         },
         Reopening::Other, true},
        {"touched",
         [](const std::string& path) {
             std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now());
         },
         Reopening::Same},
        {"refused_by_its_reader",
         [](const std::string& path) {
             WriteRecordingOfSubject(path + ".new", "SUBJ-R", 1, {"<increment value=\"", "<increment value=\"ms "});
             std::filesystem::rename(path + ".new", path);
         },
         Reopening::NotLoaded},
    };
    const std::vector<CExternalView*> view = Views("Caldris");
    ASSERT_EQ(view.size(), 1u);
    // Each change on both roads of the load: on the GUI thread, and behind the progress dialog.
    for (std::size_t k = 0; k < 2 * std::size(reopenings); ++k) {
        const Reopening& reopening = reopenings[k % std::size(reopenings)];
        const bool behindTheDialog = k >= std::size(reopenings);
        SCOPED_TRACE(std::string(reopening.name) + (behindTheDialog ? ", read behind the progress dialog" : ""));
        // A study of its own: the file alone in its folder.
        const std::string study = PathOf(std::string(reopening.name) + (behindTheDialog ? "_dialog" : ""));
        std::filesystem::create_directory(study);
        const std::string path = study + "/recording.xml";
        if (reopening.shows == Reopening::Other)
            std::filesystem::copy_file(sierra, path);
        else
            WriteRecordingOfSubject(path, "SUBJ-R", 1);
        ASSERT_TRUE(TestApp().ParseCommandLine({reopening.selectedAfterTheChange ? study : path}));
        ASSERT_TRUE(TestApp().m_messages.empty()) << TestApp().m_messages.front();
        ZEVO::CECGDocument* before = Pool()->GetDocument(path, false);
        std::weak_ptr<ZEVO::CECGDocument> held;
        for (const auto& [entryPath, entry] : *Pool())
            if (entryPath == path)
                held = entry.document;
        const std::string formatBefore = before->m_formatName;
        // Rows of a recording are filled from its ECGs: only those of a loaded one are looked at.
        const std::vector<QString> rowsBefore = RowTexts(!reopening.selectedAfterTheChange);
        ASSERT_EQ(view[0]->ECG != nullptr, !reopening.selectedAfterTheChange);
        const QString summaryBefore = Summary()->toPlainText();
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        reopening.change(path);
        if (reopening.selectedAfterTheChange) {
            const auto subject = std::find_if(rowsBefore.begin(), rowsBefore.end(),
                                              [](const QString& text) { return text.startsWith("Subject: "); });
            ASSERT_NE(subject, rowsBefore.end());
            Select(RecordingRow(subject->mid(9).toStdString()));
            EXPECT_EQ(view[0]->ECG, nullptr);
            const std::string changed = "The file '" + path + "' has changed since it was opened; open it again.";
            EXPECT_TRUE(view[0]->Notice().contains(QString::fromStdString(changed))) << view[0]->Notice().toStdString();
            ShowAndSave("Caldris", std::string("reopened_") + reopening.name + "_selected_after_the_change_view");
        }

        TestApp().m_realJobs = behindTheDialog;
        ASSERT_TRUE(TestApp().ParseCommandLine({"-k", path}));
        TestApp().m_realJobs = false;
        ASSERT_EQ(PoolPaths(), std::vector<std::string>{path});
        ZEVO::CECGDocument* now = Pool()->GetDocument(path, false);
        const QString pathText = QString::fromStdString(path);
        if (reopening.shows == Reopening::NotLoaded) {
            ASSERT_EQ(TestApp().m_messages.size(), 1u);
            const QString reason = QString::fromStdString(TestApp().m_messages.front());
            for (int selection = 0; selection < 2; ++selection) {
                SCOPED_TRACE(selection == 0 ? "opened again" : "its row selected again");
                EXPECT_EQ(view[0]->ECG, nullptr);
                EXPECT_TRUE(view[0]->Notice().contains(pathText)) << view[0]->Notice().toStdString();
                EXPECT_TRUE(view[0]->Notice().contains(reason)) << view[0]->Notice().toStdString();
                const QString summary = Summary()->toPlainText();
                EXPECT_FALSE(summary.contains(summaryBefore));
                EXPECT_TRUE(summary.contains(reason)) << summary.toStdString();
                ShowAndSave("Caldris", std::string("reopened_") + reopening.name + "_view");
                ShowAndSave("Lintaro", std::string("reopened_") + reopening.name + "_summary");
                const QModelIndex row = RecordingRow("SUBJ-R");
                ASSERT_TRUE(row.isValid());
                Select(QModelIndex());
                Select(row);
            }
        } else {
            EXPECT_TRUE(TestApp().m_messages.empty()) << TestApp().m_messages.front();
            EXPECT_EQ(now->size(), now->m_expectedECGs) << "loaded";
            ASSERT_NE(view[0]->ECG, nullptr);
            if (reopening.shows == Reopening::Same) {
                // The file's state moved: the document read of it now shows the same rows.
                EXPECT_EQ(now->m_formatName, formatBefore);
                EXPECT_EQ(RowTexts(), rowsBefore);
            } else {
                EXPECT_TRUE(held.expired()) << "the document of the file as it was is gone";
                EXPECT_NE(now->m_formatName, formatBefore);
                EXPECT_NE(RowTexts(), rowsBefore);
                // The tree shows the recording of the file as it is now, as a first opening does.
                const std::vector<QString> rowsNow = RowTexts();
                Pool()->CloseAllDocuments(true);
                ASSERT_TRUE(TestApp().ParseCommandLine({path}));
                EXPECT_EQ(RowTexts(), rowsNow);
            }
            SaveScreenshot(&Window(), std::string("reopened_") + reopening.name + "_main_window");
        }
        TestApp().m_messages.clear();
        Pool()->CloseAllDocuments(true);
    }
}

namespace {

// The screenshots of the test of a file made unreadable, each read both ways.
std::vector<std::string> UnreadableScreenshots()
{
    std::vector<std::string> names;
    for (const char* road : {"", "_dialog"})
        for (const char* shown : {"_view", "_summary", "_serial_comparison", "_main_window", "_view_under_the_box"})
            names.push_back(std::string("reopened_unreadable") + road + shown);
    return names;
}

} // namespace

// A recording the reviewer sees, whose file its user may no longer read (chmod 000), opened again
// with -k: the box says why, the recording's rows leave the tree, and every page and the status
// line say in its place that it cannot be loaded and why, already while the box is up, on both
// roads of the read; the caption names no file, as none is selected. The
// superuser reads any file: run as the superuser, the test runs itself as user 65534, in /tmp, and
// its screenshots are written into files made for that user.
TEST_F(UnloadableSelection, AShownFileMadeUnreadableIsSaidInItsPlaceWhenOpenedAgain)
{
    if (ZEVO::Testing::IsSuperuser()) {
        char folder[] = "/tmp/zevo-unreadable-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        ASSERT_TRUE(ZEVO::Testing::GiveToUnprivileged(folder));
        std::filesystem::create_directories(SCREENSHOT_DIR);
        for (const std::string& name : UnreadableScreenshots()) {
            const std::string file = std::string(SCREENSHOT_DIR) + "/" + name + ".png";
            std::ofstream(file, std::ios::app).close();
            ASSERT_TRUE(ZEVO::Testing::GiveToUnprivileged(file)) << file;
        }
        QProcess run;
        run.setChildProcessModifier(ZEVO::Testing::BecomeUnprivileged);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"TMPDIR", "HOME", "XDG_STATE_HOME"})
            environment.insert(name, folder);
        run.setProcessEnvironment(environment);
        const QString test = QString("--gtest_filter=UnloadableSelection.") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
        run.start(QCoreApplication::applicationFilePath(), {test});
        const bool started = run.waitForStarted(60000);
        const bool ended = started && run.waitForFinished(300000);
        const std::string output = (run.readAllStandardOutput() + run.readAllStandardError()).toStdString();
        std::filesystem::remove_all(folder);
        if (!started)
            GTEST_SKIP() << "the test program is closed to user 65534";
        ASSERT_TRUE(ended) << output;
        EXPECT_EQ(run.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        return;
    }

    const std::string path = PathOf("recording.xml");
    const QString pathText = QString::fromStdString(path);
    const std::vector<CExternalView*> view = Views("Caldris");
    const std::vector<CExternalView*> panes = Views("QuesselPage");
    ASSERT_EQ(view.size(), 1u);
    for (const bool behindTheDialog : {false, true}) {
        SCOPED_TRACE(behindTheDialog ? "read behind the progress dialog" : "read on the window's thread");
        if (std::filesystem::exists(path))
            std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        WriteRecordingOfSubject(path, "SUBJ-U", 1);
        ASSERT_TRUE(TestApp().ParseCommandLine({path}));
        ASSERT_TRUE(TestApp().m_messages.empty()) << TestApp().m_messages.front();
        ASSERT_NE(view[0]->ECG, nullptr);
        ASSERT_TRUE(Window().windowTitle().contains(pathText)) << Window().windowTitle().toStdString();
        // Past a tick of the file clock, so that the file's stamp moves.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        std::filesystem::permissions(path, std::filesystem::perms::none);

        const std::string reason = "The file '" + path + "' cannot be read: Permission denied.";
        const QString reasonText = QString::fromStdString(reason);
        const std::string name = std::string("reopened_unreadable") + (behindTheDialog ? "_dialog" : "");
        // What the reviewer sees behind the box, before OK.
        std::string boxText;
        QString noticeUnderTheBox, captionUnderTheBox;
        WhenModal(QString(), [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            boxText = box->text().toStdString();
            noticeUnderTheBox = view[0]->Notice();
            captionUnderTheBox = Window().windowTitle();
            ShowAndSave("Caldris", name + "_view_under_the_box");
            box->accept();
        });
        TestApp().m_realJobs = behindTheDialog;
        TestApp().m_realBoxes = true;
        ASSERT_TRUE(TestApp().ParseCommandLine({"-k", path}));
        TestApp().m_realBoxes = false;
        TestApp().m_realJobs = false;
        ASSERT_EQ(boxText, reason);
        EXPECT_TRUE(noticeUnderTheBox.contains(reasonText)) << noticeUnderTheBox.toStdString();
        EXPECT_FALSE(captionUnderTheBox.contains(pathText)) << captionUnderTheBox.toStdString();
        EXPECT_TRUE(PoolPaths().empty());
        EXPECT_EQ(view[0]->ECG, nullptr);
        EXPECT_TRUE(view[0]->Notice().contains(pathText)) << view[0]->Notice().toStdString();
        EXPECT_TRUE(view[0]->Notice().contains(reasonText)) << view[0]->Notice().toStdString();
        EXPECT_TRUE(Summary()->toPlainText().contains(reasonText)) << Summary()->toPlainText().toStdString();
        EXPECT_TRUE(std::any_of(panes.begin(), panes.end(), [&](const CExternalView* pane) {
            return pane->Notice().contains(reasonText);
        })) << "the serial comparison says it";
        QStatusBar* status = Window().statusBar();
        EXPECT_TRUE(status->currentMessage().contains(reasonText)) << status->currentMessage().toStdString();
        // The file's rows left the tree: the caption names no file.
        EXPECT_TRUE(Window().windowTitle().endsWith(" - No ECGs Selected")) << Window().windowTitle().toStdString();
        ShowAndSave("Caldris", name + "_view");
        ShowAndSave("Lintaro", name + "_summary");
        ShowAndSave("QuesselPage", name + "_serial_comparison");
        SaveScreenshot(&Window(), name + "_main_window");
        TestApp().m_messages.clear();
        Pool()->CloseAllDocuments(true);
    }
}

// A Sierra file replaced by an HL7 one (mv) while the window opens it, right before any one of the
// openings of it that the open makes: on a first open from the command line and on a -k reopen of
// the file shown, behind the progress dialog and (a first open) on the window's thread, the file is
// read as it is now or the box says that it changed since it was opened (for a reopen the pages and
// the status line too, in place of the recording shown before); none says "Unsupported file".
TEST_F(UnloadableSelection, AFileReplacedWhileTheWindowOpensItIsReadOrSaidToHaveChanged)
{
    const std::string sierra = std::string(TESTDATA_DIR) + "/sierra-1.03-example.xml";
    const std::string path = PathOf("recording.xml");
    const QString pathText = QString::fromStdString(path);
    const QString changed =
        QString::fromStdString("The file '" + path + "' has changed since it was opened; open it again.");
    const std::vector<CExternalView*> view = Views("Caldris");
    ASSERT_EQ(view.size(), 1u);
    QStatusBar* status = Window().statusBar();
    bool saved = false; // the screenshots of the first reopen said to have changed
    for (const bool reopen : {false, true}) {
        for (const bool behindTheDialog : {true, false}) {
            // On the window's thread a reopen of a file untouched since its open reads nothing.
            if (reopen && !behindTheDialog)
                continue;
            SCOPED_TRACE(std::string(reopen ? "a -k reopen" : "a first open") +
                         (behindTheDialog ? " behind the progress dialog" : " on the window's thread"));
            const std::vector<std::string> command =
                reopen ? std::vector<std::string>{"-k", path} : std::vector<std::string>{path};
            // The Sierra file at the path, shown already for a reopen.
            auto prepare = [&] {
                Pool()->CloseAllDocuments(true);
                TestApp().m_messages.clear();
                std::filesystem::copy_file(sierra, path, std::filesystem::copy_options::overwrite_existing);
                if (reopen) {
                    ASSERT_TRUE(TestApp().ParseCommandLine({path}));
                }
                ASSERT_TRUE(TestApp().m_messages.empty()) << TestApp().m_messages.front();
            };
            auto open = [&](unsigned swapAt) {
                const ZEVO::Testing::CSwapAtOpening swap(path, path + ".new", swapAt);
                TestApp().m_realJobs = behindTheDialog;
                EXPECT_TRUE(TestApp().ParseCommandLine(command));
                TestApp().m_realJobs = false;
                EXPECT_EQ(swap.Swapped(), swapAt != 0);
                return swap.Openings();
            };
            prepare();
            const unsigned openings = open(0);
            ASSERT_TRUE(TestApp().m_messages.empty()) << TestApp().m_messages.front();
            ASSERT_GT(openings, 1u) << "the openings are seen";
            for (unsigned at = 1; at <= openings; ++at) {
                SCOPED_TRACE("swapped at opening " + std::to_string(at) + " of " + std::to_string(openings));
                prepare();
                std::filesystem::copy_file(Sample, path + ".new", std::filesystem::copy_options::overwrite_existing);
                open(at);
                const std::vector<std::string> told = TestApp().m_messages;
                const QString notice = view[0]->Notice();
                const QString line = status->currentMessage();
                EXPECT_FALSE(notice.contains("Unsupported file")) << notice.toStdString();
                EXPECT_FALSE(line.contains("Unsupported file")) << line.toStdString();
                if (told.empty()) {
                    ASSERT_EQ(PoolPaths(), std::vector<std::string>{path});
                    EXPECT_EQ(Pool()->GetDocument(path, false)->m_formatName, "Harnel") << "read as it is now";
                    EXPECT_NE(view[0]->ECG, nullptr);
                    continue;
                }
                EXPECT_EQ(told, std::vector<std::string>{changed.toStdString()});
                if (!reopen)
                    continue;
                EXPECT_EQ(view[0]->ECG, nullptr);
                EXPECT_TRUE(notice.contains(pathText) && notice.contains(changed)) << notice.toStdString();
                EXPECT_TRUE(line.contains(changed)) << line.toStdString();
                EXPECT_TRUE(Summary()->toPlainText().contains(changed)) << Summary()->toPlainText().toStdString();
                if (!std::exchange(saved, true)) {
                    ShowAndSave("Caldris", "swapped_while_reopened_view");
                    SaveScreenshot(&Window(), "swapped_while_reopened_main_window");
                }
            }
        }
    }
    TestApp().m_messages.clear();
}

namespace {

// The study's pages after a state is loaded, with rows of every level selected.
class SerialComparisonAfterLoadState : public UnloadableSelection
{
protected:
    // The first row of the tree whose text starts so.
    QModelIndex FirstRow(const QString& start) const
    {
        const QAbstractItemModel* model = Tree()->model();
        std::vector<QModelIndex> pending{model->index(0, 0)};
        while (!pending.empty()) {
            const QModelIndex row = pending.back();
            pending.pop_back();
            if (row.data().toString().startsWith(start))
                return row;
            Tree()->expand(row);
            for (int i = model->rowCount(row) - 1; i >= 0; --i)
                pending.push_back(model->index(i, 0, row));
        }
        return QModelIndex();
    }

    // What the serial comparison shows: where each pane is, and whether it holds a recording or a
    // notice.
    static std::vector<std::string> Panes()
    {
        std::vector<std::string> panes;
        for (const CExternalView* pane : Views("QuesselPage")) {
            std::ostringstream shown;
            if (pane->isVisible() && !pane->geometry().isEmpty())
                shown << pane->geometry().y() << "+" << pane->geometry().height();
            else
                shown << "hidden";
            shown << (pane->ECG != nullptr ? " recording" : "") << (pane->Notice().isEmpty() ? "" : " notice");
            panes.push_back(shown.str());
        }
        std::sort(panes.begin(), panes.end());
        return panes;
    }
};

} // namespace

// A study of five recordings saved as a state, loaded while the serial comparison showed a single
// recording (no pane): a row that is no recording shows the panes of the loaded set, each empty
// and saying that the element has no graphics, whichever such row it is and whatever was shown
// before; a recording row fills them.
TEST_F(SerialComparisonAfterLoadState, EveryRowThatIsNoRecordingShowsTheSameEmptyPanes)
{
    OpenStudy();
    const std::string state = PathOf("state.ssf");
    ASSERT_TRUE(TestApp().SaveStateToFile(state.c_str(), m_folder.Path()));
    ASSERT_TRUE(TestApp().ParseCommandLine({PathOf("d.xml")}));
    ShowAndSave("QuesselPage", "serial_comparison_one_recording");
    for (const std::string& pane : Panes())
        EXPECT_EQ(pane.rfind("hidden", 0), 0u) << pane;
    ASSERT_TRUE(TestApp().LoadStateFromFile(state.c_str()));
    ASSERT_EQ(PoolPaths().size(), SpoiltFiles().size() + 1);

    const QPersistentModelIndex trial = FirstRow("Examination Code: ");
    const QPersistentModelIndex subject = FirstRow("Subject: ");
    ASSERT_TRUE(trial.isValid());
    ASSERT_TRUE(subject.isValid());
    Select(subject);
    ShowAndSave("QuesselPage", "serial_comparison_subject_after_load_state");
    const std::vector<std::string> empty = Panes();
    Select(trial);
    ShowAndSave("QuesselPage", "serial_comparison_examination_code_after_load_state");
    EXPECT_EQ(Panes(), empty) << "the examination code";
    Select(RecordingRow("SUBJ-D"));
    const std::vector<std::string> shown = Panes();
    for (const QPersistentModelIndex& row : {trial, subject}) {
        Select(row);
        EXPECT_EQ(Panes(), empty) << row.data().toString().toStdString() << ", after a recording";
    }
    // The four panes the recordings take, each saying that the element has no graphics.
    ASSERT_EQ(empty.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NE(empty[k], "hidden") << k;
        EXPECT_EQ(empty[k] + " recording", shown[k]) << k;
    }
}

namespace {

// The subject's age as the summary of a Subject row says it: the cell after the one that reads "Age".
std::string SummaryAge(const QString& summary)
{
    const QStringList cells = summary.split(QRegularExpression("[\t\n]"));
    for (qsizetype k = 0; k + 1 < cells.size(); ++k)
        if (cells[k].trimmed() == "Age")
            return cells[k + 1].trimmed().toStdString();
    return "(no Age row in: " + summary.toStdString() + ")";
}

// The study's summary page after a state is loaded.
class SummaryAfterLoadState : public SerialComparisonAfterLoadState
{
};

} // namespace

// An HL7 study opened and its Subject row selected before any of its recordings is: the summary
// says the subject's age as it does once a recording was read.
TEST_F(SummaryAfterLoadState, AnHl7SubjectGivesTheAgeBeforeAnyRecordingIsRead)
{
    const std::string path = PathOf("hl7.xml");
    std::filesystem::copy_file(TESTDATA_DIR "/hl7-example-aecg.xml", path);
    ASSERT_TRUE(TestApp().ParseCommandLine({"-r", m_folder.Path()}));
    const QPersistentModelIndex subject = FirstRow("Subject: ");
    ASSERT_TRUE(subject.isValid());
    Select(subject);
    ShowAndSave("Lintaro", "hl7_subject_summary_before_any_recording");
    EXPECT_EQ(Pool()->GetDocumentCount(true), 0u) << "no recording read";
    EXPECT_EQ(SummaryAge(Summary()->toPlainText()), "46");
}

// A Sierra recording whose subject's summary says the age: after Save State, a fresh start (nothing
// loaded) and Load State, the recording selected and then its Subject row, the summary says the same
// age, as a fresh read of the file does.
TEST_F(SummaryAfterLoadState, TheSubjectGivesTheAgeItGaveBeforeTheStateWasSaved)
{
    const std::string path = PathOf("sierra.xml");
    std::filesystem::copy_file(std::string(INPUT_PLUGINS_DIR) + "/Vandry/tests/data/sierra_104_base64.xml", path);
    ASSERT_TRUE(TestApp().ParseCommandLine({"-r", m_folder.Path()}));
    const auto subjectSummary = [&](const std::string& name) {
        const QPersistentModelIndex subject = FirstRow("Subject: ");
        EXPECT_TRUE(subject.isValid());
        if (!subject.isValid())
            return std::string("(no Subject row)");
        Select(RecordingRow(subject.data().toString().mid(9).toStdString()));
        Select(subject);
        ShowAndSave("Lintaro", name);
        return SummaryAge(Summary()->toPlainText());
    };
    ASSERT_EQ(subjectSummary("subject_summary_before_save_state"), "63");

    const std::string state = PathOf("state.ssf");
    ASSERT_TRUE(TestApp().SaveStateToFile(state.c_str(), m_folder.Path()));
    Pool()->CloseAllDocuments(true);
    ASSERT_TRUE(PoolPaths().empty());
    ASSERT_TRUE(TestApp().LoadStateFromFile(state.c_str()));
    ASSERT_EQ(PoolPaths(), std::vector<std::string>{path});
    EXPECT_EQ(subjectSummary("subject_summary_after_load_state"), "63");
}
