#include "pages/Fenwary/ItemStruct.h"
#include "pages/Fenwary/StudyTreeRows.h"
#include "pages/Fenwary/tests/CTestDocument.h"

#include "ecgmodel/CECGAnnotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace ZEVO::Fenwary;
using ZEVO::Fenwary::Test::CTestDocument;
using ZEVO::Fenwary::Test::SeriesSpec;

TEST(ItemStruct, GroupingCaptionsAndTheirMissingTexts)
{
    CTestDocument full("a.xml", "TRIAL-7", "S-01", "SUBJ-42", "SCREENING");
    CTestDocument empty("b.xml", "", "", "", "");
    struct Case
    {
        int kind;
        const char* text;
        const char* missingText;
    } cases[] = {
        {Trial, "Examination Code: TRIAL-7", "Examination Code: MISSING_CLINICAL_TRIAL"},
        {Site, "Site: S-01", "Site: MISSING_SITE_ID"},
        {Subject, "Subject: SUBJ-42", "Subject: MISSING_SUBJECT_ID"},
        {Visit, "Visit: SCREENING", "Visit: MISSING_VISIT_CODE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RowText(ItemStruct(c.kind, &full)), c.text);
        EXPECT_EQ(RowText(ItemStruct(c.kind, &empty)), c.missingText);
    }
}

TEST(ItemStruct, TimeSessionCaptionShowsStartAndDuration)
{
    CTestDocument document("a.xml", "T", "S", "P", "V",
                           {{"20021122091000", "20021122091010.050", "rec-1"},
                            {"20021122091000.250", "20021122091001", "rec-2"},
                            {"", "20021122091010", "rec-3"},
                            {"20021122091000", "", "rec-4"}});
    EXPECT_EQ(ItemStruct(TimeSession, &document, 0).GetCaption(), "22-Nov-2002 09:10:00 (10.050 sec)");
    EXPECT_EQ(ItemStruct(TimeSession, &document, 1).GetCaption(), "22-Nov-2002 09:10:00.250 (0.750 sec)");
    // No start: the series identifier and no duration; no end: no duration.
    EXPECT_EQ(ItemStruct(TimeSession, &document, 2).GetCaption(), "rec-3 ");
    EXPECT_EQ(ItemStruct(TimeSession, &document, 3).GetCaption(), "22-Nov-2002 09:10:00 ");
    // The header is enough: no ECG was loaded for a caption.
    EXPECT_EQ(document.m_loads, 0);
}

TEST(ItemStruct, DurationTextKeepsThreeDigitsOfMilliseconds)
{
    const struct
    {
        long long microseconds;
        const char* text;
    } cases[] = {
        {10050000, "(10.050 sec)"}, {0, "(0.000 sec)"},        {999, "(0.000 sec)"},
        {1000, "(0.001 sec)"},      {86400000000LL, "(86400.000 sec)"}, {-1500000, "(-1.500 sec)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DurationText(c.microseconds), c.text) << c.microseconds;
}

TEST(ItemStruct, TimeSessionsCompareByStartTimeAndAreLessThanATextWithoutTime)
{
    CTestDocument document("a.xml", "T", "S", "P", "V",
                           {{"20021122091000", "", "rec-1"}, {"", "", "rec-2"}});
    const ItemStruct first(TimeSession, &document, 0);
    EXPECT_EQ(first.Compare("22-Nov-2002 09:10:00 (10.050 sec)"), 0);
    EXPECT_LT(first.Compare("22-Nov-2002 09:10:01 "), 0);
    EXPECT_GT(first.Compare("21-Nov-2002 23:59:59.999 "), 0);
    EXPECT_LT(first.Compare("rec-7 "), 0);
    // A recording without start time is less than any row.
    EXPECT_LT(ItemStruct(TimeSession, &document, 1).Compare("01-Jan-1990 00:00:00 "), 0);
}

TEST(ItemStruct, GroupingRowsCompareCaptionsBytewiseWithCase)
{
    CTestDocument document("a.xml", "b-trial", "", "", "");
    const ItemStruct trial(Trial, &document);
    EXPECT_EQ(trial.Compare("b-trial"), 0);
    EXPECT_GT(trial.Compare("B-trial"), 0);
    EXPECT_LT(trial.Compare("b-trial2"), 0);
    EXPECT_LT(trial.Compare("\xC3\xA9"), 0) << "bytes above 127 sort after ASCII";
}

TEST(ItemStruct, IndicesAreFullIntegersSoTwentySeriesStayApart)
{
    std::vector<SeriesSpec> series;
    for (int i = 0; i < 20; ++i)
        series.push_back({"", "", "rec-" + std::to_string(i)});
    CTestDocument document("a.xml", "T", "S", "P", "V", series);

    const ItemStruct fifteenth(TimeSession, &document, 15);
    const ItemStruct twentieth(TimeSession, &document, 19);
    EXPECT_EQ(fifteenth.GetSeriesIndex(), 15);
    EXPECT_EQ(twentieth.GetSeriesIndex(), 19);
    EXPECT_FALSE(fifteenth == twentieth);
    ZEVO::CECG* loaded = twentieth.GetSeries();
    ASSERT_EQ(document.size(), 20u);
    EXPECT_EQ(loaded, document[19].get());
    EXPECT_EQ(twentieth.GetCaption(), "rec-19 ");

    const ItemStruct set(AnnotationSetRow, &document, 16, 17, 18);
    EXPECT_EQ(set.GetSeriesIndex(), 16);
    EXPECT_EQ(set.GetAnnotationSetIndex(), 17);
    EXPECT_EQ(set.GetDerivedIndex(), 18);
}

TEST(ItemStruct, KeepsOnlyTheFieldsOfItsKind)
{
    CTestDocument document("a.xml", "T", "S", "P", "V");
    ZEVO::CECGAnnotation annotation(ZEVO::CAnnotationID(ZEVO::AnnotationMode::WAVE, "P"));
    const ItemStruct trial(Trial, &document, 3, 4, 5, &annotation);
    EXPECT_EQ(trial.GetSeriesIndex(), ItemStruct::None);
    EXPECT_EQ(trial.GetAnnotation(), nullptr);
    const ItemStruct set(AnnotationSetRow, &document, 1, 2);
    EXPECT_EQ(set.GetDerivedIndex(), ItemStruct::None);
    const ItemStruct root(Root, &document);
    EXPECT_EQ(root.GetDocumentsNum(), 0u);

    ItemStruct visit(Visit, &document);
    CTestDocument other("b.xml", "T", "S", "P", "V");
    visit.AddDocument(&other);
    ASSERT_EQ(visit.GetDocumentsNum(), 2u);
    EXPECT_EQ(visit.GetDocument(1), &other);
    EXPECT_FALSE(visit == ItemStruct(Visit, &document));

    ItemStruct series(TimeSession, &document, 0);
    series.AddDocument(&other);
    EXPECT_EQ(series.GetDocumentsNum(), 1u);
}

TEST(ItemStruct, NavigationLoadsTheDocumentOnceAndRefusesAnIndexPastTheEnd)
{
    CTestDocument document("a.xml", "T", "S", "P", "V",
                           {{"", "", "r1", 2, 1}, {"", "", "r2", 0, 0}});
    const ItemStruct set(AnnotationSetRow, &document, 0, 1);
    ASSERT_NE(set.GetAnnotationSet(), nullptr);
    EXPECT_EQ(set.GetAnnotationSet(), document[0]->m_annotationSets[1].get());
    EXPECT_EQ(document.m_loads, 1);

    const ItemStruct derived(DerivedSeries, &document, 0, ItemStruct::None, 0);
    EXPECT_EQ(derived.GetDerivedSeries(), document[0]->GetMedian(0));
    EXPECT_EQ(ItemStruct(DerivedSeries, &document, 1, ItemStruct::None, 0).GetDerivedSeries(), nullptr);
    EXPECT_EQ(ItemStruct(AnnotationSetRow, &document, 1, 0).GetAnnotationSet(), nullptr);
    EXPECT_EQ(document.m_loads, 1);

    try {
        ItemStruct(TimeSession, &document, 2).GetSeries();
        FAIL() << "no error for series 2 of 2";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "vector");
    }
}

namespace {

ZEVO::CECGAnnotation Annotation(ZEVO::AnnotationMode::ANNOTATION_MODE mode, float x1, float x2,
                                float y1 = ZEVO::CECGAnnotation::NotSet,
                                float y2 = ZEVO::CECGAnnotation::NotSet)
{
    ZEVO::CECGAnnotation annotation(ZEVO::CAnnotationID(mode, "Mark"));
    annotation.SetLead(ZEVO::CLeadID(ZEVO::LeadSpecification::II, "II"));
    annotation.x1 = x1;
    annotation.x2 = x2;
    annotation.y1 = y1;
    annotation.y2 = y2;
    annotation.m_text = "412ms";
    return annotation;
}

} // namespace

TEST(ItemStruct, AnnotationCaptionsByMode)
{
    using namespace ZEVO::AnnotationMode;
    ZEVO::CECG ecg;
    // Lead II at 500 Hz starting 250 samples into the recording; 200 units per mV.
    ecg.AddChannel(ZEVO::CLeadID(ZEVO::LeadSpecification::II, "II"), 200, 500, 0)->m_startOffset = 250;
    const float NaN = ZEVO::CECGAnnotation::NotSet;
    const struct
    {
        ZEVO::CECGAnnotation annotation;
        const char* caption;
    } cases[] = {
        {Annotation(WAVE, 250, 500), "Mark [1s - 1.5s] [Lead(s) Domain: II]"},
        {Annotation(BEAT, 0, 0), "Mark [... - 0.5s] [Lead(s) Domain: II]"},
        {Annotation(RHYTHM, NaN, -1), "Mark [... - ...] [Lead(s) Domain: II]"},
        {Annotation(MARKERS, 1, NaN), "Mark [0.502s] [Lead(s) Domain: II]"},
        {Annotation(LEVEL, 250, 500, 20, 20), "Mark [1s - 1.5s] [100uV] [Lead(s) Domain: II]"},
        {Annotation(LEVEL, 250, NaN, 20, -30), "Mark [1s - ...] [100uV - -150uV][Lead(s) Domain: II]"},
        {Annotation(AMPLITUDE, NaN, NaN, 50, 0), "Mark [250uV - 0uV][Lead(s) Domain: II]"},
        {Annotation(NUMERIC, NaN, NaN), "Mark [412ms][Lead(s) Domain: II]"},
        {Annotation(INTERPRETATION, NaN, NaN), "Mark [412ms]"},
        {Annotation(TANGENT, 1, 2), "Mark [Lead(s) Domain: II]"},
        {Annotation(CONTAINER, 1, 2), "Mark "},
        {Annotation(UNKNOWN, 1, 2), "Mark [Unknown annotation type]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnnotationCaption(c.annotation, ecg), c.caption) << c.caption;
}

TEST(ItemStruct, AnnotationOnAnotherLeadUsesTheFirstLeadWithoutOffset)
{
    ZEVO::CECG ecg;
    ecg.AddChannel(ZEVO::CLeadID(ZEVO::LeadSpecification::II, "II"), 200, 500, 0)->m_startOffset = 250;
    ZEVO::CECGAnnotation all(ZEVO::CAnnotationID(ZEVO::AnnotationMode::WAVE, "QRS"));
    all.x1 = 500;
    all.x2 = 1000;
    EXPECT_EQ(AnnotationCaption(all, ecg), "QRS [1s - 2s] [Lead(s) Domain: All]");

    ZEVO::CECG noLeads;
    EXPECT_THROW(AnnotationCaption(all, noLeads), std::out_of_range);
    // Modes without times need no lead.
    ZEVO::CECGAnnotation statement(ZEVO::CAnnotationID(ZEVO::AnnotationMode::INTERPRETATION, "Sinus"));
    statement.m_text = "Normal ECG";
    EXPECT_EQ(AnnotationCaption(statement, noLeads), "Sinus [Normal ECG]");
}

TEST(StudyTreeRows, PrefixesImagesAndChildKinds)
{
    EXPECT_EQ(WithoutPrefix(Site, "Site: Site: 3"), "Site: 3");
    EXPECT_EQ(WithoutPrefix(TimeSession, "rec"), "rec");
    EXPECT_EQ(ChildKind(Trial), Site);
    EXPECT_EQ(ChildKind(Site), Subject);
    EXPECT_EQ(ChildKind(Visit), TimeSession);
    EXPECT_EQ(ChildKind(TimeSession), -1);
    EXPECT_EQ(ImageIndex(Site), 12);
    EXPECT_STREQ(CaptionPrefix(AnnotationSetRow), "Annotation Set ");
}

TEST(StudyTreeRows, NewRowGoesAfterTheLastGreaterSiblingOrMergesWithTheFirstEqual)
{
    const std::vector<std::string> descending = {"T9", "T7", "T7", "T5", "T1"};
    const std::vector<std::string> ascending = {"T1", "T5", "T7", "T7", "T9"};
    const struct
    {
        std::string caption;
        std::size_t insertAt;
        int merge; // -1: none
    } descendingCases[] = {{"T99", 0, -1}, {"T8", 1, -1}, {"T7", 1, 1}, {"T6", 3, -1}, {"T0", 5, -1}};
    const struct
    {
        std::string caption;
        std::size_t insertAt;
        int merge;
    } ascendingCases[] = {{"T0", 0, -1}, {"T7", 2, 2}, {"T8", 4, -1}, {"T99", 5, -1}};

    auto check = [](const std::vector<std::string>& siblings, const std::string& caption,
                    bool ascendingOrder, std::size_t insertAt, int merge) {
        auto compare = [&](std::size_t i) { return caption.compare(siblings[i]); };
        auto always = [](std::size_t) { return true; };
        for (const SiblingPlace& place : {FindPlace(siblings.size(), compare, always, ascendingOrder),
                                          FindPlaceSorted(siblings.size(), compare, always, ascendingOrder)}) {
            if (merge < 0) {
                EXPECT_FALSE(place.m_mergeWith.has_value()) << caption;
                EXPECT_EQ(place.m_insertAt, insertAt) << caption;
            } else {
                ASSERT_TRUE(place.m_mergeWith.has_value()) << caption;
                EXPECT_EQ(*place.m_mergeWith, static_cast<std::size_t>(merge)) << caption;
            }
        }
    };
    for (const auto& c : descendingCases)
        check(descending, c.caption, false, c.insertAt, c.merge);
    for (const auto& c : ascendingCases)
        check(ascending, c.caption, true, c.insertAt, c.merge);
}

TEST(StudyTreeRows, AnEqualSiblingThatRefusesTheMergeGetsANeighbour)
{
    // Two recordings with one start time: the second gets its own row before the first.
    const std::vector<std::string> siblings = {"B", "A"};
    auto compare = [&](std::size_t i) { return std::string("A").compare(siblings[i]); };
    const SiblingPlace place = FindPlace(siblings.size(), compare, [](std::size_t) { return false; }, false);
    EXPECT_FALSE(place.m_mergeWith.has_value());
    EXPECT_EQ(place.m_insertAt, 1u);
}
