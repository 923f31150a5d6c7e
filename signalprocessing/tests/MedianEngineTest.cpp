#include "signalprocessing/BaselineFilter.h"
#include "signalprocessing/BeatDetection.h"
#include "signalprocessing/BeatDetection_p.h"
#include "signalprocessing/MedianBeats.h"
#include "signalprocessing/NR.h"
#include "signalprocessing/QRSDetector.h"
#include "signalprocessing/WaveDelineation.h"

#include "ecgmodel/CMedianECG.h"
#include "signalprocessing/tests/SyntheticEcg.h"
#include "signalprocessing/tests/TestSignals.h"
#include "core/tests/VectorRoads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace ZEVO;
using namespace ZEVO::Median;

namespace {

// The beat classification's correlations, on each road of the processor.
class BeatShapesOnEachRoad : public Core::Testing::OnEachVectorRoad
{
};

LeadList Leads(const CECG& ecg)
{
    LeadList leads;
    for (const auto& channel : ecg)
        leads.push_back(&channel->m_samples);
    return leads;
}

// Largest distance in samples from each true beat to the nearest found one, and the number of
// found beats that lie far from every true beat.
struct Match {
    std::int64_t worst = 0;
    int falseBeats = 0;
    int missed = 0;
};

std::int64_t Nearest(std::int64_t p, const std::vector<std::int64_t>& others)
{
    std::int64_t best = INT64_MAX;
    for (std::int64_t o : others)
        best = std::min<std::int64_t>(best, std::llabs(p - o));
    return best;
}

Match Compare(const std::vector<std::int64_t>& truth, const std::vector<std::int64_t>& found, std::int64_t far)
{
    Match m;
    for (std::int64_t t : truth) {
        const std::int64_t best = Nearest(t, found);
        if (best > far)
            ++m.missed;
        else
            m.worst = std::max(m.worst, best);
    }
    for (std::int64_t p : found)
        m.falseBeats += Nearest(p, truth) > far ? 1 : 0;
    return m;
}

std::vector<std::int64_t> Positions(const BeatList& beats)
{
    std::vector<std::int64_t> p;
    for (const Beat& b : beats)
        p.push_back(b.first);
    return p;
}



SyntheticEcg Noisy(int rate, bool gap = true)
{
    SyntheticOptions o;
    o.sampleRate = rate;
    // The 1 ms derivative at 1000 Hz sees white noise four times as strongly as at 250 Hz.
    o.noiseMv = rate >= 1000 ? 0.005 : 0.02;
    o.wanderMv = 0.2;
    if (gap) {
        o.gapFrom = 4.0;
        o.gapTo = 4.5;
    }
    return MakeSyntheticEcg(o);
}

// The noise-free lead II around a beat: the beat and its neighbours 800 ms away.
double Template(double t)
{
    return (NormalBeat(t, 1.0) + NormalBeat(t - 0.8, 1.0) + NormalBeat(t + 0.8, 1.0)) * 200;
}

const std::vector<std::int32_t> NoOffsets(12, 0);

} // namespace

TEST(DetectQRSByDerivative, FindsEveryBeatOfALeadAtEveryRate)
{
    for (int rate : {250, 360, 500, 1000}) {
        const SyntheticEcg s = Noisy(rate, false);
        const auto& ii = s.ecg[1]->m_samples;
        std::vector<int> positions;
        float slope = 0;
        EXPECT_TRUE(DetectQRSByDerivative(positions, ii.data(), static_cast<int>(ii.size()), 1.0f / 200, rate, &slope))
            << rate;
        const Match m = Compare(s.beats, std::vector<std::int64_t>(positions.begin(), positions.end()), rate / 10);
        EXPECT_EQ(m.missed, 0) << rate;
        EXPECT_EQ(m.falseBeats, 0) << rate;
        EXPECT_LE(m.worst, rate / 250) << rate << " Hz: within 4 ms";
        EXPECT_GT(slope, 10.0f) << "mV/s";

        std::vector<float> floats(ii.begin(), ii.end());
        std::vector<int> fromFloats;
        DetectQRSByDerivative(fromFloats, floats.data(), static_cast<int>(floats.size()), 0.0f, rate, &slope);
        EXPECT_EQ(fromFloats, positions) << "both forms share their logic";
    }
}

TEST(DetectQRSByDerivative, ReturnsNothingForLeadsTooShortForItsWindows)
{
    const std::vector<short> x = Sine<short>(400, 3, 500, 500);
    for (int count : {0, 1, 10, 60, 120, 200}) {
        std::vector<int> positions = {1, 2, 3};
        float slope = 0;
        DetectQRSByDerivative(positions, x.data(), count, 0.0f, 500, &slope);
        for (int p : positions) {
            EXPECT_GE(p, 0) << count;
            EXPECT_LT(p, std::max(count, 1)) << count;
        }
    }
}

TEST(DetectSynchronousBeats, FindsTheBeatsOfTwelveLeadsWithNoiseWanderAndGaps)
{
    for (int rate : {250, 360, 500, 1000}) {
        const SyntheticEcg s = Noisy(rate);
        BeatList beats;
        std::vector<bool> excluded;
        EXPECT_EQ(DetectSynchronousBeats(beats, Leads(s.ecg), NoOffsets, excluded, rate), BeatsFound) << rate;
        // The beat in the gap at 4.0 - 4.5 s (4.2 s) is not there to be found.
        std::vector<std::int64_t> visible;
        for (std::int64_t b : s.beats)
            if (b < 4.0 * rate || b >= 4.5 * rate)
                visible.push_back(b);
        const Match m = Compare(visible, Positions(beats), rate / 10);
        EXPECT_EQ(m.missed, 0) << rate;
        EXPECT_EQ(m.falseBeats, 0) << rate;
        // Beat positions are the cluster median plus one sample.
        EXPECT_LE(m.worst, 1 + rate / 250) << rate;
        for (const Beat& b : beats)
            EXPECT_EQ(b.second, 0) << rate << " at " << b.first;
        EXPECT_EQ(std::count(excluded.begin(), excluded.end(), true), 0);
    }
}

TEST(DetectSynchronousBeats, ExcludesAFlatLeadAndClassesPrematureBeats)
{
    SyntheticOptions o;
    o.flatV6 = true;
    o.noiseMv = 0.01;
    // Normal beats at 0.6 + 0.8 k s; premature beats of another shape at 2.6 s and 6.6 s.
    o.premature = {2.6, 6.6};
    const SyntheticEcg s = MakeSyntheticEcg(o);
    BeatList beats;
    std::vector<bool> excluded;
    ASSERT_EQ(DetectSynchronousBeats(beats, Leads(s.ecg), NoOffsets, excluded, 500), BeatsFoundSomeLeadsExcluded);
    EXPECT_TRUE(excluded[11]);
    EXPECT_EQ(std::count(excluded.begin(), excluded.end(), true), 1);
    std::vector<std::int64_t> all = s.beats;
    all.insert(all.end(), s.premature.begin(), s.premature.end());
    const Match m = Compare(all, Positions(beats), 50);
    EXPECT_EQ(m.missed, 0);
    EXPECT_EQ(m.falseBeats, 0);
    // The premature beats are class 1; so is the beat after each, whose correlation window still
    // holds the premature beat's T wave after a short interval; their normal neighbours are -1.
    const struct {
        std::int64_t position;
        int beatClass;
    } expected[] = {{1101, -1}, {1275, 1}, {1501, 1}, {1901, -1}, {3101, -1}, {3275, 1}, {3501, 1}, {3901, -1}};
    for (const Beat& beat : beats) {
        int want = 0;
        for (const auto& e : expected)
            if (std::llabs(static_cast<std::int64_t>(beat.first) - e.position) <= 5)
                want = e.beatClass;
        EXPECT_EQ(beat.second, want) << beat.first;
    }
}

TEST(DetectSynchronousBeats, ReportsWhatItCannotDo)
{
    const SyntheticEcg s = Noisy(500, false);
    const LeadList leads = Leads(s.ecg);
    std::vector<short> shorter(s.ecg[0]->m_samples.begin(), s.ecg[0]->m_samples.end() - 1);
    LeadList unequal = leads;
    unequal[3] = &shorter;
    std::vector<std::int32_t> shifted(12, 0);
    shifted[2] = 5;
    const std::vector<short> flat(5000, 3);
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 10.0);
    std::vector<std::vector<short>> noiseLeads(12, std::vector<short>(5000));
    for (auto& lead : noiseLeads)
        for (short& v : lead)
            v = static_cast<short>(std::lround(noise(random)));
    LeadList noiseOnly, flatOnly;
    for (auto& lead : noiseLeads) {
        noiseOnly.push_back(&lead);
        flatOnly.push_back(&flat);
    }
    const struct {
        const char* what;
        LeadList leads;
        std::vector<std::int32_t> offsets;
        int result;
    } cases[] = {
        {"unequal lengths", unequal, NoOffsets, LeadsNotSynchronous},
        {"a start offset", leads, shifted, LeadsNotSynchronous},
        {"offsets of another count", leads, std::vector<std::int32_t>(11, 0), BeatsNotFound},
        {"noise only", noiseOnly, NoOffsets, BeatsNotFound},
        {"flat leads", flatOnly, NoOffsets, BeatsNotFound},
        {"no lead", {}, {}, BeatsNotFound},
    };
    for (const auto& c : cases) {
        BeatList beats;
        std::vector<bool> excluded;
        EXPECT_EQ(DetectSynchronousBeats(beats, c.leads, c.offsets, excluded, 500), c.result) << c.what;
    }
}

TEST(MakeMediansEx, BuildsTheKnownBeatForEveryLeadAtEveryRate)
{
    for (int rate : {250, 360, 500, 1000}) {
        SyntheticEcg s = Noisy(rate);
        // A lead of another resolution keeps it in its median.
        s.ecg[7]->m_resolution = 100;
        CMedianECG median;
        ASSERT_TRUE(MakeMediansEx(&s.ecg, &median)) << rate;
        EXPECT_FLOAT_EQ(median.m_rrInterval, 800.0f);
        ASSERT_EQ(median.size(), 12u);
        const int W = MedianWindow(rate), P = MedianLeadIn(rate);
        for (std::size_t l = 0; l < 12; ++l) {
            EXPECT_EQ(median[l]->m_lead.m_code, s.ecg[l]->m_lead.m_code);
            EXPECT_EQ(median[l]->m_resolution, l == 7 ? 100 : 200);
            EXPECT_EQ(median[l]->m_sampleRate, static_cast<std::uint32_t>(rate));
            ASSERT_EQ(median[l]->m_samples.size(), static_cast<std::size_t>(W));
            // The beat sits at P, one sample after the R peak; the shape matches the noise-free
            // beat within a few percent of its R wave.
            double squares = 0;
            for (int k = 0; k < W; ++k) {
                const double want = Template((k - P + 1) / double(rate)) * LeadGains()[l];
                squares += std::pow(median[l]->m_samples[k] - want, 2);
            }
            const double rms = std::sqrt(squares / W);
            EXPECT_LT(rms, 0.03 * 240 * std::fabs(LeadGains()[l]) + 3) << rate << " Hz, lead " << l;
            const int r = median[l]->m_samples[P - 1];
            EXPECT_NEAR(r, 240 * LeadGains()[l], 0.1 * 240 * std::fabs(LeadGains()[l]) + 2) << rate << " lead " << l;
        }
    }
}

TEST(MakeMediansEx, GivesAFlatLeadZerosAndLeavesTheTargetOnFailure)
{
    SyntheticOptions o;
    o.flatV6 = true;
    SyntheticEcg s = MakeSyntheticEcg(o);
    CMedianECG median;
    ASSERT_TRUE(MakeMediansEx(&s.ecg, &median));
    EXPECT_EQ(median[11]->m_samples, std::vector<short>(MedianWindow(500), 0));
    EXPECT_NE(median[10]->m_samples, std::vector<short>(MedianWindow(500), 0));

    // No beats in noise: the target keeps what it had.
    CECG noise;
    std::mt19937 random(5);
    std::normal_distribution<double> n(0.0, 8.0);
    auto* lead = noise.AddChannel(CLeadID(LeadSpecification::II, ""), 200, 500, 0);
    for (int i = 0; i < 5000; ++i)
        lead->m_samples.push_back(static_cast<short>(std::lround(n(random))));
    CMedianECG kept;
    kept.AddChannel(CLeadID(LeadSpecification::V1, ""), 200, 500, 0)->m_samples = {1, 2, 3};
    kept.m_rrInterval = 42;
    EXPECT_FALSE(MakeMediansEx(&noise, &kept));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->m_samples, (std::vector<short>{1, 2, 3}));
    EXPECT_EQ(kept.m_rrInterval, 42);
    CECG empty;
    EXPECT_FALSE(MakeMediansEx(&empty, &kept));
}

TEST(MakeMediansEx, HandlesRecordingsShorterThanItsWindowsAndBeatsAtTheEdges)
{
    // A beat at the very first and last samples, recordings down to a few samples.
    for (int seconds10 : {0, 1, 5, 12}) {
        SyntheticOptions o;
        o.seconds = seconds10 / 10.0;
        SyntheticEcg s = MakeSyntheticEcg(o);
        for (auto& channel : s.ecg) {
            if (channel->m_samples.empty())
                continue;
            channel->m_samples.front() = 400;
            channel->m_samples.back() = -400;
        }
        CMedianECG median;
        EXPECT_FALSE(MakeMediansEx(&s.ecg, &median)) << o.seconds;
    }
    // Two beats in 2.5 s: the median holds them, including a beat at the first sample.
    SyntheticOptions o;
    o.seconds = 2.5;
    SyntheticEcg s = MakeSyntheticEcg(o);
    CMedianECG median;
    EXPECT_TRUE(MakeMediansEx(&s.ecg, &median));
}

// Five minutes of MIT-BIH record 208: frequent premature ventricular beats, mains noise and
// artefacts around 96-99 s and 207-215 s.
TEST(MakeMediansEx, FindsTheBeatsOfARealRecording)
{
    CECG ecg;
    auto* lead = ecg.AddChannel(CLeadID(LeadSpecification::II, ""), 200, 360, 0);
    lead->m_samples = LoadMitdbExcerpt();
    BeatList beats;
    std::vector<bool> excluded;
    ASSERT_EQ(DetectSynchronousBeats(beats, Leads(ecg), {0}, excluded, 360), BeatsFound);
    EXPECT_EQ(beats.size(), 510u);
    int premature = 0;
    for (std::size_t i = 1; i < beats.size(); ++i) {
        const double t = beats[i].first / 360.0;
        const double rr = (beats[i].first - beats[i - 1].first) / 360.0;
        const bool artefact = (t > 96 && t < 99.5) || (t > 207 && t < 215);
        if (!artefact) {
            EXPECT_GT(rr, 0.25) << "at " << t << " s";
            EXPECT_LT(rr, 2.0) << "at " << t << " s";
        }
        premature += beats[i].second == 1 ? 1 : 0;
    }
    EXPECT_GT(premature, 30);

    CMedianECG median;
    ASSERT_TRUE(MakeMediansEx(&ecg, &median));
    const auto& m = median[0]->m_samples;
    ASSERT_EQ(m.size(), static_cast<std::size_t>(MedianWindow(360)));
    const int P = MedianLeadIn(360);
    const auto peak = std::max_element(m.begin(), m.end());
    // The normal beats of this lead have an R wave of about 1.5 mV.
    EXPECT_NEAR(std::distance(m.begin(), peak), P, 5);
    EXPECT_GT(*peak, 200);
    EXPECT_GT(median.m_rrInterval, 500.0f);
    EXPECT_LT(median.m_rrInterval, 1000.0f);
}

TEST(DelineateBeatWaves, FindsTheBoundariesOfTheKnownBeat)
{
    for (int rate : {200, 250, 360, 500, 1000}) {
        const int W = MedianWindow(rate), P = MedianLeadIn(rate);
        std::vector<int> segment(W);
        for (int k = 0; k < W; ++k)
            segment[k] = static_cast<int>(std::lround(Template((k - P) / double(rate))));
        Delineation waves;
        EXPECT_EQ(DelineateBeatWaves(segment, rate, 800, waves, 1.0 / 200), 0) << rate;
        auto near = [&](int found, double truth, double ms, const char* what) {
            EXPECT_NEAR(found, P + truth * rate, ms / 1000.0 * rate + 1) << rate << " Hz " << what;
        };
        near(waves.rPeak, 0.0, 2, "R peak");
        near(waves.qrsOnset, BeatTruth::QrsOnset, 8, "QRS onset");
        near(waves.sOffset, BeatTruth::QrsOffset, 8, "S offset");
        near(waves.tPeak, BeatTruth::TPeak, 10, "T peak");
        near(waves.tEnd, BeatTruth::TEnd, 16, "T end");
        near(waves.pOnset, BeatTruth::POnset, 16, "P onset");
        EXPECT_NEAR(waves.qt, (BeatTruth::TEnd - BeatTruth::QrsOnset) * 1000, 20) << rate;
    }
}

TEST(DelineateBeatWaves, RejectsFlatSegmentsAndReportsWhereItStops)
{
    const int P = MedianLeadIn(500);
    std::vector<int> beat(MedianWindow(500));
    for (std::size_t k = 0; k < beat.size(); ++k)
        beat[k] = static_cast<int>(std::lround(Template((static_cast<int>(k) - P) / 500.0)));
    std::vector<int> almostEmpty(600, 0);
    almostEmpty[100] = 49;
    const std::vector<int> late(beat.begin() + 120, beat.end());

    const struct {
        const char* what;
        std::vector<int> segment;
        int result;
    } cases[] = {
        {"zeros", std::vector<int>(600, 0), DelineationFlat},
        {"absolute sum 49", almostEmpty, DelineationFlat},
        {"mirror-symmetric", std::vector<int>(600, 7), DelineationFlat},
        {"P window before the segment", late, DelineationPWindowAtStart},
    };
    for (const auto& c : cases) {
        Delineation waves;
        EXPECT_EQ(DelineateBeatWaves(c.segment, 500, 800, waves, 1.0 / 200), c.result) << c.what;
        if (c.result == DelineationFlat) {
            EXPECT_EQ(waves.qrsOnset, -100);
            EXPECT_EQ(waves.sOffset, -100);
            EXPECT_EQ(waves.pOnset, -100);
        }
    }

    // The short form writes the R peak, the isoelectric level and position and the onset only.
    Delineation waves;
    waves = Delineation{12345, 12345, -1, 12345, 12345, 12345, 12345, 12345, 12345, 0, 0, 0, 12345};
    EXPECT_EQ(DelineateBeatWaves(beat, 500, 800, waves, 1.0 / 200), DelineationShortFormDone);
    EXPECT_NEAR(waves.qrsOnset, P + BeatTruth::QrsOnset * 500, 5);
    EXPECT_NEAR(waves.rPeak, P, 1);
    for (int untouched : {waves.qtPeak, waves.qt, waves.sOffset, waves.tOnset, waves.tPeak, waves.tSteepest, waves.tEnd,
                          waves.pOnset, waves.zeroCrossings})
        EXPECT_EQ(untouched, 12345);

    // Short and odd segments find nothing without reading outside them.
    for (int n : {0, 1, 2, 5, 9, 30, 80, 150}) {
        std::vector<int> piece(beat.begin() + P - n / 2, beat.begin() + P - n / 2 + n);
        Delineation w;
        DelineateBeatWaves(piece, 500, 800, w, 1.0 / 200);
    }
}

TEST(ResampleTo250, GivesTheSegmentAtTheWorkingRate)
{
    EXPECT_EQ(ResampleTo250(std::vector<int>(240, 5), 200).size(), 300u);
    EXPECT_EQ(ResampleTo250(std::vector<int>(101, 5), 200).size(), 126u) << "126.25 + 0.5 truncated";
    const std::vector<int> constant = ResampleTo250(std::vector<int>(200, 40), 200);
    EXPECT_EQ(constant[100], 40);
    std::vector<int> gap(200, 40);
    gap[80] = -32768;
    EXPECT_EQ(ResampleTo250(gap, 200)[100], -32768) << "e = 80 is missing";
    EXPECT_TRUE(ResampleTo250({}, 200).empty());
    EXPECT_EQ(ResampleTo250({3, 4}, 100).size(), 5u);
}

TEST(ComputeSplineBaseline, FollowsTheWanderThroughKnotsBeforeEachOnset)
{
    SyntheticOptions o;
    o.wanderMv = 0.3;
    const SyntheticEcg s = MakeSyntheticEcg(o);
    const LeadList leads = Leads(s.ecg);
    std::vector<short> magnitude;
    ASSERT_TRUE(ComputeVectorMagnitude(leads, magnitude));
    BeatList beats;
    for (std::int64_t b : s.beats)
        beats.emplace_back(static_cast<std::uint32_t>(b + 1), 0);
    std::vector<float> baseline;
    const auto& ii = s.ecg[1]->m_samples;
    ASSERT_EQ(ComputeSplineBaseline(ii, magnitude, beats, baseline, 200, 600, 800, 500, 1.0f / 200), BaselineBuilt);
    ASSERT_EQ(baseline.size(), ii.size());
    // Between the first and the last knot the baseline is the wander of lead II (phase 1, 60
    // units), as closely as a spline through a knot every 0.8 s follows a 0.3 Hz sine.
    double worst = 0;
    for (std::size_t k = 270; k < 4260; ++k) {
        const double wander = 0.3 * std::sin(2 * M_PI * 0.3 * k / 500.0 + 1) * 200;
        worst = std::max(worst, std::fabs(baseline[k] - wander));
    }
    EXPECT_LT(worst, 8.0) << "the zero end slopes bend the first and last intervals";

    std::vector<short> flat(ii.size(), 0);
    EXPECT_EQ(ComputeSplineBaseline(ii, flat, beats, baseline, 200, 600, 800, 500, 1.0f / 200), BaselineTooFewKnots);
    EXPECT_TRUE(baseline.empty());
    BeatList abnormal = beats;
    for (Beat& b : abnormal)
        b.second = 2;
    EXPECT_EQ(ComputeSplineBaseline(ii, magnitude, abnormal, baseline, 200, 600, 800, 500, 1.0f / 200),
              BaselineTooFewKnots);
}

TEST(LowPassZeroPhase, PassesAConstantAndStartsAfterTheMissingValues)
{
    std::vector<float> in(100, 12.5f), out(100);
    LowPassZeroPhase(100, out.data(), in.data(), 500, 30.0f, -32768.0f);
    for (float v : out)
        ASSERT_FLOAT_EQ(v, 12.5f);

    std::vector<short> shorts(100, 40);
    shorts[0] = shorts[1] = shorts[2] = -32768;
    LowPassZeroPhase(100, out.data(), shorts.data(), 500, 30.0f);
    EXPECT_EQ(out[0], -32768.0f);
    EXPECT_EQ(out[2], -32768.0f);
    EXPECT_FLOAT_EQ(out[3], 40.0f);
    EXPECT_FLOAT_EQ(out[99], 40.0f);
    // A missing value in the middle moves the start by one as well.
    shorts.assign(100, 40);
    shorts[50] = -32768;
    LowPassZeroPhase(100, out.data(), shorts.data(), 500, 30.0f);
    EXPECT_FLOAT_EQ(out[0], 40.0f) << "kept as copied";
    for (int n : {0, 1, 3, 4}) {
        std::vector<float> tiny(n, 2.0f), result(n, 0.0f);
        LowPassZeroPhase(n, result.data(), tiny.data(), 500, 30.0f, -32768.0f);
        EXPECT_EQ(result, tiny);
    }
    // 180 Hz at 360 Hz leaves a sine at 10 Hz as it is.
    const std::vector<float> sine = Sine<float>(720, 10, 360, 100);
    std::vector<float> smooth(720);
    LowPassZeroPhase(720, smooth.data(), sine.data(), 360, 180.0f, -32768.0f);
    for (int k = 40; k < 680; ++k)
        ASSERT_NEAR(smooth[k], sine[k], 3.0f) << k;
}

TEST(ComputeVectorMagnitude, TakesTheRootOfTheSumOfSquaresOverLeadsOfTheLongestLength)
{
    const std::vector<short> a = {3, 0, -30000}, b = {4, 5, 30000}, shorter = {100};
    std::vector<short> magnitude;
    EXPECT_TRUE(ComputeVectorMagnitude({&a, &b, &shorter}, magnitude));
    EXPECT_EQ(magnitude, (std::vector<short>{5, 5, 32767}));
    EXPECT_FALSE(ComputeVectorMagnitude({}, magnitude));
    EXPECT_TRUE(magnitude.empty());
}

// Four minutes of twelve leads: each beat's shape is compared with the 300 others and the premature
// beats of another shape are told from the normal ones.
TEST(DetectSynchronousBeats, ClassifiesTheShapesOfALongRecording)
{
    SyntheticOptions o;
    o.seconds = 240.0;
    o.noiseMv = 0.01;
    o.premature = {50.6, 121.0, 201.0}; // halfway between two normal beats
    const SyntheticEcg s = MakeSyntheticEcg(o);
    BeatList beats;
    std::vector<bool> excluded;
    ASSERT_EQ(DetectSynchronousBeats(beats, Leads(s.ecg), NoOffsets, excluded, 500), BeatsFound);
    ASSERT_GT(beats.size(), 290u);
    for (const Beat& beat : beats) {
        const double t = beat.first / 500.0;
        const bool nearPremature = std::any_of(o.premature.begin(), o.premature.end(),
                                               [t](double p) { return std::abs(t - p) < 2.0; });
        if (!nearPremature) {
            EXPECT_EQ(beat.second, 0) << t;
        }
    }
    for (double p : o.premature) {
        const auto found = std::find_if(beats.begin(), beats.end(),
                                        [p](const Beat& beat) { return std::abs(beat.first / 500.0 - p) < 0.1; });
        ASSERT_NE(found, beats.end()) << p;
        EXPECT_EQ(found->second, 1) << p;
    }
}

// The beat classification's correlations give r exactly as the correlation routine does.
TEST_P(BeatShapesOnEachRoad, WindowCorrelationsMatchTheCorrelationRoutineBitForBit)
{
    const std::vector<short> real = LoadMitdbExcerpt();
    std::vector<const short*> windows;
    for (int b = 0; b < 23; ++b)
        windows.push_back(real.data() + 1000 + 317 * b);
    const int length = 180;
    windows.push_back(real.data() + 50000);
    const WindowCorrelations correlations(windows, length);
    ASSERT_EQ(correlations.Count(), windows.size());
    std::vector<double> r;
    for (std::size_t a = 0; a < windows.size(); ++a) {
        correlations.Against(windows[a], r);
        for (std::size_t b = 0; b < windows.size(); ++b) {
            std::vector<double> x(windows[a], windows[a] + length), y(windows[b], windows[b] + length);
            double expected = 1.0, prob = 0, z = 0;
            try {
                NR::pearsn(NR::NRVec<double>(x.data(), length), NR::NRVec<double>(y.data(), length), expected, prob, z);
            } catch (const std::runtime_error&) {
            }
            ASSERT_EQ(r[b], expected) << a << ", " << b;
        }
    }
}

namespace {

// The clustering as a plain scan from the front of the list: each cluster passed records its
// centre (median of its members + 0.5) before it is tried; then neighbours are merged.
struct PlainCluster {
    std::vector<std::uint32_t> members;
    float centre = 0.0f;
    float Recompute()
    {
        centre = MedianOfPositions(static_cast<int>(members.size()), members.data()) + 0.5f;
        return centre;
    }
};

std::vector<std::pair<float, std::size_t>> PlainClusters(const std::vector<std::uint32_t>& positions, double t)
{
    std::vector<PlainCluster> list;
    for (std::uint32_t p : positions) {
        std::size_t below = 0;
        bool joined = false;
        for (PlainCluster& c : list) {
            const float centre = c.Recompute();
            if (centre - t < p && p < centre + t) {
                c.members.push_back(p);
                joined = true;
                break;
            }
            below += centre < p ? 1 : 0;
        }
        if (!joined)
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(below), PlainCluster{{p}, 0.0f});
    }
    for (std::size_t i = 1; i < list.size();) {
        if (list[i].Recompute() < list[i - 1].centre + t) {
            list[i - 1].members.insert(list[i - 1].members.end(), list[i].members.begin(), list[i].members.end());
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    std::vector<std::pair<float, std::size_t>> result;
    for (const PlainCluster& c : list)
        result.emplace_back(c.centre, c.members.size());
    return result;
}

} // namespace

// Clustering by bisection gives the recorded centres and sizes of a plain scan: for the positions
// of twelve leads (jittered, with false and missed beats), for positions in disorder, and for
// clusters that drift into each other and merge.
TEST(ClusterList, GivesWhatAPlainScanGives)
{
    std::mt19937 random(3);
    for (int round = 0; round < 60; ++round) {
        const double t = round % 2 == 0 ? 25.0 : 12.5;
        std::vector<std::uint32_t> positions;
        std::uniform_int_distribution<int> jitter(-30, 30), chance(0, 99);
        if (round % 3 == 0) {
            std::uniform_int_distribution<std::uint32_t> anywhere(0, 3000);
            for (int i = 0; i < 400; ++i)
                positions.push_back(anywhere(random));
        } else {
            const int spacing = round % 3 == 1 ? 300 : 40;
            for (int lead = 0; lead < 12; ++lead) {
                for (int beat = 0; beat < 60; ++beat) {
                    if (chance(random) < 5)
                        continue;
                    positions.push_back(static_cast<std::uint32_t>(200 + beat * spacing + jitter(random)));
                    if (chance(random) < 5)
                        positions.push_back(static_cast<std::uint32_t>(200 + beat * spacing + spacing / 2));
                }
            }
        }
        ClusterList clusters(t);
        for (std::uint32_t p : positions)
            clusters.Add(p);
        std::vector<std::pair<float, std::size_t>> found;
        clusters.MergeAndVisit([&](float centre, std::size_t members) { found.emplace_back(centre, members); });
        ASSERT_EQ(found, PlainClusters(positions, t)) << round;
    }
}

// Whether the median lies below 0.8 is what the median of all values says, also when the two
// middle values lie on either side or on the boundary, and a tally settled early already gives it.
TEST(ShapeTally, DecidesAsTheMedianOfAllValues)
{
    const double near[] = {0.8, static_cast<double>(0.8f), std::nextafter(static_cast<double>(0.8f), 0.0),
                           0.79, 0.81, 0.5, 1.0, -0.2, 0.7999999, 0.8000001};
    std::mt19937 random(5);
    std::uniform_int_distribution<int> pick(0, 9), size(1, 40);
    for (int round = 0; round < 3000; ++round) {
        std::vector<double> values(static_cast<std::size_t>(size(random)));
        for (double& v : values)
            v = near[pick(random)];
        const bool expected = MedianOfDoubles(static_cast<int>(values.size()), values.data()) < 0.8f;
        ShapeTally tally;
        for (double v : values) {
            tally.Add(v);
            if (tally.Settled(values.size())) {
                ASSERT_EQ(tally.Deviates(values.size()), expected) << round;
            }
        }
        ASSERT_EQ(tally.Deviates(values.size()), expected) << round;
    }
}

// The sides counted from whole-number sums are those of the correlations themselves, for windows
// of a real recording, of the same at sixteen times the amplitude (whose products need 64 bits)
// and of a flat window: the rows of all windows give each window's tally its whole column, and
// rows that skip the pairs of two settled tallies still settle every tally on its side; one pair
// alone gives r as all of them at once do.
TEST_P(BeatShapesOnEachRoad, WindowSidesCountTheSidesOfTheCorrelations)
{
    const std::vector<short> real = LoadMitdbExcerpt();
    const int length = 180;
    std::vector<short> loud(real.begin(), real.begin() + 20000);
    for (short& v : loud)
        v = static_cast<short>(std::clamp(v * 16, -32768, 32767));
    const std::vector<short> flat(length, 5);
    for (const std::vector<short>* source : {&real, static_cast<const std::vector<short>*>(&loud)}) {
        std::vector<const short*> windows;
        for (int b = 0; b < 40; ++b)
            windows.push_back(source->data() + 1000 + 317 * b + (b % 3) * 40);
        windows.push_back(flat.data());
        const WindowCorrelations correlations(windows, length);
        const WindowSides sides(windows, length);
        std::vector<ShapeTally> counted(windows.size()), early(windows.size());
        std::vector<ShapeTally*> countedOf, earlyOf;
        for (std::size_t a = 0; a < windows.size(); ++a) {
            countedOf.push_back(&counted[a]);
            earlyOf.push_back(&early[a]);
        }
        for (std::size_t i = 0; i < windows.size(); ++i) {
            sides.RowSides(i, countedOf.data());
            sides.RowSides(i, earlyOf.data(), windows.size());
        }
        std::vector<double> r;
        for (std::size_t a = 0; a < windows.size(); ++a) {
            correlations.Against(windows[a], r);
            ShapeTally expected;
            for (std::size_t j = 0; j < r.size(); ++j) {
                expected.Add(r[j]);
                ASSERT_EQ(correlations.Exact(windows[a], j), r[j]);
            }
            EXPECT_EQ(counted[a].below, expected.below) << a;
            EXPECT_EQ(counted[a].above, expected.above) << a;
            EXPECT_EQ(early[a].Settled(r.size()), expected.Settled(r.size())) << a;
            if (expected.Settled(r.size())) {
                EXPECT_EQ(early[a].Deviates(r.size()), expected.Deviates(r.size())) << a;
            }
        }
    }
}

namespace {

// The shape classification as the rule reads, slowly: for every lead and every beat i whose window
// is valid there, a row of the correlation routine's r of window i with every beat's window (1.0
// where that one is not valid); each column's median of doubles; then the RR neighbourhood of each
// beat whose median lies below 0.8.
struct PlainShapes {
    std::vector<float> medians; // one per column
    BeatList beats;             // the classes the rule gives
};

PlainShapes PlainShapeClasses(const BeatList& detected, const LeadList& leads, int sampleRate)
{
    const int w = static_cast<int>(0.5 * sampleRate);
    const int leadIn = w / 3;
    const std::size_t n = detected.size();
    std::vector<std::vector<double>> rows;
    for (const auto* lead : leads) {
        std::vector<std::unique_ptr<NR::NRVec<double>>> windows(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t first = static_cast<std::int64_t>(detected[i].first) - leadIn;
            if (first >= 1 && first + w - 1 < static_cast<std::int64_t>(lead->size())) {
                const std::vector<double> x(lead->begin() + first, lead->begin() + first + w);
                windows[i] = std::make_unique<NR::NRVec<double>>(x.data(), w);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!windows[i])
                continue;
            std::vector<double>& row = rows.emplace_back();
            for (std::size_t j = 0; j < n; ++j) {
                double r = 1.0, prob = 0.0, z = 0.0;
                if (windows[j]) {
                    try {
                        NR::pearsn(*windows[i], *windows[j], r, prob, z);
                    } catch (const std::runtime_error&) {
                    }
                }
                row.push_back(r);
            }
        }
    }
    std::vector<std::int32_t> intervals;
    for (std::size_t i = 1; i < n; ++i)
        intervals.push_back(static_cast<std::int32_t>(detected[i].first - detected[i - 1].first));
    const float r = MedianOfValues(static_cast<int>(intervals.size()), intervals.data());

    PlainShapes plain;
    plain.beats = detected;
    for (Beat& beat : plain.beats)
        beat.second = 0;
    std::size_t longest = 0;
    for (const auto& row : rows)
        longest = std::max(longest, row.size());
    for (std::size_t b = 0; b < longest; ++b) {
        std::vector<double> column;
        for (const auto& row : rows)
            if (b < row.size())
                column.push_back(row[b]);
        const float c = MedianOfDoubles(static_cast<int>(column.size()), column.data());
        plain.medians.push_back(c);
        const std::int64_t previous = b == 0 ? static_cast<std::int64_t>(r)
                                             : static_cast<std::int64_t>(detected[b].first) - detected[b - 1].first;
        const std::int64_t next = b + 1 == n ? static_cast<std::int64_t>(r)
                                             : static_cast<std::int64_t>(detected[b + 1].first) - detected[b].first;
        if (c < 0.8) {
            if (previous < 0.8 * r || next > 1.2 * r) {
                plain.beats[b].second = 1;
                if (b > 0 && plain.beats[b - 1].second == 0)
                    plain.beats[b - 1].second = -1;
                if (b + 1 < n && plain.beats[b + 1].second == 0)
                    plain.beats[b + 1].second = -1;
            } else {
                plain.beats[b].second = 2;
            }
        }
    }
    return plain;
}

// A beat placed in a recording: its R peak (s), its shape from 0 (normal) to 1 (premature), and
// for a normal beat the scale of its T wave.
struct PlacedBeat {
    double time;
    double shape;
    double tWave = 1.0;
};

// `leadCount` leads with the gains of I, II, ... at `rate`, holding the placed beats, a 0.3 Hz
// wander and white noise (mV), in units of 1/200 mV.
CECG PlacedBeats(const std::vector<PlacedBeat>& placed, std::size_t leadCount, int rate, double noiseMv,
                 double wanderMv, std::uint32_t seed)
{
    const double seconds = placed.back().time + 0.8;
    const auto n = static_cast<std::size_t>(seconds * rate);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    CECG ecg;
    for (std::size_t l = 0; l < leadCount; ++l) {
        const double gain = LeadGains()[l];
        std::vector<double> mv(n);
        for (std::size_t i = 0; i < n; ++i)
            mv[i] = wanderMv * std::sin(2 * M_PI * 0.3 * i / rate + static_cast<double>(l)) + noiseMv * noise(random);
        for (const PlacedBeat& beat : placed) {
            const auto from = static_cast<std::size_t>(std::max(0.0, (beat.time - 0.7) * rate));
            const auto to = std::min(n, static_cast<std::size_t>((beat.time + 0.7) * rate));
            for (std::size_t i = from; i < to; ++i) {
                const double t = static_cast<double>(i) / rate - beat.time;
                const double z = (t - 0.30) / 0.045;
                mv[i] += (1.0 - beat.shape) * NormalBeat(t, gain) + beat.shape * PrematureBeat(t, gain)
                         + (beat.tWave - 1.0) * gain * 0.35 * std::exp(-0.5 * z * z);
            }
        }
        auto* channel = ecg.AddChannel(
            CLeadID(static_cast<LeadSpecification::LEAD_SPECIFICATION>(LeadSpecification::I + l), ""), 200,
            static_cast<std::uint32_t>(rate), 0);
        for (double v : mv)
            channel->m_samples.push_back(static_cast<short>(std::lround(v * 200)));
    }
    return ecg;
}

// 425 beats, every fifth from the first a premature one 0.45 s after the beat before it and
// followed by a compensating pause; the rest 0.8 s apart.
std::vector<PlacedBeat> PrematureEveryFifthBeat()
{
    std::vector<PlacedBeat> placed;
    double t = 0.6;
    for (int i = 0; i < 425; ++i) {
        placed.push_back({t, i % 5 == 0 ? 1.0 : 0.0});
        t += i % 5 == 0 ? 1.15 : (i % 5 == 4 ? 0.45 : 0.8);
    }
    return placed;
}

} // namespace

// Every beat's shape is compared with every other beat's in every lead, as the rule reads, however
// long the recording: beat by beat, the engine's classes and the side of each beat's correlation
// median match a plain reading. Premature beats in step with any spacing of beats through the
// recording, a recording whose first beat's window starts before the lead, noise and T waves of all
// sizes that put many medians near 0.8, and a real recording with frequent premature beats.
TEST_P(BeatShapesOnEachRoad, DetectSynchronousBeatsClassesEveryBeatAsThePlainComparisonOfAllBeats)
{
    struct Case {
        const char* name;
        CECG ecg;
        int rate;
    };
    std::vector<Case> cases;
    cases.push_back({"premature every fifth beat, 12 leads", PlacedBeats(PrematureEveryFifthBeat(), 12, 500, 0.01, 0.0, 1),
                     500});
    {
        std::mt19937 random(21);
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        std::vector<PlacedBeat> placed;
        double t = 0.15;
        for (int i = 0; i < 200; ++i) {
            const bool premature = i > 2 && chance(random) < 0.06;
            placed.push_back({t + (premature ? -0.35 : 0.0), premature ? 1.0 : 0.0});
            t += 0.8;
        }
        cases.push_back({"200 beats, 12 leads, scattered premature beats", PlacedBeats(placed, 12, 500, 0.02, 0.2, 2),
                         500});
    }
    {
        std::mt19937 random(31);
        std::uniform_real_distribution<double> tWave(-1.0, 1.5), rr(0.6, 0.72);
        std::vector<PlacedBeat> placed;
        double t = 0.6;
        for (int i = 0; i < 600; ++i) {
            placed.push_back({t, 0.0, tWave(random)});
            t += rr(random);
        }
        cases.push_back({"600 beats, 2 leads, T waves of all sizes", PlacedBeats(placed, 2, 250, 0.06, 0.1, 3), 250});
    }
    {
        // MIT-BIH 208 as three leads: the lead itself, inverted at 60 %, and with noise of its own.
        const std::vector<short> real = LoadMitdbExcerpt();
        CECG ecg;
        std::mt19937 random(41);
        std::normal_distribution<double> noise(0.0, 6.0);
        for (int l = 0; l < 3; ++l) {
            auto* channel = ecg.AddChannel(
                CLeadID(static_cast<LeadSpecification::LEAD_SPECIFICATION>(LeadSpecification::I + l), ""), 200, 360, 0);
            for (short v : real)
                channel->m_samples.push_back(
                    static_cast<short>(l == 0 ? v : l == 1 ? std::lround(-0.6 * v) : std::lround(v + noise(random))));
        }
        cases.push_back({"MIT-BIH 208, 3 leads", std::move(ecg), 360});
    }
    for (const Case& c : cases) {
        const LeadList leads = Leads(c.ecg);
        BeatList beats;
        std::vector<bool> excluded;
        ASSERT_EQ(DetectSynchronousBeats(beats, leads, std::vector<std::int32_t>(leads.size(), 0), excluded, c.rate),
                  BeatsFound)
            << c.name;
        const PlainShapes plain = PlainShapeClasses(beats, leads, c.rate);
        ASSERT_EQ(plain.medians.size(), beats.size()) << c.name;
        BeatList unclassed = beats;
        for (Beat& beat : unclassed)
            beat.second = 0;
        const std::vector<bool> deviating = DeviatingShapes(unclassed, leads, c.rate);
        std::size_t deviatingCount = 0;
        for (std::size_t b = 0; b < beats.size(); ++b) {
            EXPECT_EQ(beats[b].second, plain.beats[b].second) << c.name << ", beat " << b << " at " << beats[b].first;
            EXPECT_EQ(deviating[b], plain.medians[b] < 0.8) << c.name << ", beat " << b << ": " << plain.medians[b];
            deviatingCount += deviating[b] ? 1 : 0;
        }
        // Each recording has beats of either side.
        EXPECT_GT(deviatingCount, 0u) << c.name;
        EXPECT_LT(deviatingCount, beats.size()) << c.name;
    }
}

// Premature beats in step with every fifth beat do not hide the normal ones: the medians are
// built from the normal beats.
TEST(MakeMediansEx, BuildsTheNormalBeatWhenEveryFifthBeatIsPremature)
{
    const CECG ecg = PlacedBeats(PrematureEveryFifthBeat(), 12, 500, 0.01, 0.0, 1);
    CMedianECG median;
    ASSERT_TRUE(MakeMediansEx(&ecg, &median));
    ASSERT_EQ(median.size(), 12u);
    EXPECT_FLOAT_EQ(median.m_rrInterval, 800.0f);
    const int P = MedianLeadIn(500);
    // Lead II: the normal beat's R wave of 1.2 mV, not the premature beat's deep S. The beat
    // position lies in the QRS complex, up to 40 ms after the R peak.
    const auto& ii = median[1]->m_samples;
    ASSERT_EQ(ii.size(), static_cast<std::size_t>(MedianWindow(500)));
    const auto peak = std::max_element(ii.begin(), ii.end());
    EXPECT_NEAR(std::distance(ii.begin(), peak), P - 10, 10);
    EXPECT_NEAR(*peak, 240, 20);
    EXPECT_GT(*std::min_element(ii.begin(), ii.end()), -100);
}

// With as many correlations below 0.8 as above, a beat's median is the mean of the two middle ones:
// four windows of one lead whose correlations with the first are set by mixing two orthogonal
// waves, chosen so that this mean falls on either side of 0.8. Every beat's side is the plain one.
TEST(DeviatingShapes, TakesTheMeanOfTheMiddleValuesWhenTheSidesAreEqual)
{
    const int w = 250, leadIn = w / 3;
    const struct {
        double second, third, fourth; // correlations of the windows with the first
        bool firstDeviates;
    } cases[] = {
        {0.90, 0.75, 0.10, false}, // (0.75 + 0.90) / 2 = 0.825
        {0.82, 0.70, 0.10, true},  // (0.70 + 0.82) / 2 = 0.76
        {0.95, 0.79, -0.3, false},
        {0.81, 0.78, 0.20, true},
    };
    for (const auto& c : cases) {
        std::vector<short> lead(2500, 0);
        BeatList beats;
        const double mix[] = {1.0, c.second, c.third, c.fourth};
        for (int b = 0; b < 4; ++b) {
            const std::uint32_t position = 300 + 600 * b;
            beats.emplace_back(position, 0);
            for (int k = 0; k < w; ++k) {
                const double phase = 2 * M_PI * k / 50.0;
                const double v = 1000 * (mix[b] * std::sin(phase) + std::sqrt(1 - mix[b] * mix[b]) * std::cos(phase));
                lead[position - leadIn + k] = static_cast<short>(std::lround(v));
            }
        }
        const PlainShapes plain = PlainShapeClasses(beats, {&lead}, 500);
        const std::vector<bool> deviating = DeviatingShapes(beats, {&lead}, 500);
        ASSERT_EQ(plain.medians.size(), 4u);
        EXPECT_EQ(plain.medians[0] < 0.8, c.firstDeviates) << c.second << " " << plain.medians[0];
        for (std::size_t b = 0; b < 4; ++b)
            EXPECT_EQ(deviating[b], plain.medians[b] < 0.8) << c.second << ", beat " << b << ": " << plain.medians[b];
    }
}

// Below AVX2 the correlations take the plain road.
RUN_ON_VECTOR_ROADS(BeatShapesOnEachRoad, "plain", "avx2", "avx512f", "x86_64_v4");
