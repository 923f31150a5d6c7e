// Opening the maker's zip containers (recognition, document, ECG) against one decrypt-and-inflate
// of the entry: a 10 s 12-lead recording and a 24 h 8-lead recording at 200 Hz, generated once.
#include "Lib-PluginSystem/InputPlugins/Kulvane/CKulvaneECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/KulvaneContainer.h"
#include "Lib-PluginSystem/InputPlugins/Kulvane/tests/ContainerWriter.h"
#include "core/TempFiles.h"

#include <benchmark/benchmark.h>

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
    for (auto _ : state) {
        if (!manager.CanOpenFile(path))
            state.SkipWithError("not recognised");
        auto document = manager.CreateDocument(path, ZEVO::ProgressFunction());
        document->LoadECGs();
        benchmark::DoNotOptimize(document->size());
    }
}

BENCHMARK(BM_DecryptAndInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeOpen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
