#include "xli/MainsNotchFilter.h"

#include "xli/Mirtel.h"

#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979;

int Coefficient(int harmonic, int mainsHz, int sampleRateHz)
{
    return static_cast<int>(std::floor(2048.0 * std::cos(2.0 * harmonic * mainsHz * Pi / sampleRateHz) + 0.5));
}

// One stage's state. The state is kept in 64 bits: with 16-bit input the values stay far inside
// 32 bits, and broken input cannot overflow.
struct StageState {
    std::int64_t t1 = 0, t2 = 0, y1 = 0, y2 = 0;

    // The stage's output for the next sample. The signs are taken as 0 or 1 (or 0 and -1) and added
    // in, not branched on: they follow the signal and its noise, which no branch predictor
    // foresees. Each rounding division is one shift: (m + 512) / 1024 above 0 and (m - 512) / 1024
    // (towards zero) otherwise are both (m + 511 + [m > 0]) >> 10, as floor((a + b - 1) / b) is
    // the ceiling of a / b; the output's (y +- 8) / 16 likewise. The arithmetic of a step is on
    // the chain from one sample to the next, which sets the filter's speed.
    std::int16_t Step(std::int16_t sample, std::int64_t coefficient)
    {
        const std::int64_t x = 16 * static_cast<std::int64_t>(sample);
        const std::int64_t m = coefficient * t1;
        const std::int64_t p = ((m + 511 + static_cast<std::int64_t>(m > 0)) >> 10) - t2;
        const std::int64_t e = x - y2 - p;
        const std::int64_t t = p + 4 * (static_cast<std::int64_t>(e > 0) + (e >> 63)); // e >> 63: -1 below 0
        const std::int64_t y = x - t;
        t2 = t1;
        t1 = t;
        y2 = y1;
        y1 = y;
        return static_cast<std::int16_t>((y + 7 + static_cast<std::int64_t>(y > 0)) >> 4);
    }
};

// The set-up of the exported filter, one per thread.
thread_local MainsNotchFilter ExportedFilter;

} // namespace

void MainsNotchFilter::Init(int mainsHz, int sampleRateHz)
{
    m_mainsHz = mainsHz;
    m_sampleRateHz = sampleRateHz;
    for (Stage& stage : m_stages)
        stage = Stage{};
    // A sample rate of 0 would divide by zero; neither value gives a notch then.
    if (mainsHz <= 0 || sampleRateHz <= 0)
        return;
    m_stages[0] = {1, Coefficient(1, mainsHz, sampleRateHz)};
    m_stages[1] = {3, Coefficient(3, mainsHz, sampleRateHz)};
}

void MainsNotchFilter::Apply(std::int16_t* samples, int count) const
{
    if (!samples || count <= 0)
        return;
    std::int64_t coefficients[StageCount] = {};
    int active = 0;
    for (const Stage& stage : m_stages)
        if (stage.harmonic > 0)
            coefficients[active++] = stage.coefficient;
    // Each stage takes the one before it sample by sample, so the usual pair runs in one pass:
    // the same arithmetic in the same order as stage after stage over the whole buffer, the two
    // stages' chains overlapping.
    if (active == 2) {
        StageState first, second;
        for (int k = 0; k < count; ++k)
            samples[k] = second.Step(first.Step(samples[k], coefficients[0]), coefficients[1]);
        return;
    }
    for (int stage = 0; stage < active; ++stage) {
        StageState state;
        for (int k = 0; k < count; ++k)
            samples[k] = state.Step(samples[k], coefficients[stage]);
    }
}

extern "C" {

void PhilipsNotchFilter(int16_t* samples, int count)
{
    ExportedFilter.Apply(samples, count);
}

void PhilipsNotchFilterInit(int mainsHz, int sampleRateHz)
{
    ExportedFilter.Init(mainsHz, sampleRateHz);
}

} // extern "C"
