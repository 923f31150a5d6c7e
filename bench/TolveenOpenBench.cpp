// Opening a 24 h 3-lead Mortara Holter export through the kernel and the document pool
// (goals: at least 100 MB of file per second on one core, peak memory at most 1.5x the 16-bit
// samples the file holds).
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/InputPlugins/Tolveen/tests/MortaraFixtures.h"
#include "core/Folders.h"
#include "ecgmodel/CECGDocument.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Recording {
    std::string path;
    double megabytes = 0.0;
    double sampleBytes = 0.0;
};

const Recording& Holter()
{
    static const Recording recording = [] {
        ZEVO::Tolveen::Fixtures::MortaraOptions options;
        options.holter = true;
        options.sampleRate = 200;
        options.samplesPerLead = 24LL * 3600 * options.sampleRate;
        Recording file;
        file.path = (std::filesystem::temp_directory_path() / "bench_mortara_holter_3lead_24h.xml").string();
        {
            std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
            ZEVO::Tolveen::Fixtures::WriteMortaraXml(options, out);
        }
        file.megabytes = std::filesystem::file_size(file.path) / (1024.0 * 1024.0);
        file.sampleBytes = 3.0 * 2.0 * static_cast<double>(options.samplesPerLead);
        return file;
    }();
    return recording;
}

void LoadPluginsOnce()
{
    static const bool loaded = [] {
        std::string folder;
        ZEVO::Core::GetModuleDir(nullptr, folder);
        ZEVO::PluginSystem::CKernel::Instance()->LoadPlugins(folder + "/Plugins", ".so", false);
        return true;
    }();
    (void)loaded;
}

long StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    return 0;
}

void OpenHolterThroughPool(benchmark::State& state)
{
    const Recording& file = Holter();
    LoadPluginsOnce();
    auto* pool = ZEVO::PluginSystem::CDocumentPool::Instance();
    double total = 0.0;
    double peak = 0.0;
    for (auto _ : state) {
        malloc_trim(0);
        const long before = StatusKilobytes("VmRSS");
        std::ofstream("/proc/self/clear_refs") << "5"; // VmHWM counts from here
        const auto start = std::chrono::steady_clock::now();
        ZEVO::CECGDocument* document = pool->GetLoadedDocument(file.path, false);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!document || document->empty() || document->front()->size() != 3)
            state.SkipWithError("the Holter file did not open with its three leads");
        peak = std::max(peak, (StatusKilobytes("VmHWM") - before) * 1024.0);
        state.SetIterationTime(seconds);
        total += seconds;
        pool->CloseAllDocuments(false);
    }
    const double perOpen = total / static_cast<double>(state.iterations());
    state.counters["MB_per_s"] = file.megabytes / perOpen;
    state.counters["peak_x_samples"] = peak / file.sampleBytes;
    state.counters["MB"] = file.megabytes;
}

BENCHMARK(OpenHolterThroughPool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
