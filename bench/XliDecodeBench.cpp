// Philips waveform decoding: XLI decompression of a 12-lead 11 s recording (16 chunks of 5,500
// samples) through the classic and the checked decoder, of streams up to 10,000,000 samples a lead, and Base64
// decoding of the waveform text. Goal: at least 150 million samples per second on one core.
#include "xli/Mirtel.h"
#include "xli/tests/XliTestEncoder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <vector>

namespace {

// One stream per length, encoded on first use; the leads themselves are not kept.
const std::vector<std::uint8_t>& Stream(std::size_t samples)
{
    static std::map<std::size_t, std::vector<std::uint8_t>> streams;
    auto& stream = streams[samples];
    if (stream.empty())
        stream = XliTest::EncodeStream(XliTest::EcgLikeLeads(samples, samples == 5500 ? 1 : 2));
    return stream;
}

void ClassicXli(benchmark::State& state)
{
    const auto& stream = Stream(5500);
    std::vector<std::int16_t> out(16 * 5500);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PhilipsUncompressXLI(stream.data(), out.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 16 * 5500);
}
BENCHMARK(ClassicXli);

void CheckedXli(benchmark::State& state)
{
    const std::size_t samples = static_cast<std::size_t>(state.range(0));
    const auto& stream = Stream(samples);
    std::vector<std::int16_t> out(16 * samples);
    int status[16];
    for (auto _ : state) {
        benchmark::DoNotOptimize(PhilipsUncompressXLIChecked(stream.data(), stream.size(), out.data(), out.size(), 16,
                                                             samples, status));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 16 * samples));
}
// Rows from a resting lead to a day-long one (10,000,000 samples: 5.5 h at 500 Hz): the rate must
// not fall with the length.
BENCHMARK(CheckedXli)->Arg(5500)->Arg(300000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
