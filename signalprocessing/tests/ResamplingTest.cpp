/*
 * Tests the change of sample rate and of amplitude resolution, both on bare sample vectors and on
 * whole ECGs with a median and annotations. Interpolated samples are compared with a slow, literal
 * evaluation of the same sum, and must agree exactly. For whole ECGs, Recording builds the input
 * and Take copies its state before the call, so that a failed call can be shown to have changed
 * nothing. The sample value -32768 stands for a missing measurement throughout.
 */
#include "signalprocessing/Resampling.h"

#include "ecgmodel/CECG.h"
#include "ecgmodel/CMedianECG.h"
#include "signalprocessing/tests/TestSignals.h"

#include <boost/numeric/conversion/cast.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace ZEVO;
using namespace ZEVO::LeadSpecification;
using ZEVO::SignalAnalysis::InterpolateLead;
using ZEVO::SignalAnalysis::rescale;
using ZEVO::SignalAnalysis::resample;

namespace {

// The interpolation written out term by term, one sine per term: the reference the
// resampler's precomputed kernels must reproduce.
std::vector<short> Straightforward(const std::vector<short>& x, std::uint32_t r, std::uint32_t R)
{
    const std::int64_t count = static_cast<std::int64_t>(x.size());
    // Rounds the output length to the nearest whole sample: 7200 samples from 360 to 128 Hz give
    // 2560. The input must not be empty and n must be at least 1, because the first sample is
    // copied directly.
    const std::int64_t n = static_cast<std::int64_t>(static_cast<long double>(count) * R / r + 0.5L);
    std::vector<short> out(n);
    out[0] = x[0];
    const double pi = 4.0 * std::atan(1.0);
    // The window reaches a tenth of a second to each side, so 360 Hz gives 36 samples per side and
    // 73 terms.
    const std::int64_t c = r / 10;
    for (std::int64_t i = 1; i < n; ++i) {
        // The input sample at or before the output time. The product is rounded to single
        // precision before the division, and this rounding is part of the result to be reproduced.
        const std::int64_t g = static_cast<std::int64_t>(
            static_cast<float>(static_cast<float>(static_cast<double>(r) * i) / static_cast<float>(R)));
        float sum = 0.0f;
        for (std::int64_t j = g - c; j <= g + c; ++j) {
            // Positions outside the signal and missing samples are replaced by their mirror image
            // around g: with g = 1, position -3 reads sample 5. In a signal without gaps, 2 * c
            // samples are enough to keep the mirrored index inside the array.
            std::int64_t index = j > count - 1 ? 2 * g - j : j;
            if (index < 0 || x[index] == -32768)
                index = 2 * g - j;
            // The distance between output and input times, in input samples times pi. It is zero
            // when the two coincide, and the small substitute then gives a weight of practically 1
            // instead of 0 / 0.
            double h = pi * r * (static_cast<double>(i) / R - static_cast<double>(j) / r);
            if (h == 0.0)
                h = 1e-6;
            // Each term is narrowed to float before it is added. Summing in double or in another
            // order could change the rounded sample and break the exact comparison.
            sum += static_cast<float>(x[index] * (std::sin(h) / h));
        }
        // A missing sample at g makes the output missing, whatever its neighbours hold. Otherwise
        // a sum beyond 16 bits throws instead of wrapping.
        out[i] = x[g] == -32768 ? -32768 : boost::numeric_cast<short>(std::round(sum));
    }
    return out;
}

struct Snapshot {
    std::vector<std::vector<short>> samples;
    std::vector<std::uint32_t> rates;
    std::vector<int> offsets;
    std::vector<std::uint16_t> resolutions;
    std::vector<float> coordinates;
    bool operator==(const Snapshot&) const = default;
};

// Flattens the ECG and its first median, in that order, into vectors that share no storage with
// it, so later changes to the ECG do not reach the snapshot.
Snapshot Take(const CECG& ecg)
{
    Snapshot s;
    for (const CECG* e : {&ecg, static_cast<const CECG*>(ecg.GetMedian(0))}) {
        if (!e)
            continue;
        for (const auto& lead : *e) {
            s.samples.push_back(lead->m_samples);
            s.rates.push_back(lead->m_sampleRate);
            s.offsets.push_back(lead->m_startOffset);
            s.resolutions.push_back(lead->m_resolution);
        }
        // An unset coordinate is NaN, which is unequal even to itself. Storing -1e9 instead lets
        // two snapshots of the same state compare equal.
        for (const auto& set : e->m_annotationSets)
            for (auto it = set->begin(); it != set->end(); ++it)
                for (float v : {(*it)->x1, (*it)->y1, (*it)->x2, (*it)->y2})
                    s.coordinates.push_back(std::isnan(v) ? -1e9f : v);
    }
    return s;
}

// An ECG at 500 Hz, 200 units per mV: lead I a 5 Hz sine, lead II a given signal, one median
// with a lead, one annotation in the ECG and one in the median.
struct Recording {
    CECG ecg;
    // Both marks point to annotations inside ecg and are valid only as long as it keeps them.
    CECGAnnotation* mark = nullptr;
    CECGAnnotation* medianMark = nullptr;
    explicit Recording(std::vector<short> second = Sine<short>(5000, 3, 500, 800))
    {
        auto* i = ecg.AddChannel(CLeadID(I, ""), 200, 500, 0);
        i->m_samples = Sine<short>(5000, 5, 500, 1000);
        // Odd offsets and times fall on a half when the rate is halved, which exposes the rounding
        // rule.
        i->m_startOffset = 101;
        ecg.AddChannel(CLeadID(II, ""), 200, 500, 0)->m_samples = std::move(second);
        mark = ecg.AddAnnotationSet()->AddAnnotation(AnnotationType::QRS_WAVE);
        mark->x1 = 1001;
        mark->x2 = 1100;
        mark->y1 = 300;
        mark->y2 = -32768;
        CMedianECG* median = ecg.AddMedian();
        median->AddChannel(CLeadID(I, ""), 200, 500, 0)->m_samples = Sine<short>(600, 2, 500, 500);
        medianMark = median->AddAnnotationSet()->AddAnnotation(AnnotationType::T_OFFSET);
        medianMark->x1 = 301;
        // The second point of this annotation is left unset; the rescaling test relies on its y2
        // still being NaN.
        medianMark->y1 = 51;
    }
};

} // namespace

TEST(Resample, MovesSamplesOffsetsAndAnnotationsOfTheEcgAndItsMedians)
{
    const struct {
        unsigned rate;
        std::size_t count, medianCount;
        int offset;
        float mark, medianMark;
    } cases[] = {
        {250, 2500, 300, 51, 501, 151}, // 50.5 and 500.5 round away from zero
        {1000, 10000, 1200, 202, 2002, 602},
        {500, 5000, 600, 101, 1001, 301},
    };
    for (const auto& c : cases) {
        // resample works in place, so each rate starts from a new recording.
        Recording r;
        const Snapshot before = Take(r.ecg);
        resample(&r.ecg, c.rate);
        EXPECT_EQ(r.ecg[0]->m_samples.size(), c.count) << c.rate;
        EXPECT_EQ(r.ecg[1]->m_samples.size(), c.count) << c.rate;
        EXPECT_EQ(r.ecg[0]->m_sampleRate, c.rate);
        EXPECT_EQ(r.ecg[0]->m_startOffset, c.offset);
        EXPECT_EQ(r.mark->x1, c.mark);
        EXPECT_EQ(r.mark->y1, 300) << "amplitudes stay";
        EXPECT_EQ(r.ecg.GetMedian(0)->at(0)->m_samples.size(), c.medianCount);
        EXPECT_EQ(r.medianMark->x1, c.medianMark);
        if (c.rate == 500) {
            EXPECT_TRUE(Take(r.ecg) == before) << "the ECG's own rate changes nothing";
        }
    }
}

TEST(Resample, ReproducesTheTermByTermInterpolation)
{
    const std::vector<short> real = LoadMitdbExcerpt();
    const std::vector<short> first20s(real.begin(), real.begin() + 7200);
    for (std::uint32_t to : {250u, 500u, 1000u, 128u})
        EXPECT_EQ(InterpolateLead(first20s, 360, to), Straightforward(first20s, 360, to)) << to;
    // Beyond 2^24 the single-precision input position drifts from the exact one.
    const std::vector<short> long1000 = Sine<short>(90000, 7, 1000, 3000);
    EXPECT_EQ(InterpolateLead(long1000, 1000, 250), Straightforward(long1000, 1000, 250));
    EXPECT_EQ(InterpolateLead(long1000, 1000, 360), Straightforward(long1000, 1000, 360));

    std::vector<short> gaps = Sine<short>(3000, 5, 500, 1000);
    for (int k = 1000; k < 1100; ++k)
        gaps[k] = -32768;
    // The last output sample has g = 2998, so its window meets this gap and must take sample 2997
    // instead.
    gaps[2999] = -32768;
    const std::vector<short> result = InterpolateLead(gaps, 500, 250);
    EXPECT_EQ(result, Straightforward(gaps, 500, 250));
    EXPECT_EQ(result[520], -32768) << "g = 1040 is missing";
    // Here g = 960 is present, but the window up to 1010 enters the gap. Samples 1000 to 1010 are
    // replaced by 920 down to 910.
    EXPECT_NE(result[480], -32768);
}

TEST(Resample, RoundTripsARealRecording)
{
    const std::vector<short> real = LoadMitdbExcerpt();
    const std::vector<short> back = InterpolateLead(InterpolateLead(real, 360, 500), 500, 360);
    ASSERT_EQ(back.size(), real.size());
    // Inside the edges the recording comes back to within the windowed kernel's ripple.
    double squares = 0;
    int worst = 0;
    // One second at each end is left out, where the window is filled with mirrored samples. This
    // removes 720 samples in all, the number subtracted in the mean below.
    for (std::size_t k = 360; k + 360 < real.size(); ++k) {
        const int d = std::abs(back[k] - real[k]);
        worst = std::max(worst, d);
        squares += double(d) * d;
    }
    const double rms = std::sqrt(squares / (real.size() - 720));
    EXPECT_LT(rms, 3.0) << "units of 5 uV";
    EXPECT_LT(worst, 40);
}

TEST(Resample, HandlesLeadsShorterThanItsWindowAndEmptyLeads)
{
    // The expected count is the length times to / from, rounded: 5 * 250 / 1000 = 1.25 gives 1,
    // and a single sample taken from 1000 to 1 Hz gives none.
    const struct {
        std::vector<short> x;
        std::uint32_t from, to;
        std::size_t count;
    } cases[] = {
        {{}, 500, 250, 0},
        {{7}, 500, 1000, 2},
        {{1, 2, 3, 4, 5}, 1000, 250, 1},
        {{1, 2, 3, 4, 5}, 500, 1000, 10},
        {{100, -32768, -32768, 100}, 500, 1000, 8},
        {{5}, 1000, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InterpolateLead(c.x, c.from, c.to).size(), c.count);
}

TEST(Resample, LeavesTheEcgAsItWasOnFailure)
{
    // A full-scale square wave overshoots the 16-bit range when interpolated.
    std::vector<short> square(5000);
    for (int k = 0; k < 5000; ++k)
        square[k] = (k / 50) % 2 ? 32767 : -32767;
    Recording r(square);
    const Snapshot before = Take(r.ecg);
    EXPECT_THROW(resample(&r.ecg, 360), boost::numeric::bad_numeric_cast);
    EXPECT_TRUE(Take(r.ecg) == before);

    for (unsigned rate : {0u, 65536u, 100000u}) {
        EXPECT_THROW(resample(&r.ecg, rate), std::out_of_range) << rate;
        EXPECT_TRUE(Take(r.ecg) == before);
    }
    // Without any lead there is no sample rate to convert from. The kind of exception is left
    // open.
    CECG empty;
    EXPECT_ANY_THROW(resample(&empty, 250));
}

TEST(Rescale, ScalesSamplesAndAmplitudesButNotMissingValues)
{
    Recording r;
    r.ecg[0]->m_samples[3] = -32768;
    const std::vector<short> was = r.ecg[0]->m_samples;
    // An integer argument is the new resolution in units per mV, so going from 200 to 400 doubles
    // the amplitudes.
    rescale(&r.ecg, 400);
    for (std::size_t k = 0; k < was.size(); ++k)
        ASSERT_EQ(r.ecg[0]->m_samples[k], was[k] == -32768 ? -32768 : 2 * was[k]) << k;
    EXPECT_EQ(r.ecg[0]->m_resolution, 400);
    EXPECT_EQ(r.mark->y1, 600);
    EXPECT_EQ(r.mark->y2, -32768);
    EXPECT_TRUE(std::isnan(r.medianMark->y2));
    EXPECT_EQ(r.medianMark->y1, 102);
    EXPECT_EQ(r.medianMark->x1, 301) << "times stay";
    EXPECT_EQ(r.ecg.GetMedian(0)->at(0)->m_resolution, 400);

    Recording s;
    // A float argument selects the other overload, which takes the size of one unit in mV, the
    // reciprocal of the resolution.
    rescale(&s.ecg, 0.005f);
    EXPECT_EQ(s.ecg[0]->m_resolution, 200) << "0.005 mV per unit is 200 units per mV";
    rescale(&s.ecg, 0.0025f);
    EXPECT_EQ(s.ecg[0]->m_resolution, 400);
    // 3 units at 200 per mV are 1.5 at 100: halves round away from zero.
    s.ecg[0]->m_samples[0] = 3;
    s.ecg[0]->m_samples[1] = -3;
    rescale(&s.ecg, 800);
    rescale(&s.ecg, 400);
    EXPECT_EQ(s.ecg[0]->m_samples[0], 3);
}

TEST(Rescale, RefusesResolutionsOutsideSixteenBitsAndLeavesTheEcg)
{
    // The largest 16-bit value is 65535, so 65536 is the first one refused at the upper end.
    const struct {
        int resolution;
        const char* message;
    } cases[] = {{0, "Resolution cannot be <=0"}, {-5, "Resolution cannot be <=0"},
                 {65536, "Resolution cannot be >65535"}, {70000, "Resolution cannot be >65535"}};
    for (const auto& c : cases) {
        Recording r;
        const Snapshot before = Take(r.ecg);
        try {
            rescale(&r.ecg, c.resolution);
            ADD_FAILURE() << c.resolution;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_TRUE(Take(r.ecg) == before);
    }
    Recording r;
    EXPECT_THROW(rescale(&r.ecg, 0.0f), std::logic_error);
    EXPECT_THROW(rescale(&r.ecg, -1.0f), std::logic_error);
    std::vector<short> loud(5000, 20000);
    Recording overflow(loud);
    const Snapshot before = Take(overflow.ecg);
    EXPECT_THROW(rescale(&overflow.ecg, 400), boost::numeric::positive_overflow);
    EXPECT_TRUE(Take(overflow.ecg) == before) << "the first lead was already converted";
}
