// Opening the maker's zip containers (recognition, document, ECG) against one decrypt-and-inflate
// of the entry: a 10 s 12-lead recording and a 24 h 8-lead recording at 200 Hz, generated once.
// Goal: within 3x, for repeat opens and for the first open of a fresh process.
#include "Lib-PluginSystem/InputPlugins/Kulvane/CKulvaneECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneContainer.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/tests/ContainerWriter.h"

#include "bench/CScratchFolder.h"
#include "bench/FreshProcess.h"
#include "bench/Goals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using namespace ZEVO::Kulvane;

const BenchScratch::CScratchFolder& Folder()
{
    static const BenchScratch::CScratchFolder folder("kulvane-bench");
    static const bool ini = [] {
        std::ofstream(folder.File("Kulvane.ini")) << "[CONTAINER]\nPASSWORD=" << Tests::Password << "\n";
        SetKulvaneFolder(folder.Path());
        return true;
    }();
    (void)ini;
    return folder;
}

// 0: 10 s, 12 leads at 500 Hz; 1: 24 h, 8 leads at 200 Hz.
const std::string& Container(int which)
{
    static std::string paths[2];
    if (paths[which].empty()) {
        Tests::RecordingOptions options;
        if (which == 1) {
            options.channels = 8;
            options.rate = 200;
            options.median = 0;
            options.rhythm = 24 * 3600 * 200;
        }
        paths[which] = Folder().File(which == 0 ? "short.zevo" : "day.zevo");
        Tests::WriteArchive(paths[which], {{"ecg.bin", Tests::RecordingBytes(options)}});
    }
    return paths[which];
}

void BM_DecryptAndInflate(benchmark::State& state)
{
    const std::string& path = Container(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ExtractEntry(path, Tests::Password).size);
}

using Clock = std::chrono::steady_clock;

// Recognition, the document and its ECGs, in seconds.
double OpenOnce(CKulvaneECGManager& manager, const std::string& path)
{
    const auto start = Clock::now();
    if (!manager.CanOpenFile(path))
        throw std::runtime_error("not recognised");
    auto document = manager.CreateDocument(path, ZEVO::ProgressFunction());
    document->LoadECGs();
    benchmark::DoNotOptimize(document->size());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double DecryptAndInflateOnce(const std::string& path)
{
    const auto start = Clock::now();
    benchmark::DoNotOptimize(ExtractEntry(path, Tests::Password).size);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same, as the first of a fresh process; the password the INI file gives is set up first.
const bool FreshWorksOffered = BenchGoals::OfferFreshWork("open",
                                                          [](const std::string& path) {
                                                              Folder();
                                                              CKulvaneECGManager manager;
                                                              return OpenOnce(manager, path);
                                                          }) &&
                               BenchGoals::OfferFreshWork("decrypt and inflate", DecryptAndInflateOnce);

void BM_WholeOpen(benchmark::State& state)
{
    const std::string& path = Container(static_cast<int>(state.range(0)));
    CKulvaneECGManager manager;
    // Each open is measured against a decrypt-and-inflate of the entry just before it, untimed; a
    // row of fewer iterations than decide the goal is followed by untimed pairs.
    BenchGoals::Pairs pairs;
    const auto pair = [&] {
        const double bare = DecryptAndInflateOnce(path);
        const double open = OpenOnce(manager, path);
        pairs.Add(open, bare);
        return open;
    };
    try {
        BenchGoals::RunPairs(state, pairs, pair);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const std::string name = std::string("maker's container ") + (state.range(0) == 0 ? "10 s" : "24 h");
    state.counters["x_decrypt_inflate"] = pairs.Ratio();
    BenchGoals::RatioAtMost(name + ": open against one decrypt-and-inflate of its entry", pairs, 3.0);
    // The first open of a fresh process, against a decrypt-and-inflate in a fresh process.
    try {
        const BenchGoals::Pairs first = FreshProcess::Compare("open", "decrypt and inflate", path);
        state.counters["first_x_decrypt_inflate"] = first.Ratio();
        BenchGoals::RatioAtMost(name + ": first open of a fresh process against a fresh decrypt-and-inflate", first,
                                3.0);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(BM_DecryptAndInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeOpen)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN_WITH_GOALS();
