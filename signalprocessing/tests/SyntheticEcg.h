#pragma once

#include "ecgmodel/CECG.h"

#include <cstdint>
#include <vector>

// A synthetic 12-lead recording with known truth: beats as sums of Gaussian waves (P, Q, R, S,
// T) scaled per lead, on top of optional white noise, baseline wander and missing-sample gaps.
struct SyntheticOptions {
    int sampleRate = 500;
    double seconds = 10.0;
    double heartRate = 75.0;       // beats per minute
    double noiseMv = 0.0;          // standard deviation of white noise
    double wanderMv = 0.0;         // amplitude of a 0.3 Hz baseline wander
    int unitsPerMv = 200;
    std::vector<double> premature; // times (s) of extra premature beats of a wide, inverted shape
    double gapFrom = -1, gapTo = -1; // seconds of missing samples in every lead
    bool flatV6 = false;           // V6 disconnected: all samples equal
    std::uint32_t seed = 7;
};

// Times relative to the R peak (s) where the waves of a normal beat start and end: the
// Gaussians are taken as ending 2.5 standard deviations from their centres.
struct BeatTruth {
    static constexpr double POnset = -0.16 - 2.5 * 0.02;
    static constexpr double QrsOnset = -0.022 - 2.5 * 0.008;
    static constexpr double QrsOffset = 0.022 + 2.5 * 0.008;
    static constexpr double TPeak = 0.30;
    static constexpr double TEnd = 0.30 + 2.5 * 0.045;
};

struct SyntheticEcg {
    ZEVO::CECG ecg;
    std::vector<std::int64_t> beats;     // R peaks of normal beats, samples
    std::vector<std::int64_t> premature; // R peaks of the premature beats, samples
};

SyntheticEcg MakeSyntheticEcg(const SyntheticOptions& options);

// One normal beat in mV at time t (s) from its R peak, for a lead of the given gain.
double NormalBeat(double t, double gain);

// One premature beat of the wide, inverted shape in mV at time t (s) from its R peak.
double PrematureBeat(double t, double gain);

// The gains of the twelve leads I .. V6 (lead II is 1).
const std::vector<double>& LeadGains();
