/*
 * Checks how StudyIndex files recordings under trial, site, subject and visit, and what its
 * look-ups give back. Documents builds and owns the test documents; the index is handed plain
 * pointers, so the owner is declared first and outlives it. Keys are read from the header when a
 * document is added, which is why the tests set roots and investigators before AddDocument. The
 * last test compares two indexes through Dump, a text made from the look-ups.
 */
#include "pages/Lintaro/StudyIndex.h"

#include "pages/Fenwary/tests/CTestDocument.h"

#include "hl7model/TessarkHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using ZEVO::Fenwary::Test::CTestDocument;
using ZEVO::Lintaro::StudyIndex;

namespace {

namespace T = ZEVO::TESSARK;

using List = StudyIndex::StringList;
using Set = StudyIndex::StringSet;

// Owns the documents of one test.
struct Documents
{
    CTestDocument* Add(const std::string& trial, const std::string& site, const std::string& subject,
                       const std::string& visit, std::vector<ZEVO::Fenwary::Test::SeriesSpec> series)
    {
        // The path carries the number of documents so far, /d0.xml first, so no two are alike.
        // Holding them by unique_ptr keeps their addresses when the vector grows, so pointers
        // handed out earlier stay good.
        m_owned.push_back(std::make_unique<CTestDocument>("/d" + std::to_string(m_owned.size()) + ".xml", trial,
                                                          site, subject, visit, std::move(series)));
        return m_owned.back().get();
    }
    std::vector<std::unique_ptr<CTestDocument>> m_owned;
};

} // namespace

TEST(StudyIndex, FilesRecordingsByTrialSiteSubjectAndVisit)
{
    Documents docs;
    StudyIndex index;
    auto* a = docs.Add("TR", "S1", "P1", "V1", {{"20240101080000", "", "a0"}, {"20240101090000", "", "a1"}});
    index.AddDocument(a);
    index.AddDocument(a); // the same document again changes nothing
    // Same recording text twice in one visit counts once; a series without a start time is
    // listed under its identifier, one with neither under the empty text.
    index.AddDocument(docs.Add("TR", "S1", "P1", "V1", {{"20240101080000", "", "b0"}}));
    index.AddDocument(docs.Add("TR", "S1", "P2", " V1 ", {{"", "", "c0"}}));
    index.AddDocument(docs.Add("TR", " S1", "P1", "V2", {{"", "", ""}}));
    // Declares no recording: seen, but files nothing.
    index.AddDocument(docs.Add("EMPTY", "S9", "P9", "V9", {}));

    List trials;
    index.GetTrials(trials);
    EXPECT_EQ(trials, (List{"TR"}));
    List sites;
    index.GetTrialSites("TR", sites);
    // Sites are not trimmed: " S1" is a site of its own, and a blank sorts before S.
    EXPECT_EQ(sites, (List{" S1", "S1"}));
    List subjects;
    index.GetTrialSubjects("TR", subjects);
    // P1 is listed once for each site it is filed under, here " S1" and "S1".
    EXPECT_EQ(subjects, (List{"P1", "P1", "P2"}));
    Set visitSubjects;
    index.GetVisitSubjects("TR", "V1", visitSubjects);
    EXPECT_EQ(visitSubjects, (Set{"P1", "P2"}));
    Set visits;
    index.GetTrialVisits("TR", visits);
    EXPECT_EQ(visits, (Set{"V1", "V2"}));
    // S1 holds 08:00 and 09:00 for P1, where b0 repeats 08:00 and adds nothing, and c0 for P2; "
    // S1" holds the empty text. That makes 3 and 1, 4 in all.
    EXPECT_EQ(index.CountTrialECGs("TR"), 4);
    EXPECT_EQ(index.CountSiteECGs("TR", "S1"), 3);
    EXPECT_EQ(index.CountSiteECGs("TR", " S1"), 1);

    StudyIndex::SubjectVisits p1;
    index.GetSubjectVisits("TR", "S1", "P1", p1);
    EXPECT_EQ(p1, (StudyIndex::SubjectVisits{{"V1", {"01-Jan-2024 08:00:00", "01-Jan-2024 09:00:00"}}}));
    StudyIndex::SubjectVisits p2;
    index.GetSubjectVisits("TR", "S1", "P2", p2);
    EXPECT_EQ(p2, (StudyIndex::SubjectVisits{{"V1", {"c0"}}}));
    // A subject that is not found leaves the caller's map as it was; it is not cleared.
    StudyIndex::SubjectVisits untouched{{"kept", {}}};
    index.GetSubjectVisits("TR", "S1", "NOBODY", untouched);
    EXPECT_EQ(untouched.count("kept"), 1u);
    // The document added twice counts once, and the one without recordings counts too.
    EXPECT_EQ(index.DocumentCount(), 5u);
}

TEST(StudyIndex, FallsBackToRootsAndMissingTextsAndTrimsOnlyInvestigatorAndVisit)
{
    Documents docs;
    StudyIndex index;
    auto* rooted = docs.Add("", "", "", "", {{"20240101080000", "", "r"}});
    T::Study::SetOID(rooted->m_annotatedECG, "2.16.1");
    T::Site::SetOID(rooted->m_annotatedECG, "2.16.2");
    T::Subject::SetOID(rooted->m_annotatedECG, "2.16.3");
    T::Investigator::SetId(rooted->m_annotatedECG, "  INV-7 ");
    index.AddDocument(rooted);
    auto* bare = docs.Add("", "", "", "", {{"20240101080000", "", "b"}});
    // Blanks trim to nothing, and an empty investigator is not filed at all, while the other keys
    // fall back to a MISSING text.
    T::Investigator::SetId(bare->m_annotatedECG, "   ");
    index.AddDocument(bare);

    const auto keys = ZEVO::Lintaro::KeysOf(rooted->m_annotatedECG);
    EXPECT_EQ(keys.m_trial, "2.16.1");
    EXPECT_EQ(keys.m_site, "2.16.2");
    EXPECT_EQ(keys.m_subject, "2.16.3");
    EXPECT_EQ(keys.m_investigator, "INV-7");
    EXPECT_EQ(keys.m_visit, "MISSING_VISIT_ID");

    List trials;
    index.GetTrials(trials);
    EXPECT_EQ(trials, (List{"2.16.1", "MISSING_CLINICAL_TRIAL"}));
    List investigators;
    index.GetTrialInvestigators("2.16.1", investigators);
    EXPECT_EQ(investigators, (List{"INV-7"}));
    investigators.clear();
    index.GetTrialInvestigators("MISSING_CLINICAL_TRIAL", investigators);
    EXPECT_TRUE(investigators.empty());
    StudyIndex::SubjectVisits visits;
    index.GetSubjectVisits("MISSING_CLINICAL_TRIAL", "MISSING_SITE_ID", "MISSING_SUBJECT_ID", visits);
    EXPECT_EQ(visits.count("MISSING_VISIT_ID"), 1u);
}

TEST(StudyIndex, FindsTheFirstSubjectWithFewestAndMostECGsOverAllSites)
{
    Documents docs;
    StudyIndex index;
    // Each series gets its own minute, from 081000 on, because equal start times in one visit
    // would count once. Starting at 10 keeps the minute at two digits; n may go up to 50 before it
    // passes 59.
    auto series = [](int n) {
        std::vector<ZEVO::Fenwary::Test::SeriesSpec> list;
        for (int i = 0; i < n; ++i)
            list.push_back({"2024010108" + std::to_string(10 + i) + "00", "", ""});
        return list;
    };
    index.AddDocument(docs.Add("TR", "SA", "P1", "V1", series(2)));
    index.AddDocument(docs.Add("TR", "SA", "P2", "V1", series(5)));
    index.AddDocument(docs.Add("TR", "SB", "P3", "V1", series(2)));
    // Start values no answer could have, so the checks prove that both are written. P1 and P3 tie
    // at 2, and the first one wins.
    int count = -1;
    std::string subject = "x";
    index.GetFewestECGsSubject("TR", count, subject);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(subject, "P1");
    index.GetMostECGsSubject("TR", count, subject);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(subject, "P2");
    // Unlike GetSubjectVisits, an unknown trial overwrites what the caller held, with 0 and an
    // empty name.
    index.GetMostECGsSubject("OTHER", count, subject);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(subject, "");
}

TEST(StudyIndex, UnknownKeysGiveEmptyListsAndClearEmptiesEverything)
{
    Documents docs;
    StudyIndex index;
    auto* document = docs.Add("TR", "S", "P", "V", {{"20240101080000", "", ""}});
    index.AddDocument(document);
    List list;
    Set set;
    index.GetTrialSubjects("NONE", list);
    index.GetSiteSubjects("TR", "NONE", list);
    index.GetSiteVisits("NONE", "S", set);
    index.GetVisitSubjects("TR", "NONE", set);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(index.CountTrialECGs("NONE"), 0);

    index.Clear();
    index.GetTrials(list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(index.Contains(document));
    // Works only if Clear also forgets which documents were seen, as a known document is ignored.
    index.AddDocument(document); // counted again after a clear
    EXPECT_EQ(index.CountTrialECGs("TR"), 1);
}

// The whole index as text, through its look-ups: trials with their investigators, sites, subjects
// and each subject's visits with their recordings.
std::string Dump(const StudyIndex& index)
{
    std::string text;
    List trials;
    index.GetTrials(trials);
    for (const std::string& trial : trials) {
        List investigators;
        index.GetTrialInvestigators(trial, investigators);
        // The heading is written even for a trial with no recordings left, so one that should have
        // vanished shows up in the comparison. For all the documents below it reads "trial TR (3)
        // inv INV-1".
        text += "trial " + trial + " (" + std::to_string(index.CountTrialECGs(trial)) + ")";
        for (const std::string& investigator : investigators)
            text += " inv " + investigator;
        text += "\n";
        List sites;
        index.GetTrialSites(trial, sites);
        for (const std::string& site : sites) {
            List subjects;
            index.GetSiteSubjects(trial, site, subjects);
            for (const std::string& subject : subjects) {
                StudyIndex::SubjectVisits visits;
                index.GetSubjectVisits(trial, site, subject, visits);
                for (const auto& [visit, recordings] : visits)
                    for (const std::string& recording : recordings)
                        text += "  " + site + "/" + subject + "/" + visit + "/" + recording + "\n";
            }
        }
    }
    return text;
}

// A document the pool no longer lists leaves the index as if it had never come, in any order: a
// recording text or investigator another document files too stays, and what only it filed goes.
TEST(StudyIndex, ADocumentTakenOutLeavesTheIndexOfTheOthers)
{
    Documents docs;
    std::vector<CTestDocument*> all{
        docs.Add("TR", "S1", "P1", "V1", {{"20240101080000", "", "a0"}, {"20240101090000", "", "a1"}}),
        docs.Add("TR", "S1", "P1", "V1", {{"20240101080000", "", "b0"}}),
        docs.Add("TR", "S1", "P2", "V2", {{"20240101100000", "", "c0"}}),
        docs.Add("TR2", "S2", "P3", "V1", {{"", "", "d0"}}),
        docs.Add("EMPTY", "S9", "P9", "V9", {}),
    };
    // Documents 0 and 2 share INV-1 in TR, and 0 and 1 share the 08:00 text of one visit: taking
    // out 0 drops 09:00 but keeps both shared entries.
    T::Investigator::SetId(all[0]->m_annotatedECG, "INV-1");
    T::Investigator::SetId(all[2]->m_annotatedECG, "INV-1");
    T::Investigator::SetId(all[3]->m_annotatedECG, "INV-2");
    for (const std::vector<std::size_t>& order :
         {std::vector<std::size_t>{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {1, 3, 0, 4, 2}, {2, 0, 4, 1, 3}}) {
        StudyIndex index;
        for (CTestDocument* document : all)
            index.AddDocument(document);
        std::vector<CTestDocument*> left = all;
        for (const std::size_t taken : order) {
            index.RemoveDocument(all[taken]);
            index.RemoveDocument(all[taken]); // one no longer in the index changes nothing
            // Each order names each document once; a repeated number would make find return end(),
            // which erase must not be given.
            left.erase(std::find(left.begin(), left.end(), all[taken]));
            // The yardstick is an index built anew from the documents left, so no expected text
            // has to be kept by hand.
            StudyIndex others;
            for (CTestDocument* document : left)
                others.AddDocument(document);
            EXPECT_EQ(Dump(index), Dump(others)) << "taking out " << taken;
            EXPECT_FALSE(index.Contains(all[taken]));
            EXPECT_EQ(index.DocumentCount(), left.size());
        }
    }
}
