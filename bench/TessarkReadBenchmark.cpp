// Reading speed of the HL7 reader against a bare SAX2 pass over the same bytes.
//
// Files: a 12-lead 10 s 500 Hz recording and a 24 h single-lead 500 Hz recording, generated
// into the temporary folder at start-up. Each reader is reported as throughput and as a ratio
// to the bare pass ("x_bare"); the full read also as its peak memory over the file size
// ("peak_x_file", taken on the first read of the process, so the pages of code that read runs
// count too); the ratios are taken from thread CPU time, and each reader's time per read also as
// a share of one 16 ms frame ("x_16ms_frame"). Goals: full read of the day-long file within 1.5x
// of the bare pass, brief read within 1.3x, peak memory of the full read under 4x the file size.
// The full read of the 10 s file is held to what a reviewer feels instead: within a quarter of a
// 16 ms frame (x_16ms_frame under 0.25; about 1 ms), the rest of the frame left to the reader's
// other steps. Its ratio to the bare pass is no goal: the 10 s file's 1,300 elements each become
// a node of the tree with its names and attributes, which the bare pass never builds, and on
// 240 KB that work weighs about 1.6x the pass where on a day-long file the digits' text hides it.
// A text of many pieces (an address of a million parts "<p>ab</p>", 9 MB) is read, fully and
// briefly, within 8x the processor time of one of 200,000 parts: the reads grow with the file.

#include "bench/CScratchFolder.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CSecureSAX2Reader.h"
#include "hl7model/CTessark_IO.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include "bench/Goals.h"
#include "bench/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <xercesc/sax2/DefaultHandler.hpp>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

struct BenchFile
{
    std::string path;
    double bytes = 0;
};

// In the run's own folder, which goes when the run ends.
std::string TempPath(const char* name)
{
    static const BenchScratch::CScratchFolder folder("bench_tessark");
    return folder.File(name);
}

// 12 leads, 10 s, 500 Hz, with annotations and a representative beat.
BenchFile TwelveLeadFile()
{
    static BenchFile file = [] {
        BenchFile f{TempPath("12lead_10s.xml")};
        std::ofstream out(f.path, std::ios::binary);
        ZEVO::Tools::WriteSyntheticAecg(ZEVO::Tools::SynthOptions{}, out);
        f.bytes = static_cast<double>(out.tellp());
        return f;
    }();
    return file;
}

// One lead, 24 h, 500 Hz: one synthesised minute whose digits are repeated 1440 times, so the
// file is written in well under a second.
BenchFile DayLongFile()
{
    static BenchFile file = [] {
        ZEVO::Tools::SynthOptions options;
        options.leadCount = 1;
        options.seconds = 60;
        options.annotations = false;
        options.median = false;
        std::ostringstream minute;
        ZEVO::Tools::WriteSyntheticAecg(options, minute);
        const std::string text = minute.str();
        const std::size_t open = text.find("<digits>");
        const std::size_t close = text.find("</digits>");
        BenchFile f{TempPath("1lead_24h.xml")};
        std::ofstream out(f.path, std::ios::binary);
        if (open == std::string::npos || close == std::string::npos) {
            out << text;
        } else {
            const std::size_t from = open + 8;
            const std::string digits = text.substr(from, close - from) + " ";
            out.write(text.data(), static_cast<std::streamsize>(from));
            for (int i = 0; i < 24 * 60; ++i)
                out.write(digits.data(), static_cast<std::streamsize>(digits.size()));
            out.write(text.data() + close, static_cast<std::streamsize>(text.size() - close));
        }
        f.bytes = static_cast<double>(out.tellp());
        return f;
    }();
    return file;
}

bool BarePass(const std::string& path);

// Times read on the file. For a reader (not the bare pass itself), every timed read is paired
// with an untimed bare pass over the same file just before it, and "x_bare" is the median of the
// pairs' ratios (see BenchGoals::Pairs), untimed pairs following a row of fewer iterations than
// decide a goal. prepare runs before each read, outside the time.
template <class Read, class Prepare>
BenchGoals::Pairs RunReader(benchmark::State& state, const BenchFile& file, bool paired, Read read, Prepare prepare)
{
    double readSeconds = 0;
    BenchGoals::Pairs pairs;
    const auto timedRead = [&] {
        const double start = BenchGoals::ThreadSeconds();
        if (!read(file.path))
            state.SkipWithError("read failed");
        return BenchGoals::ThreadSeconds() - start;
    };
    const auto bare = [&] {
        const double start = BenchGoals::ThreadSeconds();
        BarePass(file.path);
        return BenchGoals::ThreadSeconds() - start;
    };
    for (auto _ : state) {
        state.PauseTiming();
        const double bareSeconds = paired ? bare() : 0.0;
        prepare();
        state.ResumeTiming();
        const double seconds = timedRead();
        readSeconds += seconds;
        if (paired)
            pairs.Add(seconds, bareSeconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(file.bytes * static_cast<double>(state.iterations())));
    state.counters["x_16ms_frame"] = readSeconds / static_cast<double>(state.iterations()) / 0.016;
    if (!paired)
        return pairs;
    BenchGoals::CompletePairs(pairs, [&] {
        const double bareSeconds = bare();
        prepare();
        pairs.Add(timedRead(), bareSeconds);
    });
    state.counters["x_bare"] = pairs.Ratio();
    return pairs;
}

bool BarePass(const std::string& path)
{
    CSecureSAX2Reader parser;
    xercesc::DefaultHandler handler;
    parser.Reader().setContentHandler(&handler);
    parser.Reader().setErrorHandler(&handler);
    try {
        parser.ParseFile(path.c_str());
    } catch (...) {
        return false;
    }
    return true;
}

void BM_BareSax(benchmark::State& state, BenchFile (*file)())
{
    RunReader(state, file(), false, BarePass, [] {});
}

// Peak resident memory of one full read into a fresh document, over the file size. Freed
// memory is handed back first, so that what the read allocates shows in the resident size.
double PeakMemoryOverFileSize(const BenchFile& file)
{
    double ratio = 0;
    {
        auto document = std::make_unique<CAnnotatedECG>();
        const BenchMemory::CPeakMeter meter;
        CTessark_IO io(document.get());
        io.ReadXML(file.path.c_str());
        ratio = meter.PeakBytes() / file.bytes;
    }
    malloc_trim(0);
    return ratio;
}

void BM_ReadXML(benchmark::State& state, BenchFile (*file)())
{
    const BenchFile f = file();
    const double peakRatio = PeakMemoryOverFileSize(f);
    auto document = std::make_unique<CAnnotatedECG>();
    const BenchGoals::Pairs pairs = RunReader(
        state, f, true,
        [&](const std::string& path) {
            CTessark_IO io(document.get());
            return io.ReadXML(path.c_str());
        },
        // Each read starts from a fresh document; freeing the last one is not timed.
        [&] { document = std::make_unique<CAnnotatedECG>(); });
    state.counters["peak_x_file"] = peakRatio;
    if (file == &DayLongFile) {
        BenchGoals::RatioAtMost("day-long 1-lead HL7: full read against one bare SAX2 pass", pairs, 1.5);
        BenchGoals::AtMost("day-long 1-lead HL7: full read's " + BenchMemory::AddedPeakMemory + " over the file",
                           peakRatio, 4.0);
    } else {
        BenchGoals::AtMost("10 s 12-lead HL7: full read in 16 ms frames", state.counters["x_16ms_frame"].value, 0.25);
    }
}

void BM_BriefReadXML(benchmark::State& state, BenchFile (*file)())
{
    CAnnotatedECG document;
    const std::vector<std::string> paths = {"/AnnotatedECG", "/AnnotatedECG/id", "/AnnotatedECG/effectiveTime/low",
                                            "SUBJECTID", "ECG_NO1_DATETIME"};
    const BenchGoals::Pairs pairs = RunReader(state, file(), true, [&](const std::string& path) {
        CTessark_IO io(&document);
        return io.BriefReadXML(path.c_str(), paths);
    }, [] {});
    if (file == &DayLongFile)
        BenchGoals::RatioAtMost("day-long 1-lead HL7: brief read against one bare SAX2 pass", pairs, 1.3);
}

// A 10 s 12-lead file whose trial site's address holds that many parts "<p>ab</p>", whose texts
// join the address's text: 200,000 parts make 2 MB, 1,000,000 parts 9 MB.
BenchFile AddressOfParts(int parts)
{
    BenchFile f{TempPath(("address_of_" + std::to_string(parts) + "_parts.xml").c_str())};
    std::ostringstream synthesised;
    ZEVO::Tools::WriteSyntheticAecg(ZEVO::Tools::SynthOptions{}, synthesised);
    std::string text = synthesised.str();
    std::string address = "<addr>";
    for (int i = 0; i < parts; ++i)
        address += "<p>ab</p>";
    address += "</addr>";
    const std::string siteName = "<name>Sample Site</name>";
    const std::size_t site = text.find(siteName);
    if (site != std::string::npos)
        text.insert(site + siteName.size(), address);
    std::ofstream out(f.path, std::ios::binary);
    out << text;
    f.bytes = static_cast<double>(out.tellp());
    return f;
}

// The full and the brief read of an address of a million parts against one of 200,000, pair by
// pair in processor time. Goal: within 8x, where a read that grows with the parts is 5x and one
// that grows with their square 25x.
void BM_AddressOfAMillionParts(benchmark::State& state, bool brief)
{
    static const BenchFile small = AddressOfParts(200000);
    static const BenchFile large = AddressOfParts(1000000);
    const std::string address = "/AnnotatedECG/componentOf/timepointEvent/componentOf/subjectAssignment/componentOf/"
                                "clinicalTrial/location/trialSite/location/addr";
    bool failed = false;
    const auto read = [&](const BenchFile& file) {
        CAnnotatedECG document;
        CTessark_IO io(&document);
        const double start = BenchGoals::ThreadSeconds();
        const bool read = brief ? io.BriefReadXML(file.path.c_str(), {address}) : io.ReadXML(file.path.c_str());
        const double seconds = BenchGoals::ThreadSeconds() - start;
        // Every part's text is the address's, one blank between two.
        std::string text;
        const std::size_t parts = &file == &large ? 1000000 : 200000;
        failed = failed || !read || !document.GetTag(address.c_str(), &text) || text.size() != 3 * parts - 1;
        return seconds;
    };
    BenchGoals::Pairs pairs;
    BenchGoals::RunPairs(state, pairs, [&] {
        const double reference = read(small);
        const double work = read(large);
        if (failed)
            return 0.0;
        pairs.Add(work, reference);
        return work;
    });
    if (failed)
        state.SkipWithError("read failed or lost parts of the address");
    state.counters["x_200000_parts"] = pairs.Ratio();
    BenchGoals::RatioAtMost(std::string("HL7 ") + (brief ? "brief" : "full") +
                                " read: an address of 1,000,000 parts against one of 200,000",
                            pairs, 8.0);
}

BENCHMARK_CAPTURE(BM_BareSax, 12lead_10s, TwelveLeadFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadXML, 12lead_10s, TwelveLeadFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BriefReadXML, 12lead_10s, TwelveLeadFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareSax, 1lead_24h, DayLongFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadXML, 1lead_24h, DayLongFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BriefReadXML, 1lead_24h, DayLongFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AddressOfAMillionParts, full, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_AddressOfAMillionParts, brief, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return BenchGoals::Finish(BenchGoals::RunBenchmarks(argc, argv));
}
