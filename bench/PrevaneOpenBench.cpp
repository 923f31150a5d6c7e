// Opening GE MUSE resting-ECG XML files of 10 s, 5 min and 1 h (8 leads at 500 Hz, Base64, with a
// median beat) through the kernel and the document pool, against one bare libxml2 tree of the same
// file (goal for 1 h: within 2x, for repeat opens and for the first open of a fresh process against
// a bare tree made in a fresh process) and one bare Xerces SAX2 pass, with the peak memory of the
// open over its 16-bit samples and the file's size (goal for 1 h: within 1.5x) and the bytes an
// open reads over the file's size (goal for 1 h: at most two reads).
#include "Lib-PluginSystem/InputPlugins/Prevane/tests/MuseFixture.h"

#include "bench/PoolOpen.h"

#include <fstream>
#include <map>
#include <string>

namespace {

constexpr int SampleRate = 500;

const std::string& Recording(int seconds)
{
    static std::map<int, std::string> paths;
    std::string& path = paths[seconds];
    if (path.empty()) {
        ZEVO::Prevane::Tests::MuseOptions options;
        options.rhythmSamples = seconds * SampleRate;
        path = (PoolOpen::ScratchFolder("bench_prevane_open") / ("muse_8lead_" + std::to_string(seconds) + "s.xml")).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << ZEVO::Prevane::Tests::MuseXml(options);
    }
    return path;
}

void OpenThroughPool(benchmark::State& state)
{
    const auto seconds = static_cast<int>(state.range(0));
    PoolOpen::OpenRecording(state, Recording(seconds), "MUSE", seconds, SampleRate, 12);
}

BENCHMARK(OpenThroughPool)->Arg(10)->Arg(300)->Arg(3600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN_WITH_GOALS();
