// Opening HL7 annotated-ECG files through the kernel and the document pool, per MB and as a
// multiple of one bare Xerces SAX2 pass over the same file (goal for the day-long files: within
// 1.6x, warm and as the first open of a fresh process, but the 12-lead day's first open, within
// 2.2x; see DayLong12LeadFirstXBareSax2), with the peak
// memory of the day-long open over its 16-bit samples, the address space the day-long 12-lead open
// reserves; an hour of 12 leads with its annotations against the same hour without them, what the
// annotations add to the open held to what they add to a bare SAX2 pass; the brief
// information of many files; and the first load of a document rebuilt from a state file's stub.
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
#include "bench/VectorRoadLimit.h"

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

// A day-long open against one bare SAX2 pass: the digits' text is most of the file, and the reader
// decodes it beside the parser instead of handing it over character by character.
constexpr double DayLongXBareSax2 = 1.6;
// The 12-lead day's first open of a fresh process against a fresh bare pass: measured 1.27 to
// 1.93x from one run to the next at a quiet load (the first touch of a gigabyte of samples weighs
// on it), where its warm open measures 0.96 to 1.21x and the 1-lead day's first open 0.84 to 1.08x.
constexpr double DayLong12LeadFirstXBareSax2 = 2.2;

// An hour of 12 leads at 500 Hz with its annotations (global measurements, interpretation and the
// wave boundaries of every beat: some 17,000 annotations, a tenth of the file) and the same
// recording without them. What the annotations add to an open is held to what they add to a bare
// SAX2 pass (see AnnotatedAddedXBareAdded).
const Recording& AnnotatedHour()
{
    static const Recording recording = [] {
        ZEVO::Tools::SynthOptions options;
        options.seconds = 3600;
        return Generate("bench_12lead_1h_annotated.xml", options);
    }();
    return recording;
}

const Recording& PlainHour()
{
    static const Recording recording = [] {
        ZEVO::Tools::SynthOptions options;
        options.seconds = 3600;
        options.annotations = false;
        return Generate("bench_12lead_1h.xml", options);
    }();
    return recording;
}

// The annotations are a tenth of the file's bytes but most of its elements, and an element costs a
// parser far more than the digits' text: a bare SAX2 pass of the reader's parser takes 1.6 to 3.0x
// as long over the annotated hour as over the plain one, about 2x most often (xmllint --stream 1.3
// to 1.5x, by machine). A fixed goal for the annotated open over the plain one (it was 1.5x) says
// mostly how dear elements are on the machine: on one with AVX2 and no AVX-512 the open measured
// 1.54 to 1.60x where xmllint --stream paid 1.51x, and here 1.06 to 1.75x by the clock, 1.31 to
// 1.63x by processor time, with the vector roads limited to AVX2 or not. The reader keeps the
// annotations compactly and builds none of them while it opens the file, so they may cost the open
// at most what their markup costs the bare pass of its own parser, measured in the same run: what
// the annotations add to the open (the annotated open less the plain one) is held to
// AnnotatedAddedXBareAdded of what they add to the bare pass (the annotated pass less the plain
// one), pair by pair, by processor time: measured 0.39 to 0.52 at loads of 8 to 9 on 8 cores (the
// annotations add 32 to 52 ms to an open where they add 57 to 130 ms to the bare pass). A ratio of
// the two ratios instead (annotated over plain open against annotated over plain pass, 0.70 to 0.80
// in the same runs) let the open pay up to twice the plain open for them where the bare pass paid
// 1.9 to 2.0x, far more than the markup costs the pass.
constexpr double AnnotatedAddedXBareAdded = 1.0;

// Processor seconds of one open through the pool, every thread of it (the samples' room is made
// ready by a thread of the reader's); the document is closed after, outside them. A file that does
// not open ends the run with an error that names it.
double OpenProcessorSeconds(const std::string& path, benchmark::State& state)
{
    const double start = BenchGoals::ProcessSeconds();
    try {
        if (!PoolOpen::Load(path))
            state.SkipWithError(("the file did not open: " + path).c_str());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    const double seconds = BenchGoals::ProcessSeconds() - start;
    PoolOpen::Pool()->CloseAllDocuments(false);
    return seconds;
}

double BareSaxProcessorSeconds(const std::string& path)
{
    const double start = BenchGoals::ProcessSeconds();
    PoolOpen::BareSaxSeconds(path);
    return BenchGoals::ProcessSeconds() - start;
}

// Processor time rather than the clock: an open of the hour takes about 0.1 s of it, over which a
// shared machine's other work moves the clock's ratio of two opens from 0.4 to 4.7x.
void AnnotatedAgainstPlain(benchmark::State& state)
{
    const std::string annotated = AnnotatedHour().path, plain = PlainHour().path;
    PoolOpen::Pool();
    // Per pair, what the annotations add to the open and what they add to the bare pass, each
    // file's bare pass and open one right after the other.
    BenchGoals::Pairs pairs;
    std::vector<double> plainOpens, overPlain, bareOverPlain;
    const auto pair = [&] {
        const double barePlain = BareSaxProcessorSeconds(plain);
        const double plainOpen = OpenProcessorSeconds(plain, state);
        const double bareAnnotated = BareSaxProcessorSeconds(annotated);
        const double open = OpenProcessorSeconds(annotated, state);
        if (state.error_occurred() || plainOpen <= 0.0 || barePlain <= 0.0)
            return open; // no pair: the goal stays undecided
        pairs.Add(open - plainOpen, bareAnnotated - barePlain);
        plainOpens.push_back(plainOpen);
        overPlain.push_back(open / plainOpen);
        bareOverPlain.push_back(bareAnnotated / barePlain);
        return open;
    };
    BenchGoals::RunPairs(state, pairs, pair);
    state.counters["added_cpu_ms"] = 1000.0 * PoolOpen::Median(pairs.Work());
    state.counters["bare_added_cpu_ms"] = 1000.0 * PoolOpen::Median(pairs.Reference());
    state.counters["x_bare_added"] = pairs.Ratio();
    state.counters["x_plain"] = PoolOpen::Median(overPlain);
    state.counters["bare_x_plain"] = PoolOpen::Median(bareOverPlain);
    state.counters["plain_cpu_ms"] = 1000.0 * PoolOpen::Median(plainOpens);
    BenchGoals::RatioAtMost("HL7 12-lead 1 h: what annotations add to an open against what they add to a bare SAX2 pass",
                            pairs, AnnotatedAddedXBareAdded);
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
    if (!resting) {
        goals.xBareSax2 = DayLongXBareSax2;
        goals.peak = true;
    }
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
    goals.xBareSax2 = DayLongXBareSax2;
    goals.firstXBareSax2 = DayLong12LeadFirstXBareSax2;
    goals.peak = true;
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
// SAX2 pass over it (measured 0.42 to 0.56 with the pairs' median deciding it).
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

void BriefInformation(benchmark::State& state)
{
    const auto& files = RestingFiles();
    auto* pool = PoolOpen::Pool();
    double total = 0.0;
    BenchGoals::Pairs pairs;
    // Brief information of every file, then the bare passes over the same files: one pair.
    const auto pair = [&] {
        const double briefStart = BenchGoals::ThreadSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& path : files)
            if (!pool->GetDocument(path, false))
                state.SkipWithError("no document");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double brief = BenchGoals::ThreadSeconds() - briefStart;
        pool->CloseAllDocuments(false);
        const double bareStart = BenchGoals::ThreadSeconds();
        for (const std::string& path : files)
            PoolOpen::BareSaxSeconds(path);
        pairs.Add(brief, BenchGoals::ThreadSeconds() - bareStart);
        return seconds;
    };
    for (auto _ : state) {
        const double seconds = pair();
        state.SetIterationTime(seconds);
        total += seconds;
    }
    BenchGoals::CompletePairs(pairs, pair);
    state.counters["files_per_s"] = static_cast<double>(files.size()) * static_cast<double>(state.iterations()) / total;
    state.counters["x_bare_SAX2"] = pairs.Ratio();
    BenchGoals::RatioAtMost("HL7 brief information of 10 s files: against one bare SAX2 pass over them", pairs,
                            BriefXBareSax2);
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
BENCHMARK(AnnotatedAgainstPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchGoals::MinimumPairs);
BENCHMARK(BriefInformation)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(BenchGoals::MinimumPairs);

} // namespace

BENCHMARK_MAIN_WITH_GOALS();
