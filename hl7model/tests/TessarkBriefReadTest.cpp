#include "core/LargeMemory.h"
#include "hl7model/CSecureSAX2Reader.h"
#include "hl7model/CTessark_IO.h"

#include "hl7model/tests/TessarkIoTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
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
                                 "/AnnotatedECG/componentof/timepointevent/reasoncode",
                                 "/annotatedecg/code",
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
    // All non-fixed attributes of a matched element come along, under the type it states.
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/controlVariable[0]/relatedObservation/value/@xsi:type"), "PQ");
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/controlVariable[0]/relatedObservation/value/@value"), "64");
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/controlVariable[0]/relatedObservation/value/@unit"), "a");
    // Nothing else; below another spelling of the document element nothing is found, as the full
    // read finds nothing there.
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/code/@code"), "");
    EXPECT_EQ(Get(ecg, "SUBJECTNAME"), "");
}

// Values of the ANY kind hold their attributes and text under the type they state: the brief read
// keeps them as the full read does, typed in any of the ways a file may write the type, among
// elements that state none.
TEST(CTessark_IO, BriefReadKeepsTypedValuesAsTheFullReadDoes)
{
    const ScratchPath file("typed.xml");
    std::ofstream(file.str(), std::ios::binary)
        << "<AnnotatedECG xmlns=\"urn:hl7-org:v3\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:x=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:hl7=\"urn:hl7-org:v3\">"
           "<id root=\"1.2\" extension=\"E\"/>"
           "<controlVariable><relatedObservation><code code=\"21612-7\"/>"
           "<value xsi:type=\"PQ\" value=\"46\" unit=\"a\"/></relatedObservation></controlVariable>"
           "<controlVariable><relatedObservation><code code=\"MEDS\"/>"
           "<value x:type=\"ST\">none given</value></relatedObservation></controlVariable>"
           "<controlVariable><relatedObservation><code code=\"45403-3\"/>"
           "<value xsi:type=\"hl7:PQ\" value=\"12\" unit=\"1\"/></relatedObservation></controlVariable>"
           "</AnnotatedECG>\n";
    const std::vector<std::string> paths = {"/AnnotatedECG/id",
                                            "/AnnotatedECG/controlVariable[0]/relatedObservation/value",
                                            "/AnnotatedECG/controlVariable[1]/relatedObservation/value",
                                            "/AnnotatedECG/controlVariable[2]/relatedObservation/value"};
    CAnnotatedECG brief;
    CTessark_IO briefIo(&brief);
    ASSERT_TRUE(briefIo.BriefReadXML(file.c_str(), paths)) << briefIo.GetLastError();
    CAnnotatedECG full;
    CTessark_IO fullIo(&full);
    ASSERT_TRUE(fullIo.ReadXML(file.c_str(), false, nullptr)) << fullIo.GetLastError();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/AnnotatedECG/id/@root", "1.2"},
        {"/AnnotatedECG/id/@xsi:type", "<missing>"},
        {"/AnnotatedECG/controlVariable[0]/relatedObservation/value/@xsi:type", "PQ"},
        {"/AnnotatedECG/controlVariable[0]/relatedObservation/value/@value", "46"},
        {"/AnnotatedECG/controlVariable[0]/relatedObservation/value/@unit", "a"},
        {"/AnnotatedECG/controlVariable[1]/relatedObservation/value/@xsi:type", "ST"},
        {"/AnnotatedECG/controlVariable[1]/relatedObservation/value", "none given"},
        {"/AnnotatedECG/controlVariable[2]/relatedObservation/value/@xsi:type", "PQ"},
        {"/AnnotatedECG/controlVariable[2]/relatedObservation/value/@value", "12"},
    };
    for (const auto& [path, value] : expected) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Get(full, path.c_str()), value) << "the full read";
        EXPECT_EQ(Get(brief, path.c_str()), value) << "the brief read";
    }
}

namespace {

struct ChildTextCase
{
    const char* what;
    std::string content; // of the site's address
    std::string text;    // the address as both reads give it
};

// A file whose site address has the content given, between other wanted elements that hold text in
// children, and a series with waveform digits.
std::string FileWithAddress(const std::string& content)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
           "<AnnotatedECG xmlns=\"urn:hl7-org:v3\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<id root=\"1.2\"/>\n<componentOf><timepointEvent>"
           "<reasonCode code=\"S\"><originalText>Scheduled</originalText> visit</reasonCode>"
           "<componentOf><subjectAssignment><subject><trialSubject><id extension=\"SBJ\"/>"
           "<subjectDemographicPerson><name><given>Jane</given>\n<family>Doe</family></name>"
           "</subjectDemographicPerson></trialSubject></subject>"
           "<componentOf><clinicalTrial><location><trialSite><id extension=\"SITE\"/>"
           "<location><name>North Clinic</name>\n<addr>" +
           content +
           "</addr></location></trialSite></location></clinicalTrial></componentOf>"
           "</subjectAssignment></componentOf></timepointEvent></componentOf>\n"
           "<component><series><effectiveTime><low value=\"20240305143015\"><x>&undefined;</x></low></effectiveTime>"
           "<component><sequenceSet><component><sequence><value><digits>1 2 &undefined; 3</digits></value>"
           "</sequence></component></sequenceSet></component></series></component>\n"
           "<controlVariable><relatedObservation><code code=\"MEDS\"/>"
           "<value xsi:type=\"ST\">none <b>given</b></value></relatedObservation></controlVariable>\n"
           "</AnnotatedECG>\n";
}

} // namespace

// A wanted element that holds text gets the text within its children that the tree does not know
// (an address's parts, a name's given and family names, a code's original text), piece by piece as
// the full read gives it, whatever markup the children hold. What lies inside an element that holds
// no text (a time's, waveform digits) is still never looked at: an undefined entity there fails the
// full read and not the brief one. In UTF-16, which the parser reads as it stands, the same.
TEST(CTessark_IO, BriefReadGivesAWantedElementTheTextOfItsChildren)
{
    const std::string site = std::string(Trial) + "/location/trialSite/location";
    const std::string address = site + "/addr";
    const std::vector<std::string> paths = {
        "/AnnotatedECG/id", "/AnnotatedECG/componentOf/timepointEvent/reasonCode", "SUBJECT_NAME",
        site + "/name", address, "/AnnotatedECG/component/series/effectiveTime/low",
        "/AnnotatedECG/controlVariable/relatedObservation/value"};
    const std::vector<std::pair<std::string, std::string>> others = {
        {"/AnnotatedECG/componentOf/timepointEvent/reasonCode", "Scheduled visit"},
        {"/AnnotatedECG/componentOf/timepointEvent/reasonCode/@code", "S"},
        {"SUBJECT_NAME", "Jane Doe"},
        {site + "/name", "North Clinic"},
        {"/AnnotatedECG/component/series/effectiveTime/low/@value", "20240305143015"},
        {"/AnnotatedECG/controlVariable/relatedObservation/value", "none given"},
    };
    const std::vector<ChildTextCase> cases = {
        {"parts", "<country>USA</country>\n<state>ZZ</state>\n<city>River City</city>", "USA ZZ River City"},
        {"text around parts", " 12 <streetName>Main</streetName>St. ", "12 Main St."},
        {"nested parts and blanks", "\n <part><x> deep </x>  tail </part>\n", "deep tail"},
        {"CDATA, references and a comment in a part", "<city><![CDATA[A<B]]> &amp; C<!-- not -->D</city>",
         "A<B & CD"},
        {"empty parts", "<country/><state></state><x a=\"1\" />Town<y\n/>", "Town"},
        {"a prefixed part", "<h:city xmlns:h=\"urn:x\">Ville</h:city>", "Ville"},
        {"parts named as wanted elements", "<id>X</id><value>Y</value><code>Z</code>", "X Y Z"},
        {"a part named as the address", "<addr>inner<addr>most</addr></addr> outer", "inner most outer"},
        {"digits in a part", "<digits>1 2 3</digits>", "1 2 3"},
        {"quotes and tag ends in a part's values", "<city a=\"x>y\" b='\"/addr>'>Z</city>", "Z"},
        {"no parts", "River City", "River City"},
    };
    ScratchPath file("child_text.xml");
    for (const ChildTextCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string document = FileWithAddress(c.content);
        // Without the content that fails the reads that look into it (the full read, and the
        // brief read of a file that is not in bytes of ASCII markup).
        std::string readable = document;
        for (std::size_t at; (at = readable.find("&undefined;")) != std::string::npos;)
            readable.erase(at, 11);
        std::u16string wide = u"\uFEFF";
        for (const char ch : readable)
            wide += static_cast<char16_t>(ch);
        wide.replace(wide.find(u"UTF-8"), 5, u"UTF-16");
        for (const bool utf16 : {false, true}) {
            SCOPED_TRACE(utf16 ? "UTF-16" : "UTF-8");
            std::ofstream out(file.str(), std::ios::binary | std::ios::trunc);
            if (utf16)
                out.write(reinterpret_cast<const char*>(wide.data()), static_cast<std::streamsize>(wide.size() * 2));
            else
                out << document;
            out.close();
            CAnnotatedECG brief;
            CTessark_IO briefIo(&brief);
            ASSERT_TRUE(briefIo.BriefReadXML(file.c_str(), paths)) << briefIo.GetLastError();
            EXPECT_EQ(Get(brief, address.c_str()), c.text);
            for (const auto& [path, value] : others)
                EXPECT_EQ(Get(brief, path.c_str()), value) << path;
        }
        std::ofstream(file.str(), std::ios::binary | std::ios::trunc) << readable;
        CAnnotatedECG full;
        CTessark_IO fullIo(&full);
        ASSERT_TRUE(fullIo.ReadXML(file.c_str())) << fullIo.GetLastError();
        EXPECT_EQ(Get(full, address.c_str()), c.text) << "the full read";
        for (const auto& [path, value] : others)
            EXPECT_EQ(Get(full, path.c_str()), value) << "the full read: " << path;
    }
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
    // The file is parsed up to the error while a wanted path is still missing.
    EXPECT_FALSE(io.BriefReadXML(malformed.c_str(), {"/AnnotatedECG/id", "/AnnotatedECG/text"}));
    EXPECT_EQ(io.GetLastError(), "Error during parsing: '" + malformed
                                     + "'\n Exception message is:\nexpected end of tag 'code'\n");
    // Once every wanted path was read, or when nothing is wanted, the read ends there.
    EXPECT_TRUE(io.BriefReadXML(malformed.c_str(), {"/AnnotatedECG/id"}));
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/id/@root"), "1.2.3");
    EXPECT_TRUE(io.BriefReadXML(malformed.c_str(), {}));
    EXPECT_FALSE(io.BriefReadXML(Data("entity_expansion.xml").c_str(), {"/AnnotatedECG/text"}));
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/text"), "");

    EXPECT_TRUE(io.BriefReadXML(Data("other_root.xml").c_str(), {"/AnnotatedECG", "/AnnotatedECG/id"}));
    EXPECT_TRUE(ecg.empty());

    CTessark_IO detached(nullptr);
    EXPECT_FALSE(detached.BriefReadXML(Data("full_aecg.xml").c_str(), {"/AnnotatedECG/id"}));
    EXPECT_EQ(detached.GetLastError(), "");
}

namespace {

const char* const WaveformDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- a comment may name <digits> -->\n"
    "<AnnotatedECG xmlns=\"urn:hl7-org:v3\" xmlns:h=\"urn:hl7-org:v3\">\n"
    "  <id root=\"1.2.3\"/>\n"
    "  <component><series><component><sequenceSet><component><sequence><value>"
    "<digits>1 2 3</digits></value></sequence></component></sequenceSet></component></series></component>\n"
    "  <x><component/></x><Component/>\n"
    "  <component><series><h:digits scale=\"a>b\">4 5 6</h:digits><digits/></series></component>\n"
    "  <text><![CDATA[<digits>]]> after <?pi <digits> ?>all</text>\n"
    "  <code code=\"93000\"/>\n"
    "</AnnotatedECG>\n";

const std::vector<std::string> WaveformPaths = {"/AnnotatedECG/text", "/AnnotatedECG/code", "/AnnotatedECG/x",
                                                "/AnnotatedECG/id"};

} // namespace

// The brief read lets the parser pass over the content of every element no wanted path leads
// into (waveform digits among them); the wanted texts, comments, CDATA and processing
// instructions naming digits included, read as before.
TEST(CTessark_IO, BriefReadPassesOverWaveformDigits)
{
    ScratchPath file("waveform.xml");
    std::ofstream(file.str(), std::ios::binary) << WaveformDocument;
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    CTessark_IO::BriefReadControl control;
    control.countedPath = "/AnnotatedECG/component";
    ASSERT_TRUE(io.BriefReadXML(file.c_str(), WaveformPaths, control)) << io.GetLastError();
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/text"), "<digits> after all");
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/code/@code"), "93000");
    EXPECT_EQ(control.rootName, "AnnotatedECG");
    EXPECT_EQ(control.counted, 2u) << "only the document element's own component children, named exactly";
    // The same paths without a counted path count nothing; with it again, the same.
    CTessark_IO::BriefReadControl uncounted;
    ASSERT_TRUE(io.BriefReadXML(file.c_str(), WaveformPaths, uncounted)) << io.GetLastError();
    EXPECT_EQ(uncounted.counted, 0u);
    ASSERT_TRUE(io.BriefReadXML(file.c_str(), WaveformPaths, control)) << io.GetLastError();
    EXPECT_EQ(control.counted, 2u);

    // What lies inside digits is never looked at, unless a path leads into them.
    std::string broken = WaveformDocument;
    broken.replace(broken.find("4 5 6"), 5, "4 &undefined; 6");
    std::ofstream(file.str(), std::ios::binary | std::ios::trunc) << broken;
    EXPECT_TRUE(io.BriefReadXML(file.c_str(), WaveformPaths)) << io.GetLastError();
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/code/@code"), "93000");
    EXPECT_FALSE(io.BriefReadXML(file.c_str(), {"/AnnotatedECG/code", "/AnnotatedECG/component[1]/series/digits"}));
    EXPECT_NE(io.GetLastError().find("undefined"), std::string::npos) << io.GetLastError();

    // In UTF-16 the digits are read as they stand, with the same result.
    std::u16string wide = u"\uFEFF";
    for (const char* c = WaveformDocument; *c; ++c)
        wide += static_cast<char16_t>(*c);
    const std::size_t declaration = wide.find(u"UTF-8");
    wide.replace(declaration, 5, u"UTF-16");
    std::ofstream(file.str(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(wide.data()), static_cast<std::streamsize>(wide.size() * 2));
    CTessark_IO::BriefReadControl wideControl;
    wideControl.countedPath = "/AnnotatedECG/component";
    ASSERT_TRUE(io.BriefReadXML(file.c_str(), WaveformPaths, wideControl)) << io.GetLastError();
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/text"), "<digits> after all");
    EXPECT_EQ(wideControl.counted, 2u);
}

// In UTF-7, "+ADw-" stands for '<': markup need not be '<' bytes, and a file declared so is read
// as it stands.
TEST(CTessark_IO, BriefReadOfAFileWhoseMarkupIsNotAsciiBytes)
{
    ScratchPath file("utf7.xml");
    std::ofstream(file.str(), std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-7\"?><AnnotatedECG><x>+ADw-/x+AD4-+ADw-id root=\"r\"/+AD4-"
           "+ADw-x+AD4-</x></AnnotatedECG>";
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    ASSERT_TRUE(io.ReadXML(file.c_str())) << io.GetLastError();
    ASSERT_EQ(Get(ecg, "/AnnotatedECG/id/@root"), "r") << "the parser reads this encoding";
    ASSERT_TRUE(io.BriefReadXML(file.c_str(), {"/AnnotatedECG/id"})) << io.GetLastError();
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/id/@root"), "r");
}

// Recognition needs only part of the answer: the read ends when the caller says it is settled,
// and a file that fails after its document element started still names that element.
TEST(CTessark_IO, BriefReadEndsWhenSettledAndNamesTheDocumentElement)
{
    ScratchPath file("settled.xml");
    const std::string document = WaveformDocument;
    // Cut inside the first series: the error lies after the identifier.
    std::ofstream(file.str(), std::ios::binary) << document.substr(0, document.find("<sequenceSet>"));
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    CTessark_IO::BriefReadControl control;
    // Asked only once a value was stored: the document element's fixed attributes store none.
    std::vector<bool> askedOnEmpty;
    control.settled = [&askedOnEmpty](CAnnotatedECG& read) {
        askedOnEmpty.push_back(read.empty());
        return !read.empty();
    };
    EXPECT_TRUE(io.BriefReadXML(file.c_str(), {"/AnnotatedECG", "/AnnotatedECG/id"}, control));
    EXPECT_EQ(Get(ecg, "/AnnotatedECG/id/@root"), "1.2.3");
    EXPECT_EQ(askedOnEmpty, std::vector<bool>{false});

    CTessark_IO::BriefReadControl unsettled;
    EXPECT_FALSE(io.BriefReadXML(file.c_str(), {"/AnnotatedECG", "/AnnotatedECG/id"}, unsettled));
    EXPECT_EQ(unsettled.rootName, "AnnotatedECG");
    EXPECT_EQ(io.GetLastError().rfind("Error during parsing: '" + file.str() + "'", 0), 0u);

    std::ofstream(file.str(), std::ios::binary | std::ios::trunc) << "<annotatedECG><id root=\"1\"/></annotatedECG>";
    CTessark_IO::BriefReadControl otherCase;
    EXPECT_TRUE(io.BriefReadXML(file.c_str(), {"/AnnotatedECG", "/AnnotatedECG/id"}, otherCase));
    EXPECT_TRUE(ecg.empty()) << "the full read would find nothing below this element";
    EXPECT_EQ(otherCase.rootName, "annotatedECG");
}

namespace {

struct PassOverCase
{
    const char* what;
    std::string body; // inside the document element
    bool read;        // whether the brief read succeeds
};

} // namespace

// Content that no wanted path leads into is followed only to find where it ends: nested
// elements of the same name, attribute values, comments, CDATA and processing instructions
// holding tags, prefixes and letter case must not end it early or late, and what is wanted
// after it, and the count of series, come out as from a read of everything.
TEST(CTessark_IO, BriefReadFindsTheEndOfContentItPassesOver)
{
    const std::vector<PassOverCase> cases = {
        {"same name nested", "<component><series><series><id root=\"inner\"/></series><component/></series></component>",
         true},
        {"tags in attribute values", "<component><series><a b=\"x>y\" c='</series>'>t</a><b /><c/></series></component>",
         true},
        {"tags in comments, CDATA and instructions",
         "<component><series><!-- </series> --><![CDATA[</series>]]><?pi </series>?><s></s></series></component>",
         true},
        {"prefix and letter case", "<h:component xmlns:h=\"urn:hl7-org:v3\"><h:Series><h:Series/></h:Series></h:component>",
         true},
        {"digits with an undefined entity", "<component><series><digits>1 &amp; &undefined; 2</digits></series></component>",
         true},
        {"empty tags with blanks and values", "<component><series><x a=\"1\" /><y a='2'/><z\n/><w></w></series></component>",
         true},
        {"quotes of the other kind and tag ends in values",
         "<component><series><a b=\"it's />\" c='say \"</series>\"'/><d e=\"<x>\"></d></series></component>", true},
        // Longer than the bytes looked through at once before a search is handed on.
        {"long values holding tags",
         "<component><series><a b=\"" + std::string(70, 'v') + "</series>" + std::string(50, 'v') + "\" c='" +
             std::string(200, 'w') + "<series>'/></series></component>",
         true},
        {"a lone '<' in passed-over text", "<component><series>a < b <<c/></series></component>", true},
        {"text holding quotes and tag ends",
         "<component><series><t>it's 2 > 1</t><u a=\"1\">\"x\" > y</u></series></component>", true},
        // Only the count of open elements tells the end: the passed-over element's own name, nested
        // in it, empty, or begun by longer names, must not end it early or late.
        {"the same name nested and empty",
         "<component><component><component/><Component></Component></component><component a=\"1\" /></component>",
         true},
        {"names that begin with the same name",
         "<component><componentOf><componentX a=\"1\"/></componentOf><component_></component_></component>", true},
        // A tag is passed over at its first '>' only when the quotes before it close every value.
        {"a '>' in a value after values of one kind",
         "<component><series><a b=\"1\" c=\"2>3\"/><d e='4' f='5>6'/></series></component>", true},
        {"a '>' in a value after values of both kinds",
         "<component><series><a b='x\"y' c='1>2'/><d e=\"it's\" f=\"a>b\" /></series></component>", true},
        // Passed-over markup is not checked: a mismatch there passes here and fails the full read.
        {"mismatched names inside", "<component><series><sequence></value></series></component>", true},
        {"blanks between an empty tag's '/' and '>'", "<component><series><x a=\"1\" / ><y\n/\t></series></component>",
         true},
        {"an element left open inside", "<component><series><sequence><value></sequence></series></component>", false},
        {"end tags that close too much", "<component><series></value></value></series></component>", false},
        {"digits left open", "<component><series><digits>1 2 3", false},
    };
    ScratchPath file("pass_over.xml");
    for (const PassOverCase& c : cases) {
        std::ofstream(file.str(), std::ios::binary | std::ios::trunc)
            << "<?xml version=\"1.0\"?>\n<AnnotatedECG>" << c.body << "<id root=\"outer\"/><component/></AnnotatedECG>\n";
        CAnnotatedECG ecg;
        CTessark_IO io(&ecg);
        CTessark_IO::BriefReadControl control;
        control.countedPath = "/AnnotatedECG/component";
        EXPECT_EQ(io.BriefReadXML(file.c_str(), {"/AnnotatedECG/id"}, control), c.read) << c.what << io.GetLastError();
        if (c.read) {
            EXPECT_EQ(Get(ecg, "/AnnotatedECG/id/@root"), "outer") << c.what;
            EXPECT_EQ(control.counted, 2u) << c.what;
        }
    }
}

namespace {

// A brief read of the file finds the id root "r" after the one component it passes over.
testing::AssertionResult BriefReadFindsRootOfR(const ScratchPath& file)
{
    CAnnotatedECG ecg;
    CTessark_IO io(&ecg);
    CTessark_IO::BriefReadControl control;
    control.countedPath = "/AnnotatedECG/component";
    if (!io.BriefReadXML(file.c_str(), {"/AnnotatedECG/id"}, control))
        return testing::AssertionFailure() << io.GetLastError();
    if (Get(ecg, "/AnnotatedECG/id/@root") != "r" || control.counted != 1u)
        return testing::AssertionFailure() << "root " << Get(ecg, "/AnnotatedECG/id/@root") << ", " << control.counted
                                           << " components";
    return testing::AssertionSuccess();
}

} // namespace

// The end tag of passed-over content may begin at the last byte of a piece the parser reads:
// the digits' length is moved over every place near the parser's piece size.
TEST(CTessark_IO, BriefReadPassesOverContentAcrossPieces)
{
    ScratchPath file("pieces.xml");
    const std::string head = "<AnnotatedECG><component><series><digits>";
    for (std::size_t length = 48 * 1024 - 160; length < 48 * 1024 + 160; ++length) {
        std::ofstream(file.str(), std::ios::binary | std::ios::trunc)
            << head << std::string(length, '7') << "</digits></series></component><id root=\"r\"/></AnnotatedECG>";
        ASSERT_TRUE(BriefReadFindsRootOfR(file)) << length;
    }
}

// Passed-over markup (values holding quotes of the other kind and tag ends, an empty tag, a
// comment, a long value, the passed-over element's own name nested in it) may be cut by a piece
// the parser reads anywhere: its place is moved over the point where the first piece ends.
TEST(CTessark_IO, BriefReadPassesOverMarkupAcrossPieces)
{
    ScratchPath file("markup_pieces.xml");
    const std::string head = "<AnnotatedECG><component><series><digits>";
    const std::string markup = "</digits><annotation><code code=\"A>B\" codeSystem='x\"y'/><value xsi:type=\"PQ\" value=\"" +
                               std::string(70, '1') + "\" unit=\"ms\" /><!-- \"</series> --><text>it's</text>" +
                               "<?pi </series>?></annotation><component a=\"1\"><component/></component>";
    for (std::size_t length = 16 * 1024 - 280; length < 16 * 1024 + 20; ++length) {
        std::ofstream(file.str(), std::ios::binary | std::ios::trunc)
            << head << std::string(length - head.size(), '7') << markup
            << "</series></component><id root=\"r\"/></AnnotatedECG>";
        ASSERT_TRUE(BriefReadFindsRootOfR(file)) << length;
    }
}

namespace {

struct ValueLimitCase
{
    const char* what;
    std::string body; // inside an element whose content a brief read passes over
    bool refused;
};

// Values of the limit and one byte longer, alone and beside others.
std::vector<ValueLimitCase> ValuesAroundTheLimit(std::size_t limit)
{
    return {
        {"a value of the limit", "<x a=\"" + std::string(limit, 'v') + "\"/>", false},
        {"a value one byte longer", "<x a='" + std::string(limit + 1, 'v') + "'/>", true},
        {"a value one byte longer after a short one",
         "<x b=\"1\" a=\"" + std::string(limit + 1, 'v') + "\">t</x>", true},
        {"values longer than the limit only together",
         "<x a=\"" + std::string(limit / 2 + 8, 'v') + "\" b=\"" + std::string(limit / 2 + 8, 'v') + "\"/>", false},
    };
}

} // namespace

// The limit on attribute values follows the markup as the parser reads it, in a full read and
// in a brief one that passes over the content: quotes in text, comments and instructions open no
// value, a tag end or quote of the other kind inside a value does not close it, and a value of
// the limit passes where one byte more is refused.
TEST(CTessark_IO, AttributeValueLimitFollowsTheMarkup)
{
    constexpr std::size_t limit = 1 << 20;
    const std::string refusal = "An attribute value of the file is longer than 1048576 bytes";
    std::vector<ValueLimitCase> cases = ValuesAroundTheLimit(limit);
    cases.insert(cases.end(), {
        {"after quotes of the other kind and tag ends in values",
         "<a b=\"it's >\" c='say \"x\" />'/><x a=\"" + std::string(limit + 1, 'v') + "\"/>", true},
        {"a long value holding tag ends and quotes of the other kind",
         "<x a=\"" + std::string(limit / 2, '>') + std::string(limit / 2, '\'') + "v\"/>", true},
        {"quotes in text, comments and instructions",
         "<t>it's</t><!-- ' \" --><?pi \" ?><d>" + std::string(limit + 10, '7') + "</d><t>'\"</t>", false},
    });
    ScratchPath file("value_limit.xml");
    for (const auto& c : cases) {
        std::ofstream(file.str(), std::ios::binary | std::ios::trunc)
            << "<?xml version=\"1.0\"?>\n<AnnotatedECG><component><series>" << c.body
            << "</series></component><id root=\"outer\"/></AnnotatedECG>\n";
        {
            CAnnotatedECG ecg;
            CTessark_IO io(&ecg);
            EXPECT_EQ(io.BriefReadXML(file.c_str(), {"/AnnotatedECG/id"}), !c.refused) << c.what;
            EXPECT_EQ(io.GetLastError().find(refusal) != std::string::npos, c.refused) << c.what << io.GetLastError();
        }
        CAnnotatedECG ecg;
        CTessark_IO io(&ecg);
        io.ReadXML(file.c_str(), false);
        EXPECT_EQ(io.GetLastError().find(refusal) != std::string::npos, c.refused) << c.what << io.GetLastError();
    }
}

// A file refused while the parser takes its first bytes (a value longer than the limit in its first
// piece) leaves nothing of the parse behind, on each road a read takes: a pool that refuses
// thousands of files does not grow with them.
TEST(CSecureSAX2Reader, AFileRefusedInItsFirstBytesLeavesNothingBehind)
{
    constexpr std::size_t limit = 100;
    ScratchPath file("refused_at_once.xml");
    std::ofstream(file.str(), std::ios::binary) << "<AnnotatedECG a=\"" << std::string(limit + 1, 'v') << "\"/>";
    struct Road
    {
        const char* what;
        std::function<void(CSecureSAX2Reader&)> set;
        std::function<bool()> finished;
    };
    const Road roads[] = {
        {"a full read", [](CSecureSAX2Reader&) {}, {}},
        {"a read that ends when it has what it wants", [](CSecureSAX2Reader&) {}, [] { return false; }},
        {"a brief read",
         [](CSecureSAX2Reader& reader) {
             reader.ReadContentOnlyOf(std::make_shared<const std::unordered_set<std::string>>(
                 std::unordered_set<std::string>{"annotatedecg"}));
         },
         {}},
        {"a read through a filter",
         [](CSecureSAX2Reader& reader) { reader.FilterBytesWith([](char*, std::size_t length) { return length; }); },
         {}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        const auto refuse = [&] {
            CSecureSAX2Reader reader;
            road.set(reader);
            reader.LimitAttributeValues(limit);
            try {
                reader.ParseFile(file.c_str(), road.finished);
                ADD_FAILURE() << "the file was read";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("longer than 100 bytes"), std::string::npos) << e.what();
            }
        };
        // The first parses settle what the parser keeps for all.
        refuse();
        refuse();
        constexpr int count = 500;
        const std::uint64_t before = ZEVO::Core::GetHeapBytesInUse();
        for (int i = 0; i < count; ++i)
            refuse();
        const std::uint64_t after = ZEVO::Core::GetHeapBytesInUse();
        // Some bytes may be the heap's own; a refusal that lost the parser's copies of the file's
        // name (about 100 bytes here) would leave them all.
        EXPECT_LT(static_cast<double>(after) - static_cast<double>(before), 16.0 * count);
    }
}

// With a limit shorter than the pieces a file is read in, a passed-over tag that ends within its
// piece is still measured value by value wherever one of its values could be longer than the limit.
TEST(CSecureSAX2Reader, ValueLimitShorterThanAPieceHoldsForContentPassedOver)
{
    constexpr std::size_t limit = 100;
    ScratchPath file("short_limit.xml");
    for (const ValueLimitCase& c : ValuesAroundTheLimit(limit)) {
        std::ofstream(file.str(), std::ios::binary | std::ios::trunc)
            << "<AnnotatedECG><component><series>" << c.body << "</series></component><id root=\"r\"/></AnnotatedECG>";
        CSecureSAX2Reader reader;
        reader.ReadContentOnlyOf(std::make_shared<const std::unordered_set<std::string>>(
            std::unordered_set<std::string>{"annotatedecg", "id"}));
        reader.LimitAttributeValues(limit);
        std::string error;
        try {
            reader.ParseFile(file.c_str());
        } catch (const std::runtime_error& e) {
            error = e.what();
        } catch (...) {
            error = "another failure";
        }
        EXPECT_EQ(error.find("An attribute value of the file is longer than 100 bytes") != std::string::npos, c.refused)
            << c.what << ": " << error;
        EXPECT_EQ(error.empty(), !c.refused) << c.what << ": " << error;
    }
}
