#include "hl7model/CTessark_IO.h"

#include "core/LargeMemory.h"
#include "hl7model/CCodeSystemCollection.h"
#include "hl7model/CStrictSaxHandler.h"
#include "hl7model/CTagSaxHandler.h"
#include "hl7model/CTagTextSink.h"
#include "hl7model/CTagValidator.h"
#include "hl7model/tests/TessarkIoTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace TessarkIoTest;

namespace {

const std::string ParseErrorOpening(const std::string& path)
{
    return "Error during parsing: '" + path + "'\n Exception message is:\n";
}

} // namespace

TEST(CTessark_IO, ReadsEveryPartOfARealisticDocument)
{
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    ASSERT_TRUE(io.ReadXML(Data("full_aecg.xml").c_str(), true)) << io.GetLastError();

    EXPECT_EQ(ecg.headerComment2,
              " Two-series annotated ECG of a trial subject, written for the reader tests \n"
              " Pseudo identifiers throughout; OID 1.3.6.1.4.1.99999 is a test arc \n");
    struct Case {
        const char* path;
        const char* value;
    };
    const Case cases[] = {
        // The root: the fixed classCode of the file is not taken.
        {"/AnnotatedECG/@classCode", "OBS"},
        {"/AnnotatedECG/id/@root", "8f0e2a44-7b1c-4d0e-9a55-3c2d1e0f9b11"},
        {"/AnnotatedECG/code/@codeSystemName", "CPT-4"},
        {"/AnnotatedECG/text", "Baseline ECG, Smith & Jones protocol <A>"},
        {"/AnnotatedECG/effectiveTime/high/@value", "20261214091510"},
        {"/AnnotatedECG/confidentialityCode/@displayName", "Blinded"},
        {"/AnnotatedECG/reasonCode/@code", "PER_PROTOCOL"},
        // Visit, performer, subject.
        {"/AnnotatedECG/componentOf/timepointEvent/code/@displayName", "Zweiter Besuch"},
        {"/AnnotatedECG/componentOf/timepointEvent/effectiveTime/low/@value", "202612140800"},
        {"/AnnotatedECG/componentOf/timepointEvent/reasonCode[0]/@code", "S"},
        {"/AnnotatedECG/componentOf/timepointEvent/reasonCode[1]/@displayName", "Pharmacokinetics"},
        {"VISIT_PERFORMER_NAME", "Anaïs Lefèvre"},
        {"VISIT_PERFORMER_ID_@EXTENSION", "TECH-7"},
        {"SUBJECTID", "SBJ-0042"},
        {"SUBJECTNAME", "Jörg Müller-Łukasiewicz"},
        {"SUBJECT_GENDER_CODE_@CODE", "M"},
        {"SUBJECTDOB", "19620305"},
        {"SUBJECT_RACE_CODE_@CODE", "2106-3"},
        {"/AnnotatedECG/componentOf/timepointEvent/componentOf/subjectAssignment/subject/trialSubject/code/@code",
         "ENROLLED"},
        {"/AnnotatedECG/componentOf/timepointEvent/componentOf/subjectAssignment/definition/"
         "treatmentGroupAssignment/code/@code",
         "ARM-B"},
        // Trial, protocol, sponsor, sites, investigator.
        {"CTRIALID", "TRIAL-17"},
        {"PROTOCOL_NAME", "Thorough QT study of Exampleprazole"},
        {"/AnnotatedECG/componentOf/timepointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/"
         "activityTime/high/@value",
         "20271231"},
        {"CTRIALPROTOCOLID", "PROT-17-A"},
        {"CLINICAL_TRIAL_PROTOCOL_NAME", "Protocol 17 amendment A"},
        {"SPONSORNAME", "Smith & Jones Pharma"},
        {"SPONSORID", "SPONSOR"},
        {"SITEID", "SITE-1"},
        {"SITENAME", "Clínica São Paulo"},
        {"/AnnotatedECG/componentOf/timepointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/"
         "location[0]/trialSite/location/addr",
         "Rua Exemplo 1, São Paulo"},
        {"/AnnotatedECG/componentOf/timepointEvent/componentOf/subjectAssignment/componentOf/clinicalTrial/"
         "location[1]/trialSite/id/@extension",
         "SITE-2"},
        {"INVESTIGATORNAME", "Dr. Zoë Ångström"},
        {"INVESTIGATORID", "INV-3"},
        // Time point definition, testing site.
        {"RELATIVE_TIMEPOINT_CODE_@CODE", "PD-2H"},
        {"RELATIVE_TIMEPOINT_PAUSEQUANTITY_@VALUE", "7200"},
        {"REFERENCE_EVENT_CODE_@DISPLAYNAME", "Dosing"},
        {"/AnnotatedECG/location/testingSite/id/@extension", "LAB-9"},
        {"/AnnotatedECG/location/testingSite/location/name", "Core lab"},
        // Root control variables and finding comment.
        {"/AnnotatedECG/controlVariable[0]/relatedObservation/value/@xsi:type", "PQ"},
        {"/AnnotatedECG/controlVariable[0]/relatedObservation/value/@value", "64"},
        {"/AnnotatedECG/controlVariable[0]/relatedObservation/value/@unit", "a"},
        {"/AnnotatedECG/controlVariable[1]/relatedObservation/text", "Concomitant medication"},
        {"/AnnotatedECG/controlVariable[1]/relatedObservation/value", "none"},
        {"/AnnotatedECG/controlVariable[1]/relatedObservation/author/assignedEntity/id/@extension", "INV-3"},
        {"/AnnotatedECG/pertainsTo[0]/subjectFindingComment/value", "Subject moved during lead V2 placement"},
        // First series: devices, performer, control variables, sequences.
        {"/AnnotatedECG/component[0]/series/code/@code", "RHYTHM"},
        {"ECG_NO1_DATETIME", "20261214091500.000"},
        {"SERIES_RECORDER_MODELNAME", "Cardio 12"},
        {"SERIES_RECORDER_SOFTWARENAME", "Firmware 4.2"},
        {"SERIES_RECORDER_MANUFACTURER", "Example Devices GmbH"},
        {"/AnnotatedECG/component[0]/series/author/seriesAuthor/manufacturedSeriesDevice/id[0]/@extension", "SN-0815"},
        {"SERIES_PERFORMER_ID_@EXTENSION", "TECH-7"},
        {"/AnnotatedECG/component[0]/series/secondaryPerformer[0]/functionCode/@code", "TECH"},
        {"/AnnotatedECG/component[0]/series/controlVariable[0]/controlVariable/component[0]/controlVariable/value/@value",
         "150"},
        {"/AnnotatedECG/component[0]/series/component[0]/sequenceSet/component[0]/sequence/value/@xsi:type",
         "GLIST_TS"},
        {"/AnnotatedECG/component[0]/series/component[0]/sequenceSet/component[0]/sequence/value/increment/@value",
         "0.002"},
        {"/AnnotatedECG/component[0]/series/component[0]/sequenceSet/component[2]/sequence/code/@code",
         "MDC_ECG_LEAD_II"},
        {"/AnnotatedECG/component[0]/series/component[0]/sequenceSet/component[2]/sequence/value/scale/@value", "2.5"},
        {"/AnnotatedECG/component[0]/series/component[0]/sequenceSet/component[2]/sequence/value/digits",
         "-5 -4 -3 -2 -1 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0 -1 -2 -3 -4"},
        // Annotation sets with nested annotations and their regions of interest.
        {"/AnnotatedECG/component[0]/series/subjectOf[0]/annotationSet/activityTime/@value", "20261214093000"},
        {"/AnnotatedECG/component[0]/series/subjectOf[0]/annotationSet/author[0]/assignedEntity/assignedAuthorType/"
         "assignedPerson/name",
         "Kateřina Dvořák"},
        {"/AnnotatedECG/component[0]/series/subjectOf[0]/annotationSet/component[0]/annotation/value/@unit", "bpm"},
        {"/AnnotatedECG/component[0]/series/subjectOf[0]/annotationSet/component[1]/annotation/component[0]/annotation/"
         "value/@code",
         "MDC_ECG_WAVC_QRSTWAVE"},
        {"/AnnotatedECG/component[0]/series/subjectOf[0]/annotationSet/component[1]/annotation/component[0]/annotation/"
         "support/supportingROI/component[0]/boundary/value/high/@value",
         "20261214091500.496"},
        {"/AnnotatedECG/component[0]/series/subjectOf[0]/annotationSet/component[1]/annotation/component[0]/annotation/"
         "support/supportingROI/component[1]/boundary/code/@code",
         "MDC_ECG_LEAD_II"},
        {"/AnnotatedECG/component[0]/series/subjectOf[0]/annotationSet/component[1]/annotation/component[0]/annotation/"
         "component[0]/annotation/text",
         "T peak, see note: 5 < 6"},
        {"/AnnotatedECG/component[0]/series/subjectOf[1]/annotationSet/component[0]/annotation/value",
         "Sinus rhythm, normal ECG"},
        // Representative beats and the second series.
        {"/AnnotatedECG/component[0]/series/derivation[0]/derivedSeries/code/@code", "REPRESENTATIVE_BEAT"},
        {"/AnnotatedECG/component[0]/series/derivation[0]/derivedSeries/component[0]/sequenceSet/component[0]/sequence/"
         "value/head/@unit",
         "s"},
        {"/AnnotatedECG/component[0]/series/derivation[0]/derivedSeries/component[0]/sequenceSet/component[1]/sequence/"
         "value/digits",
         "0 4 12 40 120 300 120 40 12 4 0"},
        {"/AnnotatedECG/component[1]/series/effectiveTime/low/@value", "20261214093000.000"},
        {"/AnnotatedECG/component[1]/series/derivation[0]/derivedSeries/component[0]/sequenceSet/component[0]/sequence/"
         "value/digits",
         "1 2 3 2 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(ecg, c.path), c.value) << c.path;

    // Counts of the repeated children, read without growing anything.
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/component[2]/series/id/@root"), "");
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/pertainsTo[1]/subjectFindingComment/value"), "");
    CTag* digits = nullptr;
    ASSERT_TRUE(ecg.GetTag("/AnnotatedECG/component[0]/series/component[0]/sequenceSet/component[1]/sequence/value/digits",
                           &digits));
    const std::string leadI =
        Get(ecg, "/AnnotatedECG/component[0]/series/component[0]/sequenceSet/component[1]/sequence/value/digits");
    EXPECT_EQ(leadI.substr(0, 10), "1 2 3 5 8 ");
    EXPECT_EQ(leadI.substr(leadI.size() - 7), "0 -1 -2");
    EXPECT_NE(leadI.find("4181\n 6765"), std::string::npos);
}

TEST(CTessark_IO, ReadsThePublicHl7Example)
{
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    ASSERT_TRUE(io.ReadXML(SharedData("hl7-example-aecg.xml").c_str(), true)) << io.GetLastError();
    EXPECT_FALSE(ecg.empty());
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/id/@root"), "61d1a24f-b47e-41aa-ae95-f8ac302f4eeb");
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/effectiveTime/center/@value"), "20021122091000");
    EXPECT_EQ(Get(ecg, "VISITID"), "VISIT_3");
    EXPECT_EQ(Get(ecg, "SUBJECTID"), "SBJ-123");
    EXPECT_EQ(ecg.headerComment2.rfind(" Sample Annotated ECG \n", 0), 0u);

    const char* const series = "/AnnotatedECG/component[0]/series";
    EXPECT_EQ(Get(ecg, (std::string(series) + "/code/@code").c_str()), "RHYTHM");
    // Time sequence and twelve leads of 5000 samples.
    int leads = 0;
    for (int i = 1; i < 20; ++i) {
        const std::string sequence =
            std::string(series) + "/component[0]/sequenceSet/component[" + std::to_string(i) + "]/sequence";
        const std::string code = Get(ecg, (sequence + "/code/@code").c_str());
        if (code.empty())
            break;
        ++leads;
        std::istringstream digits(Get(ecg, (sequence + "/value/digits").c_str()));
        int samples = 0;
        for (std::string sample; digits >> sample;)
            ++samples;
        EXPECT_EQ(samples, 5000) << code;
    }
    EXPECT_EQ(leads, 12);
    EXPECT_EQ(Get(ecg, (std::string(series) + "/derivation[0]/derivedSeries/code/@code").c_str()),
              "REPRESENTATIVE_BEAT");
    EXPECT_NE(Get(ecg, (std::string(series) + "/subjectOf[0]/annotationSet/component[0]/annotation/code/@code").c_str()),
              "");
}

TEST(CTessark_IO, CommentsAreKeptOnlyWhenAskedAndOnlyBeforeTheRoot)
{
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    ASSERT_TRUE(io.ReadXML(SharedData("hl7-example-aecg.xml").c_str(), false));
    EXPECT_TRUE(ecg.headerComment2.empty());
    ASSERT_TRUE(io.ReadXML(SharedData("hl7-example-aecg.xml").c_str(), true));
    EXPECT_EQ(std::count(ecg.headerComment2.begin(), ecg.headerComment2.end(), '\n'), 9);
    EXPECT_EQ(ecg.headerComment2.find("fixed to 93000"), std::string::npos);
}

TEST(CTessark_IO, UnknownSubtreesAreSkippedWhole)
{
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    ASSERT_TRUE(io.ReadXML(Data("unknown_wrapper.xml").c_str())) << io.GetLastError();
    // Known names inside the unknown element are not entered, and the reader stays in step.
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/id/@root"), "1.2.3");
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/code/@code"), "93000");
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/component[0]/series/id/@root"), "4.5.6");
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/component[1]/series/id/@root"), "");
    // The text of unknown children joins the element's text, one blank between pieces.
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/text"), "first bold second italic");
}

// Attributes are taken by name in any letter case, never into a fixed attribute, without their
// surrounding blanks; xsi:type is found by its namespace under any prefix, and a type written
// with a prefix is its local part. Element names match exactly only.
TEST(CTessark_IO, AttributesAreMatchedByNameInAnyLetterCase)
{
    const std::string xml =
        "<AnnotatedECG xmlns=\"urn:hl7-org:v3\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:t=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:hl7=\"urn:hl7-org:v3\" CLASSCODE=\"WRONG\">"
        "<id ROOT=\" 1.2.3 \" Extension=\"E-1\" r\u00f6ot=\"x\" rooT2=\"y\"/>"
        "<c\u00f6de code=\"X\"/>"
        "<controlVariable><relatedObservation><value t:type=\"PQ\" VALUE=\"64\" unit=\"a\"/>"
        "</relatedObservation></controlVariable>"
        "<controlVariable><relatedObservation><value xsi:type=\"hl7:ST\"> none </value>"
        "</relatedObservation></controlVariable>"
        "</AnnotatedECG>\n";
    ScratchPath file("attributes.xml");
    std::ofstream(file.str(), std::ios::binary) << xml;
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    ASSERT_TRUE(io.ReadXML(file.c_str())) << io.GetLastError();
    const std::pair<const char*, const char*> cases[] = {
        {"/AnnotatedECG/@classCode", "OBS"},
        {"/AnnotatedECG/id/@root", "1.2.3"},
        {"/AnnotatedECG/id/@extension", "E-1"},
        {"/AnnotatedECG/code/@code", ""},
        {"/AnnotatedECG/controlVariable[0]/relatedObservation/value/@xsi:type", "PQ"},
        {"/AnnotatedECG/controlVariable[0]/relatedObservation/value/@value", "64"},
        {"/AnnotatedECG/controlVariable[0]/relatedObservation/value/@unit", "a"},
        {"/AnnotatedECG/controlVariable[1]/relatedObservation/value/@xsi:type", "ST"},
        {"/AnnotatedECG/controlVariable[1]/relatedObservation/value", "none"},
    };
    for (const auto& [path, value] : cases)
        EXPECT_EQ(Get(ecg, path), value) << path;
}

// Attribute values that repeat share their storage in the tree: every value reads back as
// written, whatever the count of distinct values, and a value written later changes no other.
TEST(CTessark_IO, RepeatedAttributeValuesStayValuesOfTheirOwn)
{
    const auto codeOf = [](int i) {
        // Lengths around the longest shared value, and more distinct values than are remembered.
        std::string code = "C" + std::to_string(i % 700);
        code.resize(60 + static_cast<std::size_t>(i % 8), 'x');
        return i % 3 == 0 ? std::string("MDC_ECG_BEAT") : code;
    };
    std::string xml = "<AnnotatedECG xmlns=\"urn:hl7-org:v3\"><component><series><subjectOf><annotationSet>";
    constexpr int count = 1500;
    for (int i = 0; i < count; ++i)
        xml += "<component><annotation><code code=\"" + codeOf(i) + "\" codeSystem=\" 2.16.840.1.113883.6.24\"/>"
               "</annotation></component>";
    xml += "</annotationSet></subjectOf></series></component></AnnotatedECG>\n";
    ScratchPath file("repeated_values.xml");
    std::ofstream(file.str(), std::ios::binary) << xml;
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    ASSERT_TRUE(io.ReadXML(file.c_str())) << io.GetLastError();

    const auto path = [](int i, const char* attribute) {
        return "/AnnotatedECG/component/series/subjectOf/annotationSet/component[" + std::to_string(i) +
               "]/annotation/code/@" + attribute;
    };
    ASSERT_TRUE(ecg.SetTag(path(3, "code").c_str(), "CHANGED"));
    ASSERT_TRUE(ecg.SetTag(path(4, "codeSystem").c_str(), "1.2"));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(Get(ecg, path(i, "code").c_str()), i == 3 ? std::string("CHANGED") : codeOf(i)) << i;
        EXPECT_EQ(Get(ecg, path(i, "codeSystem").c_str()), i == 4 ? "1.2" : "2.16.840.1.113883.6.24") << i;
    }
}

// A day-long recording carries hundreds of thousands of wave-boundary annotations: the tree of one
// must stay small next to the samples it marks. Measured as the heap the read document keeps.
TEST(CTessark_IO, BeatAnnotationsCostFewBytesEach)
{
    const auto fileWith = [](int count, const char* name) { return WaveAnnotationFile(count, name); };
    const auto small = fileWith(50, "few_annotations.xml");
    constexpr int count = 4000;
    const auto large = fileWith(count, "many_annotations.xml");

    // The first read settles the process-wide tables; the second is the one measured.
    CAnnotatedECG warmUp;
    CTessark_IO warmUpIo(&warmUp);
    ASSERT_TRUE(warmUpIo.ReadXML(small->c_str())) << warmUpIo.GetLastError();
    auto ecg = std::make_unique<CAnnotatedECG>();
    const std::size_t before = ZEVO::Core::GetHeapBytesInUse();
    {
        CTessark_IO io(ecg.get());
        ASSERT_TRUE(io.ReadXML(large->c_str())) << io.GetLastError();
    }
    const std::size_t after = ZEVO::Core::GetHeapBytesInUse();
    ASSERT_EQ(Get(*ecg, ("/AnnotatedECG/component/series/subjectOf/annotationSet/component[" +
                         std::to_string(count - 1) + "]/annotation/support/supportingROI/component/boundary/value/high/@value")
                            .c_str()),
              std::to_string(1000 * (count - 1) + 95));
    const double perAnnotation = static_cast<double>(after - before) / count;
    // About 1.8 KB: the two elements with their values in place, the two times of the boundary.
    EXPECT_LT(perAnnotation, 2100.0);
}

TEST(CTessark_IO, AnotherRootElementLeavesTheDocumentEmpty)
{
    CAnnotatedECG ecg;
    ecg.SetTag("/AnnotatedECG/id/@root", "stale");
    CTessark_IO io(&ecg);
    EXPECT_TRUE(io.ReadXML(Data("other_root.xml").c_str()));
    EXPECT_TRUE(ecg.empty());
}

TEST(CTessark_IO, ErrorTextsOfFilesThatDoNotRead)
{
    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"malformed.xml", "expected end of tag 'code'"},
        {"external_entity.xml", "External entities are not read: file:///etc/hostname"},
        {"entity_expansion.xml",
         "parser has encountered more than '100' entity expansions in the document; this is the limit imposed by the "
         "application"},
    };
    for (const Case& c : cases) {
        CAnnotatedECG ecg;
        CTessark_IO io(&ecg);
        const std::string path = Data(c.file);
        EXPECT_FALSE(io.ReadXML(path.c_str()));
        EXPECT_EQ(io.GetLastError(), ParseErrorOpening(path) + c.message + "\n") << c.file;
    }

    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    const std::string missing = Data("no_such_file.xml");
    EXPECT_FALSE(io.ReadXML(missing.c_str()));
    EXPECT_EQ(io.GetLastError().rfind(ParseErrorOpening(missing), 0), 0u) << io.GetLastError();
    EXPECT_NE(io.GetLastError().find("no_such_file.xml"), std::string::npos);
}

// A large internal entity used within the expansion limit would make the parser write a hundred
// times the file's size: the declaration itself ends the read, in every reader of the library.
TEST(CTessark_IO, EntitiesThatCouldExpandBeyondTheFileSizeEndTheRead)
{
    const auto document = [](std::size_t entityLength, int uses, bool inAttribute) {
        std::string xml = "<!DOCTYPE AnnotatedECG [<!ENTITY e \"" + std::string(entityLength, '7') +
                          "\">]>\n<AnnotatedECG xmlns=\"urn:hl7-org:v3\">";
        xml += inAttribute ? "" : "<text>";
        for (int i = 0; i < uses; ++i)
            xml += inAttribute ? "<id root=\"&e;\"/>" : "&e;";
        return xml + (inAttribute ? "" : "</text>") + "</AnnotatedECG>\n";
    };
    const std::string refusal = "The entities declared in the document could expand to more than the size of the file\n";
    ScratchPath file("entity_bomb.xml");
    for (bool inAttribute : {false, true}) {
        std::ofstream(file.str(), std::ios::binary | std::ios::trunc) << document(300000, 99, inAttribute);
        CAnnotatedECG ecg;
        CTessark_IO io(&ecg);
        EXPECT_FALSE(io.ReadXML(file.c_str()));
        EXPECT_EQ(io.GetLastError(), ParseErrorOpening(file.str()) + refusal);
        EXPECT_FALSE(io.BriefReadXML(file.c_str(), {"/AnnotatedECG/id"}));
        EXPECT_EQ(io.GetLastError(), ParseErrorOpening(file.str()) + refusal);
    }
    // Short entities a file might carry are read as before.
    std::ofstream(file.str(), std::ios::binary | std::ios::trunc) << document(20, 3, false);
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    EXPECT_TRUE(io.ReadXML(file.c_str())) << io.GetLastError();
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/text"), std::string(60, '7'));
}

TEST(CTessark_IO, ExternalEntityIsNeverRead)
{
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    EXPECT_FALSE(io.ReadXML(Data("external_entity.xml").c_str()));
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/text"), "");
}

TEST(CTessark_IO, EveryPrefixOfAGoodFileFailsCleanly)
{
    const std::string whole = ReadFile(Data("unknown_wrapper.xml"));
    ScratchPath cut("prefix.xml");
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    // Every prefix that stops before the root element's end tag is complete.
    const std::size_t complete = whole.rfind('>');
    ASSERT_NE(complete, std::string::npos);
    for (std::size_t length = 0; length < complete; ++length) {
        std::ofstream(cut.str(), std::ios::binary | std::ios::trunc).write(whole.data(), std::streamsize(length));
        EXPECT_FALSE(io.ReadXML(cut.c_str())) << length;
        EXPECT_EQ(io.GetLastError().rfind(ParseErrorOpening(cut.str()), 0), 0u) << length;
    }
}

TEST(CTessark_IO, EveryPrefixOfARealisticFileFailsCleanlyInBothReaders)
{
    const std::string whole = ReadFile(Data("full_aecg.xml"));
    ScratchPath cut("realistic_prefix.xml");
    const std::vector<std::string> wanted = {"/AnnotatedECG/id", "/AnnotatedECG/text", "SUBJECT_ID",
                                             "/AnnotatedECG/component[1]/series/id", "CLINICAL_TRIAL_SITE_ID"};
    // Only the line break after the root element's end tag may be missing.
    const std::size_t complete = whole.rfind('>') + 1;
    CAnnotatedECG reference;
    ASSERT_TRUE(CTessark_IO(&reference).BriefReadXML(Data("full_aecg.xml").c_str(), wanted));
    // Every third cut, and every cut around the root element's end tag.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        if (length % 3 != 0 && length + 32 < whole.size())
            continue;
        SCOPED_TRACE(length);
        std::ofstream(cut.str(), std::ios::binary | std::ios::trunc).write(whole.data(), std::streamsize(length));
        const bool good = length >= complete;

        CAnnotatedECG ecg;
        CTessark_IO io(&ecg);
        EXPECT_EQ(io.ReadXML(cut.c_str(), true), good);
        if (!good) {
            EXPECT_EQ(io.GetLastError().rfind(ParseErrorOpening(cut.str()), 0), 0u);
        }

        // The brief read ends once it has every wanted path: a cut after them reads them all.
        CAnnotatedECG brief;
        CTessark_IO briefIo(&brief);
        if (briefIo.BriefReadXML(cut.c_str(), wanted)) {
            for (const char* path : {"/AnnotatedECG/id/@root", "/AnnotatedECG/text", "SUBJECTID", "SITEID",
                                     "/AnnotatedECG/component[1]/series/id/@root"})
                EXPECT_EQ(Get(brief, path), Get(reference, path)) << path;
        } else {
            EXPECT_FALSE(good);
            EXPECT_EQ(briefIo.GetLastError().rfind(ParseErrorOpening(cut.str()), 0), 0u);
        }

        // Whatever a failed read left in the tree is written as a file that reads (a tree left
        // empty writes no root element).
        if (length % 39 == 0 && !ecg.empty()) {
            EXPECT_TRUE(io.WriteXML(cut.c_str()));
            CAnnotatedECG copy;
            CTessark_IO copyIo(&copy);
            EXPECT_TRUE(copyIo.ReadXML(cut.c_str())) << copyIo.GetLastError();
        }
    }
}

namespace {

class RecordingValidator : public CTagValidator
{
public:
    void StartValidation(CAnnotatedECG* document) override { calls.push_back(document ? "start" : "start null"); }
    void EndValidation() override { calls.push_back("end"); }
    void ValidateElement(CTag*, CTagValidationInfo& info) override
    {
        std::string text;
        int line = 0;
        GetCurrentLine(info, text, line);
        calls.push_back(std::to_string(line) + "-" + std::to_string(info.endLine) + " " + text);
        if (!throwOn.empty() && text.find(throwOn) != std::string::npos)
            Throw();
    }
    std::function<void()> Throw;
    std::string throwOn;
    std::vector<std::string> calls;
};

} // namespace

TEST(CTessark_IO, ValidatorSeesEveryEnteredElementInEndOrder)
{
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    RecordingValidator validator;
    ASSERT_TRUE(io.ReadXML(Data("validated.xml").c_str(), false, &validator));
    const std::vector<std::string> expected = {
        "start",
        "3-3 <id root=\"1.2.3\" />",
        "4-4 <text>hello</text>",
        "2-5 <AnnotatedECG />",
        "end",
    };
    EXPECT_EQ(validator.calls, expected);

    CTagValidationInfo unfilled;
    std::string text;
    int line = 0;
    struct Probe : RecordingValidator {
        using CTagValidator::GetCurrentLine;
    } probe;
    probe.GetCurrentLine(unfilled, text, line);
    EXPECT_EQ(line, -9);
}

// The parser hands a long text over in pieces, which may part a character outside the basic
// plane in two: the text and the validation record are the same as if it came whole.
TEST(CTessark_IO, LongTextsArePiecedTogetherWithoutLosingCharacters)
{
    std::string text = "a";
    for (int i = 0; i < 600000; ++i)
        text += "\U0001F493";
    ScratchPath file("pieces.xml");
    std::ofstream(file.str(), std::ios::binary)
        << "<AnnotatedECG xmlns=\"urn:hl7-org:v3\"><text>\n " << text << " </text></AnnotatedECG>\n";
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    RecordingValidator validator;
    ASSERT_TRUE(io.ReadXML(file.c_str(), false, &validator)) << io.GetLastError();
    EXPECT_TRUE(Get(ecg, "/AnnotatedECG/text") == text);
    ASSERT_EQ(validator.calls.size(), 4u);
    EXPECT_TRUE(validator.calls[1] == "1-2 <text>\n " + text + " </text>");
}

// A text longer than the point where the reader gives it room for the rest of the file is moved
// into that room, and out of what it did not need, a bounded number of times: a text of a million
// pieces (the parts of an address) costs no more moves than one of a single piece, where a move at
// each piece's end made the read grow with the square of the pieces.
TEST(CTessark_IO, ALongTextMovesABoundedNumberOfTimesWhateverItsPieces)
{
    struct Case {
        const char* what;
        std::string content; // of the document's text element
        std::string text;    // as the read gives it
    };
    const std::string part(1000, 'a');
    std::vector<Case> cases;
    cases.push_back({"one piece", std::string(3000 * part.size(), 'a'), std::string(3000 * part.size(), 'a')});
    Case inParts{"in unknown parts", "", ""};
    Case betweenEmpty{"between empty elements", "", ""};
    Case nested{"in nested unknown parts, with blanks", "", ""};
    for (int i = 0; i < 3000; ++i) {
        inParts.content += "<p>" + part + "</p>";
        betweenEmpty.content += part + "<br/>";
        nested.content += "<p> <q>" + part + "</q> </p>\n";
        for (Case* c : {&inParts, &betweenEmpty, &nested})
            c->text += (i == 0 ? "" : " ") + part;
    }
    cases.push_back(inParts);
    cases.push_back(betweenEmpty);
    cases.push_back(nested);
    ScratchPath file("long_text_in_pieces.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(file.str(), std::ios::binary | std::ios::trunc)
            << "<AnnotatedECG xmlns=\"urn:hl7-org:v3\"><text>" << c.content << "</text><id root=\"1.2\"/></AnnotatedECG>\n";
        CAnnotatedECG ecg;
        CTessark_IO io(&ecg);
        const unsigned long long before = CTagSaxHandler::TotalMovedIntoRooms();
        ASSERT_TRUE(io.ReadXML(file.c_str())) << io.GetLastError();
        const unsigned long long moved = CTagSaxHandler::TotalMovedIntoRooms() - before;
        EXPECT_TRUE(Get(ecg, "/AnnotatedECG/text") == c.text);
        EXPECT_EQ(Get(ecg, "/AnnotatedECG/id/@root"), "1.2");
        // Into the room once, at the size where it is given (a megabyte), and out of it once.
        EXPECT_GT(moved, 0u) << "the text was never given room: the case does not test the moves";
        EXPECT_LE(moved, 2 * c.text.size()) << moved << " bytes moved for a text of " << c.text.size();
    }
}

// A text taken by a sink (waveform digits) reaches it in pieces of at most 64 K characters, so
// that the parser never holds a day-long lead's text, or a large part of it, at once.
TEST(CTessark_IO, SinkTakesLongTextsInBoundedPieces)
{
    class PieceSink final : public CTagTextSink
    {
    public:
        bool Take(CTag& tag, CTag*) override { return tag.GetTagName().str() == "text"; }
        void Characters(const char16_t*, std::size_t length) override
        {
            total += length;
            largest = std::max(largest, length);
        }
        void Characters(const char*, std::size_t length) override
        {
            total += length;
            largest = std::max(largest, length);
        }
        void Break() override {}
        void End(CTag&) override {}
        std::size_t total = 0;
        std::size_t largest = 0;
    };
    ScratchPath file("long_sink_text.xml");
    std::ofstream(file.str(), std::ios::binary)
        << "<AnnotatedECG xmlns=\"urn:hl7-org:v3\"><text>" << std::string(600000, '7') << "</text></AnnotatedECG>\n";
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    PieceSink sink;
    io.SetTextSink(&sink);
    ASSERT_TRUE(io.ReadXML(file.c_str(), false, nullptr)) << io.GetLastError();
    EXPECT_EQ(sink.total, 600000u);
    EXPECT_LE(sink.largest, 64u * 1024u);
}

TEST(CTessark_IO, FailuresInsideTheReadKeepTheirTextsAndEndValidation)
{
    struct Case {
        std::function<void()> raise;
        std::string text;
    };
    const std::string path = Data("validated.xml");
    const Case cases[] = {
        {[] { throw std::runtime_error("bad element"); }, ParseErrorOpening(path) + "bad element"},
        {[] { throw 42; }, ParseErrorOpening(path) + " Unexpected exception"},
        {[] { throw std::bad_alloc(); }, "CTessark_IO::ReadXML\nOut Of Memory Exception\n"},
    };
    for (const Case& c : cases) {
        CAnnotatedECG ecg;
        CTessark_IO io(&ecg);
        RecordingValidator validator;
        validator.throwOn = "<id";
        validator.Throw = c.raise;
        EXPECT_FALSE(io.ReadXML(path.c_str(), false, &validator));
        EXPECT_EQ(io.GetLastError(), c.text);
        ASSERT_FALSE(validator.calls.empty());
        EXPECT_EQ(validator.calls.back(), "end");
        EXPECT_EQ(std::count(validator.calls.begin(), validator.calls.end(), "end"), 1);
        // What was read before the failure stays.
        EXPECT_EQ(Get(ecg, "/AnnotatedECG/id/@root"), "1.2.3");
    }
}

TEST(CTessark_IO, LongTextsDeepNestingAndNonAsciiFileNames)
{
    // Two waveform texts longer than the point where the reader makes room for the rest of
    // the file, an unknown element nested as deep as allowed, and a file name with letters
    // outside ASCII.
    std::string first, second;
    for (int i = 0; i < 400000; ++i)
        first += std::to_string(i % 1000 - 500) + " ";
    for (int i = 0; i < 300000; ++i)
        second += std::to_string(i % 97) + " ";
    const std::string digits = "/AnnotatedECG/component[0]/series/component[0]/sequenceSet/component[%]/sequence/value/digits";
    std::string xml = "<?xml version=\"1.0\"?>\n<AnnotatedECG><component><series><component><sequenceSet>";
    for (const std::string* text : {&first, &second})
        xml += "<component><sequence><value xsi:type=\"SLIST_PQ\" "
               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><digits>\n"
               + *text + "\n</digits></value></sequence></component>";
    xml += "</sequenceSet></component></series></component><text>deep";
    for (int i = 0; i < CStrictSaxHandler::MaxDepth - 2; ++i)
        xml += "<x>";
    xml += "end";
    for (int i = 0; i < CStrictSaxHandler::MaxDepth - 2; ++i)
        xml += "</x>";
    xml += "</text></AnnotatedECG>\n";

    ScratchPath file("Prüfung_ß.xml");
    std::ofstream(file.str(), std::ios::binary) << xml;
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    ASSERT_TRUE(io.ReadXML(file.c_str())) << io.GetLastError();
    const auto path = [&](char index) {
        std::string p = digits;
        p[p.find('%')] = index;
        return p;
    };
    first.pop_back();
    second.pop_back();
    EXPECT_EQ(Get(ecg, path('0').c_str()), first);
    EXPECT_EQ(Get(ecg, path('1').c_str()), second);
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/text"), "deep end");
}

TEST(CTessark_IO, NestingBeyondTheLimitEndsTheReadAtOnce)
{
    // The parser slows down with the square of the depth: a hundred thousand levels would
    // take many seconds without the limit.
    std::string xml = "<AnnotatedECG><text>";
    for (int i = 0; i < 100000; ++i)
        xml += "<x>";
    ScratchPath file("deep.xml");
    std::ofstream(file.str(), std::ios::binary) << xml;
    const std::string expected = ParseErrorOpening(file.str()) + "Elements are nested more than 1000 levels deep\n";

    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    EXPECT_FALSE(io.ReadXML(file.c_str()));
    EXPECT_EQ(io.GetLastError(), expected);
    EXPECT_FALSE(io.BriefReadXML(file.c_str(), {"/AnnotatedECG/text/x"}));
    EXPECT_EQ(io.GetLastError(), expected);
    // Passed over unread, the nesting costs nothing: the brief read fails where the file ends.
    EXPECT_FALSE(io.BriefReadXML(file.c_str(), {"/AnnotatedECG/id"}));
    EXPECT_NE(io.GetLastError().find("input ended before all started tags were ended"), std::string::npos);
    ZEVO::VocabularyManagement::CCodeSystemCollection codes;
    try {
        codes.LoadXML(file.c_str());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), expected);
    }
}
