// Repainting the ECG view: the cost follows what is visible, not the recording's length.
//
// Time per repaint of a 1920 x 1080 view (toolbar, panels, calipers): a 12-lead 10 s recording;
// one caliper drag step (the mouse moves the time caliper's second grip, the overlay and the strips
// under the old and new caliper repaint); a 3-lead 10 s recording and a 3-lead 24 h Holter recording
// at 200 Hz scrolled one screen per step (goal: the 24 h step costs no more than 2x the 10 s repaint).

#include "graphics/CExternalView.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include "bench/GuiBenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <memory>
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

std::unique_ptr<CExternalView> View(ZEVO::CECG* ecg, int leads)
{
    auto view = std::make_unique<CExternalView>();
    view->resize(1920, 1080);
    view->DisplayOptionsRhythm.LeadPerColumn = leads;
    view->show();
    view->Display(ecg, true);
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

} // namespace

int main(int argc, char** argv)
{
    return RunGuiBenchmarks(argc, argv);
}
