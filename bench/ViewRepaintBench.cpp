// Repainting the ECG view: the cost follows what is visible, not the recording's length.
//
// Time per repaint of a 1920 x 1080 view (toolbar, panels, calipers): a 12-lead 10 s recording;
// one caliper drag step (the mouse moves the time caliper's second grip, the overlay and the strips
// under the old and new caliper repaint); a 3-lead 10 s recording and a 3-lead 24 h Holter recording
// at 200 Hz scrolled one screen per step (goal: the 24 h step costs no more than 2x the 10 s repaint
// drawn after each step).
//
// At one zoom (5 s a screen) on a 12-lead 10 s view at 500 Hz and a 3-lead 24 h Holter view at
// 200 Hz: the repaint of the rectangle a caliper covers (goal: under 2 ms, whatever the number of
// leads and the recording's length) and the full repaint after a scroll of one screen (goal: under
// 16 ms, one frame). On the 12-lead view that repaint is held as well to its bare reference,
// drawn after each step in the same loop (see BareView): a new picture of the view's size filled
// white, the paper's lines, the polylines the panels stroked and the view's scroll bar painted by
// Qt's style (goal: within 1.6x, the median of the steps' ratios; measured 1.18 to 1.43x). The scroll bar is on both sides because its cost is Qt's and
// the machine's, not the view's: Qt hands its long edges to its thread pool in dozens of small
// parts, and the wait for idle threads to wake is most of it (here about 1.8 ms for 0.1 ms of
// pixels, how much depending on the machine). Beside the reference the view paints
// the rest of its frame (toolbar, time ruler, caliper overlay) and its panels' own fills, and
// works out the polylines of the new screen: about 0.9x the bare lines, so the figure is near 1.9x
// where the bar costs nothing and nearer 1x the more the bar costs.
//
// A page to the right on a 12-lead 24 h recording at 500 Hz with the wave boundaries of
// every beat, against the same on 10 s made right before it (goal: within 1.5x, the median of the
// pairs' ratios).
//
// The whole of a 12-lead day at 500 Hz on one 1920 x 1080 screen, with the wave boundaries of
// every beat (some 300,000 marks, a hundred and more on each pixel column) and without annotations:
// the paint that follows the seconds combo's choice of the day's length (goal: 250 ms each).
// The figures are printed against their goals after the run.

#include "graphics/view/CExternalView.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include "bench/BareDrawing.h"
#include "bench/Goals.h"
#include "bench/GuiBenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPolygon>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using ZEVO::Graphics::CExternalView;

// leadCount leads (3: I, II, III of the synthetic twelve) of the given seconds at rate, built by
// repeating ten synthetic seconds.
std::unique_ptr<ZEVO::CECG> Recording(int leadCount, double seconds, int rate)
{
    ZEVO::Tools::SynthOptions options;
    options.sampleRate = rate;
    const auto block = ZEVO::Tools::SynthesizeLeads(options);
    const auto repeats = static_cast<std::size_t>(seconds / 10.0);
    auto ecg = std::make_unique<ZEVO::CECG>();
    for (int k = 0; k < leadCount; ++k) {
        const std::vector<short>& ten = block[static_cast<std::size_t>(k)];
        std::vector<short>& samples =
            ecg->AddChannel(ZEVO::CLeadID(static_cast<ZEVO::LeadSpecification::LEAD_SPECIFICATION>(5 + k), ""), 400,
                            static_cast<unsigned>(rate), 0)
                ->m_samples;
        samples.reserve(ten.size() * repeats);
        for (std::size_t r = 0; r < repeats; ++r)
            samples.insert(samples.end(), ten.begin(), ten.end());
    }
    return ecg;
}

// Wave boundaries of every beat at 72 a minute, as a day-long file's annotation set holds them:
// a beat holding its P, QRS and T waves, of no particular lead.
void AnnotateBeats(ZEVO::CECG& ecg, double seconds, int rate)
{
    ZEVO::CECGAnnotationSet* set = ecg.AddAnnotationSet();
    using ZEVO::AnnotationMode::BEAT;
    using ZEVO::AnnotationMode::WAVE;
    for (double peak = 0.4; peak + 0.45 < seconds; peak += 60.0 / 72.0) {
        // Straight into the tree: finding the parent by its pointer walks the whole set.
        const auto beat = set->insert(set->end(), std::make_shared<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(BEAT, "N")));
        for (const auto& [label, onset, offset] : {std::tuple{"P", -0.2, -0.1}, std::tuple{"QRS", -0.05, 0.05},
                                                   std::tuple{"T", 0.07, 0.42}}) {
            auto wave = std::make_shared<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(WAVE, label));
            wave->x1 = static_cast<float>((peak + onset) * rate);
            wave->x2 = static_cast<float>((peak + offset) * rate);
            set->append_child(beat, wave);
        }
    }
}

std::unique_ptr<CExternalView> View(ZEVO::CECG* ecg, int leads, float secondsPerScreen = 10.0f)
{
    auto view = std::make_unique<CExternalView>();
    view->resize(1920, 1080);
    view->DisplayOptionsRhythm.LeadPerColumn = leads;
    view->DisplayOptionsRhythm.SecondsPerLead = secondsPerScreen;
    view->show();
    view->Display(ecg, true);
    QApplication::processEvents(); // shown and mapped: repaint() paints at once
    view->grab(); // the first paint lays out and builds the summaries' pictures
    return view;
}

void Repaint(benchmark::State& state, int leads, double seconds, int rate)
{
    const auto ecg = Recording(leads, seconds, rate);
    const auto view = View(ecg.get(), leads);
    for (auto _ : state)
        benchmark::DoNotOptimize(view->grab());
    state.counters["repaints/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(Repaint, TwelveLeadsTenSeconds, 12, 10.0, 500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Repaint, ThreeLeadsTenSeconds, 3, 10.0, 200)->Unit(benchmark::kMillisecond);

// The view's horizontal scroll bar; null, the run skipped, when the view offers no scrolling.
QScrollBar* HorizontalBar(benchmark::State& state, const CExternalView& view)
{
    auto* bar = view.findChild<QScrollBar*>(QStringLiteral("32799"));
    if (!bar || bar->maximum() <= 0) {
        state.SkipWithError("the view offers no horizontal scrolling");
        return nullptr;
    }
    return bar;
}

// Milliseconds of one step of one screen further (wrapping at the end), the whole view repainted.
double ScrollStep(QScrollBar& bar, CExternalView& view)
{
    const auto start = std::chrono::steady_clock::now();
    bar.setValue(bar.value() + bar.pageStep() > bar.maximum() ? 0 : bar.value() + bar.pageStep());
    benchmark::DoNotOptimize(view.grab());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The 3-lead day's steps and the 3-lead 10 s repaints drawn after each of them.
BenchGoals::Pairs& DayStepPairs()
{
    static BenchGoals::Pairs pairs;
    return pairs;
}

// One screen further through the day per step, wrapping at its end; after each step, outside the
// row's time, a repaint of the 3-lead 10 s view, the step's reference.
void ScrollDay(benchmark::State& state)
{
    const auto ecg = Recording(3, 86400.0, 200);
    const auto view = View(ecg.get(), 3);
    const auto shortEcg = Recording(3, 10.0, 200);
    const auto shortView = View(shortEcg.get(), 3);
    QScrollBar* bar = HorizontalBar(state, *view);
    if (!bar)
        return;
    for (auto _ : state) {
        const double step = ScrollStep(*bar, *view);
        state.PauseTiming();
        const auto referenceStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(shortView->grab());
        DayStepPairs().Add(step, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - referenceStart).count());
        state.ResumeTiming();
    }
}
BENCHMARK(ScrollDay)->Unit(benchmark::kMillisecond);

// The mouse moves the time caliper's second grip back and forth by 40 pixels.
void CaliperDragStep(benchmark::State& state)
{
    const auto ecg = Recording(12, 10.0, 500);
    const auto view = View(ecg.get(), 12);
    view->CreateMeasureCalipers(1);
    view->grab();
    ZEVO::Graphics::CCalipers* overlay = view->Calipers;
    const QPoint grip = overlay->m_time->GetGeometry().grip2.center();
    overlay->ButtonDown(overlay->mapToGlobal(grip));
    bool out = true;
    for (auto _ : state) {
        overlay->MouseMove(overlay->mapToGlobal(grip + QPoint(out ? 40 : 0, 0)));
        out = !out;
        QApplication::processEvents(); // the repaints the move asked for
    }
    overlay->ButtonUp(overlay->mapToGlobal(grip));
}
BENCHMARK(CaliperDragStep)->Unit(benchmark::kMillisecond);

// Milliseconds per repaint of the goal benchmarks, by name, with the goal, for the summary.
struct Figure {
    double milliseconds = 0.0;
    double goal = 0.0;
};
std::map<std::string, Figure>& Figures()
{
    static std::map<std::string, Figure> figures;
    return figures;
}

// Milliseconds of one paint of the whole day on one screen, by what it shows.
std::map<std::string, double>& WholeDayFigures()
{
    static std::map<std::string, double> figures;
    return figures;
}

// The repaints after a scroll and their bare references, step by step, by the repaint's name.
std::map<std::string, BenchGoals::Pairs>& BarePairs()
{
    static std::map<std::string, BenchGoals::Pairs> pairs;
    return pairs;
}

// Milliseconds of the bare strokes of the repaints after a scroll, by the repaint's name.
std::map<std::string, double>& BareFigures()
{
    static std::map<std::string, double> figures;
    return figures;
}

// A view at 5 s a screen, its time caliper on.
std::unique_ptr<CExternalView> GoalView(ZEVO::CECG* ecg, int leads)
{
    auto view = View(ecg, leads, 5.0f);
    view->CreateMeasureCalipers(1);
    view->grab();
    return view;
}

// The view's rectangle the time caliper covers, as a drag step repaints it.
QRect CaliperRectangle(const CExternalView& view)
{
    const auto g = view.Calipers->m_time->GetGeometry();
    QRect extent = g.grip1 | g.grip2 | g.handle | g.label;
    for (const QPoint* line : {g.arm1, g.arm2, g.line, g.connector})
        extent |= QRect(line[0], line[1]).normalized();
    return extent.adjusted(-2, -2, 2, 2).translated(view.Calipers->pos());
}

void CaliperRepaint(benchmark::State& state, const char* name, int leads, double seconds, int rate)
{
    const auto ecg = Recording(leads, seconds, rate);
    const auto view = GoalView(ecg.get(), leads);
    const QRect area = CaliperRectangle(*view);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(view->grab(area)); // paints the rectangle, the panels beneath it included
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["width_px"] = area.width();
    state.counters["height_px"] = area.height();
    Figures()[name] = {total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())), 2.0};
}
BENCHMARK_CAPTURE(CaliperRepaint, TwelveLeadsTenSeconds, "caliper repaint, 12 leads 10 s", 12, 10.0, 500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CaliperRepaint, HolterDay, "caliper repaint, 3 leads 24 h", 3, 86400.0, 200)
    ->Unit(benchmark::kMillisecond);

// What the view's column panels put down, in the view's pixels: where their paper lies and the
// polylines they keep from their last paint.
struct ViewLines {
    std::vector<QRect> papers;
    std::vector<QPolygon> lines;
};

ViewLines KeptLines(const CExternalView& view)
{
    ViewLines kept;
    for (const QWidget* child : view.findChildren<QWidget*>()) {
        // The panel class declares no meta-object of its own: qobject_cast would take any widget.
        const auto* panel = dynamic_cast<const ZEVO::Graphics::CInternalView*>(child);
        if (!panel || !panel->isVisible() || panel->Kind() < ZEVO::Graphics::COLUMN_1 ||
            panel->Kind() > ZEVO::Graphics::COLUMN_4)
            continue;
        kept.papers.push_back(panel->geometry());
        for (std::size_t lead = 0; lead < panel->Leads.size(); ++lead)
            if (const auto* polylines = panel->KeptPolylines(lead))
                for (const QPolygon& line : polylines->lines)
                    kept.lines.push_back(line.translated(panel->pos()));
    }
    return kept;
}

// The bare reference of a view's picture (see bench/BareDrawing.h): a new picture of the view's
// size, as the view's own picture is, filled white, with the paper's lines (a line every thin
// grid distance across and down each column) and the kept polylines; then the view's own shown
// scroll bars painted by Qt over it where they stand. Milliseconds of each part.
struct BareTimes {
    double lines = 0.0; // the picture, its white, the paper's lines and the polylines
    double bars = 0.0;  // the scroll bars
};

BareTimes BareView(const CExternalView& view, const ViewLines& kept)
{
    const auto& options = view.DisplayOptions;
    const int columns = static_cast<int>(std::lround(options.SecondsPerLead * 1000.0 / view.GridOptions.GridXThin));
    const int rows = static_cast<int>(std::lround(ZEVO::Graphics::RowsPerColumn(options) * options.MilliVoltsPerLead *
                                                  1000.0 / view.GridOptions.GridYThin));
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    QPixmap picture(view.rect().size());
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (const QRect& paper : kept.papers)
        BareDrawing::PaperLines(painter, paper, columns, rows);
    BareDrawing::Polylines(painter, kept.lines);
    const auto linesEnd = Clock::now();
    // The bars cost what Qt's style and thread pool make them cost, whatever the view does (see
    // the top of this file): the view's repaint pays that, and so does its reference.
    for (QScrollBar* bar : view.findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
        if (bar->isVisible())
            bar->render(&painter, bar->pos());
    painter.end();
    const auto end = Clock::now();
    return {std::chrono::duration<double, std::milli>(linesEnd - start).count(),
            std::chrono::duration<double, std::milli>(end - linesEnd).count()};
}

// Milliseconds per step of one screen further (wrapping at the end) with the whole view
// repainted; negative when the view offers no horizontal scrolling (the run is then skipped).
// With bare, after each step its bare reference is drawn as well (see BareView), its mean
// milliseconds going there and each step with its reference to pairs.
double ScrolledRepaint(benchmark::State& state, CExternalView& view, double* bare = nullptr,
                       BenchGoals::Pairs* pairs = nullptr)
{
    QScrollBar* bar = HorizontalBar(state, view);
    if (!bar)
        return -1.0;
    double total = 0.0, segments = 0.0;
    BareTimes bareTotal;
    for (auto _ : state) {
        const double step = ScrollStep(*bar, view);
        total += step;
        if (bare) {
            state.PauseTiming(); // the row shows the view's steps alone
            const ViewLines kept = KeptLines(view);
            segments = BareDrawing::Segments(kept.lines);
            const BareTimes times = BareView(view, kept);
            bareTotal.lines += times.lines;
            bareTotal.bars += times.bars;
            if (pairs)
                pairs->Add(step, times.lines + times.bars);
            state.ResumeTiming();
        }
    }
    const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    if (bare) {
        *bare = (bareTotal.lines + bareTotal.bars) / iterations;
        state.counters["bare_ms"] = *bare;
        state.counters["bare_lines_ms"] = bareTotal.lines / iterations;
        state.counters["bare_bars_ms"] = bareTotal.bars / iterations;
        state.counters["segments"] = segments;
    }
    return total / iterations;
}

// With againstBare, the repaint is held to its bare reference as well (see BareView).
void RepaintAfterScroll(benchmark::State& state, const char* name, int leads, double seconds, int rate, bool againstBare)
{
    const auto ecg = Recording(leads, seconds, rate);
    const auto view = GoalView(ecg.get(), leads);
    double bare = 0.0;
    if (const double milliseconds =
            ScrolledRepaint(state, *view, againstBare ? &bare : nullptr, againstBare ? &BarePairs()[name] : nullptr);
        milliseconds >= 0.0) {
        Figures()[name] = {milliseconds, 16.0};
        if (againstBare)
            BareFigures()[name] = bare;
    }
}
BENCHMARK_CAPTURE(RepaintAfterScroll, TwelveLeadsTenSeconds, "full repaint after a scroll, 12 leads 10 s", 12, 10.0, 500,
                  true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RepaintAfterScroll, HolterDay, "full repaint after a scroll, 3 leads 24 h", 3, 86400.0, 200, false)
    ->Unit(benchmark::kMillisecond);

// A 12-lead recording of that many seconds at 500 Hz with the wave boundaries of every beat, in a
// view at 5 s a screen.
struct BeatsView {
    std::unique_ptr<ZEVO::CECG> ecg;
    std::unique_ptr<CExternalView> view;

    explicit BeatsView(double seconds) : ecg(Recording(12, seconds, 500))
    {
        AnnotateBeats(*ecg, seconds, 500);
        view = GoalView(ecg.get(), 12);
    }
};

// A page to the right on the 12-lead recording with beats: the 24 h recording against the 10 s one
// (goal: within 1.5x). On the 24 h recording each page is paired with one on the 10 s recording
// made before it, outside the row's time; both are built once, before the first.
void PageScroll(benchmark::State& state, double seconds)
{
    const BeatsView shown(seconds);
    if (shown.view->AnnotationOptions.empty()) {
        state.SkipWithError("the view shows no annotations");
        return;
    }
    if (seconds < 86400.0) {
        ScrolledRepaint(state, *shown.view);
        return;
    }
    const BeatsView reference(10.0);
    QScrollBar* bar = HorizontalBar(state, *shown.view);
    QScrollBar* referenceBar = HorizontalBar(state, *reference.view);
    if (!bar || !referenceBar)
        return;
    BenchGoals::Pairs pairs;
    const auto referenceStep = [&] { return ScrollStep(*referenceBar, *reference.view); };
    for (auto _ : state) {
        state.PauseTiming();
        const double before = referenceStep();
        state.ResumeTiming();
        pairs.Add(ScrollStep(*bar, *shown.view), before);
    }
    BenchGoals::CompletePairs(pairs, [&] {
        const double before = referenceStep();
        pairs.Add(ScrollStep(*bar, *shown.view), before);
    });
    BenchGoals::RatioAtMost("view, 12 leads with beats: page scroll, 24 h against 10 s", pairs, 1.5);
}
BENCHMARK_CAPTURE(PageScroll, TwelveLeadsTenSeconds, 10.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PageScroll, TwelveLeadsDay, 86400.0)->Unit(benchmark::kMillisecond);

// Waits (60 s at most) until the view holds a summary of each of its ECG's leads, as it does soon
// after a recording is shown; false when it does not.
bool SummariesReady(const CExternalView& view)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (view.Summaries().size() < view.ECG->size() && std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return view.Summaries().size() == view.ECG->size();
}

// The seconds combo's choice of that many seconds, as a click on its item makes it.
bool ChooseSeconds(CExternalView& view, float seconds)
{
    int item = 0;
    while (item < view.SecondsCombo->count() && view.SecondsCombo->itemData(item).toFloat() != seconds)
        ++item;
    if (item == view.SecondsCombo->count())
        return false;
    view.SecondsCombo->setCurrentIndex(item);
    emit view.SecondsCombo->activated(item);
    return true;
}

// The whole of a 12-lead day at 500 Hz on one screen of the 1920 x 1080 view, with the wave
// boundaries of every beat or without annotations: the paint that follows the seconds combo's
// choice of the day's length (the traces' polylines and the annotations' marks worked out anew),
// after a paint at 10 s a screen outside the row's time. Milliseconds of the paint, of the window's
// thread's processor time as well (goal: 250 ms, one paint).
void WholeDay(benchmark::State& state, const char* name, bool annotated)
{
    const auto ecg = Recording(12, 86400.0, 500);
    if (annotated)
        AnnotateBeats(*ecg, 86400.0, 500);
    const auto view = View(ecg.get(), 12);
    if (!SummariesReady(*view)) {
        state.SkipWithError("the view built no summaries of the day's leads");
        return;
    }
    if (annotated && view->AnnotationOptions.empty()) {
        state.SkipWithError("the view shows no annotations");
        return;
    }
    const float day = view->DisplayOptions.SecondChoices.back();
    double total = 0.0, thread = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool back = ChooseSeconds(*view, 10.0f);
        benchmark::DoNotOptimize(view->grab());
        state.ResumeTiming();
        if (!back || !ChooseSeconds(*view, day)) {
            state.SkipWithError("the seconds combo offers no choice of 10 s or of the whole day");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const double threadStart = BenchGoals::ThreadSeconds();
        benchmark::DoNotOptimize(view->grab());
        thread += BenchGoals::ThreadSeconds() - threadStart;
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const auto iterations = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["thread_ms"] = thread * 1000.0 / iterations;
    WholeDayFigures()[name] = total / iterations;
}
BENCHMARK_CAPTURE(WholeDay, Annotated, "a day-long annotated 12-lead recording, the whole day on one screen: one paint",
                  true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(WholeDay, Plain, "a day-long 12-lead recording without annotations, the whole day on one screen: one paint",
                  false)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = RunGuiBenchmarks(argc, argv);
    if (!DayStepPairs().Empty())
        BenchGoals::RatioAtMost("view, 3 leads at 200 Hz: 24 h scroll step against 10 s repaint", DayStepPairs(), 2.0);
    for (const auto& [name, figure] : Figures())
        BenchGoals::AtMost("view at 5 s a screen: " + name, figure.milliseconds, figure.goal, " ms");
    for (const auto& [name, milliseconds] : WholeDayFigures())
        BenchGoals::AtMost("view: " + name, milliseconds, 250.0, " ms");
    for (const auto& [name, bare] : BareFigures()) {
        char line[96];
        std::snprintf(line, sizeof line, "view at 5 s a screen: that repaint, 12 leads, against bare (%.2f ms)", bare);
        if (bare > 0.0)
            BenchGoals::RatioAtMost(line, BarePairs()[name], 1.6);
    }
    return BenchGoals::Finish(result);
}
