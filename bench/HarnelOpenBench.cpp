// Opening HL7 annotated-ECG files through the kernel and the document pool, per MB and as a
// multiple of one bare Xerces SAX2 pass over the same file (goal for the day-long files: within
// 2.5x), with the peak memory of the day-long open over its 16-bit samples, the address space the
// day-long 12-lead open reserves; the brief information of many files; and the first load of a
// document rebuilt from a state file's stub.
//
// The 10 s resting file is held to what a reviewer feels: it opens within one 16 ms frame
// (x_16ms_frame under 1; about 3 ms), also as the first open of a fresh process
// (first_x_16ms_frame). Its ratio to the bare pass (about 3x) is no goal: an open
// reads the file's head to recognise it, reads the header when the document is made and then the
// whole file, and loads the vocabularies and converts the annotations; on 0.23 MB these costs of
// every file weigh as much as the pass itself, where on a day-long file the samples' text hides
// them.
#include "tools/ecgsynth/AecgSynthesizer.h"

#include "bench/PoolOpen.h"

#include "Lib-PluginSystem/CInputFileManager.h"

#include "core/tests/MemoryLimitedRun.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <time.h>

namespace {

struct Recording {
    std::string path;
    double megabytes = 0.0;
};

Recording Generate(const char* name, const ZEVO::Tools::SynthOptions& options)
{
    Recording recording;
    recording.path = PoolOpen::SyntheticRecording("bench_harnel_open", name, options);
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
    static const Recording recording =
        Generate("bench_holter_1lead_24h.xml", PoolOpen::DayLongRecording(1, 200));
    return recording;
}

// Twelve leads at 500 Hz for a day (about 1.6 GB): opened alone, it must fit a 4 GiB address
// space, so the address space its open reserves is reported (reserved_GB) beside its time.
const Recording& Holter12()
{
    static const Recording recording =
        Generate("bench_holter_12lead_24h.xml", PoolOpen::DayLongRecording(12, 500));
    return recording;
}

// A field of /proc/self/status in bytes.
double StatusBytes(const char* field)
{
    return static_cast<double>(BenchMemory::StatusKilobytes(field)) * 1024.0;
}

// The address space one open through the pool reserves at its peak, measured in a child process
// (its peak starts at what the parent maps when it forks); negative when the child failed.
double ReservedByOpen(const std::string& path)
{
    PoolOpen::Pool();
    const std::string text = ZEVO::Testing::RunUnderMemoryLimit(std::size_t{1} << 42, [&path] {
        const double before = StatusBytes("VmSize");
        if (!PoolOpen::Pool()->GetLoadedDocument(path, false))
            return std::string("child: no document");
        return std::to_string(StatusBytes("VmPeak") - before);
    }, 600);
    return text.rfind("child", 0) == 0 ? -1.0 : std::stod(text);
}

void BareSax2Pass(benchmark::State& state, const Recording& (*recording)())
{
    const Recording& file = recording();
    double total = 0.0;
    for (auto _ : state) {
        const double seconds = PoolOpen::BareSaxSeconds(file.path);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["ms_per_MB"] = 1000.0 * total / static_cast<double>(state.iterations()) / file.megabytes;
    state.counters["MB"] = file.megabytes;
}

void OpenThroughPool(benchmark::State& state, const Recording& (*recording)())
{
    const bool resting = recording == &Resting;
    PoolOpen::OpenGoals goals;
    goals.name = "HL7 " + std::filesystem::path(recording().path).stem().string();
    if (!resting)
        goals.xBareSax2 = 2.5;
    PoolOpen::OpenThroughPool(state, recording().path, {}, goals);
    // ms per MB times MB: the time of one open, as a share of one 16 ms frame.
    state.counters["x_16ms_frame"] = state.counters["ms_per_MB"].value * state.counters["MB"].value / 16.0;
    if (!resting)
        return;
    BenchGoals::AtMost(goals.name + ": open in 16 ms frames", state.counters["x_16ms_frame"].value, 1.0);
    try {
        const double first = FreshProcess::MedianSeconds("open", recording().path);
        state.counters["first_x_16ms_frame"] = first / 0.016;
        BenchGoals::AtMost(goals.name + ": first open of a fresh process in 16 ms frames", first / 0.016, 1.0);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void OpenThroughPoolReserving(benchmark::State& state, const Recording& (*recording)())
{
    const double reserved = ReservedByOpen(recording().path);
    if (reserved < 0.0)
        state.SkipWithError("the file did not open in a child process");
    PoolOpen::OpenGoals goals;
    goals.name = "HL7 " + std::filesystem::path(recording().path).stem().string();
    goals.xBareSax2 = 2.5;
    PoolOpen::OpenThroughPool(state, recording().path, {}, goals);
    state.counters["reserved_GB"] = reserved / (1024.0 * 1024.0 * 1024.0);
}

// Brief information of many resting files, as a study of them is listed: each file is checked and
// opened through the pool (recognition and header), never loaded. Held to one bare SAX2 pass over
// the same files, made in the same run (see BriefXBareSax2).
constexpr int BriefFiles = 1000;

// What brief information must do for a file: every reader looks at its head to recognise it (the
// HL7 reader parses it up to the first value it knows), then the header is read by one pass over
// the whole file (a later series could still come), which passes over every element's content, the
// digits that are most of the file, where the bare pass hands every character to its handler. That
// pass costs about 0.3 of the bare one, recognition by the eight readers about 0.13 and the
// document's making and closing about 0.08: brief information of a file is held to 0.6 of one bare
// SAX2 pass over it, room for about one more reader's look at the head.
constexpr double BriefXBareSax2 = 0.6;

const std::vector<std::string>& RestingFiles()
{
    static const std::vector<std::string> files = [] {
        const auto folder = PoolOpen::ScratchFolder("bench_harnel_open") / "brief";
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

// Seconds of processor time of this thread: the brief information and the bare passes it is held
// to alternate, and neither pays for the time the machine gives to others.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BriefInformation(benchmark::State& state)
{
    const auto& files = RestingFiles();
    auto* pool = PoolOpen::Pool();
    double total = 0.0, brief = 0.0, bare = 0.0;
    for (auto _ : state) {
        const double briefStart = ThreadSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& path : files)
            if (!pool->GetDocument(path, false))
                state.SkipWithError("no document");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        brief += ThreadSeconds() - briefStart;
        state.SetIterationTime(seconds);
        total += seconds;
        pool->CloseAllDocuments(false);
        // The bare passes over the same files, after each pass of brief information.
        const double bareStart = ThreadSeconds();
        for (const std::string& path : files)
            PoolOpen::BareSaxSeconds(path);
        bare += ThreadSeconds() - bareStart;
    }
    state.counters["files_per_s"] = static_cast<double>(files.size()) * static_cast<double>(state.iterations()) / total;
    state.counters["x_bare_SAX2"] = bare > 0.0 ? brief / bare : 0.0;
    BenchGoals::AtMost("HL7 brief information of 10 s files: against one bare SAX2 pass over them",
                       state.counters["x_bare_SAX2"].value, BriefXBareSax2);
}

// The first load of a document rebuilt from a state file's stub, whose count may say more ECGs
// than the file holds (65535: the most a count can say) on the 505 KB one-series example: the ECGs
// it builds (one: one per series of the file), its time and the resident memory it adds at its peak.
void StubLoad(benchmark::State& state, int stubCount)
{
    PoolOpen::Pool();
    const std::string path = std::string(SHARED_DATA_DIR) + "/hl7-example-aecg.xml";
    auto* files = ZEVO::PluginSystem::CKernel::Instance()->GetInputFileManager();
    double total = 0.0;
    double peak = 0.0;
    std::size_t ecgs = 0;
    for (auto _ : state) {
        std::unique_ptr<ZEVO::CECGDocument> stub = files->CreateDocumentStub("Harnel", path, stubCount);
        const BenchMemory::CPeakMeter meter;
        const auto start = std::chrono::steady_clock::now();
        stub->LoadECGs();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        peak = std::max(peak, meter.PeakBytes());
        ecgs = stub->size();
    }
    state.counters["ECGs"] = static_cast<double>(ecgs);
    state.counters["peak_MB"] = peak / (1024.0 * 1024.0);
}

BENCHMARK_CAPTURE(StubLoad, count_1, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(StubLoad, count_65535, 65535)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BareSax2Pass, resting_12lead_10s, &Resting)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenThroughPool, resting_12lead_10s, &Resting)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BareSax2Pass, holter_1lead_24h, &Holter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(OpenThroughPool, holter_1lead_24h, &Holter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BareSax2Pass, holter_12lead_24h, &Holter12)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(OpenThroughPoolReserving, holter_12lead_24h, &Holter12)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BriefInformation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN_WITH_GOALS();
