// Opening HL7 annotated-ECG files through the kernel and the document pool, per MB and as a
// multiple of one bare Xerces SAX2 pass over the same file (goal: within 2.5x), with the peak
// memory of the day-long open over its 16-bit samples; and the brief information of many files.
#include "Lib-PluginSystem/CDocumentPool.h"
#include "ecgmodel/CECGDocument.h"
#include "hl7model/CSecureSAX2Reader.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include "bench/BenchPlugins.h"
#include "bench/ProcessMemory.h"

#include <benchmark/benchmark.h>
#include <xercesc/sax2/DefaultHandler.hpp>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The files this run writes, in a folder of its own that goes when the run ends: runs started at
// the same time on one machine never read each other's half-written files.
const std::filesystem::path& ScratchFolder()
{
    struct Folder {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("bench_harnel_open." + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder()
        {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    };
    static const Folder folder;
    return folder.path;
}

struct Recording {
    std::string path;
    double megabytes = 0.0;
};

Recording Generate(const char* name, const ZEVO::Tools::SynthOptions& options)
{
    Recording recording;
    recording.path = (ScratchFolder() / name).string();
    {
        std::ofstream out(recording.path, std::ios::binary | std::ios::trunc);
        ZEVO::Tools::WriteSyntheticAecg(options, out);
    }
    recording.megabytes = std::filesystem::file_size(recording.path) / (1024.0 * 1024.0);
    return recording;
}

const Recording& Resting()
{
    static const Recording recording = Generate("bench_resting_12lead_10s.xml", ZEVO::Tools::SynthOptions{});
    return recording;
}

const Recording& Holter()
{
    static const Recording recording = [] {
        ZEVO::Tools::SynthOptions options;
        options.leadCount = 1;
        options.seconds = 24 * 3600.0;
        options.sampleRate = 200;
        options.annotations = false;
        options.median = false;
        return Generate("bench_holter_1lead_24h.xml", options);
    }();
    return recording;
}

double BareSaxSeconds(const std::string& path)
{
    CSecureSAX2Reader reader;
    xercesc::DefaultHandler handler;
    reader.Reader().setContentHandler(&handler);
    reader.Reader().setErrorHandler(&handler);
    const auto start = std::chrono::steady_clock::now();
    reader.ParseFile(path.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BareSax2Pass(benchmark::State& state, const Recording& (*recording)())
{
    const Recording& file = recording();
    double total = 0.0;
    for (auto _ : state) {
        const double seconds = BareSaxSeconds(file.path);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["ms_per_MB"] = 1000.0 * total / static_cast<double>(state.iterations()) / file.megabytes;
    state.counters["MB"] = file.megabytes;
}

// One open through the pool, timed; the document is closed again. With peakOverSamples, the open
// starts from a heap given back to the system, and the peak resident memory it adds over the
// document's 16-bit samples is set.
double OpenOnce(ZEVO::PluginSystem::CDocumentPool* pool, const std::string& path, benchmark::State& state,
                double* peakOverSamples = nullptr)
{
    long before = 0;
    if (peakOverSamples) {
        malloc_trim(0);
        before = BenchMemory::StatusKilobytes("VmRSS");
        BenchMemory::ResetPeakMemory();
    }
    const auto start = std::chrono::steady_clock::now();
    const ZEVO::CECGDocument* document = pool->GetLoadedDocument(path, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!document)
        state.SkipWithError("no document");
    else if (peakOverSamples && document->GetMemorySize() > 0)
        *peakOverSamples = (BenchMemory::StatusKilobytes("VmHWM") - before) * 1024.0 /
                           static_cast<double>(document->GetMemorySize());
    pool->CloseAllDocuments(false);
    return seconds;
}

// The timed opens run as the bare passes do, on the heap the process already holds; one open
// before them starts cold, from a heap given back to the system, for the peak memory
// (peak_x_samples) and its own time (cold_x_bare_SAX2).
void OpenThroughPool(benchmark::State& state, const Recording& (*recording)())
{
    const Recording& file = recording();
    BenchPlugins::LoadPluginsOnce();
    double bare = 0.0;
    for (int i = 0; i < 3; ++i)
        bare += BareSaxSeconds(file.path) / 3.0;
    auto* pool = ZEVO::PluginSystem::CDocumentPool::Instance();
    double peakOverSamples = 0.0;
    const double cold = OpenOnce(pool, file.path, state, &peakOverSamples);
    double total = 0.0;
    for (auto _ : state) {
        const double seconds = OpenOnce(pool, file.path, state);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["peak_x_samples"] = peakOverSamples;
    const double perOpen = total / static_cast<double>(state.iterations());
    state.counters["ms_per_MB"] = 1000.0 * perOpen / file.megabytes;
    state.counters["x_bare_SAX2"] = perOpen / bare;
    state.counters["cold_x_bare_SAX2"] = cold / bare;
    state.counters["MB"] = file.megabytes;
}

// Brief information of many resting files, as a study of them is listed: each file is checked and
// opened through the pool (recognition and header), never loaded. Goal: 2,000 files per second.
constexpr int BriefFiles = 1000;

const std::vector<std::string>& RestingFiles()
{
    static const std::vector<std::string> files = [] {
        const auto folder = ScratchFolder() / "brief";
        std::filesystem::create_directories(folder);
        std::ostringstream text;
        ZEVO::Tools::WriteSyntheticAecg(ZEVO::Tools::SynthOptions{}, text);
        std::vector<std::string> paths;
        for (int i = 0; i < BriefFiles; ++i) {
            paths.push_back((folder / ("resting_" + std::to_string(i) + ".xml")).string());
            std::ofstream(paths.back(), std::ios::binary | std::ios::trunc) << text.str();
        }
        return paths;
    }();
    return files;
}

void BriefInformation(benchmark::State& state)
{
    const auto& files = RestingFiles();
    BenchPlugins::LoadPluginsOnce();
    auto* pool = ZEVO::PluginSystem::CDocumentPool::Instance();
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& path : files)
            if (!pool->GetDocument(path, false))
                state.SkipWithError("no document");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        pool->CloseAllDocuments(false);
    }
    state.counters["files_per_s"] = static_cast<double>(files.size()) * static_cast<double>(state.iterations()) / total;
}

BENCHMARK_CAPTURE(BareSax2Pass, resting_12lead_10s, &Resting)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenThroughPool, resting_12lead_10s, &Resting)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareSax2Pass, holter_1lead_24h, &Holter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(OpenThroughPool, holter_1lead_24h, &Holter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BriefInformation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
