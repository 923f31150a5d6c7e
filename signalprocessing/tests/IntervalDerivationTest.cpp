/*
 * Checks how interval annotations such as PR, QRS and QT are derived from single onset and offset
 * markers. The first test works on one interval and a loose list of markers. The next two run the
 * group walk over hand-built annotation sets, once for one kind and lead and once driven by a
 * protocol that says how many to add. The last test derives intervals from a recorded document and
 * compares their lengths with the values that document carries. Positions are sample indices, so
 * only that last test needs the sample rate.
 */
#include "signalprocessing/IntervalDerivation.h"

#include "ecgmodel/CECG.h"
#include "signalprocessing/tests/Hl7Example.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "ecgmodel/CProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

using namespace ZEVO;
using namespace ZEVO::AnnotationType;
using namespace ZEVO::Fiducials;
using ZEVO::LeadSpecification::LEAD_SPECIFICATION;

namespace {

// Builds a marker that belongs to no set, for handing straight to MarkersToInterval. The default y
// of 10 is what the test later expects to find in the interval's y1.
std::shared_ptr<CECGAnnotation> Marker(ANNOTATION_TYPE type, float x, std::int32_t group,
                                       LEAD_SPECIFICATION lead = LeadSpecification::II, float y = 10)
{
    auto marker = std::make_shared<CECGAnnotation>(CAnnotationID(type));
    marker->x1 = x;
    marker->y1 = y;
    marker->m_group = group;
    marker->SetLead(CLeadID(lead, ""));
    return marker;
}

// Creates the marker inside the set, which returns it for filling in. A non-null parent makes the
// new marker a child of that annotation instead of a top-level one.
CECGAnnotation* AddMarker(CECGAnnotationSet& set, ANNOTATION_TYPE type, float x, std::int32_t group,
                          LEAD_SPECIFICATION lead = LeadSpecification::II, const CECGAnnotation* parent = nullptr)
{
    CECGAnnotation* marker = set.AddAnnotation(type, parent);
    marker->x1 = x;
    marker->y1 = 5;
    marker->m_group = group;
    marker->SetLead(CLeadID(lead, ""));
    return marker;
}

} // namespace

// Each row names the interval kind, the markers offered and the expected result. A pair is
// accepted only when there is exactly one start and one end, both in the same group and on the
// same lead; markers of other kinds are ignored.
TEST(MarkersToInterval, PairsOnsetAndOffsetMarkersOrRefuses)
{
    const struct {
        const char* what;
        ANNOTATION_TYPE interval;
        AnnotationList markers;
        bool made;
        float x1, x2;
        std::int32_t group;
    } cases[] = {
        {"RR from two R Max, the earlier first", RR_WAVE, {Marker(R_MAX, 500, 1), Marker(R_MAX, 300, 1)}, true, 300, 500, 1},
        {"PR, other markers passed over", PR_WAVE,
         {Marker(T_OFFSET, 400, 2), Marker(P_ONSET, 60, 2), Marker(Q_ONSET, 135, 2)}, true, 60, 135, 2},
        {"Ramp from the isoelectric level", R_AMP, {Marker(ISOELECTRIC, 120, 3), Marker(R_MAX, 150, 3)}, true, 120, 150, 3},
        {"QT across groups 2 and 3", QT_WAVE, {Marker(Q_ONSET, 135, 2), Marker(T_OFFSET, 345, 3)}, false, 0, 0, 0},
        {"QRS on V1 and V2", QRS_WAVE,
         {Marker(Q_ONSET, 135, 1, LeadSpecification::V1), Marker(S_OFFSET, 195, 1, LeadSpecification::V2)}, false, 0, 0, 0},
        {"two onsets", QRS_WAVE, {Marker(Q_ONSET, 135, 1), Marker(Q_ONSET, 136, 1), Marker(S_OFFSET, 195, 1)}, false, 0, 0, 0},
        {"two offsets", QRS_WAVE, {Marker(Q_ONSET, 135, 1), Marker(S_OFFSET, 195, 1), Marker(S_OFFSET, 196, 1)}, false, 0, 0, 0},
        {"no offset", QT_WAVE, {Marker(Q_ONSET, 135, 1)}, false, 0, 0, 0},
        {"a kind without a definition", HR, {Marker(Q_ONSET, 135, 1), Marker(T_OFFSET, 345, 1)}, false, 0, 0, 0},
    };
    // Taking the row by value drops its const, so the marker list is passed as a modifiable one.
    for (auto c : cases) {
        CECGAnnotation interval{CAnnotationID(c.interval)};
        EXPECT_EQ(MarkersToInterval(&interval, c.markers), c.made) << c.what;
        if (c.made) {
            EXPECT_EQ(interval.x1, c.x1) << c.what;
            EXPECT_EQ(interval.x2, c.x2) << c.what;
            EXPECT_EQ(interval.m_group, c.group) << c.what;
            EXPECT_EQ(interval.m_lead.m_code, LeadSpecification::II) << c.what;
            EXPECT_EQ(interval.y1, 10) << c.what;
        } else {
            // NaN and group 1 are the values of a freshly built interval. In the row with groups 2
            // and 3 the 1 can come from neither marker, which shows that nothing was written
            // before the refusal.
            EXPECT_TRUE(std::isnan(interval.x1)) << c.what << ": the interval stays as it was";
            EXPECT_EQ(interval.m_group, 1) << c.what;
        }
    }
}

TEST(DeriveIntervals, WalksTheGroupsOfOneLeadUpToTheFirstEmptyOne)
{
    CECGAnnotationSet set;
    // Lead II gets 100 to 140, 200 to 240 and 400 to 440, with group 3 left out. The walk has to
    // stop at that gap, so group 4 is not reached although its markers are complete.
    for (std::int32_t group : {1, 2, 4}) {
        AddMarker(set, Q_ONSET, 100.0f * group, group);
        AddMarker(set, T_OFFSET, 100.0f * group + 40, group);
    }
    // Group 3 exists on V1 only, so a search that ignored the lead would return more than two
    // intervals.
    AddMarker(set, Q_ONSET, 900, 3, LeadSpecification::V1);
    AddMarker(set, T_OFFSET, 940, 3, LeadSpecification::V1);
    AnnotationList out;
    EXPECT_TRUE(DeriveIntervals(&set, QT_WAVE, CLeadID(LeadSpecification::II, ""), out));
    ASSERT_EQ(out.size(), 2u) << "group 3 has no markers on lead II";
    EXPECT_EQ(out[0]->x1, 100);
    EXPECT_EQ(out[1]->x2, 240);
    EXPECT_EQ(out[1]->m_id.m_code, QT_WAVE);
    EXPECT_EQ(set.GetAnnotationsByMode(AnnotationMode::MARKERS).size(), 8u) << "nothing added to the set";
}

TEST(DeriveIntervals, AddsWhatTheProtocolAsksForAndRemovesTheMarkers)
{
    CECGAnnotationSet markers;
    for (std::int32_t group = 1; group <= 3; ++group) {
        CECGAnnotation* q = AddMarker(markers, Q_ONSET, 400.0f * group, group);
        // Q onsets lie at 400, 800 and 1200 with T offsets 200 samples later. Nesting each T under
        // its Q makes the derivation and the removal look below the top level.
        AddMarker(markers, T_OFFSET, 400.0f * group + 200, group, LeadSpecification::II, q); // a child marker
    }
    CProtocol protocol;
    // The number is the most intervals wanted for that kind and lead. QT stops at 2 of 3 possible;
    // PR asks for 5 but gets none, as there are no P onsets, and the call still returns true.
    protocol.Entries[CAnnotationID(QT_WAVE)][CLeadID(LeadSpecification::II, "")] = 2;
    protocol.Entries[CAnnotationID(PR_WAVE)][CLeadID(LeadSpecification::II, "")] = 5;
    CECGAnnotationSet target;
    EXPECT_TRUE(DeriveIntervals(&markers, &protocol, &target, true));
    const auto qt = target.GetAnnotationsById(CAnnotationID(QT_WAVE));
    ASSERT_EQ(qt.size(), 2u) << "three could be derived, two were asked for";
    EXPECT_EQ(qt[1]->x1, 800);
    EXPECT_EQ(qt[1]->x2, 1000);
    EXPECT_EQ(qt[1]->m_group, 2);
    EXPECT_TRUE(target.GetAnnotationsById(CAnnotationID(PR_WAVE)).empty());
    EXPECT_TRUE(markers.GetAnnotationsByMode(AnnotationMode::MARKERS).empty()) << "nested and adjacent markers";

    // With no markers nothing can be derived and the result is false, even though the target still
    // holds the two QT intervals from before.
    CECGAnnotationSet none;
    EXPECT_FALSE(DeriveIntervals(&none, &protocol, &target, false));
}

// The public HL7 example carries per-beat markers of no particular lead and the intervals
// measured from them: Pdur 102, PR 148, QRS 120 and QT 420 ms (at 500 Hz), the same for each of
// its twelve beats and globally (the reader keeps the global values; the per-beat ones become
// the markers).
TEST(DeriveIntervals, AgreesWithTheIntervalsARealRecordingCarries)
{
    const auto document = LoadHl7Example();
    const CECG& ecg = *document->front();
    const double rate = ecg.GetSampleRate();

    // Collects the numeric values by label. emplace keeps the first value met for a label, so
    // later sets do not replace it.
    std::map<std::string, double> carried;
    for (const auto& set : ecg.m_annotationSets)
        for (auto it = set->begin(); it != set->end(); ++it)
            if ((*it)->m_id.m_mode == AnnotationMode::NUMERIC && !(*it)->m_text.empty())
                carried.emplace((*it)->m_id.m_label, (*it)->GetValue());

    const struct {
        ANNOTATION_TYPE type;
        const char* label;
    } intervals[] = {{PDUR_WAVE, "Pdur"}, {PR_WAVE, "PR"}, {QRS_WAVE, "QRS"}, {QT_WAVE, "QT"}};
    for (const auto& i : intervals) {
        AnnotationList out;
        ASSERT_TRUE(DeriveIntervals(ecg, i.type, out)) << i.label;
        // Must come before the lookup below, because operator[] would insert a zero for an absent
        // label.
        ASSERT_TRUE(carried.count(i.label)) << i.label;
        double worst = 0;
        for (const auto& interval : out)
            worst = std::max(worst, std::fabs((interval->x2 - interval->x1) / rate * 1000 - carried[i.label]));
        // Twelve beats, each interval exactly as carried.
        EXPECT_EQ(out.size(), 12u) << i.label;
        EXPECT_EQ(worst, 0.0) << i.label;
    }
}
