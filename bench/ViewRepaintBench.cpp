// Repainting the ECG view: the cost follows what is visible, not the recording's length.
//
// Time per repaint of a 1920 x 1080 view (toolbar, panels, calipers): a 12-lead 10 s recording;
// one caliper drag step (the mouse moves the time caliper's second grip, the overlay and the strips
// under the old and new caliper repaint); a 3-lead 10 s recording and a 3-lead 24 h Holter recording
// at 200 Hz scrolled one screen per step (goal: the 24 h step costs no more than 2x the 10 s repaint).
//
// At one zoom (5 s a screen) on a 12-lead 10 s view at 500 Hz and a 3-lead 24 h Holter view at
// 200 Hz: the repaint of the rectangle a caliper covers (goal: under 2 ms, whatever the number of
// leads and the recording's length) and the full repaint after a scroll of one screen (goal: under
// 16 ms). The figures are printed against their goals after the run.

#include "graphics/view/CExternalView.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include "bench/GuiBenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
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

// One screen further through the day per step, wrapping at its end.
void ScrollDay(benchmark::State& state)
{
    const auto ecg = Recording(3, 86400.0, 200);
    const auto view = View(ecg.get(), 3);
    auto* bar = view->findChild<QScrollBar*>(QStringLiteral("32799"));
    if (!bar || bar->maximum() <= 0) {
        state.SkipWithError("the view offers no horizontal scrolling");
        return;
    }
    for (auto _ : state) {
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        benchmark::DoNotOptimize(view->grab());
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

// One screen further per step (wrapping at the end), then the whole view repainted.
void RepaintAfterScroll(benchmark::State& state, const char* name, int leads, double seconds, int rate)
{
    const auto ecg = Recording(leads, seconds, rate);
    const auto view = GoalView(ecg.get(), leads);
    auto* bar = view->findChild<QScrollBar*>(QStringLiteral("32799"));
    if (!bar || bar->maximum() <= 0) {
        state.SkipWithError("the view offers no horizontal scrolling");
        return;
    }
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bar->setValue(bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        benchmark::DoNotOptimize(view->grab());
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    Figures()[name] = {total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())), 16.0};
}
BENCHMARK_CAPTURE(RepaintAfterScroll, TwelveLeadsTenSeconds, "full repaint after a scroll, 12 leads 10 s", 12, 10.0, 500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RepaintAfterScroll, HolterDay, "full repaint after a scroll, 3 leads 24 h", 3, 86400.0, 200)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const int result = RunGuiBenchmarks(argc, argv);
    if (!Figures().empty()) {
        std::printf("\nRepaint goals (1920 x 1080 view, 5 s a screen):\n");
        for (const auto& [name, figure] : Figures())
            std::printf("  %-45s %8.3f ms   goal < %4.1f ms   %s\n", name.c_str(), figure.milliseconds, figure.goal,
                        figure.milliseconds < figure.goal ? "met" : "NOT MET");
    }
    return result;
}
