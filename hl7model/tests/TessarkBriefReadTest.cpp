#include "hl7model/CTessark_IO.h"

#include "hl7model/tests/TessarkIoTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TessarkIoTest;

namespace {

const char* const Trial = "/AnnotatedECG/componentOf/timepointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial";

} // namespace

TEST(CTessark_IO, BriefReadStoresOnlyTheWantedPaths)
{
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    ASSERT_TRUE(io.BriefReadXML(Data("full_aecg.xml").c_str(),
                                {"/AnnotatedECG/effectiveTime/low", "/AnnotatedECG/id", "/AnnotatedECG/text",
                                 "SUBJECT_ID", "CLINICAL_TRIAL_SITE_ID", "/AnnotatedECG/component[2]/series/id",
                                 "/AnnotatedECG/component[1]/series/id",
                                 "/annotatedecg/componentof/timepointevent/reasoncode",
                                 "/AnnotatedECG/controlVariable/relatedObservation/value"}))
        << io.GetLastError();

    EXPECT_EQ(Get(ecg, "/AnnotatedECG/effectiveTime/low/@value"), "20261214091500");
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/id/@root"), "8f0e2a44-7b1c-4d0e-9a55-3c2d1e0f9b11");
    // Text split at entity references is kept whole.
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/text"), "Baseline ECG, Smith & Jones protocol <A>");
    EXPECT_EQ(Get(ecg, "SUBJECTID"), "SBJ-0042");
    EXPECT_EQ(Get(ecg, "SUBJECTOID"), "1.3.6.1.4.1.99999.4");
    // "[0]" of an abbreviation's path matches the first sibling, written without index.
    EXPECT_EQ(Get(ecg, "SITEID"), "SITE-1");
    // The second of two siblings is "[1]" and is stored as element 1; the first is not read,
    // and there is no third.
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/component[1]/series/id/@root"), "3c1f5e1a-0d7b-4a33-8c6e-55f0a9c1d301");
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/component[0]/series/id/@root"), "");
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/component[2]/series/id/@root"), "");
    // A path that occurs twice is read at its first occurrence only, in any letter case.
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/componentOf/timepointEvent/reasonCode[0]/@code"), "S");
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/componentOf/timepointEvent/reasonCode[1]/@code"), "");
    // All non-fixed attributes of a matched element come along; xsi:type never does.
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/controlVariable[0]/relatedObservation/value/@xsi:type"), "");
    // Nothing else.
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/code/@code"), "");
    EXPECT_EQ(Get(ecg, "SUBJECTNAME"), "");
}

TEST(CTessark_IO, BriefReadOfTheFirstSeries)
{
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    ASSERT_TRUE(io.BriefReadXML(Data("full_aecg.xml").c_str(),
                                {"/AnnotatedECG/component/series/effectiveTime/low",
                                 std::string(Trial) + "/location[1]/trialSite/id", "ECG_NO1_DATETIME"}));
    EXPECT_EQ(Get(ecg, "ECG_NO1_DATETIME"), "20261214091500.000");
    EXPECT_EQ(Get(ecg, (std::string(Trial) + "/location[1]/trialSite/id/@extension").c_str()), "SITE-2");
    // Both attributes of the second site land in element 1.
    EXPECT_EQ(Get(ecg, (std::string(Trial) + "/location[1]/trialSite/id/@root").c_str()), "1.3.6.1.4.1.99999.4");
    EXPECT_EQ(Get(ecg, "SITEID"), "");
    EXPECT_EQ(Get(ecg, "SITEOID"), "");
}

TEST(CTessark_IO, BriefReadFailuresAndEmptyResults)
{
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    const std::string malformed = Data("malformed.xml");
    // The whole file is parsed, also when nothing is wanted.
    EXPECT_FALSE(io.BriefReadXML(malformed.c_str(), {}));
    EXPECT_EQ(io.GetLastError(), "Error during parsing: '" + malformed
                                     + "'\n Exception message is:\nexpected end of tag 'code'\n");
    EXPECT_FALSE(io.BriefReadXML(Data("entity_expansion.xml").c_str(), {"/AnnotatedECG/text"}));
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/text"), "");

    EXPECT_TRUE(io.BriefReadXML(Data("other_root.xml").c_str(), {"/AnnotatedECG", "/AnnotatedECG/id"}));
    EXPECT_TRUE(ecg.empty());

    CTessark_IO detached(nullptr);
    EXPECT_FALSE(detached.BriefReadXML(Data("full_aecg.xml").c_str(), {"/AnnotatedECG/id"}));
    EXPECT_EQ(detached.GetLastError(), "");
}
