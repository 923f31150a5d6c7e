// Opening twelve-lead files of the maker's XML format (500 Hz, 10 s, 5 min and 1 h, samples written
// as decimal text and as Base64) through the kernel and the document pool, as a multiple of one
// bare Xerces SAX2 pass over the same file (goal: within 1.5x), with the peak memory of the open
// (goal: within 1.3x its 16-bit samples and a fixed PeakAllowance) and the bytes an open reads over
// the file's size (goal for 1 h: at most two reads).
#include "Lib-PluginSystem/InputPlugins/Xorlan/tests/XorlanFileWriter.h"

#include "bench/PoolOpen.h"
#include "bench/ProcessMemory.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <utility>

namespace {

using ZEVO::Xorlan::Testing::XorlanChannel;
using ZEVO::Xorlan::Testing::XorlanFile;

constexpr int SampleRate = 500;
// An open costs some memory whatever the file's length: the parser's read-ahead of up to 1 MiB
// and its buffers, the first blocks of the heap. Against the 120 KB of samples of a 10 s file that
// alone is 12x (measured: text 12.4x, Base64 2.3x), and it still shows on 5 min (text 1.42x of
// 3.6 MB); the goal is the samples' share on top of it, which an hour's file shows on its own.
constexpr double PeakAllowance = 2.0 * 1024 * 1024; // bytes
const char* const Leads[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};

// A recording of the given length, its samples a beat-like wave of a few hundred units per lead.
const std::string& Recording(int seconds, bool base64)
{
    static std::map<std::pair<int, bool>, std::string> paths;
    auto& path = paths[{seconds, base64}];
    if (path.empty()) {
        XorlanFile file;
        const std::size_t count = static_cast<std::size_t>(seconds) * SampleRate;
        for (int lead = 0; lead < 12; ++lead) {
            XorlanChannel channel;
            channel.name = Leads[lead];
            channel.base64 = base64;
            channel.sampleFreq = SampleRate;
            channel.samples.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                const double phase = static_cast<double>(i % 400) / 400.0;
                const double beat = std::exp(-std::pow((phase - 0.3) * 40.0, 2.0)) * (900 + 37 * lead);
                channel.samples[i] = static_cast<short>(beat + 60.0 * std::sin(phase * 6.283) - 20 * lead);
            }
            file.channels.push_back(std::move(channel));
        }
        path = (PoolOpen::ScratchFolder("bench_xorlan_open") /
                ("xorlan_12lead_" + std::to_string(seconds) + (base64 ? "s_base64.xml" : "s_text.xml")))
                   .string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        ZEVO::Xorlan::Testing::WriteXml(file, out);
    }
    return path;
}

void Open(benchmark::State& state, bool base64)
{
    const auto seconds = static_cast<int>(state.range(0));
    const std::size_t samples = static_cast<std::size_t>(seconds) * SampleRate;
    PoolOpen::OpenGoals goals;
    goals.name = std::string("maker's XML ") + (base64 ? "Base64 " : "text ") + std::to_string(seconds) + " s";
    goals.xBareSax2 = 1.5;
    goals.peak = true; // held below, to the samples and an allowance
    // An hour's recording: the header pass and the samples where they lie, recognition's look at
    // the head aside.
    if (seconds >= 3600)
        goals.fileReads = 2.05;
    PoolOpen::OpenThroughPool(
        state, Recording(seconds, base64),
        [samples](const ZEVO::CECGDocument& document) {
            return !document.empty() && document.front()->size() == 12 &&
                   document.front()->front()->m_samples.size() == samples;
        },
        goals);
    // The peak of the open held to 1.3x its 16-bit samples and the allowance, in MiB; an open
    // that failed has no peak to show and does not meet the goal.
    const double sampleBytes = static_cast<double>(samples) * 12 * sizeof(short);
    const double mebibyte = 1024.0 * 1024.0;
    BenchGoals::AtMost(goals.name + ": " + BenchMemory::AddedPeakMemory + ", 1.3x the samples and 2 MiB",
                       state.error_occurred() ? std::numeric_limits<double>::infinity()
                                              : state.counters["peak_x_samples"].value * sampleBytes / mebibyte,
                       (1.3 * sampleBytes + PeakAllowance) / mebibyte, " MiB");
}

void OpenText(benchmark::State& state)
{
    Open(state, false);
}

void OpenBase64(benchmark::State& state)
{
    Open(state, true);
}

BENCHMARK(OpenText)->Arg(10)->Arg(300)->Arg(3600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenBase64)->Arg(10)->Arg(300)->Arg(3600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN_WITH_GOALS();
