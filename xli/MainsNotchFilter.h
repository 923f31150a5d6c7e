#pragma once

#include <cstdint>

// An integer filter that removes mains interference (the mains frequency and its third harmonic)
// from 16-bit samples in place. Each stage runs an oscillator at its notch frequency, pulls it
// towards the input by a quarter of a sample unit per sample, and subtracts it; the stages run
// in series. The set-up stays until the next Init; every Apply starts from rest, so filtering a
// lead in two pieces differs from filtering it whole.
class __attribute__((visibility("default"))) MainsNotchFilter {
public:
    // mainsHz and sampleRateHz in Hz; a value of 0 or less leaves samples unchanged.
    void Init(int mainsHz, int sampleRateHz);
    void Apply(std::int16_t* samples, int count) const;
    // Filters each of leadCount leads (counts[i] samples at leads[i]) as Apply filters it alone.
    // Where the processor offers AVX2, the usual pair of stages runs over four leads at once, in
    // 64-bit lanes, until the shortest of them ends: the same arithmetic, lane by lane.
    void ApplyEach(std::int16_t* const* leads, const int* counts, int leadCount) const;

    struct Stage {
        int harmonic = 0; // active when above 0
        int coefficient = 0; // 2048 cos(2 pi harmonic f / fs), rounded
    };
    static constexpr int StageCount = 5;
    const Stage& GetStage(int index) const { return m_stages[index]; }

private:
    int m_mainsHz = 0;
    int m_sampleRateHz = 0;
    Stage m_stages[StageCount];
};
