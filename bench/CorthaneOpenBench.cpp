// Opening a long GE CardioSoft full-disclosure export through the kernel and the document pool
// (goal: at least 100 MB of file per second on one core).
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/InputPlugins/Corthane/tests/CardioSoftFixtures.h"
#include "core/Folders.h"
#include "ecgmodel/CECGDocument.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Recording {
    std::string path;
    double megabytes = 0.0;
};

// 12 leads of strip data and a median, and 30 minutes of 3-channel full disclosure at 500 Hz.
const Recording& FullDisclosure()
{
    static const Recording recording = [] {
        ZEVO::Corthane::Fixtures::CardioSoftOptions options;
        options.fullDisclosureLeads = {"I", "II", "V5"};
        options.fullDisclosureSeconds = 30 * 60;
        Recording file;
        file.path = (std::filesystem::temp_directory_path() / "bench_cardiosoft_full_disclosure_30min.xml").string();
        {
            std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
            ZEVO::Corthane::Fixtures::WriteCardioSoftXml(options, out);
        }
        file.megabytes = std::filesystem::file_size(file.path) / (1024.0 * 1024.0);
        return file;
    }();
    return recording;
}

void OpenFullDisclosureThroughPool(benchmark::State& state)
{
    const Recording& file = FullDisclosure();
    static const bool loaded = [] {
        std::string folder;
        ZEVO::Core::GetModuleDir(nullptr, folder);
        ZEVO::PluginSystem::CKernel::Instance()->LoadPlugins(folder + "/Plugins", ".so", false);
        return true;
    }();
    (void)loaded;
    auto* pool = ZEVO::PluginSystem::CDocumentPool::Instance();
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ZEVO::CECGDocument* document = pool->GetLoadedDocument(file.path, false);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!document || document->empty() || document->front()->size() != 15)
            state.SkipWithError("the file did not open with its 12 strip and 3 full-disclosure leads");
        state.SetIterationTime(seconds);
        total += seconds;
        pool->CloseAllDocuments(false);
    }
    state.counters["MB_per_s"] = file.megabytes / (total / static_cast<double>(state.iterations()));
    state.counters["MB"] = file.megabytes;
}

BENCHMARK(OpenFullDisclosureThroughPool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
