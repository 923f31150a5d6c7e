// Opening a GE CardioSoft export with an hour of 12-channel full disclosure through the kernel and
// the document pool, as a multiple of one bare Xerces SAX2 pass over the same file (goal: within
// 1.3x), with the peak memory of the open over its 16-bit samples (goal: within 1.3x).
#include "Lib-PluginSystem/InputPlugins/Corthane/tests/CardioSoftFixtures.h"

#include "bench/PoolOpen.h"

#include <fstream>
#include <string>

namespace {

// 12 leads of strip data and a median, and an hour of 12-channel full disclosure at 500 Hz.
const std::string& FullDisclosure()
{
    static const std::string path = [] {
        ZEVO::Corthane::Fixtures::CardioSoftOptions options;
        options.fullDisclosureLeads = options.stripLeads;
        options.fullDisclosureSeconds = 3600;
        const std::string file =
            (PoolOpen::ScratchFolder("bench_corthane_open") / "full_disclosure_12ch_1h.xml").string();
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        ZEVO::Corthane::Fixtures::WriteCardioSoftXml(options, out);
        return file;
    }();
    return path;
}

void OpenFullDisclosureThroughPool(benchmark::State& state)
{
    PoolOpen::OpenThroughPool(state, FullDisclosure(), [](const ZEVO::CECGDocument& document) {
        return !document.empty() && document.front()->size() == 24;
    });
}

BENCHMARK(OpenFullDisclosureThroughPool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
