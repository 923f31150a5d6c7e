// Philips waveform decoding: XLI decompression of a 12-lead 11 s recording (16 chunks of 5,500
// samples) through the classic and the checked decoder, of streams up to 10,000,000 samples a lead, and Base64
// decoding of the waveform text. A resting recording (decoded within the processor's caches) is held
// to the Base64 decoding of its own stream's text, measured beside it in the same run (see
// MostPerByteXBase64); a longer stream to LongStreamShare of the resting recording's rate. Each goal
// is printed beside its figure after the run.
#include "bench/Goals.h"
#include "bench/VectorRoadLimit.h"
#include "xli/Mirtel.h"
#include "xli/tests/XliTestEncoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

// Per byte it decodes, the XLI decoder reads a 10-bit code about every ten bytes and copies the
// string the code stands for, then undoes the predictor, a chain of additions from sample to
// sample; Base64 decoding looks four characters up and writes three bytes. The decoder copies the
// short strings most codes stand for without a call, and undoes the predictor and derives the limb
// leads eight samples at a time: a decoded byte may take at most 1.3x what Base64 decoding takes
// per byte it decodes (measured 0.81 to 0.97x at loads of 25 to 34 on 8 cores, the vector roads
// and the C library's limited to AVX2 or not; 1.33 to 1.57x here, and 1.45 to 1.85x on a machine
// with AVX2 and no AVX-512, when the predictor ran a sample at a time and each string was copied
// through a call). Measured in the same run, on the same core, both meet the machine's load alike;
// a fixed rate would say only how fast the machine is.
constexpr double MostPerByteXBase64 = 1.3;

// 16 leads of 5,500 samples (176 KB decoded) are written into the processor's caches and read back
// from them; longer streams go out to the last cache (16 x 300,000 samples: 9.6 MB) and to main
// memory (16 x 1,000,000: 32 MB, up to 320 MB), with the stream coming in from it, and share both
// with whatever else the machine runs. A long stream's decoding alternates with as many samples of
// resting recordings decoded beside it, so that a spell of other work slows both alike, and its
// rate is held to this share of theirs over all repetitions: measured on one core of a shared
// 8-core machine it comes to 0.5x to 0.7x, not falling further with the length.
constexpr double LongStreamShare = 0.4;
constexpr std::size_t RestingSamples = 5500; // a lead of a resting recording

// 10000000 as "10,000,000".
std::string Grouped(std::size_t value)
{
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// One stream per length, encoded on first use; the leads themselves are not kept.
const std::vector<std::uint8_t>& Stream(std::size_t samples)
{
    static std::map<std::size_t, std::vector<std::uint8_t>> streams;
    auto& stream = streams[samples];
    if (stream.empty())
        stream = XliTest::EncodeStream(XliTest::EcgLikeLeads(samples, samples == 5500 ? 1 : 2));
    return stream;
}

// The stream's Base64 text as a file holds it (76 characters a line): what the reader decodes
// before it decompresses the stream.
const std::string& StreamText(std::size_t samples)
{
    static std::map<std::size_t, std::string> texts;
    std::string& text = texts[samples];
    if (text.empty())
        text = XliTest::Base64(Stream(samples), 76);
    return text;
}

// Thread seconds of the decoder's calls and of the reference decoded after each of them (the
// stream's Base64 text, or resting recordings), call by call over every repetition of a row: the
// reference runs beside the decoder, so that whatever else the machine runs slows both alike.
std::map<std::string, BenchGoals::Pairs>& Paired()
{
    static std::map<std::string, BenchGoals::Pairs> pairs;
    return pairs;
}

// Runs the state's loop over decode (one resting recording a call) with a Base64 decoding of the
// stream's text after each call, outside the row's time, and holds the decoder's seconds per byte
// it decodes to MostPerByteXBase64 of Base64's per byte it decodes.
template <class Call>
void HoldToBase64(benchmark::State& state, const std::string& decoder, Call decode)
{
    const std::string& text = StreamText(RestingSamples);
    std::vector<unsigned char> bytes(PhilipsDecode64MaxBytes(text.size()));
    const long long base64Bytes =
        PhilipsDecode64Checked_char_8(text.data(), text.size(), bytes.data(), bytes.size());
    constexpr double Samples = 16.0 * RestingSamples;
    if (base64Bytes <= 0) {
        state.SkipWithError("the stream's text does not decode");
        return;
    }
    // The decoder's bytes over Base64's: a pair's reference is Base64's time for as many bytes as
    // the decoder decodes.
    const double bytesRatio = 2.0 * Samples / static_cast<double>(base64Bytes);
    BenchGoals::Pairs run;
    for (auto _ : state) {
        double start = BenchGoals::ThreadSeconds();
        decode();
        const double decoderSeconds = BenchGoals::ThreadSeconds() - start;
        state.PauseTiming();
        start = BenchGoals::ThreadSeconds();
        benchmark::DoNotOptimize(PhilipsDecode64Checked_char_8(text.data(), text.size(), bytes.data(), bytes.size()));
        benchmark::ClobberMemory();
        const double referenceSeconds = BenchGoals::ThreadSeconds() - start;
        run.Add(decoderSeconds, referenceSeconds * bytesRatio);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Samples));
    BenchGoals::Pairs& all = Paired()[decoder];
    for (std::size_t i = 0; i < run.Count(); ++i)
        all.Add(run.Work()[i], run.Reference()[i]);
    state.counters["per_byte_x_base64"] = run.Ratio();
    BenchGoals::RatioAtMost(decoder + ", 16 x 5,500 samples: per decoded byte against Base64 decoding", all,
                            MostPerByteXBase64);
}

void ClassicXli(benchmark::State& state)
{
    const auto& stream = Stream(RestingSamples);
    std::vector<std::int16_t> out(16 * RestingSamples);
    HoldToBase64(state, "classic XLI", [&] {
        benchmark::DoNotOptimize(PhilipsUncompressXLI(stream.data(), out.data()));
        benchmark::ClobberMemory();
    });
}
BENCHMARK(ClassicXli);

void CheckedXli(benchmark::State& state)
{
    const std::size_t samples = static_cast<std::size_t>(state.range(0));
    const auto& stream = Stream(samples);
    std::vector<std::int16_t> out(16 * samples);
    int status[16];
    const auto call = [&] {
        benchmark::DoNotOptimize(PhilipsUncompressXLIChecked(stream.data(), stream.size(), out.data(), out.size(), 16,
                                                             samples, status));
        benchmark::ClobberMemory();
    };
    if (samples == RestingSamples) {
        HoldToBase64(state, "checked XLI", call);
        return;
    }
    // After each long decode, resting recordings of as many samples, outside the row's time.
    const auto& resting = Stream(RestingSamples);
    std::vector<std::int16_t> restingOut(16 * RestingSamples);
    const std::size_t restingCalls = (samples + RestingSamples - 1) / RestingSamples;
    // Rates per sample: the long stream's samples over its seconds against the resting ones'. A
    // pair is the resting recordings' seconds for as many samples as the long stream's, and the
    // long stream's seconds: their ratio is the long stream's rate over the resting rate.
    const double restingPerLong = static_cast<double>(restingCalls * RestingSamples) / static_cast<double>(samples);
    BenchGoals::Pairs& all = Paired()["checked XLI of " + Grouped(samples)];
    const auto restingDecodes = [&] {
        const double start = BenchGoals::ThreadSeconds();
        for (std::size_t i = 0; i < restingCalls; ++i) {
            benchmark::DoNotOptimize(PhilipsUncompressXLIChecked(resting.data(), resting.size(), restingOut.data(),
                                                                 restingOut.size(), 16, RestingSamples, status));
            benchmark::ClobberMemory();
        }
        return (BenchGoals::ThreadSeconds() - start) / restingPerLong;
    };
    for (auto _ : state) {
        const double start = BenchGoals::ThreadSeconds();
        call();
        const double decoderSeconds = BenchGoals::ThreadSeconds() - start;
        state.PauseTiming();
        all.Add(restingDecodes(), decoderSeconds);
        state.ResumeTiming();
    }
    // A long stream's row may be of one call: untimed pairs follow until the goal is decided.
    BenchGoals::CompletePairs(all, [&] {
        const double start = BenchGoals::ThreadSeconds();
        call();
        const double decoderSeconds = BenchGoals::ThreadSeconds() - start;
        all.Add(restingDecodes(), decoderSeconds);
    });
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 16 * samples));
    BenchGoals::RatioAtLeast("checked XLI: rate of " + Grouped(samples) + " samples a lead against 5,500", all,
                             LongStreamShare);
}
// Rows from a resting lead to a day-long one (10,000,000 samples: 5.5 h at 500 Hz): past the
// caches the rate falls by what main memory costs, and no further with the length.
BENCHMARK(CheckedXli)->Arg(5500)->Arg(300000)->Arg(1000000)->Arg(10000000)->Repetitions(3)->Unit(benchmark::kMillisecond);

void CheckedBase64(benchmark::State& state)
{
    const auto& stream = Stream(5500);
    const std::string text = XliTest::Base64(stream, 76);
    std::vector<unsigned char> out(PhilipsDecode64MaxBytes(text.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PhilipsDecode64Checked_char_8(text.data(), text.size(), out.data(), out.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(CheckedBase64);

} // namespace

BENCHMARK_MAIN_WITH_GOALS();
