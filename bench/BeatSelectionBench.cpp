// Walking the beats of a recording in the program's window: the study tree on the left, the
// graphics page on the right, the recording opened by the HL7 reader from a generated file
// (12 leads at 500 Hz with the wave boundaries of every beat and a median beat): 10 s, and a
// day (103,680 beats, some 726,000 annotations). On each, with the beats' rows shown, the time the
// GUI thread spends (processor time of that thread, the repaint included) on:
// - Down on a beat row (the next beat is selected), median of 16;
// - Page Down 20 times from a beat row, the 20 together, median of 3;
// - a click on a beat near the end of the set, median of 9;
// - a click on the recording's row with a beat near the end selected, median of 9.
// Goal: each within 3x of the same on the 10 s file; Page Down as the cost of one press that
// selects another beat, against one Down on the 10 s file (the 10 s set's rows fit in one page,
// so there only one of the 20 presses moves). One line a goal is printed after the run;
// the window with a beat near the end of the day selected is saved as a picture. The day's file is
// written at the start (about a minute); BEAT_SELECTION_DAY_FILE may name one that
// "ecgsynth --seconds 86400" wrote instead.
#include "ecgmodel/CECGDocument.h"
#include "graphics/view/CExternalView.h"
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
#include <vector>

namespace {

const char* const Actions[] = {"Down", "Page Down x20", "beat click", "re-select"};
constexpr double Goal = 3.0; // the day within this many times the 10 s file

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

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Figures in milliseconds by file ("10 s", "day") and action.
std::map<std::string, std::map<std::string, double>>& Figures()
{
    static std::map<std::string, std::map<std::string, double>> figures;
    return figures;
}

// How many of the 20 Page Down presses selected another row, by file.
std::map<std::string, int>& Moves()
{
    static std::map<std::string, int> moves;
    return moves;
}

// Written when first asked for; the files go with the run's own folder when the run ends.
std::string RecordingFile(bool day)
{
    if (!day) {
        static const std::string tenSeconds = PoolOpen::SyntheticRecording(
            "bench_beat_selection", "ten_seconds_annotated.xml", ZEVO::Tools::SynthOptions());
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
    ZEVO::Core::CTempFolder configuration{"bench_beat_selection_config."};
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

    // As the program ends: the window, then the bus, which takes every page off; the pages last.
    ~Window()
    {
        std::vector<ZEVO::Framework::CGraphicModule*> pages;
        for (ZEVO::Framework::CPaneView* pane : {frame->GetLeftPane(), frame->GetRightPane()})
            if (pane && pane->GetTab())
                for (ZEVO::Framework::CGraphicModule* page : pane->GetTab()->GetPages())
                    pages.push_back(page);
        frame.reset();
        bus.reset();
        for (ZEVO::Framework::CGraphicModule* page : pages)
            delete page;
    }
};

void BM_BeatSelection(benchmark::State& state)
{
    const bool day = state.range(0) != 0;
    const std::string name = day ? "day" : "10 s";
    const std::string path = RecordingFile(day);
    auto* pool = PoolOpen::Pool();
    for (auto _ : state) {
        // Every page and row made anew for each file; the pages outlive the window, as in the program.
        auto window = std::make_unique<Window>();
        const auto opening = std::chrono::steady_clock::now();
        ZEVO::CECGDocument* document = pool->GetLoadedDocument(path, true);
        std::fprintf(stderr, "%s: opened in %.1f s\n", name.c_str(),
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - opening).count());
        auto* tree = window->frame->findChild<QTreeView*>(QStringLiteral("TREECTRL"));
        ZEVO::Graphics::CExternalView* view = nullptr; // the graphics page's
        for (QWidget* widget : window->frame->findChildren<QWidget*>(QStringLiteral("Base ECG View")))
            if (!view)
                view = dynamic_cast<ZEVO::Graphics::CExternalView*>(widget);
        if (!document || document->empty() || !tree || !view) {
            state.SkipWithError("the window or the recording is not as expected");
            return;
        }
        // Examinations, trial, site, subject, visit, recording, annotation set: each the first row.
        const QAbstractItemModel* model = tree->model();
        QModelIndex row = model->index(0, 0);
        QModelIndex recording;
        for (int depth = 0; depth < 6; ++depth) {
            tree->expand(row);
            QApplication::processEvents();
            row = model->index(0, 0, row);
            if (depth == 4)
                recording = row;
        }
        const QModelIndex set = row;
        tree->setCurrentIndex(recording);
        const std::size_t leads = document->front()->size();
        const auto waiting = std::chrono::steady_clock::now();
        while (view->Summaries().size() < leads && std::chrono::steady_clock::now() - waiting < std::chrono::minutes(5)) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::fprintf(stderr, "%s: %zu of %zu leads summarised in %.1f s\n", name.c_str(), view->Summaries().size(), leads,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - waiting).count());
        tree->setCurrentIndex(set);
        tree->expand(set);
        QApplication::processEvents();
        std::vector<QModelIndex> beats;
        for (int k = 0; k < model->rowCount(set); ++k)
            if (model->hasChildren(model->index(k, 0, set)))
                beats.push_back(model->index(k, 0, set));
        if (beats.size() < 8) {
            state.SkipWithError("the set holds too few beats");
            return;
        }
        const std::size_t last = beats.size() - 1;
        const auto click = [tree](const QModelIndex& at) {
            tree->scrollTo(at);
            QApplication::processEvents();
            return [tree, at] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(at).center()); };
        };
        // The first of each action shows its rows and settles the caches; it is not counted.
        std::map<std::string, std::vector<double>> times;
        for (int round = 0; round < 17; ++round) {
            tree->setCurrentIndex(beats[last - 5 + static_cast<std::size_t>(round % 2)]);
            if (round > 0)
                times["Down"].push_back(GuiSeconds([tree] { QTest::keyClick(tree, Qt::Key_Down); }));
        }
        int moves = 0; // presses of the last round that selected another row
        for (int round = 0; round < 4; ++round) {
            tree->setCurrentIndex(beats[beats.size() / 2 - static_cast<std::size_t>(round)]);
            moves = 0;
            const double seconds = GuiSeconds([tree, &moves] {
                for (int k = 0; k < 20; ++k) {
                    const QModelIndex before = tree->currentIndex();
                    QTest::keyClick(tree, Qt::Key_PageDown);
                    QApplication::processEvents();
                    moves += tree->currentIndex() != before;
                }
            });
            if (round > 0)
                times["Page Down x20"].push_back(seconds);
        }
        Moves()[name] = moves;
        for (int round = 0; round < 10; ++round) {
            const auto act = click(beats[last - 2 - static_cast<std::size_t>(round % 2)]);
            const double seconds = GuiSeconds(act);
            if (round > 0)
                times["beat click"].push_back(seconds);
        }
        if (day) {
            // The window as the click leaves it, then with the strips moved to the recording's
            // end, where the selected beat is shaded.
            QDir().mkpath(SCREENSHOT_DIR);
            window->frame->grab().save(QStringLiteral(SCREENSHOT_DIR "/beat_selection_day_long_beat_near_the_end.png"));
            if (auto* bar = view->findChild<QScrollBar*>(QStringLiteral("32799"))) {
                bar->triggerAction(QAbstractSlider::SliderToMaximum);
                QApplication::processEvents();
                window->frame->grab().save(
                    QStringLiteral(SCREENSHOT_DIR "/beat_selection_day_long_beat_near_the_end_at_the_end.png"));
                bar->triggerAction(QAbstractSlider::SliderToMinimum);
                QApplication::processEvents();
            }
        }
        for (int round = 0; round < 10; ++round) {
            tree->setCurrentIndex(beats[last - 2 - static_cast<std::size_t>(round % 2)]);
            QApplication::processEvents();
            const double seconds = GuiSeconds(click(recording));
            if (round > 0)
                times["re-select"].push_back(seconds);
        }
        for (const char* action : Actions) {
            const double milliseconds = Median(times[action]) * 1e3;
            Figures()[name][action] = milliseconds;
            state.counters[action] = milliseconds;
        }
        state.counters["beats"] = static_cast<double>(beats.size());
        window.reset();
        pool->CloseAllDocuments(false);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_BeatSelection)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = RunGuiBenchmarks(argc, argv);
    const auto& figures = Figures();
    if (figures.count("10 s") && figures.count("day"))
        for (const char* action : Actions) {
            const double shortOne = figures.at("10 s").at(action), longOne = figures.at("day").at(action);
            char what[160];
            if (std::string(action) == "Page Down x20") {
                // The 10 s set's rows fit in one page: there one press selects the last beat and the
                // other 19 change nothing, while on the day each press selects another beat and
                // brings its page into view. The 20 together compare 20 selections with one; what
                // a press costs the user is a selection, so a press that selects a beat on the day
                // is held to a Down (one selection) on the 10 s set. When no press selected a beat,
                // Page Down does not work on the day: the goal is not met.
                const int moved = Moves()["day"];
                const double perPress = moved > 0 ? longOne / moved : std::numeric_limits<double>::infinity();
                std::snprintf(what, sizeof what,
                              "Page Down, GUI thread: day %.2f ms a press that selects a beat (%d of 20) against a "
                              "Down on 10 s %.2f ms",
                              perPress, moved, figures.at("10 s").at("Down"));
                BenchGoals::AtMost(what, perPress / figures.at("10 s").at("Down"), Goal);
                continue;
            }
            std::snprintf(what, sizeof what, "%s, GUI thread: day %.2f ms against 10 s %.2f ms", action, longOne,
                          shortOne);
            BenchGoals::AtMost(what, longOne / shortOne, Goal);
        }
    BenchGoals::Print();
    return result;
}
