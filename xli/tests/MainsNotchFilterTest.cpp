#include "xli/MainsNotchFilter.h"
#include "xli/Mirtel.h"

#include "core/tests/VectorRoads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979;

std::vector<int16_t> Sine(double hz, double amplitude, int rate, std::size_t n, double offset = 0)
{
    std::vector<int16_t> out(n);
    for (std::size_t k = 0; k < n; ++k)
        out[k] = static_cast<int16_t>(std::lround(offset + amplitude * std::sin(2 * Pi * hz * k / rate)));
    return out;
}

// Amplitude of one frequency in the second half of a signal (after the filter has settled).
double Amplitude(const std::vector<int16_t>& s, double hz, int rate)
{
    double re = 0, im = 0;
    const std::size_t from = s.size() / 2;
    for (std::size_t k = from; k < s.size(); ++k) {
        re += s[k] * std::cos(2 * Pi * hz * k / rate);
        im += s[k] * std::sin(2 * Pi * hz * k / rate);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(s.size() - from);
}

// How often the plain filter's roundings met their edges: a product of exactly 0 or an odd multiple
// of 512 (half way between two results of / 1024), an output of exactly 0 or an odd multiple of 8.
struct NotchRoundingEdges {
    long long productZero = 0, productHalfAbove = 0, productHalfBelow = 0;
    long long outputZero = 0, outputHalfAbove = 0, outputHalfBelow = 0;
};

// The filter as its description reads: each active stage over the whole buffer in turn, from rest.
std::vector<int16_t> PlainNotch(const MainsNotchFilter& filter, std::vector<int16_t> s,
                                NotchRoundingEdges* edges = nullptr)
{
    for (int stage = 0; stage < MainsNotchFilter::StageCount; ++stage) {
        if (filter.GetStage(stage).harmonic <= 0)
            continue;
        const std::int64_t c = filter.GetStage(stage).coefficient;
        std::int64_t t1 = 0, t2 = 0, y1 = 0, y2 = 0;
        for (int16_t& sample : s) {
            const std::int64_t x = 16 * static_cast<std::int64_t>(sample);
            std::int64_t m = c * t1;
            if (edges) {
                edges->productZero += m == 0;
                edges->productHalfAbove += m > 0 && m % 1024 == 512;
                edges->productHalfBelow += m < 0 && m % 1024 == -512;
            }
            m += m > 0 ? 512 : -512;
            const std::int64_t p = m / 1024 - t2;
            const std::int64_t e = x - y2 - p;
            const std::int64_t t = e > 0 ? p + 4 : (e < 0 ? p - 4 : p);
            const std::int64_t y = x - t;
            if (edges) {
                edges->outputZero += y == 0;
                edges->outputHalfAbove += y > 0 && y % 16 == 8;
                edges->outputHalfBelow += y < 0 && y % 16 == -8;
            }
            sample = static_cast<int16_t>(y > 0 ? (y + 8) / 16 : (y - 8) / 16);
            t2 = t1;
            t1 = t;
            y2 = y1;
            y1 = y;
        }
    }
    return s;
}

TEST(MainsNotchFilter, GivesWhatItsStagesGiveOneAfterTheOther)
{
    // Hum on an ECG-like wave, noise, full-scale steps and the extremes, long enough to settle
    // and to wander.
    std::vector<int16_t> signal = Sine(50, 400, 500, 20000, -300);
    const auto sixty = Sine(60, 250, 500, signal.size()), slow = Sine(1.3, 3000, 500, signal.size());
    std::uint32_t noise = 12345;
    for (std::size_t k = 0; k < signal.size(); ++k) {
        noise = noise * 1664525u + 1013904223u;
        signal[k] = static_cast<int16_t>(signal[k] + sixty[k] + slow[k] + static_cast<int>(noise >> 26) - 32);
    }
    for (std::size_t k = 4000; k < 4400; ++k)
        signal[k] = (k / 50) % 2 ? 32767 : -32768;
    signal.insert(signal.end(), 300, -32768);
    for (auto [mains, rate] : {std::pair{50, 500}, std::pair{60, 500}, std::pair{50, 1000}, std::pair{60, 250}}) {
        MainsNotchFilter filter;
        filter.Init(mains, rate);
        for (std::size_t length : {std::size_t{1}, std::size_t{7}, signal.size()}) {
            std::vector<int16_t> s(signal.begin(), signal.begin() + static_cast<std::ptrdiff_t>(length));
            const std::vector<int16_t> expected = PlainNotch(filter, s);
            filter.Apply(s.data(), static_cast<int>(s.size()));
            EXPECT_EQ(s, expected) << mains << " Hz at " << rate << " Hz, " << length << " samples";
        }
    }
}

// The filter takes the signs of its rounding terms and of its tracking error without branching on
// them: signals that sit on each sign's edge (a zero error, a product or an output of exactly 0,
// outputs at +-8/16 where the rounding turns) and that flip it every sample must give what the
// stages give one after the other.
TEST(MainsNotchFilter, MatchesItsStagesWhereTheSignsOfItsTermsTurn)
{
    struct Case {
        const char* name;
        std::vector<int16_t> signal;
    };
    std::vector<Case> cases = {
        {"silence", std::vector<int16_t>(600, 0)},
        {"one unit up", std::vector<int16_t>(600, 1)},
        {"one unit down", std::vector<int16_t>(600, -1)},
        {"lowest", std::vector<int16_t>(600, -32768)},
        {"highest", std::vector<int16_t>(600, 32767)},
    };
    Case alternating{"alternating extremes", std::vector<int16_t>(600)};
    Case impulses{"lone impulses", std::vector<int16_t>(600, 0)};
    Case flips{"sign every sample", std::vector<int16_t>(600)};
    Case noise{"noise over the whole range", std::vector<int16_t>(4000)};
    for (std::size_t k = 0; k < 600; ++k) {
        alternating.signal[k] = k % 2 ? 32767 : -32768;
        flips.signal[k] = static_cast<int16_t>(k % 2 ? 1 : -1);
        if (k % 97 == 5)
            impulses.signal[k] = static_cast<int16_t>(k % 3 == 0 ? -8 : 8);
    }
    std::uint32_t state = 99;
    for (auto& sample : noise.signal) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<int16_t>(state >> 16);
    }
    for (Case* c : {&alternating, &impulses, &flips, &noise})
        cases.push_back(*c);
    for (auto [mains, rate] : {std::pair{50, 500}, std::pair{60, 500}, std::pair{60, 1000}}) {
        MainsNotchFilter filter;
        filter.Init(mains, rate);
        for (const Case& c : cases) {
            std::vector<int16_t> s = c.signal;
            filter.Apply(s.data(), static_cast<int>(s.size()));
            EXPECT_EQ(s, PlainNotch(filter, c.signal)) << c.name << ", " << mains << " Hz at " << rate << " Hz";
        }
    }
}

// Each of the filter's rounding divisions is one shift; two minutes at each usual set-up, of an
// ECG-like wave with hum, noise, full-scale steps and silences, meet every edge of those roundings
// hundreds of times (checked) and give what the stages give one after the other.
TEST(MainsNotchFilter, MatchesItsStagesOnEveryRoundingEdgeOverLongRuns)
{
    NotchRoundingEdges edges;
    for (auto [mains, rate] : {std::pair{50, 500}, std::pair{60, 500}, std::pair{50, 1000}, std::pair{60, 1000}}) {
        const std::size_t n = static_cast<std::size_t>(rate) * 120;
        std::vector<int16_t> signal = Sine(1.1, 2500, rate, n, 150);
        const auto hum = Sine(mains, 90, rate, n), harmonic = Sine(3 * mains, 25, rate, n);
        std::uint32_t noise = static_cast<std::uint32_t>(mains * rate);
        for (std::size_t k = 0; k < n; ++k) {
            noise = noise * 1664525u + 1013904223u;
            int value = signal[k] + hum[k] + harmonic[k] + static_cast<int>(noise >> 27) - 16;
            if (k % 9000 < 40)
                value = (k / 20) % 2 ? 32767 : -32768;
            else if (k % 15000 < 1500)
                value = 0;
            signal[k] = static_cast<int16_t>(value);
        }
        MainsNotchFilter filter;
        filter.Init(mains, rate);
        const std::vector<int16_t> expected = PlainNotch(filter, signal, &edges);
        std::vector<int16_t> s = signal;
        filter.Apply(s.data(), static_cast<int>(s.size()));
        EXPECT_EQ(s, expected) << mains << " Hz at " << rate << " Hz";
    }
    for (long long hits : {edges.productZero, edges.productHalfAbove, edges.productHalfBelow, edges.outputZero,
                           edges.outputHalfAbove, edges.outputHalfBelow})
        EXPECT_GT(hits, 500);
}

class MainsNotchFilterOnEachRoad : public ZEVO::Core::Testing::OnEachVectorRoad
{
};

// Leads filtered together give what each gives filtered alone by the stages one after the other:
// four at a time in lanes where the processor has them, the rest and the longer leads' tails
// after. Sets of leads of one length and of lengths that differ (the shortest in any lane, of 0,
// 1 and a few samples, and leads that end in the middle of a set), in sets of 1 to 12 leads.
TEST_P(MainsNotchFilterOnEachRoad, FiltersEachLeadAsTheStagesDoOnItsOwn)
{
    constexpr int Rate = 500;
    std::vector<std::vector<int16_t>> signals;
    for (int lead = 0; lead < 12; ++lead) {
        const std::size_t n = 30 * Rate;
        std::vector<int16_t> signal = Sine(0.9 + 0.1 * lead, 1800, Rate, n, 40.0 * lead - 200);
        const auto hum = Sine(50, 60 + 5 * lead, Rate, n), sixty = Sine(60, 40, Rate, n);
        std::uint32_t noise = 777u + static_cast<std::uint32_t>(lead);
        for (std::size_t k = 0; k < n; ++k) {
            noise = noise * 1664525u + 1013904223u;
            int value = signal[k] + hum[k] + sixty[k] + static_cast<int>(noise >> 27) - 16;
            if ((k + 700 * static_cast<std::size_t>(lead)) % 6000 < 30)
                value = (k / 15) % 2 ? 32767 : -32768;
            signal[k] = static_cast<int16_t>(value);
        }
        signals.push_back(std::move(signal));
    }
    const int whole = static_cast<int>(signals[0].size());
    struct Case {
        const char* name;
        std::vector<int> lengths;
    };
    const std::vector<Case> cases = {
        {"twelve leads of one length", std::vector<int>(12, whole)},
        {"one lead", {whole}},
        {"three leads", {whole, whole, whole}},
        {"five leads", std::vector<int>(5, whole)},
        {"eight leads, two of them shorter", {whole, whole - 1, whole, whole, 9000, whole, whole, whole}},
        {"the shortest lead empty", {whole, 0, whole, whole, whole}},
        {"the shortest lead one sample", {whole, whole, 1, whole}},
        {"short leads", {7, 3, 2, 5, 1, 4}},
        {"each lead another length", {whole, whole - 3, 12001, 64, 4097, whole - 250, 2, whole, 5000, 1, 0, 777}},
    };
    for (auto [mains, rate] : {std::pair{50, 500}, std::pair{60, 500}, std::pair{60, 1000}}) {
        MainsNotchFilter filter;
        filter.Init(mains, rate);
        for (const Case& c : cases) {
            std::vector<std::vector<int16_t>> leads;
            std::vector<int16_t*> data;
            for (std::size_t i = 0; i < c.lengths.size(); ++i) {
                leads.emplace_back(signals[i].begin(), signals[i].begin() + c.lengths[i]);
                // Samples after a lead's count are not its own: they stay as they are.
                leads.back().insert(leads.back().end(), 40, int16_t{1234});
            }
            for (auto& lead : leads)
                data.push_back(lead.data());
            filter.ApplyEach(data.data(), c.lengths.data(), static_cast<int>(c.lengths.size()));
            for (std::size_t i = 0; i < c.lengths.size(); ++i) {
                std::vector<int16_t> expected = PlainNotch(
                    filter, std::vector<int16_t>(signals[i].begin(), signals[i].begin() + c.lengths[i]));
                expected.insert(expected.end(), 40, int16_t{1234});
                ASSERT_EQ(leads[i], expected) << c.name << ", lead " << i + 1 << ", " << mains << " Hz at " << rate
                                              << " Hz";
            }
        }
    }
}

RUN_ON_VECTOR_ROADS(MainsNotchFilterOnEachRoad, "plain", "avx2", "x86_64_v4");

TEST(MainsNotchFilter, SetUpGivesTheStageCoefficients)
{
    struct Case {
        int mains, rate;
        int first, third;
    };
    for (const Case& c : {Case{50, 500, 1657, -633}, Case{60, 500, 1493, -1305}}) {
        MainsNotchFilter filter;
        filter.Init(c.mains, c.rate);
        EXPECT_EQ(filter.GetStage(0).harmonic, 1);
        EXPECT_EQ(filter.GetStage(0).coefficient, c.first) << c.mains;
        EXPECT_EQ(filter.GetStage(1).harmonic, 3);
        EXPECT_EQ(filter.GetStage(1).coefficient, c.third) << c.mains;
        for (int k = 2; k < MainsNotchFilter::StageCount; ++k)
            EXPECT_EQ(filter.GetStage(k).harmonic, 0);
    }
}

TEST(MainsNotchFilter, LeavesSamplesAloneWithoutMainsOrRateAndKeepsSilenceSilent)
{
    const std::vector<int16_t> signal = Sine(60, 300, 500, 1000, 20);
    for (auto [mains, rate] : {std::pair{0, 500}, std::pair{-50, 500}, std::pair{50, 0}}) {
        MainsNotchFilter filter;
        filter.Init(mains, rate);
        std::vector<int16_t> s = signal;
        filter.Apply(s.data(), static_cast<int>(s.size()));
        EXPECT_EQ(s, signal) << mains << " Hz at " << rate << " Hz";
    }
    // All-zero input: c x 0 takes the "else" branch (-512), which truncates to 0; y = 0 gives 0.
    MainsNotchFilter filter;
    filter.Init(50, 500);
    std::vector<int16_t> zeros(500, 0);
    filter.Apply(zeros.data(), static_cast<int>(zeros.size()));
    EXPECT_EQ(zeros, std::vector<int16_t>(500, 0));
}

TEST(MainsNotchFilter, RemovesMainsAndItsThirdHarmonicButKeepsTheEcgBand)
{
    for (int mains : {50, 60}) {
        const int rate = 500;
        const std::size_t n = 5500;
        std::vector<int16_t> s(n);
        // 0.5 mV of hum and 0.15 mV of its third harmonic (5 uV per unit) on a slow 1.5 mV wave.
        const auto hum = Sine(mains, 100, rate, n), harmonic = Sine(3 * mains, 30, rate, n), ecg = Sine(5, 300, rate, n);
        for (std::size_t k = 0; k < n; ++k)
            s[k] = static_cast<int16_t>(hum[k] + harmonic[k] + ecg[k]);
        MainsNotchFilter filter;
        filter.Init(mains, rate);
        filter.Apply(s.data(), static_cast<int>(n));
        EXPECT_LT(Amplitude(s, mains, rate), 10) << mains;
        EXPECT_LT(Amplitude(s, 3 * mains, rate), 6) << mains;
        EXPECT_NEAR(Amplitude(s, 5, rate), 300, 15) << mains;
    }
}

TEST(MainsNotchFilter, EveryRunStartsFromRestAndTheExportsMatchTheClass)
{
    const std::vector<int16_t> signal = Sine(50, 500, 500, 2000, -40);
    MainsNotchFilter filter;
    filter.Init(50, 500);
    std::vector<int16_t> once = signal, again = signal;
    filter.Apply(once.data(), static_cast<int>(once.size()));
    filter.Apply(again.data(), static_cast<int>(again.size()));
    EXPECT_EQ(once, again);
    EXPECT_NE(once, signal);

    // Two threads set up the exported filter differently at the same time; each keeps its own.
    std::vector<int16_t> exported50 = signal, exported60 = signal;
    std::thread a([&] {
        for (int k = 0; k < 50; ++k) {
            PhilipsNotchFilterInit(50, 500);
            exported50 = signal;
            PhilipsNotchFilter(exported50.data(), static_cast<int>(exported50.size()));
        }
    });
    std::thread b([&] {
        for (int k = 0; k < 50; ++k) {
            PhilipsNotchFilterInit(60, 500);
            exported60 = signal;
            PhilipsNotchFilter(exported60.data(), static_cast<int>(exported60.size()));
        }
    });
    a.join();
    b.join();
    EXPECT_EQ(exported50, once);
    MainsNotchFilter sixty;
    sixty.Init(60, 500);
    std::vector<int16_t> expected60 = signal;
    sixty.Apply(expected60.data(), static_cast<int>(expected60.size()));
    EXPECT_EQ(exported60, expected60);
}

} // namespace
