/*
 * Builds a synthetic ECG sample by sample. MakeSyntheticEcg first lays out the beat times and
 * records them as sample indexes, then fills twelve channels by summing, at each instant, the beat
 * shapes that reach it, scaled by the lead's gain. Wander and noise are added before rounding to
 * units; gap and flat-lead values overwrite the result last.
 */
#include "signalprocessing/tests/SyntheticEcg.h"

#include <cmath>
#include <random>

namespace {

double Gauss(double t, double centre, double sigma, double amplitude)
{
    const double z = (t - centre) / sigma;
    return amplitude * std::exp(-0.5 * z * z);
}

} // namespace

double PrematureBeat(double t, double gain)
{
    return gain * (Gauss(t, 0.0, 0.018, -2.0) + Gauss(t, 0.045, 0.02, 0.8) + Gauss(t, 0.32, 0.06, 0.5));
}

// Index order must match the codes in MakeSyntheticEcg. The relations in numbers: I + III = 0.6 +
// 0.4 = II, and aVR = -(0.6 + 1.0) / 2 = -0.8.
const std::vector<double>& LeadGains()
{
    // I, II, III, aVR, aVL, aVF, V1 .. V6; the limb leads keep Einthoven's and Goldberger's
    // relations.
    static const std::vector<double> gains = {0.6, 1.0, 0.4, -0.8, 0.1, 0.7, -0.5, 0.4, 0.8, 1.2, 1.1, 0.9};
    return gains;
}

double NormalBeat(double t, double gain)
{
    // BeatTruth in the header repeats these centres and widths, so change both together.
    return gain * (Gauss(t, -0.16, 0.02, 0.15) + Gauss(t, -0.022, 0.008, -0.1) + Gauss(t, 0.0, 0.009, 1.2)
                   + Gauss(t, 0.022, 0.008, -0.25) + Gauss(t, 0.30, 0.045, 0.35));
}

SyntheticEcg MakeSyntheticEcg(const SyntheticOptions& o)
{
    SyntheticEcg result;
    const double f = o.sampleRate;
    const std::int64_t n = static_cast<std::int64_t>(o.seconds * f);
    const double rr = 60.0 / o.heartRate;
    std::vector<double> times;
    // The 0.6 s margins keep each normal beat's whole window inside the recording. heartRate must
    // be positive for t to advance.
    for (double t = 0.6; t < o.seconds - 0.6; t += rr)
        times.push_back(t);
    // A premature beat replaces nothing: it falls between two normal ones.
    for (double t : times)
        result.beats.push_back(std::llround(t * f));
    for (double t : o.premature)
        result.premature.push_back(std::llround(t * f));

    std::mt19937 random(o.seed);
    // The distribution needs a positive deviation; the 1.0 is never drawn from.
    std::normal_distribution<double> noise(0.0, o.noiseMv > 0 ? o.noiseMv : 1.0);
    static const ZEVO::LeadSpecification::LEAD_SPECIFICATION codes[] = {
        ZEVO::LeadSpecification::I,   ZEVO::LeadSpecification::II,  ZEVO::LeadSpecification::III,
        ZEVO::LeadSpecification::AVR, ZEVO::LeadSpecification::AVL, ZEVO::LeadSpecification::AVF,
        ZEVO::LeadSpecification::V1,  ZEVO::LeadSpecification::V2,  ZEVO::LeadSpecification::V3,
        ZEVO::LeadSpecification::V4,  ZEVO::LeadSpecification::V5,  ZEVO::LeadSpecification::V6};
    for (int l = 0; l < 12; ++l) {
        auto* channel = result.ecg.AddChannel(ZEVO::CLeadID(codes[l], ""), static_cast<std::uint16_t>(o.unitsPerMv),
                                              static_cast<std::uint32_t>(o.sampleRate), 0);
        channel->m_samples.resize(n);
        const double gain = LeadGains()[l];
        for (std::int64_t i = 0; i < n; ++i) {
            const double t = i / f;
            double mv = 0.0;
            for (double b : times) {
                if (std::fabs(t - b) < 0.6)
                    mv += NormalBeat(t - b, gain);
            }
            for (double b : o.premature) {
                if (std::fabs(t - b) < 0.7)
                    mv += PrematureBeat(t - b, gain);
            }
            // The lead index shifts the phase, so wander differs between leads.
            mv += o.wanderMv * std::sin(2 * M_PI * 0.3 * t + l);
            if (o.noiseMv > 0)
                mv += noise(random);
            short value = static_cast<short>(std::lround(mv * o.unitsPerMv));
            // Noise is drawn before this, so a gap leaves the samples around it unchanged.
            if (t >= o.gapFrom && t < o.gapTo)
                value = -32768;
            if (o.flatV6 && l == 11)
                value = 17;
            channel->m_samples[i] = value;
        }
    }
    return result;
}
