#include "signalprocessing/CZEVOFiducials.h"

#include "ecgmodel/CECGAnnotationSet.h"
#include "ecgmodel/CMedianECG.h"
#include "ecgmodel/CProtocol.h"
#include "signalprocessing/MedianBeats.h"
#include "signalprocessing/tests/SyntheticEcg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using namespace ZEVO;
using namespace ZEVO::AnnotationType;
using namespace ZEVO::Fiducials;
using ZEVO::LeadSpecification::LEAD_SPECIFICATION;

namespace {

constexpr LEAD_SPECIFICATION Combined = LeadSpecification::LEAD_NOT_PRESENT;
using LeadSpecification::II;

// Opens the object's markers and protected steps to the tests.
class Probe : public CZEVOFiducials
{
public:
    using CZEVOFiducials::CZEVOFiducials;
    using CZEVOFiducials::ComputeRRmean;
    using CZEVOFiducials::leftOutLeads;
    using CZEVOFiducials::markers;
    using CZEVOFiducials::settings;
    using CZEVOFiducials::usedQRSDM;
    using CZEVOFiducials::vectorMagnitude;
    using CZEVOFiducials::workingMedian;
};

SyntheticEcg Clean(int rate, double seconds = 10.0, double noiseMv = 0.0)
{
    SyntheticOptions o;
    o.sampleRate = rate;
    o.seconds = seconds;
    o.noiseMv = noiseMv;
    o.wanderMv = 0.1;
    return MakeSyntheticEcg(o);
}

struct Point {
    const char* key;
    double truth; // s from the R peak
    double ms;    // tolerance
};
const Point Points[] = {
    {"Rpeak", 0.0, 4},
    {"Qonset", BeatTruth::QrsOnset, 10},
    {"Soffset", BeatTruth::QrsOffset, 10},
    {"Tpeak", BeatTruth::TPeak, 12},
    {"Toffset", BeatTruth::TEnd, 20},
    {"Ponset", BeatTruth::POnset, 20},
};

// The leads whose beat stands well clear of zero (half a millivolt of R wave or more), and the
// values combined over all leads. On the others the small waves (a P wave of 15 uV on aVL) are
// placed by thresholds that the synthetic beat does not meet where its Gaussians end.
bool Clear(LEAD_SPECIFICATION lead)
{
    return lead == Combined || std::fabs(LeadGains()[lead - LeadSpecification::I]) >= 0.5;
}

// The largest distance (samples) of a point's measured values from the truth, over the beats of
// the leads `take` accepts; the number of values measured.
std::pair<double, int> WorstDistance(MarkerMap& m, const Point& p, const SyntheticEcg& s, int rate,
                                     bool (*take)(LEAD_SPECIFICATION))
{
    double worst = 0;
    int measured = 0;
    for (const auto& [lead, values] : m[p.key]) {
        for (std::size_t i = 0; i < values.size() && i < s.beats.size(); ++i) {
            if (values[i] == Undefined)
                continue;
            ++measured;
            if (take(lead))
                worst = std::max(worst, std::fabs(values[i] - (s.beats[i] + p.truth * rate)));
        }
    }
    return {worst, measured};
}

CFiducialsSettings Settings(std::int32_t workingRate = 0, QRS_DETECTION_MODE mode = ALL_AVAILABLE_MODES)
{
    CFiducialsSettings s;
    s.workingSampleRate = workingRate;
    s.qrsDetectionMode = mode;
    s.protocolMeasurements = 1;
    return s;
}

// Replaces the markers of lead II by beats at the given positions and classes.
void SetBeats(Probe& f, const std::vector<float>& positions, const std::vector<float>& states)
{
    f.markers["QRS"][II] = positions;
    f.markers["State"][II] = states;
    for (const char* key : {"Ponset", "Qonset", "Soffset", "Tonset", "Toffset", "Tpeak", "Ttangent", "Baseline",
                            "Isoelectric", "Rpeak", "ZeroCrossing"})
        f.markers[key][II].assign(positions.size(), Undefined);
}

std::vector<std::string> Labels(CECGAnnotationSet& set)
{
    std::vector<std::string> labels;
    for (auto it = set.begin(); it != set.end(); ++it)
        labels.push_back((*it)->m_id.m_label);
    return labels;
}

} // namespace

// On every beat of every lead, and on the median beats, every marker lies within a few
// samples of where the synthetic beat puts it, at every rate.
TEST(CZEVOFiducials, FindsTheKnownPointsOfEveryBeatAtEveryRate)
{
    for (int rate : {250, 360, 500, 1000}) {
        const SyntheticEcg s = Clean(rate);
        Probe f(&s.ecg, Settings());
        ASSERT_TRUE(f.IsGood()) << rate;
        EXPECT_EQ(f.GetUsedQRSDM(), ALL_LEADS_IN_SYNCH);
        MarkerMap m;
        ASSERT_TRUE(f.GetFiducials(m));
        const std::vector<float>& beats = m["QRS"][Combined];
        ASSERT_EQ(beats.size(), s.beats.size()) << rate;
        for (const auto& [lead, positions] : m["QRS"])
            EXPECT_EQ(positions.size(), beats.size()) << rate << " lead " << lead;
        EXPECT_EQ(m["State"][Combined].size(), beats.size());

        for (const Point& p : Points) {
            const auto [worst, measured] = WorstDistance(m, p, s, rate, Clear);
            EXPECT_LE(worst, p.ms / 1000.0 * rate + 1) << rate << " Hz, " << p.key;
            // Every beat on every lead, and combined where the point has a combined value.
            const bool combined = p.key != std::string("Rpeak") && p.key != std::string("Tpeak");
            EXPECT_EQ(measured, static_cast<int>(beats.size() * (combined ? 13 : 12))) << rate << " " << p.key;
        }

        // The median beats: the known beat one sample before the median's lead-in.
        ASSERT_NE(f.WorkingMedianECG(), nullptr);
        const int P = Median::MedianLeadIn(rate);
        for (const Point& p : Points) {
            const std::string key = std::string("RB_") + p.key;
            for (const auto& [lead, values] : m[key]) {
                ASSERT_EQ(values.size(), 1u);
                ASSERT_NE(values[0], Undefined) << rate << " " << key << " lead " << lead;
                if (Clear(lead)) {
                    EXPECT_NEAR(values[0], P - 1 + p.truth * rate, p.ms / 1000.0 * rate + 1)
                        << rate << " Hz, " << key << " lead " << lead;
                }
            }
        }
        EXPECT_FALSE(f.vectorMagnitude.empty());
        EXPECT_NEAR(m["RRmean"][Combined][0], 800.0f, 0.5f) << rate;
    }
}

// With noise on the leads the points combined over the leads stay near the truth.
TEST(CZEVOFiducials, CombinesThePointsOfNoisyLeadsNearTheTruth)
{
    for (int rate : {250, 360, 500}) {
        const SyntheticEcg s = Clean(rate, 10.0, 0.01);
        Probe f(&s.ecg, Settings());
        MarkerMap m;
        ASSERT_TRUE(f.GetFiducials(m)) << rate;
        for (const Point& p : Points) {
            if (!m[p.key].count(Combined))
                continue;
            const auto [worst, measured] =
                WorstDistance(m, p, s, rate, [](LEAD_SPECIFICATION lead) { return lead == Combined; });
            EXPECT_GT(measured, 0);
            EXPECT_LE(worst, p.ms / 1000.0 * rate + 1) << rate << " Hz, " << p.key;
        }
    }
}

// Positions at the working rate come back at the ECG's own rate; values that are not positions
// come back as they are.
TEST(CZEVOFiducials, HandsOutMarkersAtTheRecordingsRate)
{
    const SyntheticEcg s = Clean(500);
    Probe f(&s.ecg, Settings(250));
    ASSERT_TRUE(f.IsGood());
    ASSERT_NE(f.WorkingECG(), &s.ecg);
    EXPECT_EQ(f.WorkingECG()->GetSampleRate(), 250u);
    EXPECT_EQ(s.ecg.GetSampleRate(), 500u) << "the given ECG is never changed";

    f.markers["QRS"][II] = {100.0f, Undefined, 37.4f};
    f.markers["RRmean"][II] = {800.0f};
    f.markers["State"][II] = {0.0f, 1.0f, 0.0f};
    f.markers["Baseline"][II] = {-12.0f};
    MarkerMap m;
    ASSERT_TRUE(f.GetFiducials(m));
    EXPECT_EQ(m["QRS"][II], (std::vector<float>{200.0f, Undefined, 75.0f}));
    EXPECT_EQ(m["RRmean"][II], (std::vector<float>{800.0f}));
    EXPECT_EQ(m["State"][II], (std::vector<float>{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(m["Baseline"][II], (std::vector<float>{-12.0f}));

    // At the ECG's own rate no copy is made and the rate is kept in the settings.
    Probe own(&s.ecg, Settings(0));
    EXPECT_EQ(own.WorkingECG(), &s.ecg);
    EXPECT_EQ(own.settings.workingSampleRate, 500);
    MarkerMap same;
    ASSERT_TRUE(own.GetFiducials(same));
    EXPECT_EQ(same, own.markers);
}

TEST(CZEVOFiducials, FindsNothingInAnECGWithoutLeadsOrBeats)
{
    CECG empty;
    Probe none(&empty, Settings());
    EXPECT_FALSE(none.IsGood());
    EXPECT_EQ(none.WorkingECG(), nullptr);
    MarkerMap m{{"kept", {}}};
    EXPECT_FALSE(none.GetFiducials(m));
    EXPECT_EQ(m.size(), 1u) << "the output stays untouched";

    // Flat leads: no beats, and asking again does not help.
    SyntheticEcg flat = Clean(500);
    for (auto& channel : flat.ecg)
        std::fill(channel->m_samples.begin(), channel->m_samples.end(), 3);
    Probe nothing(&flat.ecg, Settings());
    EXPECT_FALSE(nothing.IsGood());
    EXPECT_FALSE(nothing.GetFiducials(m));
    CProtocol protocol;
    protocol.GlobalFlag = true;
    CECGAnnotationSet set;
    EXPECT_FALSE(nothing.GetRhythmAnnotations(protocol, &set));
}

// Leads of different lengths are not in synch: lead by lead in the default mode, nothing when
// only synchronous detection is allowed.
TEST(CZEVOFiducials, DetectsLeadByLeadWhenTheLeadsAreNotInSynch)
{
    SyntheticEcg s = Clean(500);
    s.ecg[3]->m_samples.resize(4000);
    Probe any(&s.ecg, Settings());
    ASSERT_TRUE(any.IsGood());
    EXPECT_EQ(any.GetUsedQRSDM(), SEPARATE_LEADS);
    EXPECT_FALSE(any.markers["QRS"].count(Combined));
    EXPECT_FALSE(any.markers["Qonset"].count(Combined));
    EXPECT_EQ(any.markers["QRS"][LeadSpecification::AVR].size(), 10u) << "the beats of its 8 s";
    EXPECT_EQ(any.markers["QRS"][II].size(), s.beats.size());
    // The combined mean RR is the longest lead's.
    EXPECT_EQ(any.markers["RRmean"][Combined], any.markers["RRmean"][LeadSpecification::I]);

    Probe synchOnly(&s.ecg, Settings(0, ALL_LEADS_IN_SYNCH));
    EXPECT_FALSE(synchOnly.IsGood());

    const SyntheticEcg synchronous = Clean(500);
    Probe separate(&synchronous.ecg, Settings(0, SEPARATE_LEADS));
    EXPECT_EQ(separate.GetUsedQRSDM(), SEPARATE_LEADS);
}

// A stretch from sample 1000 on a lead that starts at 200: its samples from index 800 on are
// analysed, and the beats come back as indices in the whole lead.
TEST(CZEVOFiducials, AnalysesTheAskedStretchAndKeepsPositionsInTheWholeLead)
{
    SyntheticEcg s = Clean(500);
    for (auto& channel : s.ecg)
        channel->m_startOffset = 200;
    CFiducialsSettings settings = Settings();
    settings.firstSample = 1000;
    Probe f(&s.ecg, settings);
    ASSERT_TRUE(f.IsGood());
    const std::vector<float>& beats = f.markers["QRS"][II];
    const auto later = std::count_if(s.beats.begin(), s.beats.end(), [](std::int64_t b) { return b >= 800; });
    ASSERT_EQ(beats.size(), static_cast<std::size_t>(later));
    for (std::size_t i = 0; i < beats.size(); ++i)
        EXPECT_NEAR(beats[i], s.beats[s.beats.size() - beats.size() + i], 3);
}

// A copy owns copies of what the source owned and lives on when the source is gone.
TEST(CZEVOFiducials, CopiesOutliveTheirSource)
{
    const SyntheticEcg s = Clean(500);
    auto source = std::make_unique<Probe>(&s.ecg, Settings(250));
    ASSERT_NE(source->WorkingMedianECG(), nullptr);
    ASSERT_FALSE(source->leftOutLeads.empty());
    Probe copy(*source);
    EXPECT_TRUE(copy.leftOutLeads.empty());
    EXPECT_TRUE(copy.vectorMagnitude.empty());
    EXPECT_EQ(copy.markers, source->markers);
    EXPECT_NE(copy.WorkingECG(), source->WorkingECG());
    EXPECT_NE(copy.WorkingMedianECG(), source->WorkingMedianECG());
    source.reset();
    EXPECT_EQ(copy.WorkingECG()->GetSampleRate(), 250u);
    EXPECT_EQ(copy.WorkingMedianECG()->size(), 12u);
    copy = copy;
    EXPECT_EQ(copy.WorkingMedianECG()->size(), 12u);

    // A median taken from the ECG is shared, never copied.
    SyntheticEcg withMedian = Clean(500);
    ASSERT_TRUE(Median::MakeMediansEx(&withMedian.ecg, withMedian.ecg.AddMedian()));
    Probe borrowing(&withMedian.ecg, Settings());
    EXPECT_EQ(borrowing.WorkingMedianECG(), withMedian.ecg.GetMedian(0));
    Probe second(borrowing);
    EXPECT_EQ(second.WorkingMedianECG(), withMedian.ecg.GetMedian(0));
}

TEST(CZEVOFiducials, AveragesTheRRIntervalsOfNormalBeats)
{
    const SyntheticEcg s = Clean(500);
    Probe f(&s.ecg, Settings());
    const struct {
        std::vector<float> positions, states;
        float mean;
    } cases[] = {
        {{100, 300, 500}, {0, 0, 0}, 400.0f},
        {{100, 200, 300, 500}, {0, 0, 0, 0}, 266.66666f},
        {{100, 200, 300, 500}, {0, 1, 0, 0}, 400.0f}, // only the last interval counts
        {{100}, {0}, Undefined},
        {{100, 300}, {1, 0}, Undefined},
    };
    for (const auto& c : cases) {
        f.markers["QRS"][II] = c.positions;
        f.markers["State"][II] = c.states;
        f.ComputeRRmean();
        EXPECT_FLOAT_EQ(f.markers["RRmean"][II][0], c.mean) << c.positions.size();
    }

    // Lead by lead, the combined value is the longest lead's, also when undefined.
    f.usedQRSDM = SEPARATE_LEADS;
    f.markers["QRS"][LeadSpecification::I] = {10};
    f.ComputeRRmean();
    EXPECT_EQ(f.markers["RRmean"][Combined], (std::vector<float>{Undefined}));
}

TEST(CZEVOFiducials, InsertsAndDeletesBeatsKeepingTheMarkersAligned)
{
    const SyntheticEcg s = Clean(500);
    Probe f(&s.ecg, Settings());
    SetBeats(f, {100, 300, 500}, {0, 0, 0});
    f.InsertQRS(II, 200);
    EXPECT_EQ(f.markers["QRS"][II], (std::vector<float>{100, 200, 300, 500}));
    EXPECT_EQ(f.markers["State"][II], (std::vector<float>{0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(f.markers["RRmean"][II][0], 266.66666f);
    for (const char* key : {"Ponset", "Qonset", "Toffset", "ZeroCrossing"})
        EXPECT_EQ(f.markers[key][II].size(), 4u) << key;

    f.DeleteQRS(II, 301);
    EXPECT_EQ(f.markers["QRS"][II].size(), 4u) << "one sample off matches nothing";
    f.DeleteQRS(II, 300);
    EXPECT_EQ(f.markers["QRS"][II], (std::vector<float>{100, 200, 500}));
    EXPECT_EQ(f.markers["Qonset"][II].size(), 3u);
    EXPECT_FLOAT_EQ(f.markers["RRmean"][II][0], 400.0f);

    // A beat outside the lead, or on a lead the ECG lacks, changes nothing.
    const MarkerMap before = f.markers;
    f.InsertQRS(II, 5000);
    f.InsertQRS(II, -3);
    f.InsertQRS(LeadSpecification::X_BIPOLAR, 700);
    EXPECT_EQ(f.markers, before);
}

// An inserted beat is measured when its window fits in the lead: 200 samples before its QRS and
// 400 after it at 500 Hz.
TEST(CZEVOFiducials, MeasuresAnInsertedBeatOnlyWhenItsWindowFits)
{
    const SyntheticEcg s = Clean(500, 9.4);
    std::vector<float> truth(s.beats.begin(), s.beats.end());
    const float last = truth.back();
    ASSERT_EQ(static_cast<float>(s.ecg[1]->m_samples.size()) - last, 400.0f);
    const struct {
        float at;
        bool measured;
    } cases[] = {
        {truth[0], true},
        {last, true},
        {last + 1, false},
        {150, false},
    };
    for (const auto& c : cases) {
        Probe f(&s.ecg, Settings());
        std::vector<float> others;
        std::copy_if(truth.begin(), truth.end(), std::back_inserter(others),
                     [&](float b) { return std::fabs(b - c.at) > 2; });
        SetBeats(f, others, std::vector<float>(others.size(), 0));
        f.InsertQRS(II, c.at);
        const auto& positions = f.markers["QRS"][II];
        const auto i = std::find(positions.begin(), positions.end(), c.at) - positions.begin();
        ASSERT_LT(i, static_cast<long>(positions.size()));
        EXPECT_EQ(f.markers["Rpeak"][II][i] != Undefined, c.measured) << c.at;
        if (c.measured) {
            EXPECT_NEAR(f.markers["Rpeak"][II][i], c.at, 2);
        }
    }

    // A beat of another class is never measured.
    Probe f(&s.ecg, Settings());
    SetBeats(f, {truth[1]}, {1});
    f.InsertQRS(II, truth[2]);
    f.InsertQRS(II, truth[0]);
    EXPECT_NE(f.markers["Qonset"][II][0], Undefined);
    EXPECT_EQ(f.markers["State"][II][1], 1.0f);
    EXPECT_EQ(f.markers["Qonset"][II][1], Undefined);
}

// With a working rate of 250 Hz on a 500 Hz recording the edits take positions at 500 Hz.
TEST(CZEVOFiducials, EditsBeatsAtTheRecordingsRate)
{
    const SyntheticEcg s = Clean(500);
    Probe f(&s.ecg, Settings(250));
    SetBeats(f, {101, 301}, {0, 0});
    f.DeleteQRS(II, 202);
    EXPECT_EQ(f.markers["QRS"][II], (std::vector<float>{301}));
    f.InsertQRS(II, 401);
    EXPECT_EQ(f.markers["QRS"][II], (std::vector<float>{201, 301})) << "401 / 2 rounded half away from zero";
}

// A median R peak the median beat does not hold gives no polarity instead of a read past it.
TEST(CZEVOFiducials, TreatsAMarkerOutsideItsBeatAsNotFound)
{
    const SyntheticEcg s = Clean(500);
    Probe f(&s.ecg, Settings());
    f.markers["RB_Rpeak"][II] = {100000.0f};
    SetBeats(f, {}, {});
    f.InsertQRS(II, static_cast<float>(s.beats[3]));
    EXPECT_NEAR(f.markers["Rpeak"][II][0], s.beats[3], 2);
}

// Relative index r names the r-th beat after the first whose state and whose predecessor's are
// normal; "RR" spans that beat's predecessor to it.
TEST(CZEVOFiducials, AnnotatesTheMeasurementsAProtocolAsksFor)
{
    const SyntheticEcg s = Clean(500);
    Probe f(&s.ecg, Settings());
    SetBeats(f, {1000, 1400, 1800, 2200, 2600, 3000}, {0, 0, 1, 0, 0, 0});
    std::vector<float> onsets = {980, 1380, 1780, 2180, 2580, 2980};
    std::vector<float> offsets = {1020, 1420, 1820, 2220, 2620, 3020};
    f.markers["Qonset"][II] = onsets;
    f.markers["Soffset"][II] = offsets;
    f.markers["Qonset"][Combined] = onsets;
    f.markers["Toffset"][Combined] = {1200, 1600, 2000, 2400, 2800, 3200};

    CProtocol protocol;
    protocol.Entries[CAnnotationID(QRS_WAVE)][CLeadID(II, "")] = 2;
    protocol.Entries[CAnnotationID(RR_WAVE)][CLeadID(II, "")] = 1;
    protocol.Entries[CAnnotationID(QT_WAVE)][CLeadID(Combined, "")] = 1;
    CECGAnnotationSet set;
    ASSERT_TRUE(f.GetRhythmAnnotations(protocol, &set));

    const auto qrs = set.GetAnnotationsById(CAnnotationID(QRS_WAVE));
    ASSERT_EQ(qrs.size(), 2u);
    EXPECT_EQ(qrs[0]->x1, 1380);
    EXPECT_EQ(qrs[0]->x2, 1420);
    EXPECT_EQ(qrs[1]->x1, 2580) << "beats 2 and 3 are not clean";
    EXPECT_EQ(qrs[1]->m_group, 2);
    EXPECT_EQ(qrs[1]->m_lead.m_code, II);
    EXPECT_EQ(qrs[1]->y1, s.ecg[1]->m_samples[2580]);
    EXPECT_EQ(qrs[1]->y2, s.ecg[1]->m_samples[2620]);

    const auto rr = set.GetAnnotationsById(CAnnotationID(RR_WAVE));
    ASSERT_EQ(rr.size(), 1u);
    EXPECT_EQ(rr[0]->x1, 1000);
    EXPECT_EQ(rr[0]->x2, 1400);

    const auto qt = set.GetAnnotationsById(CAnnotationID(QT_WAVE));
    ASSERT_EQ(qt.size(), 1u);
    EXPECT_EQ(qt[0]->x1, 1380);
    EXPECT_EQ(qt[0]->x2, 1600);
    EXPECT_TRUE(std::isnan(qt[0]->y1)) << "no amplitudes from combined markers";

    // By the tangent, QT on the combined lead gives nothing.
    f.settings.qtByTangent = true;
    CECGAnnotationSet tangent;
    CProtocol qtOnly;
    qtOnly.Entries[CAnnotationID(QT_WAVE)][CLeadID(Combined, "")] = 1;
    EXPECT_FALSE(f.GetRhythmAnnotations(qtOnly, &tangent));
    EXPECT_TRUE(Labels(tangent).empty());

    // Without protocol measurements only the global values are made.
    f.settings.qtByTangent = false;
    f.settings.protocolMeasurements = 0;
    CECGAnnotationSet global;
    EXPECT_FALSE(f.GetRhythmAnnotations(protocol, &global));
}

// Any relative index can be looked up, not only the first.
TEST(CZEVOFiducials, LooksUpAMeasurementByAnyRelativeIndex)
{
    const SyntheticEcg s = Clean(500);
    Probe f(&s.ecg, Settings());
    SetBeats(f, {1000, 1400, 1800, 2200}, {0, 0, 0, 0});
    f.markers["Qonset"][II] = {980, 1380, 1780, 2180};
    f.markers["Toffset"][II] = {1200, 1600, 2000, 2400};
    CECGAnnotation out{CAnnotationID(QT_WAVE)};
    for (int r = 1; r <= 3; ++r) {
        ASSERT_TRUE(f.GetAnnotation(out, QT_WAVE, II, r, true)) << r;
        EXPECT_EQ(out.x1, 980 + 400 * r);
        EXPECT_EQ(out.m_group, r);
    }
    EXPECT_FALSE(f.GetAnnotation(out, QT_WAVE, II, 4, true)) << "there is no fifth clean beat";
    EXPECT_FALSE(f.GetAnnotation(out, QT_WAVE, II, 0, true));
    EXPECT_THROW(f.GetAnnotation(out, QT_WAVE, LeadSpecification::CUSTOM_LEAD, 1, true), std::runtime_error);
}

// The QT tangent: a line through the point of steepest T slope, 80 ms either side, with the
// baseline and the QRS onset it is read against.
TEST(CZEVOFiducials, DrawsTheQTTangent)
{
    const SyntheticEcg s = Clean(500);
    Probe f(&s.ecg, Settings());
    ASSERT_TRUE(f.IsGood());
    f.settings.qtByTangent = true;
    CProtocol protocol;
    protocol.Entries[CAnnotationID(QT_WAVE)][CLeadID(II, "")] = 1;
    CECGAnnotationSet set;
    ASSERT_TRUE(f.GetRhythmAnnotations(protocol, &set));
    const CECGAnnotation* container = set.FindAnnotation(QT_TANGENT);
    ASSERT_NE(container, nullptr);
    const auto parts = set.GetChildren(container);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]->m_id.m_code, TANGENT_BASELINE);
    EXPECT_EQ(parts[1]->m_id.m_code, TANGENT_LINE);
    EXPECT_EQ(parts[2]->m_id.m_code, TANGENT_Q_ONSET);
    const CECGAnnotation& line = *parts[1];
    EXPECT_FLOAT_EQ(line.x2 - line.x1, 80.0f);
    EXPECT_GT(line.y1, line.y2) << "the T wave falls where it is steepest";
    // The line meets the baseline where the tangent at the steepest point of a Gaussian T wave
    // does: two widths (2 x 45 ms) after its peak.
    const float baseline = parts[0]->y1;
    const float crossing = line.x1 + (baseline - line.y1) / (line.y2 - line.y1) * (line.x2 - line.x1);
    EXPECT_NEAR(crossing, s.beats[1] + (BeatTruth::TPeak + 0.09) * 500, 8);
    EXPECT_EQ(parts[2]->x1, parts[2]->x2);
    EXPECT_EQ(container->m_group, 1);
}

// A median RR of 800 ms and a combined QT of 400 ms.
TEST(CZEVOFiducials, WritesCorrectedQTHeartRateAndMeanRRTexts)
{
    const SyntheticEcg s = Clean(500);
    Probe f(&s.ecg, Settings());
    ASSERT_NE(f.workingMedian, nullptr);
    ASSERT_FLOAT_EQ(f.workingMedian->m_rrInterval, 800.0f);
    f.markers["RB_Qonset"][Combined] = {100};
    f.markers["RB_Toffset"][Combined] = {300};
    f.markers["RRmean"][Combined] = {833.333313f};
    CProtocol protocol;
    for (ANNOTATION_TYPE type : {QTCB, QTCF, HR, RR})
        protocol.Entries[CAnnotationID(type)][CLeadID(II, "")] = 1;
    const std::map<ANNOTATION_TYPE, std::string> texts = {
        {QTCB, "447 ms"}, {QTCF, "431 ms"}, {HR, "75 bpm"}, {RR, "833.333313 ms"}};
    for (bool rhythm : {true, false}) {
        CECGAnnotationSet set;
        ASSERT_TRUE(rhythm ? f.GetRhythmAnnotations(protocol, &set) : f.GetRepBeatAnnotations(protocol, &set));
        for (const auto& [type, text] : texts) {
            const CECGAnnotation* a = set.FindAnnotation(type);
            ASSERT_NE(a, nullptr) << text;
            EXPECT_EQ(a->m_text, text);
        }
    }

    // Without a combined mean RR there is no "RR"; with a QT of 0 the corrections stay empty.
    f.markers["RRmean"][Combined] = {Undefined};
    f.markers["RB_Toffset"][Combined] = {100};
    CECGAnnotationSet set;
    f.GetRepBeatAnnotations(protocol, &set);
    EXPECT_EQ(set.FindAnnotation(RR), nullptr);
    ASSERT_NE(set.FindAnnotation(QTCB), nullptr);
    EXPECT_EQ(set.FindAnnotation(QTCB)->m_text, "");
}

TEST(CZEVOFiducials, AnnotatesBeatsAndMedianMeasurements)
{
    const SyntheticEcg s = Clean(500);
    Probe f(&s.ecg, Settings());
    ASSERT_TRUE(f.IsGood());
    f.markers["State"][Combined][0] = 1;
    f.markers["State"][Combined][1] = -1;
    f.markers["State"][Combined][2] = 2;

    // An empty protocol asking for beats gives only the beats, classed by their state.
    CProtocol beats;
    beats.GlobalFlag = true;
    CECGAnnotationSet set;
    ASSERT_TRUE(f.GetRhythmAnnotations(beats, &set));
    const auto found = set.GetAnnotationsById(CAnnotationID(R_MAX));
    ASSERT_EQ(found.size(), s.beats.size());
    EXPECT_EQ(Labels(set).size(), found.size());
    EXPECT_EQ(found[0]->m_classCode, 3);
    EXPECT_EQ(found[1]->m_classCode, 1);
    EXPECT_EQ(found[2]->m_classCode, 1);
    EXPECT_EQ(found[3]->m_classCode, 2);
    EXPECT_NEAR(found[3]->x1, s.beats[3], 2);

    // On the median beats: one measurement per lead, amplitudes from the median's lead.
    CProtocol protocol;
    protocol.Entries[CAnnotationID(QRS_WAVE)][CLeadID(II, "")] = 1;
    protocol.Entries[CAnnotationID(QRS_WAVE)][CLeadID(LeadSpecification::V2, "")] = 2; // not one: skipped
    protocol.Entries[CAnnotationID(R_AMP)][CLeadID(II, "")] = 1;
    protocol.Entries[CAnnotationID(RR_WAVE)][CLeadID(II, "")] = 1; // no median form
    CECGAnnotationSet median;
    ASSERT_TRUE(f.GetRepBeatAnnotations(protocol, &median));
    EXPECT_EQ(Labels(median), (std::vector<std::string>{"QRS", "Ramp"}));
    const CECGAnnotation* ramp = median.FindAnnotation(R_AMP);
    const int P = Median::MedianLeadIn(500);
    EXPECT_NEAR(ramp->x2, P - 1, 2);
    EXPECT_NEAR(ramp->y2 - ramp->y1, 240, 20) << "1.2 mV at 200 units per mV";
    EXPECT_EQ(median.FindAnnotation(QRS_WAVE)->m_group, 1);

    EXPECT_FALSE(f.GetRhythmAnnotations(protocol, nullptr));
}
