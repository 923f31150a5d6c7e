// Opening a GE CardioSoft export with an hour of 12-channel full disclosure through the kernel and
// the document pool, as a multiple of one bare Xerces SAX2 pass over the same file (goal: within
// 1.5x), with the peak memory of the open over its 16-bit samples (goal: within 1.3x). Beside the
// plain file, two that the waveform filter must follow too: samples separated by character
// references, and a comment among the full-disclosure samples. Shorter plain files show how the
// cost grows with the length: 5 and 20 minutes (whose leads, of 0.3 and 1.2 MB, fill no large
// page of memory each, and share them).
#include "Lib-PluginSystem/InputPlugins/Corthane/tests/CardioSoftFixtures.h"

#include "bench/PoolOpen.h"

#include <fstream>
#include <string>

namespace {

// 12 leads of strip data and a median, and seconds (an hour unless told) of 12-channel full
// disclosure at 500 Hz.
std::string FullDisclosure(const char* name, const char* separator, const char* comment, int seconds = 3600)
{
    ZEVO::Corthane::Fixtures::CardioSoftOptions options;
    options.fullDisclosureLeads = options.stripLeads;
    options.fullDisclosureSeconds = seconds;
    options.separator = separator;
    options.fullDisclosureComment = comment;
    const std::string file = (PoolOpen::ScratchFolder("bench_corthane_open") / name).string();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    ZEVO::Corthane::Fixtures::WriteCardioSoftXml(options, out);
    return file;
}

void OpenThroughPool(benchmark::State& state, const std::string& path)
{
    PoolOpen::OpenGoals goals;
    goals.name = "CardioSoft " + std::filesystem::path(path).stem().string();
    goals.xBareSax2 = 1.5;
    goals.peakXSamples = 1.3;
    PoolOpen::OpenThroughPool(
        state, path, [](const ZEVO::CECGDocument& document) { return !document.empty() && document.front()->size() == 24; },
        goals);
}

void OpenFullDisclosureThroughPool(benchmark::State& state)
{
    static const std::string path = FullDisclosure("full_disclosure_12ch_1h.xml", ",", nullptr);
    OpenThroughPool(state, path);
}

void OpenFullDisclosureSeparatedByReferencesThroughPool(benchmark::State& state)
{
    static const std::string path = FullDisclosure("full_disclosure_12ch_1h_references.xml", "&#32;", nullptr);
    OpenThroughPool(state, path);
}

void OpenFullDisclosureWithACommentThroughPool(benchmark::State& state)
{
    static const std::string path = FullDisclosure("full_disclosure_12ch_1h_comment.xml", ",", "<!-- pause -->");
    OpenThroughPool(state, path);
}

void OpenFullDisclosureOf5MinutesThroughPool(benchmark::State& state)
{
    static const std::string path = FullDisclosure("full_disclosure_12ch_5min.xml", ",", nullptr, 300);
    OpenThroughPool(state, path);
}

void OpenFullDisclosureOf20MinutesThroughPool(benchmark::State& state)
{
    static const std::string path = FullDisclosure("full_disclosure_12ch_20min.xml", ",", nullptr, 1200);
    OpenThroughPool(state, path);
}

BENCHMARK(OpenFullDisclosureThroughPool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenFullDisclosureSeparatedByReferencesThroughPool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenFullDisclosureWithACommentThroughPool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenFullDisclosureOf5MinutesThroughPool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenFullDisclosureOf20MinutesThroughPool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN_WITH_GOALS();
