// A tool over a study: ecgdump over 4,000 and 8,000 names of one 10 s 12-lead HL7 recording (the
// generator's, with its annotations and median beat), each run a process of its own on the core
// this program is on, paired with a run over 500 names right before it. Figures: the processor
// time a file (user and system) and the peak resident memory of each run. Goals: a file costs
// within 1.3x of what it costs over 500 files, and the peak memory stays within 1.5x of the 500-file
// run's (the medians of seven pairs), so that a tool stays linear in time and memory over a study.
//
// The pool alone: 8,000 documents with one 12-lead ECG each, added without their ECGs, then loaded
// one after the other, once under the limit the pool has after construction (each load weighs the
// pool's sample memory against it) and once without a limit. Goal: the loads under the limit take
// within 1.3x of those without (the median of seven pairs).
#include "Lib-PluginSystem/CDocumentPool.h"
#include "ecgmodel/CECG.h"
#include "core/tests/ProgramUsage.h"
#include "ecgmodel/CECGDocument.h"

#include "bench/FreshProcess.h"
#include "bench/Goals.h"
#include "bench/PoolOpen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* StudyToolBenchName = "bench_study_tool";
constexpr int ReferenceFiles = 500;
constexpr int MostFiles = 8000;

// MostFiles names of one recording in the scratch folder, written once.
const std::vector<std::string>& StudyNames()
{
    static const std::vector<std::string> names = [] {
        const std::string recording = PoolOpen::SyntheticRecording(StudyToolBenchName, "recording.xml", {});
        const std::filesystem::path folder = PoolOpen::ScratchFolder(StudyToolBenchName) / "study";
        std::filesystem::create_directories(folder);
        std::vector<std::string> paths;
        for (int i = 0; i < MostFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "ecg%05d.xml", i);
            paths.push_back((folder / name).string());
            std::filesystem::create_symlink(recording, paths.back());
        }
        return paths;
    }();
    return names;
}

struct ToolRun
{
    double secondsPerFile = 0.0; // processor time, user and system
    double peakBytes = 0.0;      // resident
};

// ecgdump over the first files names of the study, its output dropped. Throws std::runtime_error
// when it could not be run or did not dump every file.
ToolRun DumpStudy(int files)
{
    std::vector<std::string> arguments{ECGDUMP_PROGRAM};
    arguments.insert(arguments.end(), StudyNames().begin(), StudyNames().begin() + files);
    rusage usage{};
    if (!ZEVO::Testing::RunForUsage(arguments, usage))
        throw std::runtime_error("ecgdump over " + std::to_string(files) + " files did not dump them all");
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec * 1e-6; };
    return {(seconds(usage.ru_utime) + seconds(usage.ru_stime)) / files, static_cast<double>(usage.ru_maxrss) * 1024.0};
}

void BM_EcgDumpOverAStudy(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const FreshProcess::SameCore core;
    BenchGoals::Pairs time, memory;
    std::vector<double> referencePeaks;
    const auto pair = [&] {
        try {
            const ToolRun reference = DumpStudy(ReferenceFiles);
            const ToolRun run = DumpStudy(files);
            time.Add(run.secondsPerFile, reference.secondsPerFile);
            memory.Add(run.peakBytes, reference.peakBytes);
            return run.secondsPerFile * files;
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return 0.0;
        }
    };
    BenchGoals::RunPairs(state, time, pair);
    if (time.Empty())
        return;
    state.counters["ms_per_file"] = BenchGoals::Median(time.Work()) * 1e3;
    state.counters["ms_per_file_500"] = BenchGoals::Median(time.Reference()) * 1e3;
    state.counters["peak_MB"] = BenchGoals::Median(memory.Work()) / 1048576.0;
    state.counters["peak_MB_500"] = BenchGoals::Median(memory.Reference()) / 1048576.0;
    const std::string over = "ecgdump over " + std::to_string(files) + " files against 500: ";
    BenchGoals::RatioAtMost(over + "processor time a file", time, 1.3);
    BenchGoals::RatioAtMost(over + "peak resident memory", memory, 1.5);
}

// A document with no file whose load makes one ECG of 12 leads of 1 s at 500 Hz.
class CStudyDocument final : public ZEVO::CECGDocument
{
public:
    explicit CStudyDocument(const std::string& path)
        : ZEVO::CECGDocument("Bench", path, {})
    {
        m_expectedECGs = 1;
    }
    void LoadECGs() override
    {
        auto ecg = std::make_shared<ZEVO::CECG>(m_path, nullptr, 1, m_progress);
        for (int lead = 0; lead < 12; ++lead)
            ecg->AddChannel(ZEVO::CLeadID(ZEVO::LeadSpecification::II, ""), 200, 500, 0)->m_samples.assign(500, 0);
        push_back(ecg);
    }
};

// Seconds that loading count documents, added to the emptied pool without their ECGs, takes under
// the limit.
double LoadDocuments(int count, unsigned limitMB)
{
    auto* pool = ZEVO::PluginSystem::CDocumentPool::Instance(limitMB);
    pool->CloseAllDocuments(false);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/nowhere/study/ecg%06d.xml", i);
        paths.emplace_back(name);
        pool->AddDocument(new CStudyDocument(name), false);
    }
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : paths)
        pool->GetLoadedDocument(path, false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (pool->GetDocumentCount(true) != static_cast<unsigned>(count))
        throw std::runtime_error("not every document stayed loaded");
    pool->CloseAllDocuments(false);
    return seconds;
}

void BM_PoolLoadsUnderTheLimit(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    constexpr unsigned NoLimit = 0;
    constexpr unsigned LimitAfterConstruction = 0xFFFFFFFFu;
    BenchGoals::Pairs pairs;
    const auto pair = [&] {
        const double unlimited = LoadDocuments(count, NoLimit);
        const double limited = LoadDocuments(count, LimitAfterConstruction);
        pairs.Add(limited, unlimited);
        return limited;
    };
    BenchGoals::RunPairs(state, pairs, pair);
    ZEVO::PluginSystem::CDocumentPool::Instance(LimitAfterConstruction);
    state.counters["limited_s"] = BenchGoals::Median(pairs.Work());
    state.counters["unlimited_s"] = BenchGoals::Median(pairs.Reference());
    BenchGoals::RatioAtMost("pool: " + std::to_string(count) + " loads under the limit against none", pairs, 1.3);
}

} // namespace

BENCHMARK(BM_EcgDumpOverAStudy)
    ->Arg(4000)
    ->Arg(MostFiles)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_PoolLoadsUnderTheLimit)->Arg(MostFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN_WITH_GOALS();
