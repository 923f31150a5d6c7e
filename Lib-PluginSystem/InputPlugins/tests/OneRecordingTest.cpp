// The XML formats whose element may stand anywhere in its file (the four vendors' and the maker's):
// a file that holds the format's element more than once (an empty one before or after the real one,
// one nested in it, a header-only one before it, two recordings) is refused as a whole, with the
// reason, by recognition, by the header read and by the load of a stub, and never read as a mix of
// the two.

#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/InputPlugins/tests/CFilesOfTheReadersTest.h"
#include "Lib-PluginSystem/CInputFileManager.h"
#include "Lib-PluginSystem/CKernel.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFiles.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/tests/MuseFixture.h"
#include "ecgmodel/CECGDocument.h"
#include "ecgmodel/CECGManager.h"
#include "ecgmodel/RecognitionNotes.h"
#include "tools/ecgdump/EcgDump.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Where a text's root element starts: after its declaration, document type and comments.
std::size_t RootStart(const std::string& text)
{
    std::size_t root = text.find('<');
    while (root != std::string::npos && root + 1 < text.size() && (text[root + 1] == '?' || text[root + 1] == '!'))
        root = text.find('<', text.find('>', root));
    if (root == std::string::npos)
        throw std::runtime_error("no root element");
    return root;
}

std::string Prolog(const std::string& text)
{
    return text.substr(0, RootStart(text));
}

// The root element, without the line ends after it.
std::string Root(const std::string& text)
{
    std::string body = text.substr(RootStart(text));
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == ' '))
        body.pop_back();
    return body;
}

// The text with inner placed right after its root element's start tag.
std::string Nested(const std::string& text, const std::string& inner)
{
    const std::size_t end = text.find('>', RootStart(text));
    return text.substr(0, end + 1) + inner + text.substr(end + 1);
}

std::string Export(const std::string& prolog, const std::string& body)
{
    return prolog + "<Export>" + body + "</Export>\n";
}

// A reader's format, two files of it (one recording each), the names its element is written with
// (an empty one of each is placed beside the recording) and a header-only element of it: a
// patient DECOY-1 with one statement and no waveform.
struct Format
{
    std::string name;
    std::string first;
    std::string second;
    std::vector<std::string> elements;
    std::string refusalNames; // the format's element as the refusal names it
    std::string decoy;
};

// One file of a table case, and whether the second element lies within what recognition reads:
// the maker's reader settles its recognition at the first of each element it needs.
struct Case
{
    std::string what;
    std::string text;
    bool withinRecognition;
};

std::vector<Case> CasesOf(const Format& format)
{
    const std::string first = ReaderTests::ReadText(format.first);
    const std::string second = ReaderTests::ReadText(format.second);
    if (first.empty() || second.empty())
        throw std::runtime_error("a file of " + format.name + " is missing");
    std::vector<Case> cases;
    for (const std::string& element : format.elements) {
        cases.push_back({"an empty " + element + " before", Export(Prolog(first), "<" + element + "/>" + Root(first)), true});
        cases.push_back({"an empty " + element + " after",
                         Export(Prolog(first), Root(first) + "<" + element + "></" + element + ">"), false});
        cases.push_back({"an empty " + element + " nested", Nested(first, "<" + element + "/>"), true});
    }
    cases.push_back({"a header-only decoy before", Export(Prolog(first), format.decoy + Root(first)), true});
    cases.push_back({"two recordings", Export(Prolog(first), Root(first) + Root(second)), false});
    cases.push_back({"two recordings, the other first", Export(Prolog(second), Root(second) + Root(first)), false});
    return cases;
}

// The reason a road of a read refused the file with; what it made of it when it did not.
std::string Refusal(const std::function<std::unique_ptr<ZEVO::CECGDocument>()>& read)
{
    try {
        const std::unique_ptr<ZEVO::CECGDocument> document = read();
        std::string leads;
        for (const auto& ecg : *document)
            leads += " " + std::to_string(ecg ? ecg->size() : 0);
        return "read: " + std::to_string(document->size()) + " ECGs (leads:" + leads + ")";
    } catch (const std::exception& e) {
        return e.what();
    }
}

class OneRecording : public ZEVO::InputPlugins::Tests::CFilesOfTheReadersTest
{
};

} // namespace

TEST_F(OneRecording, AFileHoldingTheFormatsElementTwiceIsRefusedOnEveryRoad)
{
    const std::string plugins = INPUT_PLUGINS_DIR;
    const std::string muse = m_files.Write("muse_8lead.xml", ZEVO::Prevane::Tests::MuseXml());
    const std::string mortaraDecoy =
        "<ECG ACQUISITION_TIME=\"20010101000000\"><SOURCE TYPE=\"RESTING\"/><SITE ID=\"1\"/><SUBJECT ID=\"DECOY-1\" "
        "LAST_NAME=\"DECOY\" FIRST_NAME=\"JOHN\"/><AUTOMATIC_INTERPRETATION><STATEMENT STATEMENT_NUMBER=\"1\" "
        "TEXT=\"Decoy statement\"/></AUTOMATIC_INTERPRETATION></ECG>";
    const std::vector<Format> formats = {
        {"Vandry_103_104", plugins + "/Vandry/tests/data/sierra_104_base64.xml",
         plugins + "/Vandry/tests/data/sierra_103_base64.xml", {"restingecgdata"}, "restingecgdata",
         "<restingecgdata><documentinfo><documenttype>SierraECG</documenttype><documentversion>1.04</documentversion>"
         "</documentinfo><patient><generalpatientdata><patientid>DECOY-1</patientid><name><lastname>DECOY</lastname>"
         "<firstname>JOHN</firstname></name></generalpatientdata></patient><interpretations><interpretation>"
         "<statement><statementcode>AMI</statementcode><leftstatement>Decoy statement</leftstatement></statement>"
         "</interpretation></interpretations></restingecgdata>"},
        {"Prevane", MUSE_MEDIAN_FILE, muse, {"RestingECG"}, "RestingECG",
         "<RestingECG><PatientDemographics><PatientID>DECOY-1</PatientID><PatientLastName>DECOY</PatientLastName>"
         "<PatientFirstName>JOHN</PatientFirstName></PatientDemographics><TestDemographics><AcquisitionDate>01-01-2001"
         "</AcquisitionDate></TestDemographics><Diagnosis><Modality>RESTING</Modality><DiagnosisStatement><StmtText>"
         "Decoy statement</StmtText></DiagnosisStatement></Diagnosis></RestingECG>"},
        {"Tolveen", plugins + "/Tolveen/tests/data/resting_12lead_500hz.xml",
         plugins + "/Tolveen/tests/data/resting_wrapped_base64.xml", {"ECG", "HOLTER_ECG"}, "ECG or HOLTER_ECG",
         mortaraDecoy},
        // A resting and a Holter recording, whose channels differ in their rate as well.
        {"Tolveen", plugins + "/Tolveen/tests/data/resting_12lead_500hz.xml",
         plugins + "/Tolveen/tests/data/holter_3lead_200hz.xml", {}, "ECG or HOLTER_ECG", mortaraDecoy},
        {"Corthane", plugins + "/Corthane/tests/data/cardiosoft_resting_12lead_500hz.xml",
         plugins + "/Corthane/tests/data/cardiosoft_strip_and_full_disclosure.xml", {"CardiologyXML"}, "CardiologyXML",
         "<CardiologyXML><ObservationType>RestECG</ObservationType><ObservationDateTime><Year>2001</Year>"
         "</ObservationDateTime><PatientInfo><PID>DECOY-1</PID><Name><FamilyName>DECOY</FamilyName></Name>"
         "</PatientInfo><Interpretation><Diagnosis><DiagnosisText>Decoy statement</DiagnosisText></Diagnosis>"
         "</Interpretation></CardiologyXML>"},
        {"Xorlan", plugins + "/Xorlan/tests/data/text_two_leads.xml",
         plugins + "/Xorlan/tests/data/base64_twelve_leads.xml", {"PLAXEN_ECG"}, "PLAXEN_ECG",
         "<PLAXEN_ECG version=\"2.1\"><FILE_NAME value=\"decoy.tif\"/><PATIENT ID=\"DECOY-1\" INITIALS=\"JD\"/>"
         "</PLAXEN_ECG>"},
    };
    const auto& readers = ZEVO::PluginSystem::CKernel::Instance()->GetInputFileManager()->GetReaders();
    int made = 0;
    for (const Format& format : formats) {
        const auto found = readers.find(format.name);
        ASSERT_NE(found, readers.end()) << format.name;
        ZEVO::CECGManager& reader = *found->second;
        // The recording alone reads.
        std::ostringstream alone;
        ASSERT_TRUE(ZEVO::Tools::DumpFile(format.first, alone)) << alone.str();
        for (const Case& c : CasesOf(format)) {
            const std::string path = m_files.Write("case" + std::to_string(++made) + ".xml", c.text);
            SCOPED_TRACE(format.name + ", " + c.what + ": " + path);
            const std::string reason =
                "'" + path + "' holds 2 " + format.refusalNames + " elements; a file is read when it holds one";
            // Recognition reads the whole file, but for the maker's reader, which stops where it has seen
            // the three elements it needs; its header read reads the rest.
            ZEVO::RecognitionNotes::ClearRefusals();
            const bool recognised = reader.CanOpenFile(path);
            if (format.name != "Xorlan" || c.withinRecognition) {
                EXPECT_FALSE(recognised);
                EXPECT_EQ(ZEVO::RecognitionNotes::TakeRefusal(path).value_or("no reason"), reason);
            } else {
                EXPECT_TRUE(recognised) << "the second PLAXEN_ECG lies beyond what recognition reads";
            }
            // The header read of the file, as when it took the name of a recognised file since.
            EXPECT_EQ(Refusal([&] { return reader.CreateDocument(path, {}); }), reason);
            // The load of a stub of the file.
            EXPECT_EQ(Refusal([&] {
                          std::unique_ptr<ZEVO::CECGDocument> stub = reader.CreateDocumentStub(path, 1);
                          stub->LoadECGs();
                          return stub;
                      }),
                      reason);
            // The dump tool, through the kernel and the pool, as the suite opens a file.
            std::ostringstream dump;
            EXPECT_FALSE(ZEVO::Tools::DumpFile(path, dump));
            EXPECT_EQ(dump.str(), "FILE " + path + "\nERROR " + reason + "\n");
        }
    }
}
