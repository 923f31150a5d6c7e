/*
 * Imports the same annotated ECG file twice, once with every deferred annotation built as tags and
 * once with the flat form allowed, and demands equal results. XML text goes to a scratch file, is
 * read with a store that records the annotations, and is then imported set by set into text,
 * followed by the captured log lines. Comparing that one string covers the model and the log
 * together. The counts of recorded and flat-read annotations show which road was really taken, so
 * a shape that quietly changes roads fails even where the texts agree.
 */
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelAnnotationImport.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/CAnnotationComponentStore.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/tests/AnnotationSetText.h"
#include "Lib-PluginSystem/tests/CLogCapture.h"
#include "core/CLogger.h"
#include "core/TempFiles.h"
#include "ecgmodel/CECG.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CTessark_IO.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace ZEVO;
using namespace ZEVO::Harnel;

namespace {

// The folder is made on the first call and shared by all later ones. The same name gives the same
// path each time, so a test that reuses a name overwrites its earlier file.
std::string FlatScratch(const std::string& name)
{
    static const ZEVO::Core::CTempFolder folder("harnelflat");
    return folder.File(name);
}

// What one road made of every annotation set of a file: the sets as text, then every log line.
struct FlatRoadOutcome
{
    // A file that cannot be read leaves "not read: " and the reader's error here in place of the
    // sets, so both roads must also fail alike.
    std::string text;
    // Annotations the read recorded, and those of them imported from the flat form.
    std::size_t recorded = 0;
    std::size_t readFlat = 0;
};

// Imports the sets of one series and then, by recursion, those of the series derived from it,
// adding everything to the one outcome. Each series gets its own ECG and its own start time, so a
// derived series is never measured against its parent's start.
void ImportSetsOfSeries(CSeries& series, CTagSubtreeStore& store, bool readFlat,
                        const VocabularyManagement::CCodeSystemCollection& codes, FlatRoadOutcome& outcome)
{
    // 500 Hz, 200 units per mV; lead II starts 20 samples after lead I.
    CECG ecg;
    ecg.AddChannel(CLeadID(LeadSpecification::I, ""), 200, 500, 0);
    // 20 samples at 500 Hz are 40 ms. If both leads began together, a position counted from the
    // wrong lead's start would look right.
    ecg.AddChannel(CLeadID(LeadSpecification::II, ""), 200, 500, 0)->m_startOffset = 20;
    CFdaDateTime start;
    try {
        start = CFdaDateTime(series.effectiveTime.low.value.c_str());
    } catch (const std::exception&) {
        // A series without a readable start: its absolute times stay unset.
    }
    const VocabularyManagement::CCodeSystemCollection none;
    for (unsigned k = 0; k < series.subjectOf.GetCount(); ++k) {
        CECGAnnotationSet set;
        // Counted ahead of the import, so the figure is what the read left in the store, whatever
        // the import does with it.
        outcome.recorded += store.Count(series.subjectOf[k].annotationSet);
        // The import answers how many recorded annotations it took from the flat form; the sum
        // must stay 0 when readFlat is false.
        outcome.readFlat += ImportAnnotations(ecg, series.subjectOf[k].annotationSet, set, start, codes, none,
                                              nullptr, &store, readFlat);
        // The heading is written for a set without annotations too, so a set missing on one road
        // shows as a difference.
        outcome.text += "set:\n" + HarnelTest::SetText(set);
    }
    // The same store goes down with the recursion, because one read recorded the annotations of
    // the whole document in it.
    for (unsigned d = 0; d < series.derivation.GetCount(); ++d)
        ImportSetsOfSeries(series.derivation[d].derivedSeries, store, readFlat, codes, outcome);
}

// The file read as the reader reads it, its deferred annotations each imported from the flat
// form where it takes them (readFlat) or built as tags.
FlatRoadOutcome ImportByRoad(const std::string& path, bool readFlat)
{
    // The logger and its capture are in place before the file is read, so that lines logged by the
    // read are compared along with those of the import.
    Logging::CLogger logger{"PluginSystem"};
    CLogCapture capture(logger);
    InputPlugins::SetPluginLogger(&logger);
    FlatRoadOutcome outcome;
    CAnnotatedECG document;
    CTessark_IO io(&document, nullptr);
    CAnnotationComponentStore store;
    // Must come before ReadXML, which records the annotations in the store as it reads. The store
    // is needed again after the read, when the import fetches them, so it lives as long as the
    // document.
    io.SetSubtreeStore(&store);
    if (!io.ReadXML(path.c_str(), false, nullptr)) {
        outcome.text = "not read: " + io.GetLastError() + "\n";
    } else {
        // Only these two codes have an entry. The cases use codes with and without one, and both
        // roads must treat each kind alike.
        const auto codes = HarnelTest::Vocabulary(HarnelTest::MdcSystem, {{"MDC_ECG_WAVC_PWAVE", "P wave"},
                                                                          {"MDC_ECG_BEAT_NORMAL", "Normal beat"}});
        for (unsigned c = 0; c < document.component.GetCount(); ++c)
            ImportSetsOfSeries(document.component[c].series, store, readFlat, codes, outcome);
    }
    // The plugin logger points to a local object, so it is taken back before that object goes out
    // of scope.
    InputPlugins::SetPluginLogger(nullptr);
    // The level is part of the text, so the same message logged as a warning on one road and as an
    // error on the other is a difference. The lines follow all the sets: their order among
    // themselves is compared, but not which set they came with.
    for (const CLogCapture::Record& record : capture.Records)
        outcome.text += "log " + std::to_string(record.level) + ": " + record.message + "\n";
    return outcome;
}

// Both roads over one file: the same sets and log; answers what the flat road took.
FlatRoadOutcome ExpectBothRoadsAgree(const std::string& path)
{
    // Each call reads the file afresh into its own document and store, so nothing the first import
    // did can reach the second.
    const FlatRoadOutcome tags = ImportByRoad(path, false);
    const FlatRoadOutcome flat = ImportByRoad(path, true);
    // Guards the comparison itself: if the tag road took flat annotations, the flat form would be
    // compared with itself.
    EXPECT_EQ(tags.readFlat, 0u);
    // The read does not know which road follows, so it must record the same number both times.
    EXPECT_EQ(flat.recorded, tags.recorded);
    EXPECT_EQ(flat.text, tags.text);
    return flat;
}

// Wraps the content in a file with one series, one set and one component. The store therefore
// records a single annotation entry, and a case's flat count is either 0 or 1.
std::string FlatCaseFile(const std::string& content)
{
    // The prefix hl7 stands for the same namespace as the default one, and alt for the same as
    // xsi. The cases with these prefixes are thus well-formed and differ from the plain ones in
    // spelling only. The low value of effectiveTime is the start against which absolute times are
    // measured.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<AnnotatedECG xmlns=\"urn:hl7-org:v3\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:hl7=\"urn:hl7-org:v3\" xmlns:alt=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
           "<component><series><code code=\"RHYTHM\" codeSystem=\"2.16.840.1.113883.5.4\"/>\n"
           "<effectiveTime><low value=\"20261214090000.000\"/><high value=\"20261214090010.000\"/></effectiveTime>\n"
           "<subjectOf><annotationSet>\n"
           "<component>" +
           content +
           "</component>\n"
           "</annotationSet></subjectOf>\n"
           "</series></component>\n"
           "</AnnotatedECG>\n";
}

const std::string FlatWave = "<code code=\"MDC_ECG_WAVC\" codeSystem=\"2.16.840.1.113883.6.24\"/>";
// Names a code that ImportByRoad's vocabulary holds, unlike MDC_ECG_WAVC above.
const std::string FlatPWave =
    "<value xsi:type=\"CE\" code=\"MDC_ECG_WAVC_PWAVE\" codeSystem=\"2.16.840.1.113883.6.24\"/>";
const std::string FlatRegionCode = "<code code=\"ROIPS\" codeSystem=\"2.16.840.1.113883.5.4\"/>";

// The value is pasted in as ready XML and may be empty, as for a boundary that only names a lead.
std::string FlatBoundary(const std::string& code, const std::string& value)
{
    return "<component><boundary><code code=\"" + code + "\" codeSystem=\"2.16.840.1.113883.5.4\"/>" + value +
           "</boundary></component>";
}

// Takes any number of boundaries joined into one string; the region's code comes ahead of them.
std::string FlatSupport(const std::string& boundaries)
{
    return "<support><supportingROI classCode=\"ROIBND\">" + FlatRegionCode + boundaries + "</supportingROI></support>";
}

// With the series starting at 09:00:00.000, these times lie 100 ms and 220 ms after the start,
// which is 50 and 110 samples at 500 Hz.
const std::string FlatTimes = FlatBoundary("TIME_ABSOLUTE", "<value xsi:type=\"IVL_TS\"><low value=\"20261214090000.100\"/>"
                                                            "<high value=\"20261214090000.220\"/></value>");
const std::string FlatLeadII = FlatBoundary("MDC_ECG_LEAD_II", "");

// Builds a chain of beat annotations, each holding the next in its component, with one P wave
// innermost. The depth is one more than the argument: FlatNested(101) nests 102 annotations. The
// elements opened by the first loop are closed by the last, so both must run the same number of
// times.
std::string FlatNested(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<annotation>" + FlatWave + "<value xsi:type=\"CE\" code=\"MDC_ECG_BEAT_NORMAL\"/><component>";
    text += "<annotation>" + FlatWave + FlatPWave + FlatSupport(FlatTimes) + "</annotation>";
    for (int i = 0; i < levels; ++i)
        text += "</component></annotation>";
    return text;
}

} // namespace

// Every shape the flat form takes gives the model and the log the tag tree gives, and every shape
// it must not map is left to the tag tree (the table says which road each takes).
TEST(HarnelFlatAnnotation, EachShapeGivesWhatTheTagTreeGives)
{
    struct Case
    {
        const char* name;
        std::string content;
        // The road the case must take. False does not mean that the import fails: the annotation
        // is then built as tags and the texts must still agree.
        bool flat;
    };
    // Left open on purpose: each case that starts with it adds its own rest and the closing tag.
    const std::string wave = "<annotation>" + FlatWave + FlatPWave;
    // Refused are unknown, prefixed or differently cased names, a second code, value, support or
    // bound, stray text, entities, CDATA, comments, bytes beyond ASCII and carriage returns.
    // Blanks need care, since XML turns a tab or newline inside an attribute into a space. The
    // long values put one at characters 1, 8, 9, 17 and 24, which are the first and last places of
    // blocks of eight. Nested annotations do not add to the count, so even the deepest chain
    // expects 1.
    const std::vector<Case> cases = {
        {"synthesized wave", wave + FlatSupport(FlatTimes + FlatLeadII) + "</annotation>", true},
        {"measurement", "<annotation><code code=\"MDC_ECG_HEART_RATE\" codeSystem=\"2.16.840.1.113883.6.24\" "
                        "codeSystemName=\"MDC\"/><value xsi:type=\"PQ\" value=\"72\" unit=\"bpm\"/></annotation>",
         true},
        {"statement with nested ones and blanks",
         "\n <annotation>\n\t<code code=\"MDC_ECG_INTERPRETATION\"/><value xsi:type=\"ST\">  Sinus\trhythm \n </value>\n"
         "<component sequenceNumber=\"1\"><annotation><code code=\"MDC_ECG_INTERPRETATION_STATEMENT\"/>"
         "<value xsi:type=\"ST\">Normal</value></annotation></component>\n</annotation>\n",
         true},
        {"empty statement", "<annotation><code code=\"X\"/><value xsi:type=\"ST\"/></annotation>", true},
        {"blank statement", "<annotation><code code=\"X\"/><value xsi:type=\"ST\"> \n </value></annotation>", true},
        {"open interval ends", wave + FlatSupport(FlatBoundary("TIME_RELATIVE", "<value xsi:type=\"IVL_PQ\"><low "
                                                                               "value=\"100\" unit=\"ms\"/><high/></value>")) +
                                   "</annotation>",
         true},
        {"empty values", wave + FlatSupport(FlatBoundary("TIME_RELATIVE", "<value xsi:type='IVL_PQ'><low value=''/>"
                                                                         "<high value='' unit=''/></value>")) +
                             "</annotation>",
         true},
        {"numbers and times that do not parse",
         wave + FlatSupport(FlatBoundary("TIME_RELATIVE", "<value xsi:type=\"IVL_PQ\"><low value=\"7x\"/><high "
                                                          "value=\"9\" unit=\"furlong\"/></value>") +
                            FlatBoundary("TIME_ABSOLUTE", "<value xsi:type=\"IVL_TS\"><low value=\"2026121409xx\"/></value>")) +
             "</annotation>",
         true},
        {"point times", wave + FlatSupport(FlatBoundary("TIME_RELATIVE", "<value xsi:type=\"PQ\" value=\"0.5\" unit=\"s\"/>") +
                                           FlatBoundary("TIME_ABSOLUTE", "<value xsi:type=\"TS\" value=\"20261214090001\"/>")) +
                            "</annotation>",
         true},
        {"blanks around values", "<annotation><code\ncode=\" MDC_ECG_WAVC\t\" codeSystem = '2.16.840.1.113883.6.24\n'/>"
                                 "<value xsi:type=\"CE\" code=\"\tMDC_ECG_WAVC_PWAVE \"/>" +
                                     FlatSupport(FlatBoundary("TIME_RELATIVE", "<value xsi:type=\"IVL_PQ\"><low value=\" 100 "
                                                                               "\" unit=\" ms\"/></value>")) +
                                     "</annotation>",
         true},
        {"blanks at each place of long values",
         "<annotation><code code=\"abcdefgh\tijklmnop\" codeSystem=\"abcdefg\n\" displayName=\"\nabcdefghijklmno\"/>"
         "<value xsi:type=\"PQ\" value=\"1234567890123456\t\" unit=\"abcdefghijklmnopqrstuvw\n\"/></annotation>",
         true},
        {"quotes of the other kind in values and blanks in end tags",
         "<annotation><code code='MDC\"WAVC\"' displayName=\"P wave's onset and its offset\"></code >"
         "<value xsi:type='PQ' value=\"'1'\" unit='\"'></value\n\t></annotation\n>",
         true},
        {"levels", "<annotation><code code=\"MDC_ECG_AMPL_R\"/><value xsi:type=\"PQ\" value=\"1.2\" unit=\"mV\"/>"
                   "<component><annotation><code code=\"MDC_ECG_WAVP_RPEAK\"/>" +
                       FlatSupport(FlatBoundary("MDC_ECG_LEAD_II", "<value xsi:type=\"PQ\" value=\"0.5\" unit=\"mV\"/>") +
                                   FlatBoundary("TIME_RELATIVE", "<value xsi:type=\"PQ\" value=\"40\"/>")) +
                       "</annotation></component><component><annotation><code code=\"MDC_ECG_WAVP_SPEAK\"/>" +
                       FlatSupport(FlatBoundary("MDC_ECG_LEAD_I", "<value xsi:type=\"PQ\" value=\"5\" unit=\"V\"/>") +
                                   FlatBoundary("MDC_ECG_LEAD_V9", "<value xsi:type=\"PQ\" value=\"x\" unit=\"kg\"/>")) +
                       "</annotation></component></annotation>",
         true},
        {"empty annotation", "<annotation/>", true},
        {"no annotation", "\n", true},
        {"empty and untyped values", "<annotation>" + FlatWave + "<value/><component><annotation><code code=\"A\"/>"
                                                                  "<value></value></annotation></component></annotation>",
         true},
        {"coded value naming only its system", "<annotation><code code=\"A\"/><value xsi:type=\"CE\" "
                                               "codeSystemName=\"MDC\"/></annotation>",
         true},
        {"coded value empty", "<annotation><code code=\"A\"/><value xsi:type=\"CE\" code=\" \"/></annotation>", true},
        {"fixed attributes", "<annotation classCode=\"OBS\" moodCode=\"EVN\">" + FlatWave + FlatPWave +
                                 "<support typeCode=\"SPRT\"><supportingROI moodCode=\"EVN\">"
                                 "<component typeCode=\"COMP\"><boundary classCode=\"OBS\"><code code=\"MDC_ECG_LEAD_I\"/>"
                                 "</boundary></component></supportingROI></support></annotation>",
         true},
        {"empty boundary and region", wave + "<support><supportingROI><component/><component><boundary/></component>"
                                             "</supportingROI></support></annotation>",
         true},
        {"nested past the import's limit", FlatNested(101), true},
        {"unknown element", "<annotation><id root=\"1\"/>" + FlatWave + FlatPWave + "</annotation>", false},
        {"text element", "<annotation><text>note</text>" + FlatWave + FlatPWave + "</annotation>", false},
        {"unknown element in a value", "<annotation>" + FlatWave + "<value xsi:type=\"PQ\" value=\"1\"><x/></value></annotation>",
         false},
        {"unknown attribute", "<annotation><code code=\"A\" foo=\"1\"/></annotation>", false},
        {"unknown attribute on the region's code",
         wave + "<support><supportingROI><code code=\"ROIPS\" codeSystemNames=\"HL7\"/>" + FlatLeadII +
             "</supportingROI></support></annotation>",
         false},
        {"attribute in other letter case", "<annotation><code CODE=\"A\"/></annotation>", false},
        {"inclusive bound", wave + FlatSupport(FlatBoundary("TIME_RELATIVE", "<value xsi:type=\"IVL_PQ\"><low value=\"1\" "
                                                                             "inclusive=\"true\"/></value>")) +
                                "</annotation>",
         false},
        {"doubled code", "<annotation>" + FlatWave + "<code displayName=\"Wave\"/>" + FlatPWave + "</annotation>", false},
        {"doubled value", wave + "<value xsi:type=\"PQ\" value=\"1\"/></annotation>", false},
        {"doubled support", wave + FlatSupport(FlatTimes) + FlatSupport(FlatLeadII) + "</annotation>", false},
        {"doubled annotation", "<annotation><code code=\"A\"/></annotation><annotation><code code=\"B\"/></annotation>",
         false},
        {"doubled boundary", wave + "<support><supportingROI><component><boundary><code code=\"MDC_ECG_LEAD_I\"/>"
                                    "</boundary><boundary><code code=\"MDC_ECG_LEAD_II\"/></boundary></component>"
                                    "</supportingROI></support></annotation>",
         false},
        {"doubled interval bound", wave + FlatSupport(FlatBoundary("TIME_RELATIVE", "<value xsi:type=\"IVL_PQ\"><low "
                                                                                    "value=\"1\"/><low value=\"2\"/></value>")) +
                                       "</annotation>",
         false},
        {"text in an annotation", "<annotation>note" + FlatWave + "</annotation>", false},
        {"text in a code", "<annotation><code code=\"A\">B</code></annotation>", false},
        {"text in a coded value", "<annotation><code code=\"A\"/><value xsi:type=\"CE\">B</value></annotation>", false},
        {"text in the component", "x<annotation><code code=\"A\"/></annotation>", false},
        {"element in a statement", "<annotation><code code=\"A\"/><value xsi:type=\"ST\">a<b/>c</value></annotation>",
         false},
        {"entity", "<annotation><code code=\"A&amp;B\"/></annotation>", false},
        {"CDATA", "<annotation><code code=\"A\"/><value xsi:type=\"ST\"><![CDATA[x]]></value></annotation>", false},
        {"comment", "<annotation><!-- x --><code code=\"A\"/></annotation>", false},
        {"UTF-8 text", "<annotation><code code=\"A\"/><value xsi:type=\"ST\">Sinusrhythmus \xc3\xa4</value></annotation>",
         false},
        {"prefixed element", "<annotation><hl7:code code=\"A\"/></annotation>", false},
        {"prefixed attribute", "<annotation><code hl7:code=\"A\"/></annotation>", false},
        {"prefixed type", "<annotation><code code=\"A\"/><value xsi:type=\"hl7:PQ\" value=\"1\"/></annotation>", false},
        {"type under another prefix", "<annotation><code code=\"A\"/><value alt:type=\"PQ\" value=\"1\"/></annotation>",
         false},
        {"type in lower case", "<annotation><code code=\"A\"/><value xsi:type=\"pq\" value=\"1\"/></annotation>", false},
        {"type with a blank", "<annotation><code code=\"A\"/><value xsi:type=\" PQ\" value=\"1\"/></annotation>", false},
        {"other type", "<annotation><code code=\"A\"/><value xsi:type=\"CV\" code=\"B\"/></annotation>", false},
        {"unknown time type", wave + FlatSupport(FlatBoundary("TIME_RELATIVE", "<value xsi:type=\"IVL_INT\"><low "
                                                                               "value=\"1\"/></value>")) +
                                  "</annotation>",
         false},
        {"untyped value with attributes", "<annotation><code code=\"A\"/><value value=\"3\"/></annotation>", false},
        {"untyped value with children", "<annotation><code code=\"A\"/><value><low value=\"3\"/></value></annotation>",
         false},
        {"type on a code", "<annotation><code xsi:type=\"CE\" code=\"A\"/></annotation>", false},
        {"carriage return", "<annotation><code code=\"A\"/>\r\n</annotation>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = FlatScratch("flat_annotation.xml");
        // Binary mode keeps line ends as written. A text mode that writes "\r\n" for "\n" would
        // put carriage returns into the cases with line breaks, and those go to the tag tree. The
        // unnamed stream closes at the end of the statement, so the file is complete before it is
        // read.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << FlatCaseFile(c.content);
        // Checks both things at once: the call compares the two roads, and its flat count tells
        // whether the case took the road the table names.
        EXPECT_EQ(ExpectBothRoadsAgree(path).readFlat, c.flat ? 1u : 0u);
        std::filesystem::remove(path);
    }
}

// The project's annotated files, the public example among them, and a synthesized recording give
// the same through both roads; the synthesized annotations all take the flat one.
TEST(HarnelFlatAnnotation, RealFilesGiveWhatTheTagTreeGives)
{
    std::vector<std::string> paths = {std::string(SOURCE_DIR) + "/testdata/hl7-example-aecg.xml",
                                      std::string(SOURCE_DIR) + "/hl7model/tests/data/full_aecg.xml",
                                      std::string(SOURCE_DIR) + "/hl7model/tests/data/full_annotated_ecg.xml"};
    // Takes only files directly in the folder, and only those whose extension is exactly .xml in
    // lower case. The order of the entries is unspecified, which does not matter as each file is
    // compared on its own.
    for (const auto& entry : std::filesystem::directory_iterator(TEST_DATA_DIR))
        if (entry.path().extension() == ".xml")
            paths.push_back(entry.path().string());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // The flat count is not checked here, since these files may hold shapes that belong to the
        // tag tree; only agreement is demanded.
        ExpectBothRoadsAgree(path);
    }
    Tools::SynthOptions options;
    // Two minutes of signal must yield more than the 100 recorded annotations asked for below.
    options.seconds = 120.0;
    std::ostringstream synthetic;
    Tools::WriteSyntheticAecg(options, synthetic);
    const std::string text = synthetic.str();
    const std::string path = FlatScratch("flat_synthesized.xml");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    const FlatRoadOutcome synthesized = ExpectBothRoadsAgree(path);
    // Without this bound the next check would also pass for a file with no recorded annotations,
    // as 0 equals 0.
    EXPECT_GT(synthesized.recorded, 100u);
    // A single annotation left to the tag tree fails here, though its text would agree: what the
    // synthesizer writes must stay within the shapes the flat form takes.
    EXPECT_EQ(synthesized.readFlat, synthesized.recorded);
    std::filesystem::remove(path);
}
