/*
 * Checks an ECG as a list of channels bound to an HL7 series, with annotation sets and median ECGs
 * attached. An ECG borrows the series it is given, or creates and owns one when given none. Each
 * added set or median binds by position to the next subjectOf or derivation element, which is
 * created when missing. A median is itself an ECG, so it can hold channels, sets and further
 * medians, and copying has to reach all these levels. The later tests assign between an ECG and
 * its own median, where one side owns the other.
 */
#include "ecgmodel/CECG.h"

#include "ecgmodel/CMedianECG.h"
#include "hl7model/SeriesElements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

using namespace ZEVO;
namespace LS = ZEVO::LeadSpecification;
namespace AT = ZEVO::AnnotationType;

namespace {

const CLeadID LeadI(LS::I, "");
const CLeadID LeadII(LS::II, "");

// The caller names the error class and F is deduced. Other classes pass through, so a test pins
// the class along with the text. A derived class is caught too: std::out_of_range would satisfy a
// check for std::logic_error, but not one for std::runtime_error.
template <class Error, class F>
std::string ErrorOf(F f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(CECG, OwnsSeriesOnlyWhenGivenNone)
{
    {
        const CECG ecg;
        EXPECT_TRUE(ecg.m_ownsSeries);
        ASSERT_NE(ecg.m_series, nullptr);
        EXPECT_EQ(ecg.m_series->GetTagName().str(), "series");
        EXPECT_EQ(ecg.m_number, 1);
        EXPECT_EQ(ecg.m_text, "");
        EXPECT_TRUE(ecg.empty());
    }
    CSeries series("series");
    {
        int calls = 0;
        const CECG ecg("a.xml", &series, 3, [&](int, int) { ++calls; });
        EXPECT_FALSE(ecg.m_ownsSeries);
        EXPECT_EQ(ecg.m_series, &series);
        EXPECT_EQ(ecg.m_path, "a.xml");
        EXPECT_EQ(ecg.m_number, 3);
        ecg.m_progress(1, 2);
        EXPECT_EQ(calls, 1);
    }
    // The series outlives the ECG that worked on it (ASan would see a double free).
    EXPECT_EQ(series.GetTagName().str(), "series");
}

TEST(CECG, SetsAndMediansCreateTheirElementsOnAnEmptySeries)
{
    CECG ecg;
    // Sets and medians are added in turn to show that each kind counts for itself: the second set
    // gets subjectOf[1] although a median came in between.
    CECGAnnotationSet* first = ecg.AddAnnotationSet();
    CMedianECG* median1 = ecg.AddMedian();
    CECGAnnotationSet* second = ecg.AddAnnotationSet();
    CMedianECG* median2 = ecg.AddMedian();

    ASSERT_EQ(ecg.m_series->subjectOf.GetCount(), 2u);
    ASSERT_EQ(ecg.m_series->derivation.GetCount(), 2u);
    // Pointers of the first binding stay good after the series grew (checked under ASan).
    EXPECT_EQ(first->m_annotationSet, &ecg.m_series->subjectOf[0].annotationSet);
    EXPECT_EQ(second->m_annotationSet, &ecg.m_series->subjectOf[1].annotationSet);
    EXPECT_FALSE(first->m_ownsAnnotationSet);
    EXPECT_EQ(first->m_annotationSet->GetTagName().str(), "annotationSet");
    EXPECT_EQ(median1->m_series, &ecg.m_series->derivation[0].derivedSeries);
    EXPECT_EQ(median2->m_series, &ecg.m_series->derivation[1].derivedSeries);
    EXPECT_EQ(median1->m_series->GetTagName().str(), "derivedSeries");
    EXPECT_EQ(median1->m_number, 1);
    EXPECT_EQ(median2->m_number, 2);
    EXPECT_FALSE(median1->m_ownsSeries);
    EXPECT_EQ(median1->m_rrInterval, 0.0f);
    EXPECT_EQ(median1->m_path, "");

    first->AddAnnotation(AT::QT);
    median1->AddChannel(LeadII, 200, 500, 600)->m_samples.assign(600, 1);
    median1->AddAnnotationSet()->AddAnnotation(AT::R_MAX);
    EXPECT_EQ(first->size(), 1u);
    EXPECT_EQ(ecg.GetMedian(0), median1);
    EXPECT_EQ(ecg.GetMedian(1), median2);
    // An index past the last median gives null, whereas GetChannel throws for an index past the
    // last channel.
    EXPECT_EQ(ecg.GetMedian(2), nullptr);
}

TEST(CECG, SetsAndMediansBindToExistingElementsInOrder)
{
    CSeries series("series");
    for (unsigned i = 0; i < 3; ++i) {
        // The code marks each element, so the binding can also be checked by content.
        series.subjectOf.GetOrGrow(i)->annotationSet.code.code = "set" + std::to_string(i);
        series.derivation.GetOrGrow(i);
    }
    CECG ecg("", &series, 1, {});
    // Existing elements are used up first: three calls leave both counts at 3, and the fourth call
    // further down makes element four.
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(ecg.AddAnnotationSet()->m_annotationSet, &series.subjectOf[i].annotationSet);
        EXPECT_EQ(ecg.AddMedian()->m_series, &series.derivation[i].derivedSeries);
    }
    EXPECT_EQ(series.subjectOf.GetCount(), 3u);
    EXPECT_EQ(ecg.m_annotationSets[2]->m_annotationSet->code.code.str(), "set2");

    ecg.AddAnnotationSet();
    ecg.AddMedian();
    EXPECT_EQ(series.subjectOf.GetCount(), 4u);
    EXPECT_EQ(series.derivation.GetCount(), 4u);
    EXPECT_EQ(ecg.GetMedian(3)->m_number, 4);
}

TEST(CECG, ChannelsAndTheirLookups)
{
    CECG ecg;
    // Without channels the two lookups throw unrelated classes, std::runtime_error and
    // std::out_of_range, so a handler for one does not catch the other.
    EXPECT_EQ(ErrorOf<std::runtime_error>([&] { ecg.GetResolution(); }), "Unavailable lead");
    EXPECT_THROW(ecg.GetSampleRate(), std::out_of_range);

    // The last argument reserves room for samples; it sets the capacity and not the size.
    CDataChannel<short>* one = ecg.AddChannel(LeadI, 200, 500, 5000);
    EXPECT_GE(one->m_samples.capacity(), 5000u);
    ecg.AddChannel(CLeadID(LS::CUSTOM_LEAD, "Nehb D"), 400, 1000, 0);
    EXPECT_EQ(ErrorOf<std::logic_error>([&] { ecg.AddChannel(LeadII, 0, 500, 10); }), "Resolution cannot be 0");
    EXPECT_EQ(ErrorOf<std::logic_error>([&] { ecg.AddChannel(LeadII, 200, 0, 10); }), "SampleRate cannot be 0");
    // The two refused channels must leave no entry behind.
    ASSERT_EQ(ecg.size(), 2u);

    EXPECT_EQ(ecg.GetChannel(0), one);
    EXPECT_EQ(ErrorOf<std::runtime_error>([&] { ecg.GetChannel(2); }), "Unavailable lead");
    EXPECT_EQ(ecg.GetResolution(), 200);
    EXPECT_EQ(ecg.GetSampleRate(), 500u);
    // Custom leads match by label without regard to case, so this finds "Nehb D".
    const CLeadID nehb(LS::CUSTOM_LEAD, "NEHB d");
    EXPECT_EQ(ecg.GetResolution(&nehb), 400);
    EXPECT_EQ(ecg.GetSampleRate(&nehb), 1000u);
    EXPECT_EQ(ErrorOf<std::out_of_range>([&] { ecg.GetResolution(&LeadII); }), "Requested lead is not available");
    EXPECT_EQ(ErrorOf<std::out_of_range>([&] { ecg.GetSampleRate(&LeadII); }), "Requested lead is not available");

    // For a standard lead the code alone decides and the label is ignored. The reverse holds
    // further down: a custom lead labelled "I" is not lead I.
    EXPECT_EQ(ecg.FindChannel(CLeadID(LS::I, "other label")), one);
    EXPECT_EQ(ecg.FindChannel(LS::I), one);
    EXPECT_EQ(ecg.FindChannel(LS::II), nullptr);
    EXPECT_EQ(ecg.FindChannel(CLeadID(LS::CUSTOM_LEAD, "I")), nullptr);
    // A bare CUSTOM_LEAD code brings no label to compare, so it is refused instead of answered
    // with null.
    EXPECT_EQ(ErrorOf<std::runtime_error>([&] { ecg.FindChannel(LS::CUSTOM_LEAD); }),
              "Custom channel Label cannot be empty string");

    // An empty slot is passed over by lookups and refused as the first lead.
    ecg.insert(ecg.begin(), nullptr);
    // An index in range can still give null, so callers have to check the pointer.
    EXPECT_EQ(ecg.GetChannel(0), nullptr);
    // The channel keeps its address when the slots shift, because the list holds pointers to
    // channels.
    EXPECT_EQ(ecg.FindChannel(LS::I), one);
    // An empty first slot gives std::out_of_range, while an ECG with no slots at all gave
    // std::runtime_error above.
    EXPECT_EQ(ErrorOf<std::out_of_range>([&] { ecg.GetResolution(); }), "Requested lead is not available");
    EXPECT_EQ(ErrorOf<std::out_of_range>([&] { ecg.GetSampleRate(); }), "Requested lead is not available");
}

TEST(CECG, CopyIsIndependentOfItsSource)
{
    CSeries series("series");
    series.code.code = "RHYTHM";
    CECG source("a.xml", &series, 2, [](int, int) {});
    source.m_text = "None";
    source.AddChannel(LeadII, 200, 500, 0)->m_samples = {1, 2, 3};
    CECGAnnotation* qt = source.AddAnnotationSet()->AddAnnotation(AT::QT);
    qt->x1 = 100.0f;
    CMedianECG* median = source.AddMedian();
    median->m_rrInterval = 800.0f;
    median->AddChannel(LeadII, 200, 500, 0)->m_samples = {7};
    median->AddAnnotationSet()->AddAnnotation(AT::R_MAX)->x1 = 5.0f;

    // The number and the content of the series go over; path, text and progress function start
    // empty. The source borrows its series, yet the copy owns a new one.
    CECG copy(source);
    EXPECT_EQ(copy.m_path, "");
    EXPECT_EQ(copy.m_text, "");
    EXPECT_FALSE(copy.m_progress);
    EXPECT_EQ(copy.m_number, 2);
    EXPECT_TRUE(copy.m_ownsSeries);
    EXPECT_NE(copy.m_series, &series);
    EXPECT_EQ(copy.m_series->GetTagName().str(), "series");
    EXPECT_EQ(copy.m_series->code.code.str(), "RHYTHM");
    EXPECT_EQ(copy.m_series->subjectOf.GetCount(), 1u);

    ASSERT_EQ(copy.size(), 1u);
    ASSERT_EQ(copy.m_annotationSets.size(), 1u);
    ASSERT_EQ(copy.m_medians.size(), 1u);
    EXPECT_NE(copy[0], source[0]);
    EXPECT_NE(copy.m_annotationSets[0], source.m_annotationSets[0]);
    EXPECT_NE(copy.m_medians[0], source.m_medians[0]);
    EXPECT_EQ(copy.m_medians[0]->m_rrInterval, 800.0f);

    // Work on the copy (a resampled working copy) leaves the source as it was.
    copy[0]->m_samples.push_back(4);
    CECGAnnotation* copiedQt = copy.m_annotationSets[0]->FindAnnotation(AT::QT);
    ASSERT_NE(copiedQt, nullptr);
    copiedQt->x1 = 200.0f;
    // Reaches into the median's own annotations and samples, which a copy that renewed just the
    // outer median object would still share with the source.
    copy.m_medians[0]->m_annotationSets[0]->FindAnnotation(AT::R_MAX)->x1 = 10.0f;
    copy.m_medians[0]->at(0)->m_samples[0] = 8;
    EXPECT_EQ(source[0]->m_samples.size(), 3u);
    EXPECT_EQ(qt->x1, 100.0f);
    EXPECT_EQ(median->m_annotationSets[0]->FindAnnotation(AT::R_MAX)->x1, 5.0f);
    EXPECT_EQ(median->at(0)->m_samples[0], 7);

    // Assignment keeps the target's own path, text and series binding.
    CECG target("b.xml", nullptr, 9, {});
    target.m_text = "None";
    // Remembered to show that assignment writes into the target's existing series instead of
    // putting another in its place. The number is taken over, so 9 becomes 2.
    CSeries* own = target.m_series;
    target = source;
    EXPECT_EQ(target.m_path, "b.xml");
    EXPECT_EQ(target.m_text, "None");
    EXPECT_EQ(target.m_series, own);
    EXPECT_EQ(target.m_number, 2);
    EXPECT_EQ(target.m_series->code.code.str(), "RHYTHM");
    target = target;
    EXPECT_EQ(target.size(), 1u);
}

TEST(CECG, MemorySizeCountsSamplesOfLeadsAndMedians)
{
    CECG ecg;
    EXPECT_EQ(ecg.GetMemorySize(), 0u);
    // The sum goes by the 5000 samples held, not by the 100 reserved.
    ecg.AddChannel(LeadI, 200, 500, 100)->m_samples.assign(5000, 0);
    ecg.AddChannel(LeadII, 200, 500, 0)->m_samples.assign(3, 0);
    // An empty slot has to be passed over by the sum, not dereferenced.
    ecg.push_back(nullptr);
    CMedianECG* median = ecg.AddMedian();
    median->AddChannel(LeadI, 200, 500, 0)->m_samples.assign(600, 0);
    median->AddMedian()->AddChannel(LeadI, 200, 500, 0)->m_samples.assign(10, 0);
    // 5613 samples at 2 bytes make 11226. The last 10 belong to a median inside the median, so the
    // sum has to go down through the levels.
    EXPECT_EQ(ecg.GetMemorySize(), 2u * (5000 + 3 + 600 + 10));
}

TEST(CECG, AssignsFromItsOwnMedianAndBack)
{
    // The source lives inside the target, or the target inside the source (run under ASan).
    CECG ecg;
    ecg.AddChannel(LeadI, 200, 500, 0)->m_samples = {1, 2};
    CMedianECG* median = ecg.AddMedian();
    median->AddChannel(LeadII, 100, 250, 0)->m_samples = {9};
    median->m_series->code.code = "REPRESENTATIVE_BEAT";
    median->AddAnnotationSet()->AddAnnotation(AT::R_MAX);

    // The cast selects the assignment of CECG, as the source is no CMedianECG. The source owns the
    // target: median receives ecg's channels and a copy of ecg's medians, among them itself as it
    // was before. Its old sample 9 must therefore turn up one level down, which works just when
    // the source is copied in full before the target changes.
    static_cast<CECG&>(*median) = ecg;
    EXPECT_EQ(median->at(0)->m_samples.size(), 2u);
    ASSERT_EQ(median->m_medians.size(), 1u);
    EXPECT_EQ(median->m_medians[0]->at(0)->m_samples[0], 9);

    // Now the source lies inside the target, so replacing m_medians too early would free the
    // median while it is being read.
    ecg = *ecg.GetMedian(0);
    EXPECT_EQ(ecg.at(0)->m_samples.size(), 2u);
    ASSERT_EQ(ecg.m_medians.size(), 1u);
    EXPECT_EQ(ecg.m_medians[0]->at(0)->m_samples[0], 9);
    EXPECT_EQ(ecg.m_number, 1);
}

TEST(CECG, MedianCopyKeepsRRInterval)
{
    CMedianECG median;
    median.m_rrInterval = 750.5f;
    median.AddChannel(LeadI, 100, 250, 0);
    const CMedianECG copy(median);
    EXPECT_EQ(copy.m_rrInterval, 750.5f);
    EXPECT_EQ(copy.size(), 1u);
    // The copy has a series of its own, just as a copied plain ECG has.
    EXPECT_NE(copy.m_series, median.m_series);
    CMedianECG assigned;
    assigned = median;
    EXPECT_EQ(assigned.m_rrInterval, 750.5f);
}

TEST(CECG, MedianAssignsFromItsOwnMedian)
{
    // The source median is released while the assignment runs (run under ASan).
    CMedianECG median;
    median.m_rrInterval = 1000.0f;
    CMedianECG* inner = median.AddMedian();
    inner->m_rrInterval = 640.0f;
    inner->AddChannel(LeadII, 100, 250, 0)->m_samples = {3, 4};

    // inner belongs to median.m_medians, which this assignment replaces. Its interval and channels
    // must be read while it is still alive, and the pointer must not be used afterwards, so the
    // checks look at median alone.
    median = *inner;
    EXPECT_EQ(median.m_rrInterval, 640.0f);
    ASSERT_EQ(median.size(), 1u);
    EXPECT_EQ(median.at(0)->m_samples.size(), 2u);
    // inner had no medians of its own, so none may remain here.
    EXPECT_TRUE(median.m_medians.empty());
}
