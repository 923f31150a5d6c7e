/*
 * Checks the two string helpers behind HL7 aECG paths: one turns an abbreviation into a full path,
 * the other splits the first steps off a path. The mapping tests share two tables, one of keys
 * with their paths and one of suffixes with their attribute steps, and run them alone and in every
 * combination, in the written letter case and in lower case. The expected paths are spelled out as
 * literals, so a change in the mapping shows up here and has to be repeated in the table. The
 * splitting test runs on its own table of inputs, each with the answer, the five outputs and the
 * remaining path.
 */
#include "hl7model/TagPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Every abbreviation with the path it stands for, written out in full.
const std::vector<std::pair<std::string, std::string>> kAbbreviations = {
    {"SUBJECT_ID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/id"},
    {"SUBJECT_RACE_CODE",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/subjectDemographicPerson/raceCode"},
    {"SUBJECT_GENDER_CODE",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/subjectDemographicPerson/administrativeGenderCode"},
    {"SUBJECT_NAME",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/subjectDemographicPerson/name"},
    {"SUBJECT_DOB",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/subjectDemographicPerson/birthTime"},
    {"PROTOCOL_ID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/id"},
    {"CLINICAL_TRIAL_CODE",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/ClinicalTrial/id"},
    {"PROTOCOL_NAME",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/title"},
    {"CLINICAL_TRIAL_PROTOCOL_ID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/componentOf/clinicalTrialProtocol/id"},
    {"CLINICAL_TRIAL_PROTOCOL_NAME",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/componentOf/clinicalTrialProtocol/title"},
    {"VISIT_CODE",
     "/AnnotatedECG/componentOf/timePointEvent/code"},
    {"VISIT_REASON_CODE",
     "/AnnotatedECG/componentOf/timePointEvent/reasonCode"},
    {"VISIT_PERFORMER_ID",
     "/AnnotatedECG/componentOf/timePointEvent/performer/studyEventPerformer/id"},
    {"VISIT_PERFORMER_NAME",
     "/AnnotatedECG/componentOf/timePointEvent/performer/studyEventPerformer/assignedPerson/name"},
    {"RELATIVE_TIMEPOINT_CODE",
     "/AnnotatedECG/definition/relativeTimePoint/code"},
    {"RELATIVE_TIMEPOINT_PAUSEQUANTITY",
     "/AnnotatedECG/definition/relativeTimePoint/componentOf/pauseQuantity"},
    {"REFERENCE_EVENT_CODE",
     "/AnnotatedECG/definition/relativeTimePoint/componentOf/protocolTimePointEvent/component/referenceEvent/code"},
    {"CLINICAL_TRIAL_SITE_ID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/location[0]/trialSite/id"},
    {"SITE_ID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/location[0]/trialSite/id"},
    {"CLINICAL_TRIAL_SITE_NAME",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/location[0]/trialSite/location/name"},
    {"CLINICAL_TRIAL_INVESTIGATOR_ID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/responsibleParty[0]/trialInvestigator/id"},
    {"CLINICAL_TRIAL_INVESTIGATOR_NAME",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/responsibleParty[0]/trialInvestigator/investigatorPerson/name"},
    {"CLINICAL_TRIAL_SPONSOR_ID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/author/clinicalTrialSponsor/sponsorOrganization/id"},
    {"ECG_NO1_DATETIME",
     "/AnnotatedECG/component[0]/series/effectiveTime/low/@value"},
    {"SERIES_RECORDER_MODELNAME",
     "/AnnotatedECG/component[0]/series/author/seriesAuthor/manufacturedSeriesDevice/manufacturerModelName"},
    {"SERIES_RECORDER_SOFTWARENAME",
     "/AnnotatedECG/component[0]/series/author/seriesAuthor/manufacturedSeriesDevice/softwareName"},
    {"SERIES_RECORDER_MANUFACTURER",
     "/AnnotatedECG/component[0]/series/author/seriesAuthor/manufacturerOrganization/name"},
    {"SERIES_RECORDER_ID",
     "/AnnotatedECG/component[0]/series/author/seriesAuthor/id"},
    {"SERIES_PERFORMER_ID",
     "/AnnotatedECG/component[0]/series/secondaryPerformer[0]/seriesPerformer/id"},
    {"DERIVED_SERIES_RECORDER_MODELNAME",
     "/AnnotatedECG/component[0]/series/derivation[0]/derivedSeries/author/seriesAuthor/manufacturedSeriesDevice/manufacturerModelName"},
    {"DERIVED_SERIES_RECORDER_SOFTWARENAME",
     "/AnnotatedECG/component[0]/series/derivation[0]/derivedSeries/author/seriesAuthor/manufacturedSeriesDevice/softwareName"},
    {"DERIVED_SERIES_RECORDER_MANUFACTURER",
     "/AnnotatedECG/component[0]/series/derivation[0]/derivedSeries/author/seriesAuthor/manufacturerOrganization/name"},
    {"DERIVED_SERIES_RECORDER_ID",
     "/AnnotatedECG/component[0]/series/derivation[0]/derivedSeries/author/seriesAuthor/id"},
    {"SITENAME",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/location[0]/trialSite/location/name"},
    {"SITEID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/location[0]/trialSite/id/@extension"},
    {"SITEOID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/location[0]/trialSite/id/@root"},
    {"SPONSORNAME",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/author/clinicalTrialSponsor/sponsorOrganization/name"},
    {"SPONSORID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/author/clinicalTrialSponsor/sponsorOrganization/id/@extension"},
    {"SPONSOROID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/author/clinicalTrialSponsor/sponsorOrganization/id/@root"},
    {"INVESTIGATORNAME",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/responsibleParty[0]/trialInvestigator/investigatorPerson/name"},
    {"INVESTIGATORID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/responsibleParty[0]/trialInvestigator/id/@extension"},
    {"INVESTIGATOROID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/responsibleParty[0]/trialInvestigator/id/@root"},
    {"CTRIALID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/id/@extension"},
    {"CTRIALOID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/id/@root"},
    {"CTRIALPROTOCOLID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/componentOf/clinicalTrialProtocol/id/@extension"},
    {"CTRIALPROTOCOLOID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/componentOf/clinicalTrialProtocol/id/@root"},
    {"VISITID",
     "/AnnotatedECG/componentOf/timePointEvent/code/@code"},
    {"VISITCSYSTEM",
     "/AnnotatedECG/componentOf/timePointEvent/code/@codeSystem"},
    {"SUBJECTID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/id/@extension"},
    {"SUBJECTOID",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/id/@root"},
    {"SUBJECTNAME",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/subjectDemographicPerson/name"},
    {"SUBJECTDOB",
     "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/subject/trialSubject/subjectDemographicPerson/birthTime/@value"},
};

// Each suffix with the attribute step it adds. Some suffixes begin with others: "_@CODE" starts
// "_@CODESYSTEM", which starts "_@CODESYSTEMNAME". A mapper that cut the shortest one first would
// leave "SYSTEM" or "SYSTEMNAME" stuck to the key, and the rows for the longer ones would fail.
const std::vector<std::pair<std::string, std::string>> kSuffixes = {
    {"_@EXTENSION", "/@extension"},
    {"_@ROOT", "/@root"},
    {"_@CODESYSTEMNAME", "/@codeSystemName"},
    {"_@CODESYSTEM", "/@codeSystem"},
    {"_@CODE", "/@code"},
    {"_@DISPLAYNAME", "/@displayName"},
    {"_@VALUE", "/@value"},
    {"_@UNIT", "/@unit"},
    {"_@INCLUSIVE", "/@inclusive"},
};

// Gives the lower-case form of a key for the checks that letter case does not matter. The text is
// taken by value, so the table entry keeps its own spelling; "_", "@" and digits come back
// unchanged.
std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because std::tolower is defined only for EOF and values
    // that fit an unsigned char; a plain char may be negative.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Looks up every key of the table twice, as written and in lower case. Both must give the same
// path with its mixed case kept, so only the key is matched without regard to case: "subject_id"
// still ends in "/trialSubject/id".
TEST(MapAbbreviationToXPath, MapsEveryKeyToItsPath)
{
    // Guards against a row lost from this table, which the loop could not notice. Whoever adds or
    // removes a row must change the number too. It is an ASSERT, so a wrong count ends the test
    // before the loop.
    ASSERT_EQ(kAbbreviations.size(), 52u);
    for (const auto& [key, path] : kAbbreviations) {
        // Puts the key into the message of a failure in this pass; without it the loop would not
        // show which row failed.
        SCOPED_TRACE(key);
        EXPECT_EQ(MapAbbreviationToXPath(key.c_str()), path);
        EXPECT_EQ(MapAbbreviationToXPath(Lower(key).c_str()), path);
    }
}

// Joins each of the 9 suffixes to each of the 52 keys, 468 pairs, and looks each pair up in both
// letter cases. The expected result is plain joining: the key's path followed by the step.
TEST(MapAbbreviationToXPath, TurnsEverySuffixIntoAnAttributeStep)
{
    for (const auto& [suffix, step] : kSuffixes) {
        for (const auto& [key, path] : kAbbreviations) {
            SCOPED_TRACE(key + suffix);
            // The step is appended even where the key's path already ends in an attribute:
            // "SITEID_@ROOT" is expected to give a path ending in
            // "/trialSite/id/@extension/@root".
            EXPECT_EQ(MapAbbreviationToXPath((key + suffix).c_str()), path + step);
            EXPECT_EQ(MapAbbreviationToXPath(Lower(key + suffix).c_str()), path + step);
        }
    }
    // The suffix form and the short key name the same attribute.
    EXPECT_EQ(MapAbbreviationToXPath("SUBJECT_ID_@EXTENSION"), MapAbbreviationToXPath("SUBJECTID"));
    // SITE_ID ends in "/trialSite/id"; with "/@root" added it is the path that SITEOID has in the
    // table. Two empty results would compare equal as well, but the loops above have already
    // compared both forms with written-out paths.
    EXPECT_EQ(MapAbbreviationToXPath("SITE_ID_@ROOT"), MapAbbreviationToXPath("SITEOID"));
    EXPECT_EQ(MapAbbreviationToXPath("VISIT_CODE_@CODESYSTEM"),
              MapAbbreviationToXPath("VISITCSYSTEM"));
}

// Covers input outside the table. Text that starts with a slash is taken as a path already and
// handed back; other text must be a known key, or its key part comes out empty.
TEST(MapAbbreviationToXPath, PassesPathsAndRejectsUnknownKeys)
{
    // Empty input and an unknown key without a suffix give the same empty string, so the result
    // does not tell the two apart.
    EXPECT_EQ(MapAbbreviationToXPath(""), "");
    EXPECT_EQ(MapAbbreviationToXPath("/AnnotatedECG/id/@root"), "/AnnotatedECG/id/@root");
    // A path is passed on without being compared with known names or changed in letter case,
    // unlike a key.
    EXPECT_EQ(MapAbbreviationToXPath("/annotatedecg/ID"), "/annotatedecg/ID");
    // A path without its leading slash is not a key.
    EXPECT_EQ(MapAbbreviationToXPath("AnnotatedECG/id"), "");
    EXPECT_EQ(MapAbbreviationToXPath("NOSUCHKEY"), "");
    // An unknown key keeps only the attribute step of its suffix.
    EXPECT_EQ(MapAbbreviationToXPath("NOSUCHKEY_@ROOT"), "/@root");
    // Every occurrence of a suffix is cut; a later suffix's step wins.
    EXPECT_EQ(MapAbbreviationToXPath("SITE_ID_@ROOT_@ROOT"),
              "/AnnotatedECG/componentOf/timePointEvent/componentOf/subjectAssignment/"
              "componentOf/clinicalTrial/location[0]/trialSite/id/@root");
    // Both suffixes are cut, which leaves VISIT_CODE as the key. Only one step is added,
    // "/@displayName", and not "/@code/@displayName".
    EXPECT_EQ(MapAbbreviationToXPath("VISIT_CODE_@CODE_@DISPLAYNAME"),
              "/AnnotatedECG/componentOf/timePointEvent/code/@displayName");
}

// One call takes at most a name and a child off the front, with their indexes, or a name and its
// attribute. What it did not take stays in the path string, so a longer path can be worked through
// by calling again with the rest.
TEST(ParseXPath, SplitsFirstStepsOffAPath)
{
    // One input with everything the call must produce. An output that the input has no part for is
    // expected to be empty.
    struct Case
    {
        const char* path;
        // The return value: true when a name was found, false for an empty path or one made of
        // slashes only.
        bool answer;
        const char* name;
        const char* child;
        const char* attribute;
        // The text between the brackets after the name, not converted to a number, so "-1" is a
        // legal value here and "x" is one for the child's index.
        const char* index;
        const char* childIndex;
        // What the call leaves in the path string it was given.
        const char* rest;
    };
    // In the first row the name and the child "component[0]" use up the call, so
    // "/series/@classCode" stays in the rest and the attribute is empty. In "/id/@root" the
    // attribute follows the name directly and is taken at once, with or without the slash before
    // "@". Leading slashes are skipped however many there are, and an index whose bracket is never
    // closed runs to the end of the text. When no name is found, the path keeps its slashes.
    const std::vector<Case> cases = {
        {"/AnnotatedECG/component[0]/series/@classCode", true, "AnnotatedECG", "component", "",
         "", "0", "/series/@classCode"},
        {"/id/@root", true, "id", "", "root", "", "", ""},
        {"id@root", true, "id", "", "root", "", "", ""},
        {"///a/b/c", true, "a", "b", "", "", "", "/c"},
        {"/component[-1]/series/code", true, "component", "series", "", "-1", "", "/code"},
        {"/series[2]/@code", true, "series", "", "code", "2", "", ""},
        {"/a/b[x]@c", true, "a", "b", "", "", "x", "@c"},
        {"/a/@", true, "a", "", "", "", "", "@"},   // "/@" needs a name to be an attribute
        {"/a[3", true, "a", "", "", "3", "", ""},
        {"/AnnotatedECG", true, "AnnotatedECG", "", "", "", "", ""},
        {"/", false, "", "", "", "", "", "/"},
        {"///", false, "", "", "", "", "", "///"},
        {"", false, "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The call shortens the string it is given, so each row works on a copy of its literal.
        std::string path = c.path;
        // The outputs start out filled so that one the call forgets to clear shows up as "x" where
        // an empty string is expected. This matters most in the rows answering false, where all
        // five must still be emptied.
        std::string name = "x", child = "x", attribute = "x", index = "x", childIndex = "x";
        EXPECT_EQ(ParseXPath(&path, &name, &child, &attribute, &index, &childIndex), c.answer);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(child, c.child);
        EXPECT_EQ(attribute, c.attribute);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(childIndex, c.childIndex);
        // Checked after the call, when the string holds only the part that was not taken.
        EXPECT_EQ(path, c.rest);
    }
}
