// Opening a 24 h 3-lead Mortara Holter export through the kernel and the document pool, as a
// multiple of one bare Xerces SAX2 pass over the same file (goal: within 1.3x, also for the first
// open of a fresh process against a pass in a fresh process), with the peak memory of the open over
// its 16-bit samples (goal: within 1.3x).
#include "Lib-PluginSystem/InputPlugins/Tolveen/tests/MortaraFixtures.h"

#include "bench/PoolOpen.h"

#include <fstream>
#include <string>

namespace {

const std::string& Holter()
{
    static const std::string path = [] {
        ZEVO::Tolveen::Fixtures::MortaraOptions options;
        options.holter = true;
        options.sampleRate = 200;
        options.samplesPerLead = 24LL * 3600 * options.sampleRate;
        const std::string file = (PoolOpen::ScratchFolder("bench_tolveen_open") / "holter_3lead_24h.xml").string();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        ZEVO::Tolveen::Fixtures::WriteMortaraXml(options, out);
        return file;
    }();
    return path;
}

void OpenHolterThroughPool(benchmark::State& state)
{
    PoolOpen::OpenGoals goals;
    goals.name = "Mortara Holter 3 leads 24 h";
    goals.xBareSax2 = 1.3;
    goals.peakXSamples = 1.3;
    PoolOpen::OpenThroughPool(
        state, Holter(), [](const ZEVO::CECGDocument& document) { return !document.empty() && document.front()->size() == 3; },
        goals);
}

BENCHMARK(OpenHolterThroughPool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN_WITH_GOALS();
