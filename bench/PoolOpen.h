#pragma once

// What the benchmarks that open files through the kernel and the document pool share: the plugins
// built beside them loaded once, a scratch folder for the files they write, and opens timed
// against one bare Xerces SAX2 pass over the same file, in the same process, and the first open
// of a fresh process against a bare pass in a fresh process.
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CKernel.h"
#include "core/Folders.h"
#include "core/tests/PlatformTestSupport.h"
#include "ecgmodel/CECGDocument.h"
#include "hl7model/CSecureSAX2Reader.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include "bench/CScratchFolder.h"
#include "bench/FreshProcess.h"
#include "bench/Goals.h"
#include "bench/ProcessMemory.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <xercesc/sax2/DefaultHandler.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
// when the run ends, however it ends (see bench/CScratchFolder.h): runs started at the same time on
// one machine never read each other's half-written files.
inline const std::filesystem::path& ScratchFolder(const char* benchmark)
{
    struct Folder {
        BenchScratch::CScratchFolder folder;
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

// The document of path with its ECGs loaded, as the pool gives it. A file the pool cannot open (it
// throws) throws std::runtime_error naming the file and the pool's reason.
inline ZEVO::CECGDocument* Load(const std::string& path, bool notify = false)
{
    try {
        return Pool()->GetLoadedDocument(path, notify);
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot open " + path + ": " + e.what());
    }
}

// One SAX2 pass over the file with a handler that does nothing, in seconds, the making of its
// reader included: an open makes its readers inside its time, and the first reader a fresh process
// makes pays the parser's first set-up (measured: about 0.25 ms), which the pass must pay too.
inline double BareSaxSeconds(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    CSecureSAX2Reader reader;
    xercesc::DefaultHandler handler;
    reader.Reader().setContentHandler(&handler);
    reader.Reader().setErrorHandler(&handler);
    reader.ParseFile(path.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One open through the pool, timed; the document is closed again. With peakOverSamples, the open
// starts from a heap given back to the system, and the peak resident memory it adds over the
// document's 16-bit samples is set. check tells whether the document is the one expected. A file
// that does not open, or not as expected, ends the run with an error that names it (see
// state.error_occurred()).
inline double OpenOnce(const std::string& path, benchmark::State& state,
                       const std::function<bool(const ZEVO::CECGDocument&)>& check, double* peakOverSamples = nullptr,
                       double* peakBytes = nullptr, double* sampleBytes = nullptr)
{
    auto* pool = Pool();
    std::optional<BenchMemory::CPeakMeter> meter;
    if (peakOverSamples)
        meter.emplace();
    const auto start = std::chrono::steady_clock::now();
    const ZEVO::CECGDocument* document = nullptr;
    try {
        document = Load(path);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return 0.0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!document || (check && !check(*document)))
        state.SkipWithError(("the file did not open as expected: " + path).c_str());
    else if (peakOverSamples && document->GetMemorySize() > 0) {
        *peakOverSamples = meter->PeakBytes() / static_cast<double>(document->GetMemorySize());
        if (peakBytes)
            *peakBytes = meter->PeakBytes();
        if (sampleBytes)
            *sampleBytes = static_cast<double>(document->GetMemorySize());
    }
    pool->CloseAllDocuments(false);
    return seconds;
}

// One libxml2 tree of the whole file, as the DOM layer parses it (no network, huge text nodes),
// in seconds; the tree is freed after the time is taken.
inline double BareTreeSeconds(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    xmlDocPtr document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (document)
        xmlFreeDoc(document);
    return seconds;
}

// What an open is held to, printed after the run beside its figure; 0: no such goal.
struct OpenGoals {
    std::string name;                 // what was opened, as the goal lines name it
    double xBareSax2 = 0.0;           // the open against one bare SAX2 pass
    double firstXBareSax2 = 0.0;      // the first open of a fresh process against a fresh bare SAX2
                                      // pass; 0: the goal of the repeat opens
    double peakXSamples = 0.0;        // the peak memory of the open over its samples
    double xBareTree = 0.0;           // the open against one bare libxml2 tree of the file
    double peakXSamplesAndFile = 0.0; // the peak memory over the samples and the file's size
    double fileReads = 0.0;           // the bytes an open reads over the file's size
    bool peak = false;                // the peak memory measured (peak_x_samples) without a goal here
};

using BenchGoals::Median;

// An open through the pool as the first of a fresh process, after the plugins are loaded as a
// program loads them when it starts, and the bare passes it is held to, each in fresh processes of
// their own (see bench/FreshProcess.h).
inline const bool FreshWorksOffered =
    BenchGoals::OfferFreshWork("open",
                               [](const std::string& path) {
                                   Pool();
                                   const auto start = std::chrono::steady_clock::now();
                                   const ZEVO::CECGDocument* document = Load(path);
                                   const double seconds =
                                       std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                                   if (!document || document->empty())
                                       throw std::runtime_error("the file did not open: " + path);
                                   return seconds;
                               }) &&
    BenchGoals::OfferFreshWork("bare SAX2", BareSaxSeconds) && BenchGoals::OfferFreshWork("bare tree", BareTreeSeconds);

// The peak resident memory the first open of a fresh process adds, over the document's 16-bit
// samples ("peak over samples") or over the samples and the file's size ("peak over samples and
// file"): what a user meets who opens one file after starting the program. The plugins are loaded
// first, as a program loads them when it starts.
inline double FirstOpenPeak(const std::string& path, bool withFile)
{
    Pool();
    const BenchMemory::CPeakMeter meter;
    const ZEVO::CECGDocument* document = Load(path);
    const double samples = document ? static_cast<double>(document->GetMemorySize()) : 0.0;
    if (!document || document->empty() || samples <= 0.0)
        throw std::runtime_error("the file did not open: " + path);
    const double file = withFile ? static_cast<double>(std::filesystem::file_size(path)) : 0.0;
    return meter.PeakBytes() / (samples + file);
}

// The highest of times first opens' peaks (FirstOpenPeak), each in a fresh process (the figure it
// prints in place of seconds). Throws std::runtime_error with what a process said when it did not
// open the file.
inline double HighestFirstOpenPeak(const std::string& path, bool withFile, int times = 3)
{
    double highest = 0.0;
    for (int i = 0; i < times; ++i)
        highest = std::max(highest, FreshProcess::Seconds(withFile ? "peak over samples and file" : "peak over samples", path));
    return highest;
}

inline const bool FirstOpenPeaksOffered =
    BenchGoals::OfferFreshWork("peak over samples", [](const std::string& path) { return FirstOpenPeak(path, false); }) &&
    BenchGoals::OfferFreshWork("peak over samples and file",
                               [](const std::string& path) { return FirstOpenPeak(path, true); });

// The first open in fresh processes against the bare pass named (also in fresh processes), as a
// counter and held to goal when goal is above 0; nothing when the goal is 0.
inline void HoldFirstOpen(benchmark::State& state, const std::string& path, const std::string& name,
                          const char* bare, const char* counter, const std::string& against, double goal)
{
    if (goal <= 0.0)
        return;
    try {
        const BenchGoals::Pairs first = FreshProcess::Compare("open", bare, path);
        state.counters[counter] = first.Ratio();
        BenchGoals::RatioAtMost(name + ": first open of a fresh process against " + against, first, goal);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// The opens and the bare passes they are measured against alternate, each open after a bare pass
// on the heap the process already holds, and a ratio is the median of the pairs' (see
// BenchGoals::Pairs), of at least BenchGoals::MinimumPairs pairs whatever the row's iterations. One
// open before them starts cold, from a heap given back to the system, for its own time
// (cold_x_bare_SAX2). The peak memory (peak_x_samples, peak_x_samples_and_file) is that of the first
// open of a fresh process. A time goal holds both the repeat opens and the first open of a fresh
// process, which pays what a process does once (first_x_bare_SAX2, first_x_bare_tree).
inline void OpenThroughPool(benchmark::State& state, const std::string& path,
                            const std::function<bool(const ZEVO::CECGDocument&)>& check, const OpenGoals& goals = {})
{
    Pool(); // the plugins load before anything is timed
    const double bytes = static_cast<double>(std::filesystem::file_size(path));
    const double megabytes = bytes / (1024.0 * 1024.0);
    const double cold = OpenOnce(path, state, check);
    if (state.error_occurred())
        return;
    // The peaks are those of the first open of a fresh process, whose heap is new (see
    // FirstOpenPeak): the highest of three.
    double peakOverSamples = 0.0, peakOverSamplesAndFile = 0.0;
    try {
        if (goals.peakXSamples > 0.0 || goals.peak)
            peakOverSamples = HighestFirstOpenPeak(path, false);
        if (goals.peakXSamplesAndFile > 0.0)
            peakOverSamplesAndFile = HighestFirstOpenPeak(path, true);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    BenchGoals::Pairs againstSax, againstTree;
    unsigned long long read = 0;
    const auto pair = [&] {
        const double bare = BareSaxSeconds(path);
        const double tree = goals.xBareTree > 0.0 ? BareTreeSeconds(path) : 0.0;
        const unsigned long long before = ZEVO::Testing::BytesReadByThisProcess();
        const double seconds = OpenOnce(path, state, check);
        if (state.error_occurred())
            return seconds; // no pair: the goals stay undecided
        read += ZEVO::Testing::BytesReadByThisProcess() - before;
        againstSax.Add(seconds, bare);
        if (goals.xBareTree > 0.0)
            againstTree.Add(seconds, tree);
        return seconds;
    };
    BenchGoals::RunPairs(state, againstSax, pair);
    const double open = Median(againstSax.Work()), bare = Median(againstSax.Reference());
    // How many times an open reads as many bytes as the file holds, all readers together.
    const double fileReads = static_cast<double>(read) / static_cast<double>(againstSax.Count()) / bytes;
    state.counters["file_reads"] = fileReads;
    if (goals.peakXSamples > 0.0 || goals.peak)
        state.counters["peak_x_samples"] = peakOverSamples;
    state.counters["ms_per_MB"] = 1000.0 * open / megabytes;
    state.counters["MB_per_s"] = megabytes / open;
    state.counters["x_bare_SAX2"] = againstSax.Ratio();
    state.counters["cold_x_bare_SAX2"] = cold / bare;
    state.counters["MB"] = megabytes;
    if (!againstTree.Empty())
        state.counters["x_bare_tree"] = againstTree.Ratio();
    if (goals.peakXSamplesAndFile > 0.0)
        state.counters["peak_x_samples_and_file"] = peakOverSamplesAndFile;
    if (goals.xBareSax2 > 0.0)
        BenchGoals::RatioAtMost(goals.name + ": open against one bare SAX2 pass", againstSax, goals.xBareSax2);
    if (goals.peakXSamples > 0.0)
        BenchGoals::AtMost(goals.name + ": " + BenchMemory::AddedPeakMemory + " over the samples", peakOverSamples, goals.peakXSamples);
    if (goals.xBareTree > 0.0)
        BenchGoals::RatioAtMost(goals.name + ": open against one bare libxml2 tree", againstTree, goals.xBareTree);
    if (goals.peakXSamplesAndFile > 0.0)
        BenchGoals::AtMost(goals.name + ": " + BenchMemory::AddedPeakMemory + " over the samples and the file",
                           peakOverSamplesAndFile,
                           goals.peakXSamplesAndFile);
    if (goals.fileReads > 0.0)
        BenchGoals::AtMost(goals.name + ": bytes read over the file's size", fileReads, goals.fileReads);
    HoldFirstOpen(state, path, goals.name, "bare SAX2", "first_x_bare_SAX2", "a fresh bare SAX2 pass",
                  goals.firstXBareSax2 > 0.0 ? goals.firstXBareSax2 : goals.xBareSax2);
    HoldFirstOpen(state, path, goals.name, "bare tree", "first_x_bare_tree", "a fresh bare libxml2 tree",
                  goals.xBareTree);
}

// A reader's recording of seconds at sampleRate with leads leads, opened as OpenThroughPool does and
// held to the readers' goals for an hour: at most two reads of the file (the recognition's pass and
// the samples where they lie; on short files the other readers' looks at the head weigh more), the
// open within 2x one bare libxml2 tree of the file and its peak memory within 1.5x the samples and
// the file's size.
inline void OpenRecording(benchmark::State& state, const std::string& path, const std::string& format, int seconds,
                          int sampleRate, std::size_t leads)
{
    OpenGoals goals;
    goals.name = format + " " + std::to_string(seconds) + " s";
    if (seconds >= 3600) {
        goals.fileReads = 2.05;
        goals.xBareTree = 2.0;
        goals.peakXSamplesAndFile = 1.5;
    }
    const std::size_t samples = static_cast<std::size_t>(seconds) * static_cast<std::size_t>(sampleRate);
    OpenThroughPool(
        state, path,
        [samples, leads](const ZEVO::CECGDocument& document) {
            return !document.empty() && document.front()->size() == leads && document.front()->front() &&
                   document.front()->front()->m_samples.size() == samples;
        },
        goals);
}

} // namespace PoolOpen
