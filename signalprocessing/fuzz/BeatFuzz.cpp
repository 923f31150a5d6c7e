// Runs the beat detection, the baseline and the wave delineation on arbitrary sample arrays.
// Input: a rate byte (rate = 50 + 4 * byte Hz), a lead-count byte (1 to 4 leads), then 16-bit
// samples, lead after lead.
#include "signalprocessing/BaselineFilter.h"
#include "signalprocessing/BeatDetection.h"
#include "signalprocessing/QRSDetector.h"
#include "signalprocessing/WaveDelineation.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace ZEVO::Median;

// Cuts the input into leads of equal length; the beats of the synchronous detection feed the
// baseline, while the derivative detection, delineation and low-pass read the first lead alone.
// Results are dropped, since a run counts only by whether it crashes or trips a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // 50 to 1070 Hz; bytes below 50 give less than 250 Hz and so reach the delineation's
    // resampling.
    const int rate = 50 + 4 * data[0];
    const std::size_t leadCount = 1 + data[1] % 4;
    // Rounds down: 13 bytes with 2 leads give 2 samples each, the last 3 bytes unused.
    const std::size_t samples = (size - 2) / 2 / leadCount;
    std::vector<std::vector<short>> leads(leadCount, std::vector<short>(samples));
    for (std::size_t l = 0; l < leadCount; ++l)
        if (samples > 0)
            std::memcpy(leads[l].data(), data + 2 + l * samples * 2, samples * 2);
    LeadList list;
    for (const auto& lead : leads)
        list.push_back(&lead);

    std::vector<int> positions;
    float slope = 0;
    DetectQRSByDerivative(positions, leads[0].data(), static_cast<int>(samples), 0.005f, rate, &slope);

    BeatList beats;
    std::vector<bool> excluded;
    const int result = DetectSynchronousBeats(beats, list, std::vector<std::int32_t>(leadCount, 0), excluded, rate);
    std::vector<short> magnitude;
    ComputeVectorMagnitude(list, magnitude);
    if (result > 0) {
        std::vector<float> baseline;
        const int W = static_cast<int>(1.2 * rate + 0.5), P = static_cast<int>(0.4 * rate + 0.5);
        ComputeSplineBaseline(leads[0], magnitude, beats, baseline, P, W, 800, rate, 0.005f);
    }

    const std::vector<int> segment(leads[0].begin(), leads[0].end());
    // Short form, then full delineation, each with fresh waves because qrsOnset is both input and
    // output.
    for (int onset : {-1, 0}) {
        Delineation waves;
        waves.qrsOnset = onset;
        DelineateBeatWaves(segment, rate, 300 + 10 * data[0], waves, 0.005);
    }
    std::vector<float> filtered(samples);
    LowPassZeroPhase(static_cast<int>(samples), filtered.data(), leads[0].data(), rate, 30.0f);
    return 0;
}
