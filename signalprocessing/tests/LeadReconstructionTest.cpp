/*
 * Checks the rebuilding of limb leads from two others, using small hand-made recordings, random
 * signals and a recorded document. Each test fills a CECG with source channels, calls
 * ReconstructLead and inspects the channel it returns or the one left in the recording. Expected
 * values come from independent models: plain lead formulas, a simple search for flat runs, and a
 * table of coefficients with its own rounding. Three rules recur throughout: the sample -32768
 * means missing, a second of constant signal gives zero, and a result beyond 16 bits throws.
 * ReconstructLeads is held to the same results as the single calls made in turn.
 */
#include "signalprocessing/LeadReconstruction.h"

#include "ecgmodel/CECG.h"
#include "signalprocessing/tests/Hl7Example.h"

#include <boost/numeric/conversion/cast.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

using namespace ZEVO;
using namespace ZEVO::LeadSpecification;
using ZEVO::SignalAnalysis::ReconstructLead;

namespace {

// Adds a channel and gives it samples directly. The offset is the time index of the first sample,
// so offset 2 puts samples[0] at time 2. The returned pointer refers to a channel held by the
// recording and must not outlive it.
CDataChannel<short>* AddSampledLead(CECG& ecg, LEAD_SPECIFICATION code, std::vector<short> samples, int offset = 0,
                             std::uint32_t rate = 500, std::uint16_t resolution = 200)
{
    CDataChannel<short>* channel = ecg.AddChannel(CLeadID(code, ""), resolution, rate, 0);
    channel->m_samples = std::move(samples);
    channel->m_startOffset = offset;
    return channel;
}

// A sawtooth that wraps at 997: step 3 runs 0, 3, up to 996, then 2. For steps from 1 to 996
// neighbouring samples always differ, so a ramp has no flat stretch that would be zeroed by
// accident at the usual 500 Hz.
std::vector<short> Ramp(int n, int step, int start = 0)
{
    std::vector<short> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<short>(start + (i * step) % 997);
    return v;
}

// Turns the outcome into text for comparison. Only runtime_error is caught; the boost range errors
// derive from std::bad_cast and would pass through to the test framework.
std::string Failure(CECG& ecg, LEAD_SPECIFICATION target, LEAD_SPECIFICATION first = UNKNOWN,
                    LEAD_SPECIFICATION second = UNKNOWN, bool force = false)
{
    try {
        ReconstructLead(&ecg, target, force, first, second);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST(ReconstructLead, BuildsEveryLimbLeadFromEachSourcePair)
{
    // Leads of one heart vector: I = a, II = b, III = b - a, aVR = -(a+b)/2, aVL = a - b/2,
    // aVF = b - a/2; the sources are chosen so that every derived value is whole.
    const int n = 64;
    // Both signals are multiples of 6, so each half in the formulas is whole. For example a = -60
    // and b = -30 give aVR = 45, aVL = -45 and aVF = 0.
    std::vector<int> a(n), b(n);
    for (int i = 0; i < n; ++i) {
        a[i] = 6 * ((i * 7) % 23) - 60;
        b[i] = 6 * ((i * 11) % 19) - 30;
    }
    auto value = [&](LEAD_SPECIFICATION lead, int i) {
        switch (lead) {
        case I: return a[i];
        case II: return b[i];
        case III: return b[i] - a[i];
        case AVR: return -(a[i] + b[i]) / 2;
        case AVL: return a[i] - b[i] / 2;
        default: return b[i] - a[i] / 2;
        }
    };
    const LEAD_SPECIFICATION limbs[] = {I, II, III, AVR, AVL, AVF};
    // The last two pairs repeat earlier ones in reverse, so the result must not depend on the
    // order in which the sources are named.
    const std::pair<LEAD_SPECIFICATION, LEAD_SPECIFICATION> pairs[] = {
        {I, II}, {I, III}, {II, III}, {AVR, AVL}, {AVR, AVF}, {AVL, AVF}, {II, I}, {AVF, AVR}};
    for (auto [first, second] : pairs) {
        for (LEAD_SPECIFICATION target : limbs) {
            // A source cannot be its own target here, which leaves four targets for each pair.
            if (target == first || target == second)
                continue;
            // A new recording for each target, so that a lead rebuilt earlier is not already
            // present and returned as it is.
            CECG ecg;
            std::vector<short> s1(n), s2(n);
            for (int i = 0; i < n; ++i) {
                s1[i] = static_cast<short>(value(first, i));
                s2[i] = static_cast<short>(value(second, i));
            }
            AddSampledLead(ecg, first, s1);
            AddSampledLead(ecg, second, s2);
            CDataChannel<short>* result = ReconstructLead(&ecg, target, false, first, second);
            ASSERT_NE(result, nullptr);
            ASSERT_EQ(result->m_samples.size(), std::size_t(n));
            // The 4/3 held one unit in the last place low can round a value of .5 down.
            int worst = 0;
            for (int i = 0; i < n; ++i)
                worst = std::max(worst, std::abs(result->m_samples[i] - value(target, i)));
            EXPECT_LE(worst, 1) << LeadSpecification::Names[target] << " from " << LeadSpecification::Names[first] << ", " << LeadSpecification::Names[second];
            EXPECT_EQ(result->m_lead.m_code, target);
            // The sources were added with empty labels, so the name must have been set by the
            // reconstruction.
            EXPECT_EQ(result->m_lead.m_label, LeadSpecification::Names[target]);
            EXPECT_EQ(ecg.size(), 3u);
        }
    }
}

TEST(ReconstructLead, ChoosesSourcesInCodeOrderAndAlignsThemOnTheTimeAxis)
{
    CECG ecg;
    AddSampledLead(ecg, I, {10, 20, 30, 40, 50});
    AddSampledLead(ecg, II, {1, 2, 3, 4, 5, 6, 7}, 2);
    CDataChannel<short>* iii = ReconstructLead(&ecg, III, false, UNKNOWN, UNKNOWN);
    // Time 2 is index 2 of I and index 0 of II.
    EXPECT_EQ(iii->m_samples, (std::vector<short>{1 - 30, 2 - 40, 3 - 50}));
    EXPECT_EQ(iii->m_startOffset, 2);
    EXPECT_EQ(iii->m_sampleRate, 500u);
    EXPECT_EQ(iii->m_resolution, 200);

    CECG withoutII;
    AddSampledLead(withoutII, I, {10, 20});
    AddSampledLead(withoutII, III, {4, -4});
    CDataChannel<short>* avr = ReconstructLead(&withoutII, AVR, false, UNKNOWN, UNKNOWN);
    EXPECT_EQ(avr->m_samples, (std::vector<short>{-12, -18})) << "-1 * I - 0.5 * III";

    // 5000 samples each, offsets 0 and 500: 4500 samples from 500 on.
    CECG shifted;
    AddSampledLead(shifted, I, Ramp(5000, 3));
    AddSampledLead(shifted, II, Ramp(5000, 5), 500);
    CDataChannel<short>* result = ReconstructLead(&shifted, AVF, false, UNKNOWN, UNKNOWN);
    EXPECT_EQ(result->m_samples.size(), 4500u);
    EXPECT_EQ(result->m_startOffset, 500);

    CECG touching;
    AddSampledLead(touching, I, Ramp(5, 3));
    AddSampledLead(touching, II, Ramp(5, 5), 5);
    EXPECT_TRUE(ReconstructLead(&touching, III, false, UNKNOWN, UNKNOWN)->m_samples.empty());
}

TEST(ReconstructLead, RoundsHalvesAwayFromZeroAndKeepsMissingSamples)
{
    CECG ecg;
    // aVR = -(I + II) / 2: sums of -5 and 5 give 2.5 and -2.5.
    AddSampledLead(ecg, I, {-2, 2, -32768, 100, 32767});
    AddSampledLead(ecg, II, {-3, 3, 100, -32768, -32768});
    CDataChannel<short>* avr = ReconstructLead(&ecg, AVR, false, UNKNOWN, UNKNOWN);
    EXPECT_EQ(avr->m_samples, (std::vector<short>{3, -3, -32768, -32768, -32768}));

    CECG overflow;
    AddSampledLead(overflow, I, {-30000});
    AddSampledLead(overflow, II, {30000});
    EXPECT_THROW(ReconstructLead(&overflow, III, false, UNKNOWN, UNKNOWN), boost::numeric::positive_overflow);
    CECG underflow;
    AddSampledLead(underflow, I, {30000});
    AddSampledLead(underflow, II, {-30000});
    EXPECT_THROW(ReconstructLead(&underflow, III, false, UNKNOWN, UNKNOWN), boost::numeric::negative_overflow);
}

TEST(ReconstructLead, GivesZeroOverASecondOfConstantSignalAndOneSampleEachSide)
{
    CECG ecg;
    std::vector<short> i = Ramp(2000, 7, 1);
    // The run covers 600 to 1099, exactly one second. The zeroed range reaches one sample further
    // on each side, 599 to 1100.
    for (int k = 600; k < 1100; ++k)
        i[k] = 50; // 500 equal samples at 500 Hz
    std::vector<short> shortRun = Ramp(2000, 7, 1);
    for (int k = 1300; k < 1799; ++k)
        shortRun[k] = 50; // 499 samples: not flat
    AddSampledLead(ecg, I, i);
    AddSampledLead(ecg, II, shortRun);
    CDataChannel<short>* iii = ReconstructLead(&ecg, III, false, UNKNOWN, UNKNOWN);
    for (int k = 0; k < 2000; ++k) {
        const bool flat = k >= 599 && k <= 1100;
        if (flat)
            EXPECT_EQ(iii->m_samples[k], 0) << k;
        else
            EXPECT_EQ(iii->m_samples[k], shortRun[k] - i[k]) << k;
    }
}

// Runs of every length around the flat length, at the ends too, against a plain model: a sample
// is zero where a run of at least a second of equal samples in either source, or the sample on
// each side of it, lies.
TEST(ReconstructLead, FindsEveryFlatRunWhateverItsLengthAndPlace)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(7);
    // Tiny rates make a second only a few samples long, so 60 samples hold many runs near the
    // limit. At rate 1 every single sample counts as a flat run and the whole result must be zero.
    for (const std::uint32_t rate : {1u, 2u, 3u, 5u, 8u}) {
        for (int round = 0; round < 40; ++round) {
            const auto runs = [&](int n) {
                std::vector<short> v;
                // Lengths go from 1 to twice the rate plus 2, for example 1 to 12 at rate 5, so
                // both too short and long enough runs occur.
                std::uniform_int_distribution<int> length(1, static_cast<int>(2 * rate + 2));
                short value = 0;
                while (static_cast<int>(v.size()) < n) {
                    // The value rises by 1 to 3 for each run, so two neighbouring runs can never
                    // merge into a longer one.
                    value = static_cast<short>(value + 1 + static_cast<int>(random() % 3));
                    v.insert(v.end(), static_cast<std::size_t>(length(random)), value);
                }
                // Cuts the last run at the end of the signal, which gives flat runs that touch the
                // edge.
                v.resize(static_cast<std::size_t>(n));
                return v;
            };
            const std::vector<short> i = runs(60), ii = runs(60);
            std::vector<bool> flat(60, false);
            for (const auto* x : {&i, &ii}) {
                for (int start = 0; start < 60;) {
                    // Here end becomes the index just past the run, so it is also the extra sample
                    // on the right. At rate 2 a run on 4 and 5 has start 4 and end 6 and marks 3
                    // to 6. The max and min keep the margins inside the signal.
                    int end = start;
                    while (end < 60 && (*x)[end] == (*x)[start])
                        ++end;
                    if (end - start >= static_cast<int>(rate))
                        for (int k = std::max(start - 1, 0); k <= std::min(end, 59); ++k)
                            flat[k] = true;
                    // Jumping to the end visits each run once and whole; stepping by one sample
                    // would measure shortened tails.
                    start = end;
                }
            }
            CECG ecg;
            AddSampledLead(ecg, I, i, 0, rate);
            AddSampledLead(ecg, II, ii, 0, rate);
            const std::vector<short>& got = ReconstructLead(&ecg, III, false, UNKNOWN, UNKNOWN)->m_samples;
            ASSERT_EQ(got.size(), 60u);
            for (int k = 0; k < 60; ++k)
                EXPECT_EQ(got[k], flat[k] ? 0 : ii[k] - i[k]) << "rate " << rate << " round " << round << " at " << k;
        }
    }
}

// The limb leads together give what the calls one by one give: leads, samples, offsets and the
// error with the samples kept before it, whether or not both sources are read once for all.
TEST(ReconstructLead, RebuildsSeveralLeadsTogetherAsOneByOne)
{
    // One scenario: fill puts the sources into an empty recording and is called twice, so both
    // recordings start equal. The targets are rebuilt in the listed order, and fails says whether
    // an error is expected.
    struct Case
    {
        const char* name;
        std::function<void(CECG&)> fill;
        std::vector<LEAD_SPECIFICATION> targets;
        bool fails;
    };
    std::vector<short> withFlat = Ramp(3000, 7, 1);
    // 600 equal samples are more than a second at 500 Hz, so this stretch is zeroed.
    std::fill(withFlat.begin() + 1000, withFlat.begin() + 1600, short{40});
    std::vector<short> withMissing = Ramp(3000, 11, -400);
    for (int k = 0; k < 3000; k += 97)
        withMissing[k] = -32768;
    // Written after the missing marks on purpose: it overwrites those between 2100 and 2699,
    // leaving an unbroken flat run.
    std::fill(withMissing.begin() + 2100, withMissing.begin() + 2700, short{-5});
    std::vector<short> wide = Ramp(3000, 5);
    // Paired with -30000 in the other source, the difference at 2500 is 60000. The 2500 samples
    // before it are valid and must be kept in both recordings.
    wide[2500] = 30000; // III = II - I leaves 16 bits at 2500
    std::vector<short> negative = Ramp(3000, 3);
    negative[2500] = -30000;
    const std::vector<LEAD_SPECIFICATION> limbs = {III, AVR, AVL, AVF};
    const Case cases[] = {
        {"flat and missing samples", [&](CECG& e) { AddSampledLead(e, I, withFlat); AddSampledLead(e, II, withMissing); }, limbs, false},
        {"shifted sources", [&](CECG& e) { AddSampledLead(e, I, withFlat, 0); AddSampledLead(e, II, withMissing, 700); }, limbs,
         false},
        {"another order", [&](CECG& e) { AddSampledLead(e, II, withMissing); AddSampledLead(e, I, withFlat); },
         {AVF, III, AVL}, false},
        {"a value out of range", [&](CECG& e) { AddSampledLead(e, I, negative); AddSampledLead(e, II, wide); }, limbs, true},
        {"out of range in a flat stretch only",
         [&](CECG& e) {
             // The difference would be 60000 everywhere, but both leads are constant for their
             // whole length, so every sample is zeroed and no range error may be raised.
             std::vector<short> flat(3000, 30000);
             AddSampledLead(e, I, std::vector<short>(3000, -30000));
             AddSampledLead(e, II, flat);
         },
         limbs, false},
        {"a target present", [&](CECG& e) {
             AddSampledLead(e, I, withFlat);
             AddSampledLead(e, II, withMissing);
             // aVL is already there, so both ways must leave it untouched and still build the
             // other three.
             AddSampledLead(e, AVL, Ramp(3000, 2));
         }, limbs, false},
        {"I and II absent", [&](CECG& e) { AddSampledLead(e, AVR, withFlat); AddSampledLead(e, AVL, withMissing); }, {III},
         false},
        {"no pair to build from", [&](CECG& e) { AddSampledLead(e, II, withFlat); AddSampledLead(e, AVL, withMissing); }, limbs,
         true},
        {"different rates", [&](CECG& e) { AddSampledLead(e, I, withFlat, 0, 500); AddSampledLead(e, II, withMissing, 0, 250); },
         limbs, true},
        {"sources apart", [&](CECG& e) { AddSampledLead(e, I, Ramp(5, 3)); AddSampledLead(e, II, Ramp(5, 5), 9); }, limbs, true},
    };
    // Includes the exception's type name, so two errors with the same text but different types do
    // not pass as equal.
    const auto run = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& e) {
            return std::string(typeid(e).name()) + ": " + e.what();
        }
        return std::string("no error");
    };
    for (const Case& c : cases) {
        CECG oneByOne, together;
        c.fill(oneByOne);
        c.fill(together);
        // The first error ends the loop, so leads built before it stay and later targets are not
        // tried. This sets the state the combined call must reproduce.
        const std::string expectedError = run([&] {
            for (const LEAD_SPECIFICATION target : c.targets)
                ReconstructLead(&oneByOne, target, false, UNKNOWN, UNKNOWN);
        });
        // Guards the scenario itself: without it, both ways failing alike in a case meant to
        // succeed would go unnoticed.
        EXPECT_EQ(expectedError != "no error", c.fails) << c.name << ": " << expectedError;
        EXPECT_EQ(run([&] { ZEVO::SignalAnalysis::ReconstructLeads(&together, c.targets); }), expectedError)
            << c.name;
        // Has to stop the test on a difference, since the loop below indexes both recordings by
        // one size.
        ASSERT_EQ(together.size(), oneByOne.size()) << c.name;
        for (std::size_t k = 0; k < oneByOne.size(); ++k) {
            EXPECT_EQ(together[k]->m_lead.m_code, oneByOne[k]->m_lead.m_code) << c.name;
            EXPECT_EQ(together[k]->m_samples, oneByOne[k]->m_samples) << c.name << " lead " << k;
            EXPECT_EQ(together[k]->m_startOffset, oneByOne[k]->m_startOffset) << c.name;
            EXPECT_EQ(together[k]->m_sampleRate, oneByOne[k]->m_sampleRate) << c.name;
            EXPECT_EQ(together[k]->m_resolution, oneByOne[k]->m_resolution) << c.name;
        }
    }
}

TEST(ReconstructLead, KeepsOrRecomputesAPresentTarget)
{
    CECG ecg;
    AddSampledLead(ecg, I, {1, 2, 3});
    AddSampledLead(ecg, II, {5, 5, 5});
    // The existing III differs from its sources in length, rate and resolution, so any change to
    // it is visible.
    CDataChannel<short>* iii = AddSampledLead(ecg, III, {9, 9}, 0, 250, 100);
    EXPECT_EQ(ReconstructLead(&ecg, III, false, UNKNOWN, UNKNOWN), iii);
    EXPECT_EQ(iii->m_samples, (std::vector<short>{9, 9}));

    // Forcing writes into the same channel object, so pointers to it stay valid. The samples
    // become 5-1, 5-2 and 5-3, and rate and resolution are taken over from the sources.
    EXPECT_EQ(ReconstructLead(&ecg, III, true, UNKNOWN, UNKNOWN), iii);
    EXPECT_EQ(iii->m_samples, (std::vector<short>{4, 3, 2}));
    EXPECT_EQ(iii->m_sampleRate, 500u);
    EXPECT_EQ(iii->m_resolution, 200);
    EXPECT_EQ(ecg.size(), 3u) << "recomputed in place";
}

TEST(ReconstructLead, RefusesWhatItCannotBuildWithTheReason)
{
    CECG limbs;
    AddSampledLead(limbs, I, {1, 2});
    AddSampledLead(limbs, II, {1, 2});
    AddSampledLead(limbs, AVF, {1, 2});
    CECG onlyI;
    AddSampledLead(onlyI, I, {1, 2});
    CECG rates;
    AddSampledLead(rates, I, {1, 2});
    AddSampledLead(rates, II, {1, 2}, 0, 250);
    CECG resolutions;
    AddSampledLead(resolutions, I, {1, 2});
    AddSampledLead(resolutions, II, {1, 2}, 0, 500, 100);
    CECG apart;
    AddSampledLead(apart, I, Ramp(5000, 3));
    AddSampledLead(apart, II, Ramp(5000, 3), 6000);
    // A source without samples is refused with the same message as leads that lie apart.
    CECG empty;
    AddSampledLead(empty, I, {});
    AddSampledLead(empty, II, {1});

    const struct {
        CECG* ecg;
        LEAD_SPECIFICATION target, first, second;
        const char* message;
    } cases[] = {
        {&limbs, III, I, AVF, "Cannot reconstruct lead III from I and aVF"},
        {&limbs, V1, UNKNOWN, UNKNOWN, "Cannot reconstruct lead V1"},
        {&limbs, III, I, AVL, "Source lead aVL is not available"},
        {&onlyI, III, UNKNOWN, UNKNOWN, "Unable to find a reconstructor lead for lead III "},
        {&rates, III, UNKNOWN, UNKNOWN, "Source leads have different sample rates"},
        {&resolutions, III, UNKNOWN, UNKNOWN, "Source leads have different resolution"},
        {&apart, III, UNKNOWN, UNKNOWN, "Source leads have not sincronized samples ."},
        {&empty, III, UNKNOWN, UNKNOWN, "Source leads have not sincronized samples ."},
    };
    for (const auto& c : cases) {
        // Read before each call because one recording serves several rows.
        const std::size_t leads = c.ecg->size();
        EXPECT_EQ(Failure(*c.ecg, c.target, c.first, c.second), c.message);
        // Missing leads, unequal rates and unequal resolutions are found before the target is
        // added. The check for shared samples comes after, so there the recording grows by one.
        const bool computed = std::string(c.message).find("sincronized") != std::string::npos;
        // Only a failure of the sample computation leaves the (empty) target behind.
        EXPECT_EQ(c.ecg->size(), leads + (computed ? 1 : 0)) << c.message;
        if (computed) {
            EXPECT_TRUE(c.ecg->FindChannel(c.target)->m_samples.empty());
        }
    }
}

// The public HL7 example holds all twelve leads: the limb leads rebuilt from I and II match
// the recorded ones.
TEST(ReconstructLead, RebuildsTheRecordedLimbLeadsOfARealRecording)
{
    const auto document = LoadHl7Example();
    ASSERT_FALSE(document->empty());
    const CECG& recorded = *document->front();

    CECG rebuilt;
    for (LEAD_SPECIFICATION code : {I, II}) {
        const CDataChannel<short>* source = recorded.FindChannel(code);
        ASSERT_NE(source, nullptr) << LeadSpecification::Names[code];
        // Copies the channel, so the rebuilt recording has its own samples and the recorded one
        // stays as the reference.
        rebuilt.push_back(std::make_shared<CDataChannel<short>>(*source));
    }
    for (LEAD_SPECIFICATION code : {III, AVR, AVL, AVF}) {
        const CDataChannel<short>* original = recorded.FindChannel(code);
        ASSERT_NE(original, nullptr) << LeadSpecification::Names[code];
        const CDataChannel<short>* result = ReconstructLead(&rebuilt, code, false, UNKNOWN, UNKNOWN);
        ASSERT_EQ(result->m_samples.size(), original->m_samples.size());
        int worst = 0;
        for (std::size_t k = 0; k < original->m_samples.size(); ++k)
            worst = std::max(worst, std::abs(result->m_samples[k] - original->m_samples[k]));
        // The recorded augmented leads are halves of sums rounded by the recorder.
        EXPECT_LE(worst, 1) << LeadSpecification::Names[code];
    }
}

namespace {

// The sum the rebuilt leads are defined by: single-precision coefficients (4/3 one unit in the
// last place low), the products summed in double precision, the sum rounded to single precision
// and then to a whole number, halves away from zero.
struct Relation {
    // The target is k1 * first + k2 * second, so swapping the sources means swapping the
    // coefficients too.
    LEAD_SPECIFICATION first, second, target;
    float k1, k2;
};

std::vector<Relation> Relations()
{
    // The coefficients are given by bit pattern because the comparison is exact: f is the float
    // just below the one nearest to 4/3, and t is the float nearest to 2/3.
    const float f = std::bit_cast<float>(std::uint32_t{0x3FAAAAAA});
    const float t = std::bit_cast<float>(std::uint32_t{0x3F2AAAAB});
    const LEAD_SPECIFICATION targets[] = {I, II, III, AVR, AVL, AVF};
    const struct {
        LEAD_SPECIFICATION first, second;
        // One column per target, in the order of the targets array. The {1, 0} and {0, 1} entries
        // in a source's own column only fill the place and are skipped below.
        std::pair<float, float> k[6];
    } rows[] = {
        {I, II, {{1, 0}, {0, 1}, {-1, 1}, {-0.5f, -0.5f}, {1, -0.5f}, {-0.5f, 1}}},
        {I, III, {{1, 0}, {1, 1}, {0, 1}, {-1, -0.5f}, {0.5f, -0.5f}, {0.5f, 1}}},
        {II, III, {{1, -1}, {1, 0}, {0, 1}, {-1, 0.5f}, {0.5f, -1}, {0.5f, 0.5f}}},
        {AVR, AVL, {{-t, t}, {-f, -t}, {-t, -f}, {1, 0}, {0, 1}, {-1, -1}}},
        {AVR, AVF, {{-f, -t}, {-t, t}, {t, f}, {1, 0}, {-1, -1}, {0, 1}}},
        {AVL, AVF, {{f, t}, {t, f}, {-t, t}, {-1, -1}, {1, 0}, {0, 1}}},
    };
    std::vector<Relation> relations;
    for (const auto& row : rows)
        for (int k = 0; k < 6; ++k)
            if (targets[k] != row.first && targets[k] != row.second) {
                // The sources in the table's order, or swapped for every other target.
                if (relations.size() % 2 == 0)
                    relations.push_back({row.first, row.second, targets[k], row.k[k].first, row.k[k].second});
                else
                    relations.push_back({row.second, row.first, targets[k], row.k[k].second, row.k[k].first});
            }
    return relations;
}

// The expected sample, or nothing where it leaves the 16-bit range.
std::optional<short> Expected(const Relation& r, short a, short b)
{
    if (a == -32768 || b == -32768)
        return short{-32768};
    // The order of the roundings matters for an exact match: the products and their sum are in
    // double, and only the sum is narrowed. With -0.5 and -0.5, the inputs -2 and -3 give 2.5,
    // which rounds to 3.
    const float value = static_cast<float>(static_cast<double>(r.k1) * a + static_cast<double>(r.k2) * b);
    const float rounded = std::round(value);
    // Checked before the cast, since converting a float outside the range of short is undefined. A
    // computed -32768 is still in range and is returned.
    if (rounded < -32768.0f || rounded > 32767.0f)
        return std::nullopt;
    return static_cast<short>(rounded);
}

} // namespace

// Every value of each source against edge values of the other, and random pairs, for every
// relation: the rebuilt samples are exactly the rounded sums.
TEST(ReconstructLead, EqualsTheRoundedSumOverTheWholeSampleRange)
{
    // Eight edges against all 65536 values, in both positions, make 1048576 pairs; the random ones
    // below bring this to 1248576.
    const short edges[] = {-32768, -32767, -16385, -1, 0, 1, 16384, 32767};
    std::vector<std::pair<short, short>> inputs;
    for (short edge : edges)
        for (int v = -32768; v <= 32767; ++v) {
            inputs.emplace_back(static_cast<short>(v), edge);
            inputs.emplace_back(edge, static_cast<short>(v));
        }
    std::mt19937 random(48);
    std::uniform_int_distribution<int> any(-32768, 32767);
    for (int k = 0; k < 200000; ++k)
        inputs.emplace_back(static_cast<short>(any(random)), static_cast<short>(any(random)));

    for (const Relation& r : Relations()) {
        std::vector<short> a, b, expected;
        std::vector<std::pair<short, short>> outside;
        for (auto [va, vb] : inputs) {
            // Pairs whose result leaves 16 bits are kept out of the long signal, because the first
            // of them would throw and end the computation there.
            if (const auto value = Expected(r, va, vb)) {
                a.push_back(va);
                b.push_back(vb);
                expected.push_back(*value);
            } else if (outside.size() < 4) {
                outside.emplace_back(va, vb);
            }
        }
        const std::string name = std::string(LeadSpecification::Names[r.target]) + " from " + LeadSpecification::Names[r.first] + ", " + LeadSpecification::Names[r.second];
        {
            // A rate far above the length: no stretch counts as flat.
            CECG ecg;
            AddSampledLead(ecg, r.first, a, 0, 4000000000u);
            AddSampledLead(ecg, r.second, b, 0, 4000000000u);
            const std::vector<short>& got = ReconstructLead(&ecg, r.target, false, r.first, r.second)->m_samples;
            // Sizes must match first, as this form of std::mismatch does not check the end of the
            // second range.
            ASSERT_EQ(got.size(), expected.size()) << name;
            const auto mismatch = std::mismatch(got.begin(), got.end(), expected.begin());
            EXPECT_TRUE(mismatch.first == got.end())
                << name << ": " << a[mismatch.first - got.begin()] << ", " << b[mismatch.first - got.begin()] << " gave "
                << *mismatch.first << " for " << *mismatch.second;
        }
        // A value beyond 16 bits throws after the samples before it.
        for (auto [va, vb] : outside) {
            CECG ecg;
            AddSampledLead(ecg, r.first, {1, 2, va, 3}, 0, 4000000000u);
            AddSampledLead(ecg, r.second, {4, 5, vb, 6}, 0, 4000000000u);
            // bad_numeric_cast is the base of both overflow types, so either direction is
            // accepted.
            EXPECT_THROW(ReconstructLead(&ecg, r.target, false, r.first, r.second), boost::numeric::bad_numeric_cast)
                << name << ": " << va << ", " << vb;
            const std::vector<short>& kept = ecg.FindChannel(r.target)->m_samples;
            EXPECT_EQ(kept, (std::vector<short>{*Expected(r, 1, 4), *Expected(r, 2, 5)})) << name;
        }
    }
}
