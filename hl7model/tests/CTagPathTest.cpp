/*
 * Checks reading, writing and finding places of a CAnnotatedECG tree by text path or by
 * abbreviation, through SetTag and the value and node forms of GetTag. Each test starts from an
 * empty tree of its own, fills it by SetTag or by growing containers, and compares what a path
 * gives with the members or container counts of the tree itself. The counts matter because a step
 * into a repeated element can create one: a write past the end appends, a read past the end does
 * not, and a read or write with index -1 appends. Several tests therefore depend on the order of
 * their calls.
 */
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/TagPaths.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Path of an element, not of an attribute, so "/@extension" has to be added before a value can be
// written there.
const char* const kSiteId = "/AnnotatedECG/componentOf/timepointEvent/componentOf/"
                            "subjectAssignment/componentOf/clinicalTrial/location[0]/trialSite/id";
const char* const kSeriesCode = "/AnnotatedECG/component[3]/series/code/@code";

// Reads a value with no default. The string starts as "stale", so a call that left it untouched
// cannot pass for one that found an empty value. The call's own answer reaches the caller only
// when a pointer is given.
std::string GetPath(CAnnotatedECG& ecg, const char* path, bool* answer = nullptr)
{
    std::string value = "stale";
    const bool a = ecg.GetTag(path, &value, nullptr);
    if (answer)
        *answer = a;
    return value;
}

} // namespace

TEST(CTagPath, ReadsAbbreviationsInAnyLetterCase)
{
    CAnnotatedECG ecg;
    // On an empty tree location[0] lies past the end, so this write also appends the location that
    // the reads below go through.
    ASSERT_TRUE(ecg.SetTag((std::string(kSiteId) + "/@extension").c_str(), "S-17"));
    bool answer = false;
    // The key names no attribute and still yields the extension, so the mapping has to supply the
    // attribute. The longer keys below name it themselves after an underscore.
    EXPECT_EQ(GetPath(ecg, "siteid", &answer), "S-17");
    EXPECT_TRUE(answer);
    EXPECT_EQ(GetPath(ecg, "SITE_ID_@EXTENSION"), "S-17");
    EXPECT_EQ(GetPath(ecg, "clinical_trial_site_id_@extension"), "S-17");

    ASSERT_TRUE(ecg.SetTag("SUBJECTID", "P-0042"));
    EXPECT_EQ(GetPath(ecg, "SUBJECT_ID_@EXTENSION"), "P-0042");
    // Comparing with the member shows which place the keys reach; two keys that agree with each
    // other would not show that.
    EXPECT_EQ(ecg.componentOf.timepointEvent.componentOf.subjectAssignment.subject.trialSubject.id
                  .extension.c_str(),
              std::string("P-0042"));

    // Spelled "ClinicalTrial" in the table; names are compared ignoring case.
    ASSERT_TRUE(ecg.SetTag("CLINICAL_TRIAL_CODE_@ROOT", "1.2.3"));
    EXPECT_EQ(GetPath(ecg, "CTRIALOID"), "1.2.3");

    ASSERT_TRUE(ecg.SetTag("/AnnotatedECG/id/@root", "4.5.6"));
    EXPECT_EQ(GetPath(ecg, "/ANNOTATEDECG/ID/@ROOT"), "4.5.6");
}

TEST(CTagPath, EveryAbbreviationNamesAPlaceOfTheTree)
{
    const std::vector<const char*> keys = {
        "SUBJECT_ID", "SUBJECT_RACE_CODE", "SUBJECT_GENDER_CODE", "SUBJECT_NAME", "SUBJECT_DOB",
        "PROTOCOL_ID", "CLINICAL_TRIAL_CODE", "PROTOCOL_NAME", "CLINICAL_TRIAL_PROTOCOL_ID",
        "CLINICAL_TRIAL_PROTOCOL_NAME", "VISIT_CODE", "VISIT_REASON_CODE", "VISIT_PERFORMER_ID",
        "VISIT_PERFORMER_NAME", "RELATIVE_TIMEPOINT_CODE", "RELATIVE_TIMEPOINT_PAUSEQUANTITY",
        "REFERENCE_EVENT_CODE", "CLINICAL_TRIAL_SITE_ID", "SITE_ID", "CLINICAL_TRIAL_SITE_NAME",
        "CLINICAL_TRIAL_INVESTIGATOR_ID", "CLINICAL_TRIAL_INVESTIGATOR_NAME",
        "CLINICAL_TRIAL_SPONSOR_ID", "ECG_NO1_DATETIME", "SERIES_RECORDER_MODELNAME",
        "SERIES_RECORDER_SOFTWARENAME", "SERIES_RECORDER_MANUFACTURER", "SERIES_RECORDER_ID",
        "SERIES_PERFORMER_ID", "DERIVED_SERIES_RECORDER_MODELNAME",
        "DERIVED_SERIES_RECORDER_SOFTWARENAME", "DERIVED_SERIES_RECORDER_MANUFACTURER",
        "DERIVED_SERIES_RECORDER_ID", "SITENAME", "SITEID", "SITEOID", "SPONSORNAME", "SPONSORID",
        "SPONSOROID", "INVESTIGATORNAME", "INVESTIGATORID", "INVESTIGATOROID", "CTRIALID",
        "CTRIALOID", "CTRIALPROTOCOLID", "CTRIALPROTOCOLOID", "VISITID", "VISITCSYSTEM",
        "SUBJECTID", "SUBJECTOID", "SUBJECTNAME", "SUBJECTDOB",
    };
    // Guards the list itself: adding or dropping a key means changing this number too.
    ASSERT_EQ(keys.size(), 52u);
    CAnnotatedECG ecg;
    // The repeated elements on the way exist, so that no read stops at the end of a container.
    CClinicalTrial& trial =
        ecg.componentOf.timepointEvent.componentOf.subjectAssignment.componentOf.clinicalTrial;
    trial.location.GetOrGrow(0);
    trial.responsibleParty.GetOrGrow(0);
    ecg.componentOf.timepointEvent.reasonCode.GetOrGrow(0);
    CSeries& series = ecg.component.GetOrGrow(0)->series;
    series.derivation.GetOrGrow(0);
    series.secondaryPerformer.GetOrGrow(0);

    for (const char* key : keys) {
        SCOPED_TRACE(key);
        const std::string path = MapAbbreviationToXPath(key);
        ASSERT_FALSE(path.empty());
        // A mapped path with an '@' ends at an attribute, which is written by key and read back by
        // key and by path. Without an '@' it ends at an element, which may hold no text, so only
        // its node is looked for.
        if (path.find('@') != std::string::npos) {
            // The value contains the key, so one left behind by an earlier key that maps to the
            // same place cannot pass for this one.
            const std::string value = std::string("v-") + key;
            EXPECT_TRUE(ecg.SetTag(key, value.c_str()));
            EXPECT_EQ(GetPath(ecg, key), value);
            EXPECT_EQ(GetPath(ecg, path.c_str()), value);
        } else {
            CTag* node = nullptr;
            EXPECT_TRUE(ecg.GetTag(key, &node));
            // GetTag can answer true and still give a null node when a repeated element is absent,
            // so the pointer needs a check of its own.
            EXPECT_NE(node, nullptr);
        }
    }
}

TEST(CTagPath, ReadPastTheEndCreatesNothingAndWriteAppendsOne)
{
    CAnnotatedECG ecg;
    ASSERT_TRUE(ecg.SetTag("/AnnotatedECG/component[0]/series/code/@code", "RHYTHM"));
    ASSERT_EQ(ecg.component.GetCount(), 1u);

    bool answer = false;
    EXPECT_EQ(GetPath(ecg, kSeriesCode, &answer), "");
    // True does not mean that a component was there: index 3 is past the only one, and the read
    // succeeds with an empty value.
    EXPECT_TRUE(answer);
    EXPECT_EQ(ecg.component.GetCount(), 1u);
    // For a read, an index below -1 counts as past the end. The same index in a write throws
    // instead.
    EXPECT_EQ(GetPath(ecg, "/AnnotatedECG/component[-2]/series/code/@code", &answer), "");
    EXPECT_TRUE(answer);
    EXPECT_EQ(ecg.component.GetCount(), 1u);

    // Writing at index 3 of a container of one appends exactly one element, index 1.
    EXPECT_TRUE(ecg.SetTag(kSeriesCode, "DERIVED"));
    ASSERT_EQ(ecg.component.GetCount(), 2u);
    EXPECT_EQ(std::string(ecg.component[1].series.code.code.c_str()), "DERIVED");
    EXPECT_EQ(GetPath(ecg, "/AnnotatedECG/component[1]/series/code/@code"), "DERIVED");
    // A step without an index means element 0, so this still reads the first component after the
    // second was appended.
    EXPECT_EQ(GetPath(ecg, "/AnnotatedECG/component/series/code/@code"), "RHYTHM");
    EXPECT_EQ(std::string(ecg.component[1].GetTagName().str()), "component");
}

TEST(CTagPath, MinusOneAppendsAtEveryCall)
{
    CAnnotatedECG ecg;
    const char* path = "/AnnotatedECG/component[-1]/series/code/@code";
    // The path text stays the same but each pass lands in a new component: S1 at index 0, S2 at 1,
    // S3 at 2.
    for (unsigned n = 1; n <= 3; ++n) {
        EXPECT_TRUE(ecg.SetTag(path, ("S" + std::to_string(n)).c_str()));
        EXPECT_EQ(ecg.component.GetCount(), n);
    }
    EXPECT_EQ(GetPath(ecg, "/AnnotatedECG/component[2]/series/code/@code"), "S3");
    // A read with -1 appends too.
    EXPECT_EQ(GetPath(ecg, path), "");
    // Three writes and one read with -1 make four; the read of component[2] in between added
    // nothing.
    EXPECT_EQ(ecg.component.GetCount(), 4u);
}

TEST(CTagPath, RefusesWhatItCannotFollow)
{
    CAnnotatedECG ecg;
    const std::vector<const char*> refused = {
        "/AnnotatedECG/noSuchChild/@code",                  // no such single child
        "/AnnotatedECG/noSuchChild[2]/@code",               // no such repeated child
        "/AnnotatedECG/id/noSuchChild",                     // element without children
        "/AnnotatedECG/id/@noSuchAttribute",
        "/OtherRoot/id/@root",                              // the first step names the root
        "AnnotatedECG/id/@root",                            // neither a path nor a key
        "NOSUCHKEY",
        "NOSUCHKEY_@ROOT",
        "/AnnotatedECG/component[x]/series/code/@code",     // index not a whole number
        "/AnnotatedECG/component[1.5]/series/code/@code",
        "/AnnotatedECG/component[99999999999]/series/code/@code",
        "/AnnotatedECG/id",                                 // an element without text
        "/AnnotatedECG/id[]x/@root",                        // a name running on after an index
        "/AnnotatedECG/idx/@root",
        "/AnnotatedECG/id/@root/extension",                 // nothing follows an attribute
        "///",
        "",
    };
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        std::string value;
        EXPECT_FALSE(ecg.GetTag(path, &value, nullptr));
        EXPECT_FALSE(ecg.SetTag(path, "x"));
    }
    // A refused write must not leave part of its path behind, so after all the attempts the tree
    // is still empty and has no component.
    EXPECT_TRUE(ecg.empty());
    EXPECT_EQ(ecg.component.GetCount(), 0u);
}

TEST(CTagPath, ReadsTheSameValueThroughEverySpellingOfItsPath)
{
    CAnnotatedECG ecg;
    // The order of the first two writes counts. With no component yet, component[1] would append
    // element 0, and the write to component[0] would then replace its code.
    ASSERT_TRUE(ecg.SetTag("/AnnotatedECG/component[0]/series/code/@code", "RHYTHM"));
    ASSERT_TRUE(ecg.SetTag("/AnnotatedECG/component[1]/series/code/@code", "DERIVED"));
    ASSERT_TRUE(ecg.SetTag("/AnnotatedECG/id/@root", "1.2"));
    const std::vector<std::pair<const char*, const char*>> spellings = {
        {"///AnnotatedECG/id/@root", "1.2"},               // leading slashes
        {"/AnnotatedECG/id@root", "1.2"},                  // attribute straight after a name
        {"/AnnotatedECG[3]/id/@root", "1.2"},              // the first step's own index is passed over
        {"/AnnotatedECG/component[1]/series/code/@code", "DERIVED"},
        {"/annotatedecg/COMPONENT[1]/Series/code/@CODE", "DERIVED"},
        {"/AnnotatedECG/component/series/code/@code", "RHYTHM"},
        {"/AnnotatedECG/component[1]series/code/@code", ""}, // text after an index ends the path
    };
    for (const auto& [path, expected] : spellings) {
        SCOPED_TRACE(path);
        // GetPath gets no answer pointer here, so only the value is compared. For the last
        // spelling this shows that "stale" was cleared, not whether the call answered true.
        EXPECT_EQ(GetPath(ecg, path), expected);
    }
}

TEST(CTagPath, AppliesDefaultWhenValueIsEmpty)
{
    CAnnotatedECG ecg;
    std::string value = "stale";
    // The text element exists but is empty: the read succeeds and the default still applies.
    EXPECT_TRUE(ecg.GetTag("/AnnotatedECG/text", &value, "none"));
    EXPECT_EQ(value, "none");
    EXPECT_FALSE(ecg.GetTag("/AnnotatedECG/noSuchChild", &value, "none"));
    EXPECT_EQ(value, "none");
    // With a null default a failed read empties the string, so the "none" of the call before does
    // not survive.
    EXPECT_FALSE(ecg.GetTag("/AnnotatedECG/noSuchChild", &value, nullptr));
    EXPECT_EQ(value, "");
    ASSERT_TRUE(ecg.SetTag("/AnnotatedECG/text", "Recorded at rest"));
    EXPECT_TRUE(ecg.GetTag("/AnnotatedECG/text", &value, "none"));
    EXPECT_EQ(value, "Recorded at rest");
}

TEST(CTagPath, FindsNodes)
{
    CAnnotatedECG ecg;
    CTag* node = nullptr;
    EXPECT_TRUE(ecg.GetTag(std::string("/AnnotatedECG/componentOf/timePointEvent/code"), &node));
    // Comparing addresses shows that the node is the tree's own member and not a copy, so the
    // pointer is good only as long as ecg lives.
    EXPECT_EQ(node, &ecg.componentOf.timepointEvent.code);
    EXPECT_TRUE(ecg.GetTag("/AnnotatedECG", &node));
    EXPECT_EQ(node, &ecg);
    EXPECT_TRUE(ecg.GetTag("VISIT_CODE", &node));
    EXPECT_EQ(node, &ecg.componentOf.timepointEvent.code);

    // An attribute is found but is no node.
    node = &ecg;
    // The pointer was set to &ecg just before, so a null afterwards must come from the call.
    EXPECT_TRUE(ecg.GetTag("/AnnotatedECG/id/@root", &node));
    EXPECT_EQ(node, nullptr);
    // A repeated element that does not exist is not created by a find.
    node = &ecg;
    EXPECT_TRUE(ecg.GetTag("/AnnotatedECG/component[0]/series", &node));
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(ecg.component.GetCount(), 0u);

    node = &ecg;
    // Null comes with false here and with true above: the answer, not the pointer, tells a path
    // that cannot be followed from an element that is merely absent.
    EXPECT_FALSE(ecg.GetTag("/AnnotatedECG/noSuchChild", &node));
    EXPECT_EQ(node, nullptr);
}

TEST(CTagPath, WritesFixedCodesAndTypeDefinitions)
{
    CAnnotatedECG ecg;
    EXPECT_TRUE(ecg.SetTag("/AnnotatedECG/@classCode", "DOC"));
    EXPECT_EQ(GetPath(ecg, "/AnnotatedECG/@CLASSCODE"), "DOC");

    const char* value = "/AnnotatedECG/controlVariable[0]/relatedObservation/value";
    // This write appends controlVariable[0]; the next two find it at index 0, which is why the
    // count stays 1.
    EXPECT_TRUE(ecg.SetTag((std::string(value) + "/@xsi:type").c_str(), "PQ"));
    EXPECT_TRUE(ecg.SetTag((std::string(value) + "/@value").c_str(), "45"));
    EXPECT_TRUE(ecg.SetTag((std::string(value) + "/@unit").c_str(), "a"));
    EXPECT_EQ(GetPath(ecg, (std::string(value) + "/@XSI:TYPE").c_str()), "PQ");
    EXPECT_EQ(GetPath(ecg, (std::string(value) + "/@value").c_str()), "45");
    EXPECT_EQ(ecg.controlVariable.GetCount(), 1u);
    // An empty value empties the attribute.
    EXPECT_TRUE(ecg.SetTag((std::string(value) + "/@unit").c_str(), ""));
    EXPECT_EQ(GetPath(ecg, (std::string(value) + "/@unit").c_str()), "");
}

TEST(CTagPath, IndexBelowMinusOneIsRefusedWhenWriting)
{
    CAnnotatedECG ecg;
    // Unlike a malformed index, which makes SetTag answer false, a well-formed index below -1
    // throws, and it does so before anything is appended.
    EXPECT_THROW(ecg.SetTag("/AnnotatedECG/component[-2]/series/code/@code", "x"),
                 std::out_of_range);
    EXPECT_EQ(ecg.component.GetCount(), 0u);
    // Also on a root that has a series, for every index down to the most negative one.
    ASSERT_TRUE(ecg.SetTag("/AnnotatedECG/component[0]/series/code/@code", "x"));
    // The last value is the smallest 32-bit int, so it still parses as an index and must reach the
    // range check without wrapping round.
    for (const char* index : {"-2", "-2147483647", "-2147483648"}) {
        const std::string path = std::string("/AnnotatedECG/component[") + index + "]/series/code/@code";
        EXPECT_THROW(ecg.SetTag(path.c_str(), "y"), std::out_of_range) << index;
        EXPECT_EQ(ecg.component.GetCount(), 1u) << index;
    }
}
