#include "xli/MainsNotchFilter.h"

#include "xli/Mirtel.h"

#include "core/VectorDecoding.h"

#include <algorithm>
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

#if defined(__x86_64__) && defined(__GNUC__)
#define MAINS_NOTCH_FOUR_LANES 1

// Four 64-bit lanes, one lead each.
typedef std::int64_t FourLanes __attribute__((vector_size(32)));

// StageState::Step in each lane: comparisons give -1 where they hold, so a sign taken as 0 or 1 is
// subtracted; >> is arithmetic in each lane.
struct FourStageStates {
    FourLanes t1{}, t2{}, y1{}, y2{};

    // The output of each lane for the next samples, given as 16 x sample, before it is cut to 16 bits.
    __attribute__((target("avx2"), always_inline)) inline FourLanes Step(FourLanes x, FourLanes coefficient)
    {
        const FourLanes m = coefficient * t1;
        const FourLanes p = ((m + 511 - (m > 0)) >> 10) - t2;
        const FourLanes e = x - y2 - p;
        const FourLanes t = p + 4 * ((e >> 63) - (e > 0));
        const FourLanes y = x - t;
        t2 = t1;
        t1 = t;
        y2 = y1;
        y1 = y;
        return (y + 7 - (y > 0)) >> 4;
    }

    // Lane's state as a scalar stage carries it on.
    StageState Lane(int lane) const { return StageState{t1[lane], t2[lane], y1[lane], y2[lane]}; }
};

// The pair of stages over the first count samples of four leads at once; the stages' states after
// them, for each lead to go on with. Built into each road below, in its instructions: AVX-512 has
// the 64-bit products and arithmetic shifts that AVX2 makes of several instructions.
__attribute__((target("avx2"), always_inline)) inline void
FourLeadsBothStages(std::int16_t* const* leads, int count, int first, int second, StageState (&firstAfter)[4],
                    StageState (&secondAfter)[4])
{
    FourStageStates one, two;
    const FourLanes c1 = {first, first, first, first};
    const FourLanes c2 = {second, second, second, second};
    std::int16_t* const a = leads[0];
    std::int16_t* const b = leads[1];
    std::int16_t* const c = leads[2];
    std::int16_t* const d = leads[3];
    for (int k = 0; k < count; ++k) {
        const FourLanes x = {16 * static_cast<std::int64_t>(a[k]), 16 * static_cast<std::int64_t>(b[k]),
                             16 * static_cast<std::int64_t>(c[k]), 16 * static_cast<std::int64_t>(d[k])};
        // The first stage's output cut to 16 bits, times 16, as the second stage takes it.
        const FourLanes between = (one.Step(x, c1) << 48) >> 44;
        const FourLanes out = two.Step(between, c2);
        a[k] = static_cast<std::int16_t>(out[0]);
        b[k] = static_cast<std::int16_t>(out[1]);
        c[k] = static_cast<std::int16_t>(out[2]);
        d[k] = static_cast<std::int16_t>(out[3]);
    }
    for (int lane = 0; lane < 4; ++lane) {
        firstAfter[lane] = one.Lane(lane);
        secondAfter[lane] = two.Lane(lane);
    }
}

__attribute__((target("avx2"))) void FourLeadsBothStagesAvx2(std::int16_t* const* leads, int count, int first,
                                                            int second, StageState (&firstAfter)[4],
                                                            StageState (&secondAfter)[4])
{
    FourLeadsBothStages(leads, count, first, second, firstAfter, secondAfter);
}

__attribute__((target("avx2,avx512f,avx512vl,avx512dq"))) void
FourLeadsBothStagesAvx512(std::int16_t* const* leads, int count, int first, int second, StageState (&firstAfter)[4],
                          StageState (&secondAfter)[4])
{
    FourLeadsBothStages(leads, count, first, second, firstAfter, secondAfter);
}
#endif

// The pair of stages over samples [from, to), from the states given (left as they end).
void BothStages(std::int16_t* samples, int from, int to, std::int64_t first, std::int64_t second, StageState& one,
                StageState& two)
{
    for (int k = from; k < to; ++k)
        samples[k] = two.Step(one.Step(samples[k], first), second);
}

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
        BothStages(samples, 0, count, coefficients[0], coefficients[1], first, second);
        return;
    }
    for (int stage = 0; stage < active; ++stage) {
        StageState state;
        for (int k = 0; k < count; ++k)
            samples[k] = state.Step(samples[k], coefficients[stage]);
    }
}

void MainsNotchFilter::ApplyEach(std::int16_t* const* leads, const int* counts, int leadCount) const
{
    int lead = 0;
#if defined(MAINS_NOTCH_FOUR_LANES)
    int coefficients[StageCount] = {};
    int active = 0;
    for (const Stage& stage : m_stages)
        if (stage.harmonic > 0)
            coefficients[active++] = stage.coefficient;
    const ZEVO::Core::VectorUnits& units = ZEVO::Core::VectorUnits::OfProcessor();
    if (active == 2 && leads && counts && units.avx2) {
        for (; lead + 4 <= leadCount; lead += 4) {
            const int shortest = std::max(0, *std::min_element(counts + lead, counts + lead + 4));
            bool whole = shortest > 0;
            for (int i = lead; i < lead + 4; ++i)
                whole = whole && leads[i];
            if (!whole) {
                for (int i = lead; i < lead + 4; ++i)
                    Apply(leads[i], counts[i]);
                continue;
            }
            StageState first[4], second[4];
            (units.x86_64_v4 ? FourLeadsBothStagesAvx512 : FourLeadsBothStagesAvx2)(
                leads + lead, shortest, coefficients[0], coefficients[1], first, second);
            // The longer leads go on from where their lanes stopped.
            for (int i = 0; i < 4; ++i)
                BothStages(leads[lead + i], shortest, counts[lead + i], coefficients[0], coefficients[1], first[i],
                           second[i]);
        }
    }
#endif
    for (; leads && counts && lead < leadCount; ++lead)
        Apply(leads[lead], counts[lead]);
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
