#pragma once

// What the benchmarks that open files through the kernel and the document pool share: the plugins
// built beside them loaded once, a scratch folder for the files they write, and opens timed
// against one bare Xerces SAX2 pass over the same file, in the same process.
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CKernel.h"
#include "core/Folders.h"
#include "core/TempFiles.h"
#include "core/tests/PlatformTestSupport.h"
#include "ecgmodel/CECGDocument.h"
#include "hl7model/CSecureSAX2Reader.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include "bench/ProcessMemory.h"

#include <benchmark/benchmark.h>
#include <xercesc/sax2/DefaultHandler.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

namespace PoolOpen {

// The document pool, with the plugins built beside the benchmark loaded into the kernel once.
inline ZEVO::PluginSystem::CDocumentPool* Pool()
{
    static const bool loaded = [] {
        std::string folder;
        ZEVO::Core::GetModuleDir(nullptr, folder);
        ZEVO::PluginSystem::CKernel::Instance()->LoadPlugins(folder + "/Plugins", ".so", false);
        return true;
    }();
    (void)loaded;
    return ZEVO::PluginSystem::CDocumentPool::Instance();
}

// The files a run writes, in a private folder of its own (named after the benchmark) that goes
// when the run ends: runs started at the same time on one machine never read each other's
// half-written files.
inline const std::filesystem::path& ScratchFolder(const char* benchmark)
{
    struct Folder {
        ZEVO::Core::CTempFolder folder;
        std::filesystem::path path;
        explicit Folder(const char* name) : folder(std::string(name) + "."), path(folder.Path()) {}
    };
    static const Folder folder(benchmark);
    return folder.path;
}

// A day-long synthetic recording of leadCount leads (1 or 12) at sampleRate Hz, without
// annotations or a median beat, as a Holter recorder gives it.
inline ZEVO::Tools::SynthOptions DayLongRecording(int leadCount, int sampleRate)
{
    ZEVO::Tools::SynthOptions options;
    options.leadCount = leadCount;
    options.seconds = 24 * 3600.0;
    options.sampleRate = sampleRate;
    options.annotations = false;
    options.median = false;
    return options;
}

// Writes a synthetic HL7 recording named name into the benchmark's scratch folder; its path.
inline std::string SyntheticRecording(const char* benchmark, const std::string& name,
                                      const ZEVO::Tools::SynthOptions& options)
{
    const std::string path = (ScratchFolder(benchmark) / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ZEVO::Tools::WriteSyntheticAecg(options, out);
    return path;
}

// One SAX2 pass over the file with a handler that does nothing, in seconds.
inline double BareSaxSeconds(const std::string& path)
{
    CSecureSAX2Reader reader;
    xercesc::DefaultHandler handler;
    reader.Reader().setContentHandler(&handler);
    reader.Reader().setErrorHandler(&handler);
    const auto start = std::chrono::steady_clock::now();
    reader.ParseFile(path.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One open through the pool, timed; the document is closed again. With peakOverSamples, the open
// starts from a heap given back to the system, and the peak resident memory it adds over the
// document's 16-bit samples is set. check tells whether the document is the one expected.
inline double OpenOnce(const std::string& path, benchmark::State& state,
                       const std::function<bool(const ZEVO::CECGDocument&)>& check, double* peakOverSamples = nullptr)
{
    auto* pool = Pool();
    std::optional<BenchMemory::CPeakMeter> meter;
    if (peakOverSamples)
        meter.emplace();
    const auto start = std::chrono::steady_clock::now();
    const ZEVO::CECGDocument* document = pool->GetLoadedDocument(path, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!document || (check && !check(*document)))
        state.SkipWithError("the file did not open as expected");
    else if (peakOverSamples && document->GetMemorySize() > 0)
        *peakOverSamples = meter->PeakBytes() / static_cast<double>(document->GetMemorySize());
    pool->CloseAllDocuments(false);
    return seconds;
}

// The timed opens run as the bare passes do, on the heap the process already holds; one open
// before them starts cold, from a heap given back to the system, for the peak memory
// (peak_x_samples) and its own time (cold_x_bare_SAX2).
inline void OpenThroughPool(benchmark::State& state, const std::string& path,
                            const std::function<bool(const ZEVO::CECGDocument&)>& check)
{
    Pool(); // the plugins load before anything is timed
    const double megabytes = std::filesystem::file_size(path) / (1024.0 * 1024.0);
    double bare = 0.0;
    for (int i = 0; i < 3; ++i)
        bare += BareSaxSeconds(path) / 3.0;
    double peakOverSamples = 0.0;
    const double cold = OpenOnce(path, state, check, &peakOverSamples);
    double total = 0.0;
    const unsigned long long readBefore = ZEVO::Testing::BytesReadByThisProcess();
    for (auto _ : state) {
        const double seconds = OpenOnce(path, state, check);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double perOpen = total / static_cast<double>(state.iterations());
    // How many times an open reads as many bytes as the file holds, all readers together.
    state.counters["file_reads"] = static_cast<double>(ZEVO::Testing::BytesReadByThisProcess() - readBefore) /
                                   static_cast<double>(state.iterations()) / (megabytes * 1024.0 * 1024.0);
    state.counters["peak_x_samples"] = peakOverSamples;
    state.counters["ms_per_MB"] = 1000.0 * perOpen / megabytes;
    state.counters["MB_per_s"] = megabytes / perOpen;
    state.counters["x_bare_SAX2"] = perOpen / bare;
    state.counters["cold_x_bare_SAX2"] = cold / bare;
    state.counters["MB"] = megabytes;
}

} // namespace PoolOpen
