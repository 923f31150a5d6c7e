// Walking the beats of a recording in the program's window: the study tree on the left, the
// graphics page on the right, the recording opened by the HL7 reader from a generated file
// (12 leads at 500 Hz with the wave boundaries of every beat and a median beat): 10 s, and a
// day (103,680 beats, some 726,000 annotations), each in a window of its own. On each, with the
// beats' rows shown, the time the GUI thread spends (processor time of that thread, the repaint
// included) on:
// - Down on a beat row (the next beat is selected), 16 times;
// - Page Down 20 times from a beat row, the 20 together, 7 times on the day (see the goal);
// - a click on a beat near the end of the set, 9 times;
// - a click on the recording's row with a beat near the end selected, 9 times.
// Goal: each within 3x of the same on the 10 s file; Page Down as the cost of one press that
// selects another beat, against one Down on the 10 s file (the 10 s set's rows fit in one page,
// so there only one of the 20 presses moves). The two files take turns, the 10 s file's action
// right before the day's, and each goal is decided by the median of the pairs' ratios. One line a
// goal is printed after the run; the window with a beat near the end of the day selected is saved
// as a picture. The day's file is written at the start (about a minute);
// BEAT_SELECTION_DAY_FILE may name one that "ecgsynth --seconds 86400" wrote instead.
#include "ecgmodel/CECGDocument.h"
#include "graphics/view/CExternalView.h"
#include "hl7model/TessarkHeader.h"
#include "lib-mostrel/CCommunicationManager.h"
#include "lib-mostrel/CGraphicModule.h"
#include "lib-mostrel/CMainFrameCfg.h"
#include "lib-mostrel/CMainFrameWnd.h"
#include "lib-mostrel/CPaneView.h"
#include "lib-mostrel/CTab.h"

#include "bench/Goals.h"
#include "bench/GuiBenchMain.h"
#include "bench/PoolOpen.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr double Goal = 3.0; // the day within this many times the 10 s file

// The 10 s recording's subject, another than the day's: the day's window lists the 10 s recording
// as well (the pool tells every window of each document it opens), and each window finds its own
// recording under its subject.
const char* const TenSecondsSubject = "SUBJ-0010";

// What the action costs the GUI thread until the window is idle again (the repaint included).
double GuiSeconds(const std::function<void()>& action)
{
    QApplication::processEvents();
    const double start = BenchGoals::ThreadSeconds();
    action();
    QApplication::processEvents();
    QApplication::processEvents();
    return BenchGoals::ThreadSeconds() - start;
}

// Written when first asked for; the files go with the run's own folder when the run ends.
std::string RecordingFile(bool day)
{
    if (!day) {
        static const std::string tenSeconds = [] {
            ZEVO::Tools::SynthOptions options;
            options.subjectId = TenSecondsSubject;
            return PoolOpen::SyntheticRecording("bench_beat_selection", "ten_seconds_annotated.xml", options);
        }();
        return tenSeconds;
    }
    static const std::string dayLong = [] {
        if (const char* given = std::getenv("BEAT_SELECTION_DAY_FILE"))
            return std::string(given);
        ZEVO::Tools::SynthOptions options;
        options.seconds = 24 * 3600.0;
        return PoolOpen::SyntheticRecording("bench_beat_selection", "day_12lead_24h_annotated.xml", options);
    }();
    return dayLong;
}

// The window as the program builds it, with the study tree and the graphics page.
struct Window {
    BenchScratch::CScratchFolder configuration{"bench_beat_selection_config."};
    std::unique_ptr<ZEVO::Framework::CCommunicationManager> bus = std::make_unique<ZEVO::Framework::CCommunicationManager>();
    std::unique_ptr<ZEVO::Framework::CMainFrameWnd> frame;

    Window()
    {
        bus->SetProperty("DocumentPool", PoolOpen::Pool());
        bus->SetProperty("Kernel", ZEVO::PluginSystem::CKernel::Instance());
        bus->SetProperty("ConfigurationPath", configuration.Path());
        ZEVO::Framework::CMainFrameCfg layout;
        layout.AddLeftModule(FENWARY_MODULE);
        layout.AddRightModule(CALDRIS_MODULE);
        frame = std::make_unique<ZEVO::Framework::CMainFrameWnd>("Suite", "", *bus, layout);
        frame->resize(1400, 900);
        frame->show();
        QApplication::processEvents();
    }

    // As the program ends: the window with its pages, each taken off the bus first, then the bus.
    ~Window()
    {
        frame.reset();
        bus.reset();
    }
};

// One recording in a window of its own, its rows shown down to the beats of its annotation set.
struct Walk {
    explicit Walk(std::string name) : name(std::move(name)) {}

    std::string name; // "10 s", "day"
    std::unique_ptr<Window> window;
    ZEVO::CECGDocument* document = nullptr;
    QTreeView* tree = nullptr;
    ZEVO::Graphics::CExternalView* view = nullptr; // the graphics page's
    QModelIndex recording;
    std::vector<QModelIndex> beats;

    std::size_t Last() const { return beats.size() - 1; }
};

// Opens the recording at path with a new window up: the window lists it, and so does every window
// made before.
void OpenInWindow(Walk& walk, const std::string& path)
{
    walk.window = std::make_unique<Window>();
    const auto opening = std::chrono::steady_clock::now();
    walk.document = PoolOpen::Load(path, true);
    std::fprintf(stderr, "%s: opened in %.1f s\n", walk.name.c_str(),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - opening).count());
}

// Shows the beats' rows of the recording's annotation set in its window, the recording's leads
// summarised; what is not as expected, or empty.
std::string ShowBeats(Walk& walk)
{
    QTreeView* tree = walk.tree = walk.window->frame->findChild<QTreeView*>(QStringLiteral("TREECTRL"));
    for (QWidget* widget : walk.window->frame->findChildren<QWidget*>(QStringLiteral("Base ECG View")))
        if (!walk.view)
            walk.view = dynamic_cast<ZEVO::Graphics::CExternalView*>(widget);
    if (!walk.document || walk.document->empty() || !tree || !walk.view)
        return "the window or the recording is not as expected";
    // Examinations, trial, site, subject, visit, recording, annotation set: each the first row but
    // the subject, the recording's own.
    const QString subject = QString::fromStdString(ZEVO::TESSARK::Subject::GetId(walk.document->m_annotatedECG, ""));
    const QAbstractItemModel* model = tree->model();
    QModelIndex row = model->index(0, 0);
    for (int depth = 0; depth < 6; ++depth) {
        tree->expand(row);
        QApplication::processEvents();
        QModelIndex next = model->index(0, 0, row);
        if (depth == 2)
            for (int k = 0; k < model->rowCount(row); ++k)
                if (model->index(k, 0, row).data().toString().endsWith(subject))
                    next = model->index(k, 0, row);
        row = next;
        if (depth == 4)
            walk.recording = row;
    }
    const QModelIndex set = row;
    tree->setCurrentIndex(walk.recording);
    const std::size_t leads = walk.document->front()->size();
    const auto waiting = std::chrono::steady_clock::now();
    while (walk.view->Summaries().size() < leads &&
           std::chrono::steady_clock::now() - waiting < std::chrono::minutes(5)) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "%s: %zu of %zu leads summarised in %.1f s\n", walk.name.c_str(), walk.view->Summaries().size(),
                 leads, std::chrono::duration<double>(std::chrono::steady_clock::now() - waiting).count());
    tree->setCurrentIndex(set);
    tree->expand(set);
    QApplication::processEvents();
    for (int k = 0; k < model->rowCount(set); ++k)
        if (model->hasChildren(model->index(k, 0, set)))
            walk.beats.push_back(model->index(k, 0, set));
    if (walk.beats.size() < 8)
        return "the set holds too few beats";
    return {};
}

// A click on the row, brought into view first.
std::function<void()> ClickOn(QTreeView* tree, const QModelIndex& at)
{
    tree->scrollTo(at);
    QApplication::processEvents();
    return [tree, at] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(at).center()); };
}

// Down from one of two beats near the end of the set, by round.
double DownSeconds(Walk& walk, int round)
{
    walk.tree->setCurrentIndex(walk.beats[walk.Last() - 5 + static_cast<std::size_t>(round % 2)]);
    return GuiSeconds([tree = walk.tree] { QTest::keyClick(tree, Qt::Key_Down); });
}

// The median of the pairs' works and of their references, in milliseconds, as a line's text gives
// them beside the ratio.
double WorkMilliseconds(const BenchGoals::Pairs& pairs)
{
    return BenchGoals::Median(pairs.Work()) * 1e3;
}

double ReferenceMilliseconds(const BenchGoals::Pairs& pairs)
{
    return BenchGoals::Median(pairs.Reference()) * 1e3;
}

void BM_BeatSelection(benchmark::State& state)
{
    const std::string dayPath = RecordingFile(true);
    const std::string tenSecondsPath = RecordingFile(false);
    auto* pool = PoolOpen::Pool();
    for (auto _ : state) {
        // The day's window first, so that the 10 s window lists its own recording alone, as it
        // would by itself; both opened before either shows its rows, which then stay where they
        // are.
        Walk day("day"), tenSeconds("10 s");
        OpenInWindow(day, dayPath);
        OpenInWindow(tenSeconds, tenSecondsPath);
        for (Walk* walk : {&day, &tenSeconds})
            if (const std::string wrong = ShowBeats(*walk); !wrong.empty()) {
                state.SkipWithError((walk->name + ": " + wrong).c_str());
                return;
            }
        // In each round the 10 s file's action, then the day's. The first round of each action
        // shows its rows and settles the caches; it is not counted.
        std::map<std::string, BenchGoals::Pairs> pairs; // by action
        for (int round = 0; round < 17; ++round) {
            const double reference = DownSeconds(tenSeconds, round);
            const double seconds = DownSeconds(day, round);
            if (round > 0)
                pairs["Down"].Add(seconds, reference);
        }
        // The 20 presses of Page Down on the day held as the cost of a press that selects another
        // beat (see the goal) to a Down on the 10 s file.
        int moves = 0; // presses of the last round that selected another row
        for (int round = 0; round < 1 + BenchGoals::MinimumPairs; ++round) {
            const double reference = DownSeconds(tenSeconds, round);
            day.tree->setCurrentIndex(day.beats[day.beats.size() / 2 - static_cast<std::size_t>(round)]);
            moves = 0;
            const double seconds = GuiSeconds([tree = day.tree, &moves] {
                for (int k = 0; k < 20; ++k) {
                    const QModelIndex before = tree->currentIndex();
                    QTest::keyClick(tree, Qt::Key_PageDown);
                    QApplication::processEvents();
                    moves += tree->currentIndex() != before;
                }
            });
            if (round > 0)
                pairs["Page Down x20"].Add(moves > 0 ? seconds / moves : std::numeric_limits<double>::infinity(),
                                           reference);
        }
        const auto clickBeat = [](Walk& walk, int round) {
            return GuiSeconds(ClickOn(walk.tree, walk.beats[walk.Last() - 2 - static_cast<std::size_t>(round % 2)]));
        };
        for (int round = 0; round < 10; ++round) {
            const double reference = clickBeat(tenSeconds, round);
            const double seconds = clickBeat(day, round);
            if (round > 0)
                pairs["beat click"].Add(seconds, reference);
        }
        // The window as the click leaves it, then with the strips moved to the recording's end,
        // where the selected beat is shaded.
        QDir().mkpath(SCREENSHOT_DIR);
        day.window->frame->grab().save(QStringLiteral(SCREENSHOT_DIR "/beat_selection_day_long_beat_near_the_end.png"));
        if (auto* bar = day.view->findChild<QScrollBar*>(QStringLiteral("32799"))) {
            bar->triggerAction(QAbstractSlider::SliderToMaximum);
            QApplication::processEvents();
            day.window->frame->grab().save(
                QStringLiteral(SCREENSHOT_DIR "/beat_selection_day_long_beat_near_the_end_at_the_end.png"));
            bar->triggerAction(QAbstractSlider::SliderToMinimum);
            QApplication::processEvents();
        }
        const auto reselect = [](Walk& walk, int round) {
            walk.tree->setCurrentIndex(walk.beats[walk.Last() - 2 - static_cast<std::size_t>(round % 2)]);
            QApplication::processEvents();
            return GuiSeconds(ClickOn(walk.tree, walk.recording));
        };
        for (int round = 0; round < 10; ++round) {
            const double reference = reselect(tenSeconds, round);
            const double seconds = reselect(day, round);
            if (round > 0)
                pairs["re-select"].Add(seconds, reference);
        }
        for (const auto& [action, paired] : pairs) {
            char what[160];
            if (action == "Page Down x20") {
                // The 10 s set's rows fit in one page: there one press selects the last beat and the
                // other 19 change nothing, while on the day each press selects another beat and
                // brings its page into view. The 20 together compare 20 selections with one; what
                // a press costs the user is a selection, so a press that selects a beat on the day
                // is held to a Down (one selection) on the 10 s set. When no press selected a beat,
                // Page Down does not work on the day: the goal is not met.
                std::snprintf(what, sizeof what,
                              "Page Down, GUI thread: day %.2f ms a press that selects a beat (%d of 20) against a "
                              "Down on 10 s %.2f ms",
                              WorkMilliseconds(paired), moves, ReferenceMilliseconds(paired));
            } else {
                std::snprintf(what, sizeof what, "%s, GUI thread: day %.2f ms against 10 s %.2f ms", action.c_str(),
                              WorkMilliseconds(paired), ReferenceMilliseconds(paired));
            }
            BenchGoals::RatioAtMost(what, paired, Goal);
            const bool pageDown = action == "Page Down x20";
            state.counters["day " + (pageDown ? std::string("Page Down a press") : action)] = WorkMilliseconds(paired);
            state.counters["10 s " + (pageDown ? std::string("Down beside Page Down") : action)] =
                ReferenceMilliseconds(paired);
        }
        state.counters["beats"] = static_cast<double>(day.beats.size());
        day.window.reset();
        tenSeconds.window.reset();
        pool->CloseAllDocuments(false);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_BeatSelection)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

GUI_BENCHMARK_MAIN_WITH_GOALS()
