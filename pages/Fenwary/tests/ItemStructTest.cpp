/*
 * Checks how study tree rows get their captions, how they compare with one another and where a new
 * row goes among its siblings, all without a widget. The first half builds ItemStruct rows over
 * CTestDocument stubs and reads back captions, indices and the objects they navigate to; m_loads
 * on the stub shows whether that navigation had to load the ECGs. The second half works on plain
 * lists of strings: the general placement functions are checked against tables, then the
 * time-session placement is replayed step by step against the slower general rule. In that replay
 * the sibling list and its TimeKeyOrder must change together, or the comparisons after each step
 * mean nothing.
 */
#include "pages/Fenwary/ItemStruct.h"
#include "pages/Fenwary/StudyTreeRows.h"
#include "pages/Fenwary/TimeKeyOrder.h"
#include "pages/Fenwary/tests/CTestDocument.h"

#include "ecgmodel/CECGAnnotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace ZEVO::Fenwary;
using ZEVO::Fenwary::Test::CTestDocument;
using ZEVO::Fenwary::Test::SeriesSpec;

// Each grouping kind is read once from a document with all four header fields and once from one
// with none. An empty field must not leave a bare prefix: the caption then carries the MISSING_
// text for that field.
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
    // Each entry is start, end and series identifier. The first lasts from 09:10:00 to
    // 09:10:10.050, hence 10.050 sec; the second from 09:10:00.250 to 09:10:01, hence 0.750 sec.
    // Milliseconds appear in the start only when the header gives them, as the second caption
    // shows.
    CTestDocument document("a.xml", "T", "S", "P", "V",
                           {{"20021122091000", "20021122091010.050", "rec-1"},
                            {"20021122091000.250", "20021122091001", "rec-2"},
                            {"", "20021122091010", "rec-3"},
                            {"20021122091000", "", "rec-4"}});
    EXPECT_EQ(ItemStruct(TimeSession, &document, 0).GetCaption(), "22-Nov-2002 09:10:00 (10.050 sec)");
    EXPECT_EQ(ItemStruct(TimeSession, &document, 1).GetCaption(), "22-Nov-2002 09:10:00.250 (0.750 sec)");
    // No start: the series identifier and no duration; no end: no duration.
    EXPECT_EQ(ItemStruct(TimeSession, &document, 2).GetCaption(), "rec-3 ");
    // The trailing space stays even when no duration follows it, here as in the caption made from
    // the identifier.
    EXPECT_EQ(ItemStruct(TimeSession, &document, 3).GetCaption(), "22-Nov-2002 09:10:00 ");
    // The header is enough: no ECG was loaded for a caption.
    EXPECT_EQ(document.m_loads, 0);
}

TEST(ItemStruct, DurationTextKeepsThreeDigitsOfMilliseconds)
{
    // Microseconds are cut to milliseconds, not rounded: 999 gives 0.000 and 1000 gives 0.001. A
    // negative duration keeps one sign in front of the whole number, and long ones stay in seconds
    // instead of turning into minutes or hours.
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
    // The argument is the text of another row. It compares equal although this recording has no
    // end and so no duration in its own caption: only the start time read from the text counts.
    EXPECT_EQ(first.Compare("22-Nov-2002 09:10:00 (10.050 sec)"), 0);
    EXPECT_LT(first.Compare("22-Nov-2002 09:10:01 "), 0);
    EXPECT_GT(first.Compare("21-Nov-2002 23:59:59.999 "), 0);
    // A text that holds no time ranks above a recording that has one, so the result is negative
    // whatever the identifier says.
    EXPECT_LT(first.Compare("rec-7 "), 0);
    // A recording without start time is less than any row.
    EXPECT_LT(ItemStruct(TimeSession, &document, 1).Compare("01-Jan-1990 00:00:00 "), 0);
}

TEST(ItemStruct, GroupingRowsCompareCaptionsBytewiseWithCase)
{
    CTestDocument document("a.xml", "b-trial", "", "", "");
    const ItemStruct trial(Trial, &document);
    // The text to compare with comes without the caption's prefix: the row reads "Examination
    // Code: b-trial" but equals plain "b-trial".
    EXPECT_EQ(trial.Compare("b-trial"), 0);
    EXPECT_GT(trial.Compare("B-trial"), 0);
    EXPECT_LT(trial.Compare("b-trial2"), 0);
    // The bytes must be compared as unsigned. As signed chars 0xC3 would be negative and sort
    // before "b" (0x62), turning the result round.
    EXPECT_LT(trial.Compare("\xC3\xA9"), 0) << "bytes above 127 sort after ASCII";
}

TEST(ItemStruct, IndicesAreFullIntegersSoTwentySeriesStayApart)
{
    // Twenty series push the indices past 15. An index kept in four bits would turn 19 into 3 and
    // 16 into 0, and rows of different series would then compare equal.
    std::vector<SeriesSpec> series;
    for (int i = 0; i < 20; ++i)
        series.push_back({"", "", "rec-" + std::to_string(i)});
    CTestDocument document("a.xml", "T", "S", "P", "V", series);

    const ItemStruct fifteenth(TimeSession, &document, 15);
    const ItemStruct twentieth(TimeSession, &document, 19);
    EXPECT_EQ(fifteenth.GetSeriesIndex(), 15);
    EXPECT_EQ(twentieth.GetSeriesIndex(), 19);
    EXPECT_FALSE(fifteenth == twentieth);
    // GetSeries loads the document, so the size is checked only after this call; before it the
    // recordings need not be there.
    ZEVO::CECG* loaded = twentieth.GetSeries();
    ASSERT_EQ(document.size(), 20u);
    EXPECT_EQ(loaded, document[19].get());
    EXPECT_EQ(twentieth.GetCaption(), "rec-19 ");

    // The row is only asked for the numbers it stores. Set 17 and derived series 18 need not
    // exist, because building a row does not look them up.
    const ItemStruct set(AnnotationSetRow, &document, 16, 17, 18);
    EXPECT_EQ(set.GetSeriesIndex(), 16);
    EXPECT_EQ(set.GetAnnotationSetIndex(), 17);
    EXPECT_EQ(set.GetDerivedIndex(), 18);
}

// A row drops constructor arguments its kind has no use for, so that two rows of one kind cannot
// differ by a stray index that nobody sees.
TEST(ItemStruct, KeepsOnlyTheFieldsOfItsKind)
{
    CTestDocument document("a.xml", "T", "S", "P", "V");
    ZEVO::CECGAnnotation annotation(ZEVO::CAnnotationID(ZEVO::AnnotationMode::WAVE, "P"));
    // Series index 3 and the annotation are passed on purpose; a trial row must answer None and
    // null for them.
    const ItemStruct trial(Trial, &document, 3, 4, 5, &annotation);
    EXPECT_EQ(trial.GetSeriesIndex(), ItemStruct::None);
    EXPECT_EQ(trial.GetAnnotation(), nullptr);
    const ItemStruct set(AnnotationSetRow, &document, 1, 2);
    EXPECT_EQ(set.GetDerivedIndex(), ItemStruct::None);
    // The root row belongs to no single document and so drops even the one it is given.
    const ItemStruct root(Root, &document);
    EXPECT_EQ(root.GetDocumentsNum(), 0u);

    ItemStruct visit(Visit, &document);
    CTestDocument other("b.xml", "T", "S", "P", "V");
    // Grouping rows collect the documents merged into them, the added one after the first. The
    // collection counts for equality: a visit with two documents differs from one with only the
    // first.
    visit.AddDocument(&other);
    ASSERT_EQ(visit.GetDocumentsNum(), 2u);
    EXPECT_EQ(visit.GetDocument(1), &other);
    EXPECT_FALSE(visit == ItemStruct(Visit, &document));

    ItemStruct series(TimeSession, &document, 0);
    // A recording row stands for one document, so adding another has no effect and raises no
    // error.
    series.AddDocument(&other);
    EXPECT_EQ(series.GetDocumentsNum(), 1u);
}

TEST(ItemStruct, NavigationLoadsTheDocumentOnceAndRefusesAnIndexPastTheEnd)
{
    // The last two numbers are the counts of annotation sets and of derived series: r1 has two
    // sets and one derived series, r2 has neither.
    CTestDocument document("a.xml", "T", "S", "P", "V",
                           {{"", "", "r1", 2, 1}, {"", "", "r2", 0, 0}});
    const ItemStruct set(AnnotationSetRow, &document, 0, 1);
    ASSERT_NE(set.GetAnnotationSet(), nullptr);
    EXPECT_EQ(set.GetAnnotationSet(), document[0]->m_annotationSets[1].get());
    // Two lookups have been made by now but only one load; the rows further down share that loaded
    // document as well.
    EXPECT_EQ(document.m_loads, 1);

    const ItemStruct derived(DerivedSeries, &document, 0, ItemStruct::None, 0);
    EXPECT_EQ(derived.GetDerivedSeries(), document[0]->GetMedian(0));
    // An index past the sets or derived series of an existing recording gives null, while an index
    // past the recordings themselves throws, as the end of this test shows.
    EXPECT_EQ(ItemStruct(DerivedSeries, &document, 1, ItemStruct::None, 0).GetDerivedSeries(), nullptr);
    EXPECT_EQ(ItemStruct(AnnotationSetRow, &document, 1, 0).GetAnnotationSet(), nullptr);
    EXPECT_EQ(document.m_loads, 1);

    // Written as try and catch instead of EXPECT_THROW so that the text of the exception can be
    // checked too.
    try {
        ItemStruct(TimeSession, &document, 2).GetSeries();
        FAIL() << "no error for series 2 of 2";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "vector");
    }
}

namespace {

// Each annotation gets lead II and the text "412ms", whatever its mode, so the expected captions
// also show which modes leave the lead or the text out.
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
    // Times are (x + 250) / 500: 250 gives 1s, 500 gives 1.5s, and 1 gives 0.502s. Amplitudes are
    // y / 200 in mV: 20 gives 100uV and -30 gives -150uV. A missing bound reads "...", and so do a
    // start of 0 and an end of -1, whereas an end of 0 is a real time, 0.5s. A level whose two
    // values are equal shows one value. The spacing before the lead bracket differs between the
    // modes and is compared exactly.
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
    // No lead is set, so the caption says All. The first lead then gives only its sampling rate:
    // 500 / 500 is 1s and 1000 / 500 is 2s. With the lead's offset of 250 they would read 1.5s and
    // 2.5s.
    ZEVO::CECGAnnotation all(ZEVO::CAnnotationID(ZEVO::AnnotationMode::WAVE, "QRS"));
    all.x1 = 500;
    all.x2 = 1000;
    EXPECT_EQ(AnnotationCaption(all, ecg), "QRS [1s - 2s] [Lead(s) Domain: All]");

    ZEVO::CECG noLeads;
    // Without any lead there is no sampling rate to turn x1 and x2 into seconds, so the caption
    // throws instead of showing raw samples.
    EXPECT_THROW(AnnotationCaption(all, noLeads), std::out_of_range);
    // Modes without times need no lead.
    ZEVO::CECGAnnotation statement(ZEVO::CAnnotationID(ZEVO::AnnotationMode::INTERPRETATION, "Sinus"));
    statement.m_text = "Normal ECG";
    EXPECT_EQ(AnnotationCaption(statement, noLeads), "Sinus [Normal ECG]");
}

TEST(StudyTreeRows, PrefixesImagesAndChildKinds)
{
    // The prefix is taken off once only, so an identifier that itself begins with "Site: "
    // survives. A kind without a prefix leaves its text as it is.
    EXPECT_EQ(WithoutPrefix(Site, "Site: Site: 3"), "Site: 3");
    EXPECT_EQ(WithoutPrefix(TimeSession, "rec"), "rec");
    EXPECT_EQ(ChildKind(Trial), Site);
    EXPECT_EQ(ChildKind(Site), Subject);
    EXPECT_EQ(ChildKind(Visit), TimeSession);
    // -1 says that no fixed kind follows a recording row.
    EXPECT_EQ(ChildKind(TimeSession), -1);
    EXPECT_EQ(ImageIndex(Site), 12);
    EXPECT_STREQ(CaptionPrefix(AnnotationSetRow), "Annotation Set ");
}

TEST(StudyTreeRows, NewRowGoesAfterTheLastGreaterSiblingOrMergesWithTheFirstEqual)
{
    // In the descending list T6 goes to 3, right after the second T7, the last greater sibling. T7
    // merges with the first of the two equals, at 1. In the ascending list T8 goes to 4, before
    // T9.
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
        // The sign is that of the new caption against sibling i, positive when the new one is
        // greater; swapping the two would turn both orders round.
        auto compare = [&](std::size_t i) { return caption.compare(siblings[i]); };
        auto always = [](std::size_t) { return true; };
        // The plain search and the one for sorted siblings must agree on each case; both lists are
        // sorted, which the second one relies on.
        for (const SiblingPlace& place : {FindPlace(siblings.size(), compare, always, ascendingOrder),
                                          FindPlaceSorted(siblings.size(), compare, always, ascendingOrder)}) {
            // insertAt is compared only when no merge is expected; for a merge the number in the
            // table is not looked at.
            if (merge < 0) {
                EXPECT_FALSE(place.m_mergeWith.has_value()) << caption;
                EXPECT_EQ(place.m_insertAt, insertAt) << caption;
            } else {
                // Must stop here when there is no merge, since the next line dereferences the
                // optional. It leaves only this lambda, so the remaining cases still run.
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
    // B is the only greater sibling, so the place after it is 1, just before the equal A that
    // refused.
    const SiblingPlace place = FindPlace(siblings.size(), compare, [](std::size_t) { return false; }, false);
    EXPECT_FALSE(place.m_mergeWith.has_value());
    EXPECT_EQ(place.m_insertAt, 1u);
}

namespace {

// Siblings under a visit as the time-session place sees them: each row's time key and which
// recording it is (rows of one recording merge).
struct TimedSibling
{
    // Empty when the row shows no time.
    std::string key;
    int recording;
};

// The rule read plainly: every sibling compared with the new one.
SiblingPlace SlowTimeSessionPlace(const std::vector<TimedSibling>& siblings, const std::optional<std::string>& start,
                                  int recording, bool ascending)
{
    // Being the same recording is not enough to merge: FindPlace asks for it only as permission,
    // and the time keys must compare equal too.
    return FindPlace(
        siblings.size(), [&](std::size_t i) { return CompareTimeKeys(start, siblings[i].key); },
        [&](std::size_t i) { return siblings[i].recording == recording; }, ascending);
}

bool KeysInOrder(const std::vector<TimedSibling>& siblings, bool ascending)
{
    // A row without time ranks after every time.
    const auto rank = [](const std::string& a, const std::string& b) {
        // Two rows without time tie, and a tie breaks neither order. The keys t1, "" are therefore
        // in ascending order but not in descending order.
        return a.empty() || b.empty() ? (a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1)) : a.compare(b);
    };
    // Comparing neighbours is enough because the rank is consistent over the whole list. A list of
    // one row or none is in order both ways.
    for (std::size_t i = 1; i < siblings.size(); ++i) {
        const int r = rank(siblings[i - 1].key, siblings[i].key);
        if (ascending ? r > 0 : r < 0)
            return false;
    }
    return true;
}

// One step of a row's life: a recording comes (start: its start key, or none; key: the time its
// row's text reads back, which may differ from the start) or the row at position goes.
struct TimedStep
{
    // When set, only position is used; otherwise position is ignored and the other fields describe
    // the new recording.
    bool erase = false;
    std::optional<std::string> start;
    std::string key;
    int recording = 0;
    bool ascending = false;
    std::size_t position = 0;
};

// Plays the steps on siblings kept by the rule and checks the fast place against it at each one.
void PlayTimedSteps(const std::vector<TimedStep>& steps, const std::string& name, std::vector<TimedSibling>& siblings)
{
    siblings.clear();
    TimeKeyOrder order;
    // Null stands for no neighbour, which is how TimeKeyOrder learns that a row is at an end of
    // the list.
    const auto keyAt = [&](std::size_t i) { return i < siblings.size() ? &siblings[i].key : nullptr; };
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const TimedStep& step = steps[s];
        SCOPED_TRACE(name + ", step " + std::to_string(s));
        if (step.erase) {
            // Generated steps may name a position the list has not reached; they are passed over
            // without touching the order.
            if (step.position >= siblings.size())
                continue;
            // Told before the row is erased, while its key and both neighbours still stand at
            // their old positions.
            order.Erased(step.position > 0 ? keyAt(step.position - 1) : nullptr, siblings[step.position].key,
                         keyAt(step.position + 1));
            siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(step.position));
        } else {
            // The rows of the same recording, from the last to the first, whatever their time.
            // Whether the time matches as well is left to the function under test.
            std::vector<std::size_t> equals;
            for (std::size_t i = siblings.size(); i-- > 0;)
                if (siblings[i].recording == step.recording)
                    equals.push_back(i);
            const SiblingPlace slow = SlowTimeSessionPlace(siblings, step.start, step.recording, step.ascending);
            // The last argument says whether the keys are now in order for this direction. The
            // answer must equal the slow one in either case, so rows out of order may cost time
            // but not change the place.
            const SiblingPlace fast = FindTimeSessionPlace(
                siblings.size(), [&](std::size_t i) -> const std::string& { return siblings[i].key; }, step.start,
                equals, step.ascending, order.InOrder(step.ascending));
            ASSERT_EQ(fast.m_mergeWith, slow.m_mergeWith);
            // A merge adds no row, so neither the list nor the order changes.
            if (slow.m_mergeWith)
                continue;
            ASSERT_EQ(fast.m_insertAt, slow.m_insertAt);
            const std::size_t at = slow.m_insertAt;
            // Called before the insertion: the keys at at - 1 and at are the ones the new row will
            // stand between, and inserting may move the strings these pointers refer to. The key
            // passed is the one the row reads back, not the start that placed it.
            order.Inserted(at > 0 ? keyAt(at - 1) : nullptr, step.key, keyAt(at));
            siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), {step.key, step.recording});
        }
        // Both directions are checked after each change, whichever one the step used, because a
        // list can be in order both ways, for instance when all its keys are equal.
        ASSERT_EQ(order.InOrder(false), KeysInOrder(siblings, false));
        ASSERT_EQ(order.InOrder(true), KeysInOrder(siblings, true));
    }
}

TimedStep Comes(const std::string& start, int recording, bool ascending = false)
{
    // The start also serves as the key: the usual row, whose text reads back the time that placed
    // it.
    return {false, start, start, recording, ascending, 0};
}

TimedStep Goes(std::size_t position)
{
    TimedStep step;
    step.erase = true;
    step.position = position;
    return step;
}

} // namespace

TEST(StudyTreeRows, TimeSessionPlaceIsTheRuleAskedOfEverySibling)
{
    const std::string t1 = "20240101080000";
    const std::string t2 = "20240101090000";
    const std::string t3 = "20240101100000";
    // A start read with its milliseconds against rows that read back without them.
    const std::string t2ms = "20240101090000.000";
    std::vector<std::pair<std::string, std::vector<TimedStep>>> cases;
    {
        // Many recordings of one time: each new one goes first, none merges.
        std::vector<TimedStep> steps;
        // No sibling is greater than the new one, so each goes to 0. The keys are all equal and
        // therefore stay in order both ways.
        for (int r = 0; r < 200; ++r)
            steps.push_back(Comes(t2, r));
        cases.emplace_back("one time", steps);
    }
    {
        // Equal times with different tie-breaks: the same recording again merges with its row
        // wherever it stands, another one of that time does not.
        std::vector<TimedStep> steps = {Comes(t1, 1), Comes(t2, 2), Comes(t2, 3), Comes(t3, 4), Comes(t2, 5),
                                        Comes(t2, 3), Comes(t2, 6), Comes(t1, 1), Comes(t3, 4), Comes(t1, 7)};
        // The same recording whose start no longer reads as its row's time: no merge.
        steps.push_back({false, t2ms, t2, 2, false, 0});
        // After the first ten steps the recordings stand 4, 6, 5, 3, 2, 7, 1 from the top. Three
        // of those steps merged: 3, 1 and 4 came a second time with their old start. Recording 7
        // went in front of 1, which has the same time.
        cases.emplace_back("ties", steps);
    }
    {
        // Rows without time sort before every new row in descending order, after none in
        // ascending; a recording without start goes last (descending) or first (ascending).
        std::vector<TimedStep> steps = {Comes(t2, 1), {false, std::nullopt, "", 2}, Comes(t3, 3), Comes(t1, 4),
                                        {false, std::string(), "", 5},             Comes(t2, 6), Comes(t2, 7)};
        for (int r = 10; r < 40; ++r)
            steps.push_back(Comes(r % 3 == 0 ? t1 : t3, r));
        cases.emplace_back("without time, descending", steps);
        // The descending case was copied into the list above, so changing the steps here leaves it
        // alone.
        for (TimedStep& step : steps)
            step.ascending = true;
        cases.emplace_back("without time, ascending", steps);
    }
    {
        // Rows whose text reads back another time than the start that placed them (and a row
        // whose identifier reads as a time), out of order from then on.
        std::vector<TimedStep> steps = {Comes(t2, 1),
                                        {false, t2ms, t2, 2},
                                        {false, t1, t3, 3},
                                        Comes(t2, 4),
                                        {false, std::string(), t1, 5},
                                        Comes(t1, 6),
                                        Comes(t3, 7),
                                        {false, t2ms, t2, 8}};
        // Start t1 puts recording 3 below the two rows of t2, but its row reads t3. The keys then
        // run t2, t2, t3, which is not descending, and a search that trusts the order could go
        // wrong.
        cases.emplace_back("read back otherwise", steps);
    }
    {
        // The order turns while rows stand (the page made its window), and rows go: at the
        // first, at the last, one that put the keys out of order.
        std::vector<TimedStep> steps = {Comes(t1, 1, true), Comes(t3, 2, true), Comes(t2, 3, true),
                                        Comes(t2, 4),       Comes(t2, 5),       Comes(t3, 6)};
        // The three ascending arrivals stand t1, t2, t3, so the descending ones after them meet a
        // list that is in order only the other way.
        steps.push_back(Goes(0));
        steps.push_back(Comes(t1, 7));
        steps.push_back(Goes(6));
        steps.push_back(Goes(2));
        steps.push_back(Comes(t2, 8));
        steps.push_back(Comes(t2, 9, true));
        cases.emplace_back("turned", steps);
    }
    {
        // A row in the middle that put the keys out of order goes: they are in order again.
        std::vector<TimedStep> steps = {Comes(t3, 1), Comes(t1, 2), {false, t2, t3, 3}};
        steps.push_back(Goes(1));
        steps.push_back(Comes(t2, 4));
        steps.push_back(Goes(1));
        steps.push_back(Comes(t2, 5, true));
        cases.emplace_back("middle goes", steps);
    }
    // Short lives mixing few times, with and without time, both orders, rows going: every
    // neighbourhood the order keeps count of, in order and out of it.
    unsigned state = 12345;
    // A fixed seed and wrapping unsigned arithmetic give the same lives on each run, so a failing
    // step can be found again by its name. The upper bits are returned, as the low ones of such a
    // generator repeat quickly. Adding or moving a call changes all the steps after it.
    const auto next = [&state] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
    const std::string keys[] = {t1, t2, t3, t2ms, ""};
    for (int life = 0; life < 200; ++life) {
        std::vector<TimedStep> steps;
        const bool ascending = life % 4 == 3;
        for (int s = 0; s < 40; ++s) {
            TimedStep step;
            // Every fourth life is ascending. Lives 1, 9, 17 and so on start descending and turn
            // ascending from step 21, with their rows still standing.
            step.ascending = ascending != (life % 8 == 1 && s > 20);
            if (next() % 4 == 0) {
                step.erase = true;
                step.position = next() % 12;
            } else {
                // Even lives draw from the three plain times only; odd ones also from the time
                // with milliseconds and the empty key.
                const std::string& start = keys[next() % (life % 2 == 0 ? 3 : 5)];
                step.start = start;
                if (next() % 23 == 0)
                    step.start = std::nullopt;
                // Mostly the start as its row reads it back, sometimes another key.
                step.key = next() % 13 == 0 ? keys[next() % 5] : start;
                // Thirty recordings over forty steps make some come back, so merges are met as
                // well as new rows.
                step.recording = static_cast<int>(next() % 30);
            }
            steps.push_back(step);
        }
        cases.emplace_back("life " + std::to_string(life), steps);
    }
    std::vector<TimedSibling> siblings;
    for (const auto& [name, steps] : cases)
        PlayTimedSteps(steps, name, siblings);

    // The recordings of one time stand newest first.
    std::vector<TimedSibling> one;
    // Relies on the case of one time being the first in the list; a case put in front of it would
    // break the checks below.
    PlayTimedSteps(cases.front().second, "one time, order", one);
    ASSERT_EQ(one.size(), 200u);
    EXPECT_EQ(one.front().recording, 199);
    EXPECT_EQ(one.back().recording, 0);
}
