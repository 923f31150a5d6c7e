// The suite's own window with a study folder of 2,000 and 10,000 recordings of 10 s (12 leads at
// 500 Hz), as a reviewer works through it: Expand All of the study just opened; then, every row of
// the study tree expanded first: the study opened again over itself, Save State of it, Load State
// of that state over it (the command from its start, the file chosen in its browser, to its
// confirmation), one of its files changed and opened again with -k by a later start while the
// window shows it (as a -k before leaves it), and Expand All over it once that has left the file's
// row closed; and a day-long 12-lead recording opened from the command line until the window has shown
// it, and, opened with its rows expanded down to its beats', the first click on a beat row and Up
// after End in the study tree (see BM_BeatRowsOfADayLong12LeadRecording); and at a later start that
// kept the whole day as the strip length, the day's open and another day's selection in the study
// tree (see BM_DayLongRecordingsWithTheWholeDayKept). The application starts up as the program does, with the plugins and page modules of the
// build, in private configuration and runtime folders. Figures: the longest stretch in which the
// window's event loop did not run, the longest with no progress dialog up (nothing told the user
// what runs), also before the first progress dialog and after the last, the whole action, and for
// the reopened file how often the pool announced a document and whether it was emptied. Goal: no
// stretch longer than 0.5 s with nothing shown, and none longer than 250 ms without events, the
// progress dialog up or not, for the day-long recording's open, its first beat click and its Up
// after End, the open and the selection with the whole day kept and, at 10,000, for Expand All
// (of the study just opened and over the expanded one),
// Open Study, Save State, Load State and the -k reopen.
// One step is one call that cannot be cut: the study tree letting go of the rows of an expanded
// study (Open Study, Load State; Qt drops its record of every expanded row, some hundred thousand:
// 50 to 90 ms on a quiet machine). In Expand All one row now and then takes some 100 ms alone (Qt's
// expansion of a row growing the view's list of laid out rows, a million long at 10,000): the
// expansion's slices are short enough that a stretch with it stays under 250 ms. The stretches
// count wall time: on a machine loaded beyond its processors they grow with the load. For Open
// Study and Load State of 10,000 also the longest time the window's thread waited while the memory
// of the study they replaced went back to the system (goal: 25 ms; beside three busy loops a
// processor, started and ended by the benchmark, 100 ms): the heap's background threads give it
// back, and the window's thread waits only where it meets one of them in the heap's locks. And how
// long Load State's dialog stays after a Cancel pressed while the study it replaced is freed (goal:
// 250 ms). The files are generated at the start (some 6.6 GB, gone when the run ends); the run
// takes some minutes and, at 10,000, some gigabytes of memory.
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Source/CMainFrame.h"
#include "Source/CPlenvorSuite2App.h"
#include "core/CChildProcess.h"
#include "core/LargeMemory.h"
#include "ecgmodel/CECGDocument.h"
#include "graphics/view/CExternalView.h"

#include "bench/CScratchFolder.h"
#include "bench/Goals.h"
#include "bench/StudyWindow.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

CPlenvorSuite2App* g_app = nullptr;

// A folder of exactly count recordings, written once for the run.
std::string StudyFolder(int count)
{
    static BenchScratch::CScratchFolder scratch("bench_study_open.");
    const std::filesystem::path folder = std::filesystem::path(scratch.Path()) / ("study" + std::to_string(count));
    if (std::filesystem::create_directories(folder))
        for (int i = 0; i < count; ++i)
            StudyWindow::WriteRecording(folder / ("ecg" + std::to_string(i) + ".xml"), i);
    return folder.string();
}

ZEVO::PluginSystem::CDocumentPool* Pool()
{
    return ZEVO::PluginSystem::CDocumentPool::Instance();
}

// The folder of count recordings loaded as Open Study leaves it, every row of the study tree
// expanded; answers the folder.
std::string OpenExpandedStudy(int count)
{
    const std::string folder = StudyFolder(count);
    if (!g_app->ParseCommandLine({folder, "-e", "999"}))
        throw std::runtime_error("the study could not be opened");
    return folder;
}

// Open Study of the folder that is loaded and expanded: everything loaded is dropped and the
// folder read again.
void BM_OpenStudyOverAnExpandedStudy(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = OpenExpandedStudy(count);
        const double seconds = StudyWindow::WatchedRun(
            state, "window: Open Study over " + std::to_string(count) + " expanded recordings", *g_app->GetMainFrame(),
            [&folder] { g_app->LoadFolder(folder, false); }, count >= StudyWindow::EveryStretchHeldFrom);
        state.counters["open_s"] = seconds;
        state.counters["documents"] = Pool()->GetDocumentCount(false);
        Pool()->CloseAllDocuments(true);
        state.ResumeTiming();
    }
}

// Save State of the loaded, expanded study, as the command does once its file is chosen.
void BM_SaveStateOfAnExpandedStudy(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = OpenExpandedStudy(count);
        const std::string file = folder + ".ssf";
        const double seconds = StudyWindow::WatchedRun(
            state, "window: Save State of " + std::to_string(count) + " expanded recordings", *g_app->GetMainFrame(),
            [&file] { g_app->SaveStateToFile(file.c_str()); }, count >= StudyWindow::EveryStretchHeldFrom);
        state.counters["save_state_s"] = seconds;
        state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
        Pool()->CloseAllDocuments(true);
        state.ResumeTiming();
    }
}

// Answers what a command asks while it runs, from the event loop of the dialog it shows, as a
// reviewer would: the file browser with the file, a message box with OK (its text kept).
class CCommandAnswers
{
public:
    explicit CCommandAnswers(std::string file)
        : m_file(std::move(file))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start(10);
    }

    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    void Answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        if (auto* browser = qobject_cast<QFileDialog*>(modal)) {
            // A file chosen while the name box has the focus is not written into it (the box is
            // the user's): the focus leaves it first, and a choice not taken is made again next turn.
            const QString file = QString::fromStdString(m_file);
            if (QWidget* focus = browser->focusWidget())
                focus->clearFocus();
            browser->selectFile(file);
            if (!browser->selectedFiles().contains(file))
                return;
            static_cast<QDialog*>(browser)->done(QDialog::Accepted);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            m_messages.push_back(box->text().toStdString());
            box->done(QMessageBox::Ok);
        }
    }

    std::string m_file;
    QTimer m_timer;
    std::vector<std::string> m_messages;
};

// Load State of a state file of the study over the loaded study, every row of its tree expanded, as
// the window runs the command from its start: the file chosen in its browser, the file read and
// checked against the study's files, the pool emptied and the stubs turned back into documents,
// the pages' records, until its confirmation is closed.
void BM_LoadStateOverAnExpandedStudy(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = OpenExpandedStudy(count);
        const std::string file = folder + ".ssf";
        if (!g_app->SaveStateToFile(file.c_str()))
            throw std::runtime_error("the state of the study could not be saved");
        std::vector<std::string> said;
        const double seconds = StudyWindow::WatchedRun(
            state, "window: Load State of " + std::to_string(count) + " recordings over as many expanded",
            *g_app->GetMainFrame(), [&file, &said] {
                const CCommandAnswers answers(file);
                g_app->OnLoadStateFile();
                said = answers.Messages();
            },
            count >= StudyWindow::EveryStretchHeldFrom);
        if (said != std::vector<std::string>{"State file loaded!"})
            throw std::runtime_error("the state file could not be loaded: "
                                     + (said.empty() ? std::string("nothing said") : said.front()));
        state.counters["load_state_s"] = seconds;
        state.counters["documents"] = Pool()->GetDocumentCount(false);
        Pool()->CloseAllDocuments(true);
        state.ResumeTiming();
    }
}

// Expand All on the root of the study tree of the study just opened (its recordings hold their
// headers only), as the command line's -e 999 and the tree's own Expand All run it: every
// recording read in the progress dialog, every row expanded, the tree laid out.
void BM_ExpandAllOfAStudy(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = StudyFolder(count);
        if (!g_app->ParseCommandLine({folder}))
            throw std::runtime_error("the study could not be opened");
        QApplication::processEvents();
        const double seconds = StudyWindow::WatchedRun(
            state, "window: Expand All of " + std::to_string(count) + " recordings", *g_app->GetMainFrame(),
            [] { g_app->ParseCommandLine({"-e", "999"}); }, count >= StudyWindow::EveryStretchHeldFrom);
        state.counters["expand_all_s"] = seconds;
        state.counters["loaded"] = Pool()->GetDocumentCount(true);
        Pool()->CloseAllDocuments(true);
        state.ResumeTiming();
    }
}

// A later start's line, as the running instance takes it from the hand-over: acted on from the
// window's event loop, which runs until the pool has announced a document (a minute at most) and
// then a quarter second more, so that what the window does once the command has ended (painting
// the tree, laying it out) is watched too.
void LaterStart(const std::vector<std::string>& line)
{
    int announced = 0;
    const boost::signals2::scoped_connection opening =
        Pool()->DocumentOpened.connect([&announced](const std::string&, ZEVO::CECGDocument*) { ++announced; });
    std::vector<std::string> arguments{"QuorvaneSuite"};
    arguments.insert(arguments.end(), line.begin(), line.end());
    g_app->OnSecondInstance(arguments, std::filesystem::current_path().string());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (announced == 0 && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (announced == 0)
        throw std::runtime_error("the later start opened nothing");
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (std::chrono::steady_clock::now() < settled)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The loaded, expanded study after one of its files was changed and opened again with -k by a
// later start: the file's recording shown (selected in the tree), its row closed and the others
// open, as a reviewer who has a file rewritten by another program sees it. Answers the file.
std::filesystem::path ReopenedOnceInAnExpandedStudy(int count)
{
    const std::filesystem::path changed = std::filesystem::path(OpenExpandedStudy(count)) / "ecg0.xml";
    StudyWindow::WriteRecording(changed, 0, 0x5eed);
    LaterStart({"-k", changed.string()});
    return changed;
}

// The file shown of the loaded, expanded study changed again and opened again with -k by a later
// start, as the running window takes it (ReopenedOnceInAnExpandedStudy).
void BM_ReopenOneChangedFileOfAnExpandedStudy(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path changed = ReopenedOnceInAnExpandedStudy(count);
        StudyWindow::WriteRecording(changed, 0, 0x5eee);
        int cleared = 0;
        int announced = 0;
        boost::signals2::scoped_connection clearing = Pool()->PoolCleared.connect([&cleared] { ++cleared; });
        boost::signals2::scoped_connection opening =
            Pool()->DocumentOpened.connect([&announced](const std::string&, ZEVO::CECGDocument*) { ++announced; });
        const double seconds = StudyWindow::WatchedRun(
            state,
            "window: -k reopen (a later start) of the changed file shown of " + std::to_string(count)
                + " expanded recordings",
            *g_app->GetMainFrame(), [&changed] { LaterStart({"-k", changed.string()}); },
            count >= StudyWindow::EveryStretchHeldFrom);
        state.counters["reopen_s"] = seconds;
        state.counters["pool_cleared"] = cleared;
        state.counters["documents_announced"] = announced;
        BenchGoals::AtMost("window: documents announced for one reopened file of " + std::to_string(count), announced,
                           2.0, "");
        StudyWindow::WriteRecording(changed, 0);
        Pool()->CloseAllDocuments(true);
        state.ResumeTiming();
    }
}

// Expand All on the root of the study tree of the loaded study, every row expanded but those of
// the file opened again with -k (ReopenedOnceInAnExpandedStudy), as the command line's -e 999 and
// the tree's own Expand All run it.
void BM_ExpandAllOfAnExpandedStudy(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path changed = ReopenedOnceInAnExpandedStudy(count);
        const double seconds = StudyWindow::WatchedRun(
            state, "window: Expand All over " + std::to_string(count) + " recordings already expanded",
            *g_app->GetMainFrame(), [] { g_app->ParseCommandLine({"-e", "999"}); },
            count >= StudyWindow::EveryStretchHeldFrom);
        state.counters["expand_all_s"] = seconds;
        StudyWindow::WriteRecording(changed, 0);
        Pool()->CloseAllDocuments(true);
        state.ResumeTiming();
    }
}

// A day-long 12-lead recording (24 h at 500 Hz, with the wave boundaries of every beat and a median
// beat), written once for the run.
std::string DayLongRecording()
{
    static BenchScratch::CScratchFolder scratch("bench_study_open_day.");
    const std::string path = scratch.File("day_12lead_24h.xml");
    if (!std::filesystem::exists(path)) {
        ZEVO::Tools::SynthOptions options;
        options.seconds = 24 * 3600.0;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        ZEVO::Tools::WriteSyntheticAecg(options, out);
    }
    return path;
}

// The day-long recording opened from the command line, over nothing, until the window has shown it.
void BM_OpenADayLong12LeadRecording(benchmark::State& state)
{
    const std::string path = DayLongRecording();
    for (auto _ : state) {
        state.PauseTiming();
        Pool()->CloseAllDocuments(true);
        QApplication::processEvents();
        const double seconds = StudyWindow::WatchedRun(state, "window: a day-long 12-lead recording opened",
                                                       *g_app->GetMainFrame(),
                                                       [&path] { g_app->ParseCommandLine({path}); }, true);
        state.counters["open_s"] = seconds;
        Pool()->CloseAllDocuments(true);
        state.ResumeTiming();
    }
}

// Runs the event loop until the graphics page has summarised every lead of the recording it shows
// (a minute at most): the window idle, as a reviewer finds it before the first click.
void WaitForTheSummaries(const ZEVO::CECGDocument& document)
{
    ZEVO::Graphics::CExternalView* view = nullptr;
    for (QWidget* widget : g_app->GetMainFrame()->findChildren<QWidget*>(QStringLiteral("Base ECG View")))
        if (!view)
            view = dynamic_cast<ZEVO::Graphics::CExternalView*>(widget);
    if (!view)
        throw std::runtime_error("the window has no graphics page");
    const std::size_t leads = document.front()->size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (view->Summaries().size() < leads && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (view->Summaries().size() < leads)
        throw std::runtime_error("the graphics page did not summarise the recording's leads");
    QApplication::processEvents();
}

// Whether row lies below ancestor in the study tree.
bool Below(QModelIndex row, const QModelIndex& ancestor)
{
    for (row = row.parent(); row.isValid(); row = row.parent())
        if (row == ancestor)
            return true;
    return false;
}

// The day-long recording opened from the command line with its rows expanded down to its beats'
// (-e 6), as a reviewer goes on from there: the first click on a beat row, where what the tree and
// the page make only when first asked is made; then End in the study tree, which selects the last
// row (the representative beats' annotations), and Up until a row of the recording's own
// annotations is selected again, the graphics page going from the representative beats back to
// the day's strips with that annotation marked.
void BM_BeatRowsOfADayLong12LeadRecording(benchmark::State& state)
{
    const std::string path = DayLongRecording();
    for (auto _ : state) {
        state.PauseTiming();
        Pool()->CloseAllDocuments(true);
        QApplication::processEvents();
        if (!g_app->ParseCommandLine({"-e", "6", path}) || Pool()->GetDocumentCount(true) != 1)
            throw std::runtime_error("the day-long recording could not be opened");
        WaitForTheSummaries(*Pool()->GetLoadedDocument(path, false));
        auto* tree = g_app->GetMainFrame()->findChild<QTreeView*>(QStringLiteral("TREECTRL"));
        if (!tree)
            throw std::runtime_error("the window has no study tree");
        // The recording is selected as it opened; its first row is its annotation set, whose
        // rows with rows of their own are its beats.
        const QAbstractItemModel* model = tree->model();
        const QModelIndex set = model->index(0, 0, tree->currentIndex());
        std::vector<QModelIndex> beats;
        for (int k = 0; k < model->rowCount(set) && beats.size() < 3; ++k)
            if (model->hasChildren(model->index(k, 0, set)))
                beats.push_back(model->index(k, 0, set));
        if (beats.size() < 3 || !tree->isExpanded(set))
            throw std::runtime_error("the day-long recording's beats are not shown");
        tree->scrollTo(beats.back());
        QApplication::processEvents();
        const QPoint at = tree->visualRect(beats.back()).center();
        StudyWindow::WatchedRun(
            state, "window: a day-long 12-lead recording: the first click on a beat row", *g_app->GetMainFrame(),
            [tree, at] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at); }, true);
        state.counters["first_beat_click_ms"] = state.counters["longest_freeze_ms"];
        if (tree->currentIndex() != beats.back())
            throw std::runtime_error("the click did not select the beat");
        QTest::keyClick(tree, Qt::Key_End);
        QApplication::processEvents();
        if (Below(tree->currentIndex(), set))
            throw std::runtime_error("End did not leave the recording's annotations");
        int presses = 0;
        StudyWindow::WatchedRun(
            state, "window: a day-long 12-lead recording: Up after End", *g_app->GetMainFrame(),
            [tree, &set, &presses] {
                while (!Below(tree->currentIndex(), set) && presses < 8) {
                    QTest::keyClick(tree, Qt::Key_Up);
                    QApplication::processEvents();
                    ++presses;
                }
            },
            true);
        if (!Below(tree->currentIndex(), set))
            throw std::runtime_error("Up did not come back to the recording's annotations");
        state.counters["up_after_end_ms"] = state.counters["longest_freeze_ms"];
        state.counters["up_presses"] = presses;
        Pool()->CloseAllDocuments(true);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// A later start of the program whose graphics page kept the whole day as its strip length, as a
// reviewer meets it who chose it and ended the program: each session is a process of its own
// (this program, started with DaySessionFlag), over configuration and runtime folders of the
// benchmark's. The first session opens the day-long recording from the command line, chooses its
// whole length in the seconds combo and ends; the next finds the choice kept, opens the recording
// the same way, then another day-long recording beside it (-k), and selects the first one again
// in the study tree. For the open and the selection, the longest stretch without events from the
// command (or the click) until the page has shown the recording drawn from every lead's summary.
constexpr const char* DaySessionFlag = "--day-session";
// The line of a session's output that gives a figure: the line's start, a name and milliseconds.
constexpr const char* DaySessionFigure = "day-session-ms ";

// Another day-long 12-lead recording, of the same visit as DayLongRecording's, beside it.
std::string OtherDayLongRecording()
{
    const std::string path = (std::filesystem::path(DayLongRecording()).parent_path() / "day_12lead_24h_other.xml").string();
    if (!std::filesystem::exists(path)) {
        ZEVO::Tools::SynthOptions options;
        options.seconds = 24 * 3600.0;
        options.seed = 2;
        options.start = "20261202080000";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        ZEVO::Tools::WriteSyntheticAecg(options, out);
    }
    return path;
}

// The view of the window's graphics page.
ZEVO::Graphics::CExternalView& GraphicsPageView()
{
    if (QWidget* page = g_app->GetMainFrame()->findChild<QWidget*>(QStringLiteral("Caldris")))
        for (QWidget* child : page->findChildren<QWidget*>(QStringLiteral("Base ECG View"), Qt::FindDirectChildrenOnly))
            if (auto* view = dynamic_cast<ZEVO::Graphics::CExternalView*>(child))
                return *view;
    throw std::runtime_error("the window has no graphics page");
}

// Watches the window's event loop while run runs and then until the graphics page shows the
// recording of path drawn from the summaries of all its leads (two minutes at most), repainted
// once more; answers the longest stretch without events in milliseconds.
double LongestStretchUntilShownWhole(const std::string& path, const std::function<void()>& run)
{
    StudyWindow::FreezeWatch watch;
    run();
    const ZEVO::Graphics::CExternalView& view = GraphicsPageView();
    ZEVO::CECGDocument* document = Pool()->GetLoadedDocument(path, false);
    const ZEVO::CECG* shown = document && !document->empty() ? document->front().get() : nullptr;
    const auto whole = [&] { return shown && view.ECG == shown && view.Summaries().size() == shown->size(); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!whole() && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    g_app->GetMainFrame()->repaint();
    QApplication::processEvents();
    watch.Stop();
    if (!whole())
        throw std::runtime_error("the graphics page did not show " + path + " from its leads' summaries");
    return watch.LongestMs();
}

// In the first session: the day-long recording opened and its whole length chosen.
void ChooseTheWholeDay(const std::string& day)
{
    if (!g_app->ParseCommandLine({day}))
        throw std::runtime_error("the day-long recording could not be opened");
    ZEVO::Graphics::CExternalView& view = GraphicsPageView();
    QComboBox* box = view.SecondsCombo;
    const int whole = box->count() - 1;
    box->setCurrentIndex(whole);
    emit box->activated(whole);
    QApplication::processEvents();
    if (view.DisplayOptionsRhythm.SecondsPerLead != 24 * 3600.0f)
        throw std::runtime_error("the seconds combo did not offer the whole day: " + box->currentText().toStdString());
}

// In the next session: the day-long recording opened, the other one beside it, and the first one
// selected again in the study tree; prints the figures of the open and the selection.
void ReopenWithTheWholeDayKept(const std::string& day, const std::string& other)
{
    if (GraphicsPageView().DisplayOptionsRhythm.SecondsPerLead != 24 * 3600.0f)
        throw std::runtime_error("the graphics page did not keep the whole day");
    const double opened = LongestStretchUntilShownWhole(day, [&day] {
        if (!g_app->ParseCommandLine({day}))
            throw std::runtime_error("the day-long recording could not be opened");
    });
    std::printf("%sopened %.3f\n", DaySessionFigure, opened);
    LongestStretchUntilShownWhole(other, [&other] {
        if (!g_app->ParseCommandLine({"-k", other}))
            throw std::runtime_error("the other day-long recording could not be opened");
    });
    auto* tree = g_app->GetMainFrame()->findChild<QTreeView*>(QStringLiteral("TREECTRL"));
    if (!tree)
        throw std::runtime_error("the window has no study tree");
    // The two recordings are of one visit: the first one's row stands beside the other's.
    const QModelIndex current = tree->currentIndex();
    QModelIndex first;
    for (int k = 0; k < tree->model()->rowCount(current.parent()) && !first.isValid(); ++k)
        if (const QModelIndex row = tree->model()->index(k, 0, current.parent()); row != current)
            first = row;
    if (!first.isValid())
        throw std::runtime_error("the study tree shows one day-long recording");
    tree->scrollTo(first);
    QApplication::processEvents();
    const QPoint at = tree->visualRect(first).center();
    const double selected = LongestStretchUntilShownWhole(
        day, [tree, at] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at); });
    std::printf("%sselected %.3f\n", DaySessionFigure, selected);
    std::fflush(stdout);
}

// A session of the program in this process (see DaySessionFlag), its folders those the benchmark
// set in the environment; 0 when the work was done, 1 otherwise (the reason on standard error).
int RunDaySession(const std::string& work, const std::string& day, const std::string& other)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "QuorvaneSuite";
    char* argv[] = {name, nullptr};
    CPlenvorSuite2App app(argc, argv);
    if (!app.InitInstance())
        return 1;
    g_app = &app;
    int result = 0;
    try {
        if (work == "choose")
            ChooseTheWholeDay(day);
        else if (work == "reopen")
            ReopenWithTheWholeDayKept(day, other);
        else
            throw std::runtime_error("no session named " + work);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", work.c_str(), e.what());
        result = 1;
    }
    app.ExitInstance();
    g_app = nullptr;
    return result;
}

// Runs a session over the configuration folder; answers its output.
std::string DaySession(const std::string& work, const std::string& config, const std::string& day,
                       const std::string& other)
{
    const BenchScratch::CScratchFolder runtime("bench_study_open_session_runtime.");
    ZEVO::Core::CChildProcess session(
        {std::filesystem::read_symlink("/proc/self/exe").string(), DaySessionFlag, work, day, other});
    session.SetEnvironmentVariable("XDG_CONFIG_HOME", config);
    session.SetEnvironmentVariable("XDG_RUNTIME_DIR", runtime.Path());
    session.Start();
    if (!session.Wait(10 * 60 * 1000)) {
        session.Kill();
        throw std::runtime_error("the session " + work + " did not end within 10 minutes");
    }
    if (session.ExitCode() != 0)
        throw std::runtime_error("the session " + work + " ended with " + std::to_string(session.ExitCode()) + ": " +
                                 session.StandardError());
    return session.StandardOutput();
}

// The figure named name in a session's output; throws when there is none.
double DaySessionMs(const std::string& output, const std::string& name)
{
    const std::string line = DaySessionFigure + name + " ";
    const std::size_t at = output.rfind(line);
    if (at == std::string::npos)
        throw std::runtime_error("the session gave no figure for " + name);
    return std::strtod(output.c_str() + at + line.size(), nullptr);
}

void BM_DayLongRecordingsWithTheWholeDayKept(benchmark::State& state)
{
    const std::string day = DayLongRecording();
    const std::string other = OtherDayLongRecording();
    for (auto _ : state) {
        const BenchScratch::CScratchFolder config("bench_study_open_kept_config.");
        DaySession("choose", config.Path(), day, other);
        bool kept = false;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(config.Path()))
            kept = kept || entry.path().filename() == "Graphicpage.txt";
        if (!kept)
            throw std::runtime_error("the first session left no settings of the graphics page");
        const std::string output = DaySession("reopen", config.Path(), day, other);
        const double opened = DaySessionMs(output, "opened");
        const double selected = DaySessionMs(output, "selected");
        state.counters["opened_ms"] = opened;
        state.counters["selected_ms"] = selected;
        BenchGoals::AtMost("window: a day-long 12-lead recording opened with the whole day kept as the seconds choice, "
                           "longest stretch without events, dialog or not",
                           opened, 250.0, " ms");
        BenchGoals::AtMost("window: another day-long recording selected with the whole day kept, longest stretch "
                           "without events, dialog or not",
                           selected, 250.0, " ms");
    }
}

// Save State of the loaded study beside its folder; answers the state file.
std::string SaveStateOf(const std::string& folder)
{
    const std::string file = folder + ".ssf";
    if (!g_app->SaveStateToFile(file.c_str()))
        throw std::runtime_error("the state of the study could not be saved");
    return file;
}

// Waits until the heap has given back what was freed before (a minute at most).
void SettleTheHeap()
{
    QApplication::processEvents();
    ZEVO::Core::WaitForFreedMemoryGivenBack(std::chrono::minutes(1), StudyWindow::GiveBackWatch::Settled);
}

// Busy loops of the shell (while :; do :; done), as many as asked, from construction to the end:
// other work that takes every processor of the machine, the heap's background threads waiting for
// a processor like every other thread.
class CBusyLoops
{
public:
    explicit CBusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                execl("/bin/sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
                _exit(127);
            }
            if (child < 0)
                throw std::runtime_error("the busy loops could not be started");
            m_children.push_back(child);
        }
    }
    ~CBusyLoops()
    {
        for (const pid_t child : m_children)
            kill(child, SIGKILL);
        for (const pid_t child : m_children)
            waitpid(child, nullptr, 0);
    }
    CBusyLoops(const CBusyLoops&) = delete;
    CBusyLoops& operator=(const CBusyLoops&) = delete;

private:
    std::vector<pid_t> m_children;
};

// The window while the memory of the study that Open Study or Load State replaced goes back to the
// system, the dialog up or not: the longest time the window's thread waited meanwhile, with busy
// loops beside it (three a processor) from the start of the action until the memory is back.
void GiveBackOverAnExpandedStudy(benchmark::State& state, const std::string& action,
                                 const std::function<void(const std::string& folder)>& prepare,
                                 const std::function<void(const std::string& folder)>& run)
{
    const int count = static_cast<int>(state.range(0));
    const int loops = static_cast<int>(state.range(1));
    const double goal = loops > 0 ? 100.0 : 25.0;
    const std::string beside = loops > 0 ? ", beside " + std::to_string(loops) + " busy loops" : std::string();
    for (auto _ : state) {
        state.PauseTiming();
        const std::string folder = OpenExpandedStudy(count);
        prepare(folder);
        SettleTheHeap();
        double longest = 0.0;
        {
            const CBusyLoops busy(loops);
            StudyWindow::GiveBackWatch watch;
            state.ResumeTiming();
            run(folder);
            longest = watch.Finish();
            state.PauseTiming();
            state.counters["wait_while_running_ms"] = watch.LongestBeforeFinishMs();
            state.counters["wait_after_dialog_ms"] = watch.LongestAfterFinishMs();
            state.counters["given_back_MiB"] = static_cast<double>(watch.GivenBackBytes() >> 20);
        }
        state.counters["longest_wait_ms"] = longest;
        BenchGoals::AtMost("window: " + action + " over " + std::to_string(count) + " expanded recordings" + beside +
                               ", longest wait of the window's thread while the freed memory goes back",
                           longest, goal, " ms");
        Pool()->CloseAllDocuments(true);
        SettleTheHeap();
        state.ResumeTiming();
    }
}

void BM_GiveBackAfterOpenStudyOverAnExpandedStudy(benchmark::State& state)
{
    GiveBackOverAnExpandedStudy(
        state, "Open Study", [](const std::string&) {},
        [](const std::string& folder) { g_app->LoadFolder(folder, false); });
}

void BM_GiveBackAfterLoadStateOverAnExpandedStudy(benchmark::State& state)
{
    GiveBackOverAnExpandedStudy(
        state, "Load State",
        [](const std::string& folder) { SaveStateOf(folder); },
        [](const std::string& folder) {
            if (!g_app->LoadStateFromFile((folder + ".ssf").c_str()))
                throw std::runtime_error("the state file could not be loaded");
        });
}

// Clicks the Cancel of the progress dialog once the documents a load replaces are being freed (the
// first of them, in path order, gone and the last not), and measures until the dialog has closed.
class CCancelWhileFreeing : public QObject
{
public:
    CCancelWhileFreeing()
    {
        if (Pool()->begin() != Pool()->end()) {
            m_first = Pool()->begin()->second.document;
            m_last = std::prev(Pool()->end())->second.document;
        }
        qApp->installEventFilter(this);
    }
    ~CCancelWhileFreeing() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && m_clicked && !m_closed && watched->objectName() == "ProgressDialog") {
            m_closed = std::chrono::steady_clock::now();
            return false;
        }
        QWidget* dialog = QApplication::activeModalWidget();
        if (m_clicked || dialog == nullptr || dialog->objectName() != "ProgressDialog" || !dialog->isVisible() ||
            !m_first.expired() || m_last.expired())
            return false;
        if (auto* cancel = dialog->findChild<QPushButton*>("ctl528")) {
            m_clicked = std::chrono::steady_clock::now();
            QMetaObject::invokeMethod(cancel, &QAbstractButton::click, Qt::QueuedConnection);
        }
        return false;
    }

    // Milliseconds from the click to the dialog's close; infinite when either did not happen.
    double Latency() const
    {
        if (!m_clicked || !m_closed)
            return std::numeric_limits<double>::infinity();
        return std::chrono::duration<double, std::milli>(*m_closed - *m_clicked).count();
    }

private:
    std::weak_ptr<ZEVO::CECGDocument> m_first;
    std::weak_ptr<ZEVO::CECGDocument> m_last;
    std::optional<std::chrono::steady_clock::time_point> m_clicked;
    std::optional<std::chrono::steady_clock::time_point> m_closed;
};

// Cancel pressed while Load State frees the expanded study it replaced: how long the dialog stays.
void BM_CancelWhileLoadStateFreesAnExpandedStudy(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = SaveStateOf(OpenExpandedStudy(count));
        double latency = 0.0;
        {
            CCancelWhileFreeing cancel;
            state.ResumeTiming();
            g_app->LoadStateFromFile(file.c_str());
            state.PauseTiming();
            latency = cancel.Latency();
        }
        state.counters["cancel_to_close_ms"] = latency;
        BenchGoals::AtMost("window: Cancel while Load State of " + std::to_string(count) +
                               " frees as many expanded recordings, until its dialog has closed",
                           latency, 250.0, " ms");
        QApplication::processEvents();
        Pool()->CloseAllDocuments(true);
        SettleTheHeap();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_OpenADayLong12LeadRecording)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BeatRowsOfADayLong12LeadRecording)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayLongRecordingsWithTheWholeDayKept)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandAllOfAStudy)->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStudyOverAnExpandedStudy)->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveStateOfAnExpandedStudy)->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadStateOverAnExpandedStudy)->Arg(2000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReopenOneChangedFileOfAnExpandedStudy)
    ->Arg(2000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandAllOfAnExpandedStudy)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiveBackAfterOpenStudyOverAnExpandedStudy)
    ->Args({10000, 0})
    ->Args({10000, 3 * static_cast<int>(std::thread::hardware_concurrency())})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GiveBackAfterLoadStateOverAnExpandedStudy)
    ->Args({10000, 0})
    ->Args({10000, 3 * static_cast<int>(std::thread::hardware_concurrency())})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CancelWhileLoadStateFreesAnExpandedStudy)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], DaySessionFlag) == 0)
        return RunDaySession(argv[2], argv[3], argv[4]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The suite's settings and its single-instance socket stay the run's own.
    const BenchScratch::CScratchFolder config("bench_study_open_config.");
    const BenchScratch::CScratchFolder runtime("bench_study_open_runtime.");
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    int appArgc = 1;
    char name[] = "QuorvaneSuite";
    char* appArgv[] = {name, nullptr};
    int result = 0;
    {
        CPlenvorSuite2App app(appArgc, appArgv);
        if (!app.InitInstance())
            return 1;
        g_app = &app;
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            result = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        app.ExitInstance();
        g_app = nullptr;
    }
    BenchGoals::Print();
    return result;
}
