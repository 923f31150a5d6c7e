// Opening the maker's zip containers (recognition, document, ECG) against one decrypt-and-inflate
// of the entry: a 10 s 12-lead recording and a 24 h 8-lead recording at 200 Hz, generated once.
#include "Lib-PluginSystem/InputPlugins/Kulvane/CKulvaneECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneContainer.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/tests/ContainerWriter.h"
#include "core/TempFiles.h"

#include "bench/Goals.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <fstream>

namespace {

using namespace ZEVO::Kulvane;

const ZEVO::Core::CTempFolder& Folder()
{
    static const ZEVO::Core::CTempFolder folder("kulvane-bench");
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

void BM_WholeOpen(benchmark::State& state)
{
    const std::string& path = Container(static_cast<int>(state.range(0)));
    CKulvaneECGManager manager;
    // Each open is measured against a decrypt-and-inflate of the entry just before it, untimed.
    double opens = 0.0, bares = 0.0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        state.PauseTiming();
        const auto bareStart = Clock::now();
        benchmark::DoNotOptimize(ExtractEntry(path, Tests::Password).size);
        bares += std::chrono::duration<double>(Clock::now() - bareStart).count();
        state.ResumeTiming();
        const auto start = Clock::now();
        if (!manager.CanOpenFile(path))
            state.SkipWithError("not recognised");
        auto document = manager.CreateDocument(path, ZEVO::ProgressFunction());
        document->LoadECGs();
        benchmark::DoNotOptimize(document->size());
        opens += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["x_decrypt_inflate"] = opens / bares;
    BenchGoals::AtMost(std::string("maker's container ") + (state.range(0) == 0 ? "10 s" : "24 h") +
                           ": open against one decrypt-and-inflate of its entry",
                       opens / bares, 3.0);
}

BENCHMARK(BM_DecryptAndInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN_WITH_GOALS();
