#include "Lib-PluginSystem/InputPlugins/Frame/tests/PluginRecordCapture.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderChecks.h"
#include "Lib-PluginSystem/InputPlugins/Frame/tests/ReaderTestFolder.h"
#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFile.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/CPhilipsSierraECGManager.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/CVandryDocument.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/CVandryECG.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/VandryModule.h"
#include "core/HeldMemory.h"
#include "core/LogLevel.h"
#include "core/MemoryBudget.h"
#include "core/tests/MemoryLimitedRun.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"
#include "xli/MainsNotchFilter.h"
#include "xli/Mirtel.h"
#include "tools/ecgdump/EcgDump.h"
#include "xli/tests/XliTestEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

using namespace ZEVO;
using ZEVO::Vandry::CPhilipsSierraECGManager;

namespace {

std::string Fixture(const std::string& name)
{
    return std::string(TEST_DATA_DIR) + "/" + name;
}

std::string RealFile()
{
    return std::string(SHARED_TEST_DATA_DIR) + "/sierra-1.03-example.xml";
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The annotations of a set in pre-order, one line each: depth, label, onset, lead, text.
std::vector<std::string> Lines(const CECGAnnotationSet& set)
{
    std::vector<std::string> lines;
    for (auto it = set.begin(); it != set.end(); ++it) {
        const CECGAnnotation& a = **it;
        std::ostringstream line;
        line << std::string(2 * static_cast<std::size_t>(CECGAnnotationSet::depth(it)), ' ') << a.m_id.m_label;
        if (!std::isnan(a.x1))
            line << " @" << a.x1;
        if (a.m_lead.m_code != LeadSpecification::LEAD_NOT_PRESENT)
            line << " " << a.m_lead.m_label;
        if (!a.m_text.empty())
            line << " \"" << a.m_text << "\"";
        lines.push_back(line.str());
    }
    return lines;
}

using VandryReader = ReaderTests::CReaderTestFolder<CPhilipsSierraECGManager, &Vandry::SetVandryFolder>;

TEST_F(VandryReader, RecognisesSierraFilesOfBothVersionsAndEncodings)
{
    const std::string good = ReadText(Fixture("sierra_104_base64.xml"));
    struct Case {
        const char* name;
        std::string path;
        bool recognised;
        const char* warning; // null: no WARNING record; otherwise its beginning
    };
    const Case cases[] = {
        {"1.04, UTF-8", Fixture("sierra_104_base64.xml"), true, nullptr},
        {"1.04, UTF-16 with byte-order mark", Fixture("sierra_104_utf16_xli.xml"), true, nullptr},
        {"1.03, document type in lower case", Fixture("sierra_103_base64.xml"), true, nullptr},
        {"the real 1.03 file", RealFile(), true, nullptr},
        {"version 1.02", Fixture("sierra_version_102.xml"), false, ""},
        {"version with a trailing blank", Fixture("sierra_version_with_blank.xml"), false, ""},
        {"header only, no parsedwaveforms", Fixture("sierra_no_parsedwaveforms.xml"), false, ""},
        {"root of another name around restingecgdata",
         Write("wrapped.xml", "<export>" + good.substr(good.find("<restingecgdata")) + "</export>"), true, nullptr},
        {"not well-formed", Fixture("sierra_not_well_formed.xml"), false, "Error during parsing: '"},
        {"DOCTYPE with an external entity", Fixture("sierra_doctype_external_entity.xml"), false, "Error during parsing: '"},
        {"missing file", m_files.Path() + "/none.xml", false, ""},
    };
    for (const Case& c : cases) {
        CPluginRecordCapture capture;
        EXPECT_EQ(m_manager.CanOpenFile(c.path), c.recognised) << c.name;
        const std::vector<std::string> warnings = capture.Messages(Logging::WARNING);
        if (!c.warning) {
            EXPECT_TRUE(warnings.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << c.name;
        if (std::string(c.warning).empty() && c.path.find("none.xml") == std::string::npos)
            EXPECT_EQ(warnings[0], "") << c.name;
        else
            EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << c.name << ": " << warnings[0];
        if (std::string(c.warning) == "Error during parsing: '") {
            EXPECT_NE(warnings[0].find("'" + c.path + "'"), std::string::npos) << c.name;
        }
    }
}

TEST(VandryLead, MapsTheTwelveLabelsExactlyAndKeepsOthersAsLeadC1)
{
    EXPECT_EQ(Vandry::VandryLead("aVR").m_code, LeadSpecification::AVR);
    EXPECT_EQ(Vandry::VandryLead("V6").m_code, LeadSpecification::V6);
    for (const char* label : {"avr", "v1", "V2R", "ii"}) {
        const CLeadID lead = Vandry::VandryLead(label);
        EXPECT_EQ(lead.m_code, LeadSpecification::C1) << label;
        EXPECT_EQ(lead.m_label, label);
    }
}

TEST_F(VandryReader, ReadsTheHeaderOfA104FileFromItsUserDefinedFields)
{
    auto document = m_manager.CreateDocument(Fixture("sierra_104_base64.xml"), {});
    CAnnotatedECG& h = document->m_annotatedECG;
    using namespace TESSARK;
    EXPECT_EQ(document->m_formatName, "Vandry_103_104");
    EXPECT_EQ(document->m_expectedECGs, 1);
    EXPECT_EQ(document->size(), 0u) << "the waveforms wait for LoadECGs";
    EXPECT_EQ(Waveform::GetRecordingStartDateTime(h, "%Y%m%d%H%M%S", 0, ""), "20240305143015");
    EXPECT_EQ(Waveform::GetRecordingEndDateTime(h, "%Y%m%d%H%M%S", 0, ""), "20240305143015");
    EXPECT_EQ(h.id.root.c_str(), std::string("ecg-104.xml")) << "only the first .xml, in any case, goes";
    EXPECT_EQ(Subject::GetLastName(h, "?"), "Doe");
    EXPECT_EQ(Subject::GetFirstName(h, "?"), "Jane");
    EXPECT_EQ(Subject::GetId(h, "?"), "SUBJ-104") << "the user-defined field before the patient id";
    EXPECT_EQ(Subject::GetOID(h, "?"), "2.16.840.1.113883.3.999");
    EXPECT_EQ(Subject::GetDob(h, "%Y%m%d", "?"), "19600721");
    EXPECT_EQ(Subject::GetAge(h, "?"), "63");
    EXPECT_EQ(Subject::GetAgeUnit(h, "?"), "a");
    EXPECT_EQ(Subject::GetGender(h, "?"), "Female");
    EXPECT_EQ(Subject::GetRaceCode(h, "?"), "W");
    EXPECT_EQ(Subject::GetRaceCodeSystem(h, "?"), "1.3.46.670589.32");
    EXPECT_EQ(Subject::GetRaceDisplayName(h, "?"), "White");
    EXPECT_EQ(Site::GetId(h, "?"), "SITE-7");
    EXPECT_EQ(Site::GetName(h, "?"), "North Clinic") << "1.04 takes the facility name";
    EXPECT_EQ(Visit::GetCode(h, "?"), "VISIT-2") << "the empty VisitID is passed over";
    EXPECT_EQ(Visit::GetCodeSystem(h, "?"), "2.16.840.1.113883.3.999");
    EXPECT_EQ(Visit::GetCodeSystemName(h, "?"), "Acme");
    EXPECT_EQ(Investigator::GetId(h, "?"), "INV-9");
    EXPECT_EQ(Study::GetId(h, "?"), "STUDY-X");
    EXPECT_EQ(Study::GetOID(h, "?"), "2.16.840.1.113883.3.999");
}

TEST_F(VandryReader, TakesTheFixedElementsWhenNoUserDefinedFieldHoldsTheItem)
{
    // 1.03: SITE, USUBJID and Investigator as user-defined fields, the visit from the order and
    // the site name from its second place; 1.04 without any user-defined field.
    auto v103 = m_manager.CreateDocument(Fixture("sierra_103_base64.xml"), {});
    CAnnotatedECG& a = v103->m_annotatedECG;
    using namespace TESSARK;
    EXPECT_EQ(Subject::GetId(a, "?"), "U-55");
    EXPECT_EQ(Subject::GetMiddleName(a, "?"), "?") << "an empty middle name";
    EXPECT_EQ(Subject::GetOID(a, "?"), "?") << "no OID";
    EXPECT_EQ(Site::GetId(a, "?"), "S-2");
    EXPECT_EQ(Site::GetName(a, "?"), "East Wing");
    EXPECT_EQ(Visit::GetCode(a, "?"), "E-103");
    EXPECT_EQ(Investigator::GetId(a, "?"), "Dr Who");

    auto v104 = m_manager.CreateDocument(Fixture("sierra_104_no_userdefines.xml"), {});
    CAnnotatedECG& b = v104->m_annotatedECG;
    EXPECT_EQ(Subject::GetId(b, "?"), "PAT-1");
    EXPECT_EQ(Visit::GetCode(b, "?"), "ENC-1");
    EXPECT_EQ(Site::GetId(b, "?"), "?");
    EXPECT_EQ(Study::GetId(b, "?"), "?");
}

TEST_F(VandryReader, ReadsLeadsOffsetAndNotchFilterFromBase64)
{
    // Stored lead l, sample k: 100 (l + 1) + 3k - 7 (k mod 3); 1.03 subtracts the offset 10 and
    // has no acsetting, 1.04 filters 50 Hz mains.
    const auto stored = [](int l) {
        std::vector<short> s;
        for (int k = 0; k < 4; ++k)
            s.push_back(static_cast<short>(100 * (l + 1) + 3 * k - (k % 3) * 7));
        return s;
    };
    MainsNotchFilter notch;
    notch.Init(50, 500);
    const auto v103 = Load(Fixture("sierra_103_base64.xml"));
    const auto v104 = Load(Fixture("sierra_104_base64.xml"));
    const char* labels[] = {"I", "II", "III"};
    ASSERT_EQ(v103->at(0)->size(), 3u);
    ASSERT_EQ(v104->at(0)->size(), 3u);
    for (int l = 0; l < 3; ++l) {
        std::vector<short> offset = stored(l);
        for (auto& s : offset)
            s = static_cast<short>(s - 10);
        const CDataChannel<short>& a = *v103->at(0)->GetChannel(l);
        EXPECT_EQ(a.m_samples, offset) << l;
        EXPECT_EQ(a.m_lead.m_label, labels[l]);
        EXPECT_EQ(a.m_resolution, 200) << "5 uV per unit";
        EXPECT_EQ(a.m_sampleRate, 500u);
        std::vector<short> filtered = stored(l);
        notch.Apply(filtered.data(), 4);
        EXPECT_EQ(v104->at(0)->GetChannel(l)->m_samples, filtered) << l;
    }
    EXPECT_EQ(v103->at(0)->m_text, "None");
}

TEST_F(VandryReader, Utf16With104XliMatchesTheReal103File)
{
    // The same XLI stream in both files; the 1.04 file also filters 60 Hz mains.
    const auto real = Load(RealFile());
    const auto utf16 = Load(Fixture("sierra_104_utf16_xli.xml"));
    ASSERT_EQ(real->at(0)->size(), 12u);
    ASSERT_EQ(utf16->at(0)->size(), 12u);
    MainsNotchFilter notch;
    notch.Init(60, 500);
    const char* labels[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
    for (unsigned l = 0; l < 12; ++l) {
        std::vector<short> expected = real->at(0)->GetChannel(l)->m_samples;
        ASSERT_EQ(expected.size(), 5500u);
        notch.Apply(expected.data(), 5500);
        EXPECT_EQ(utf16->at(0)->GetChannel(l)->m_samples, expected) << labels[l];
        EXPECT_EQ(utf16->at(0)->GetChannel(l)->m_lead.m_label, labels[l]);
    }
}

TEST_F(VandryReader, CompressFlagTrueOnlyInItsOwnCaseMeansXli)
{
    // "true" in lower case is not XLI: the stream is then read as plain samples, too few for 12
    // leads of 5,500, and the reader says so.
    EXPECT_EQ(LoadError(Fixture("sierra_103_xli_lowercase_true.xml")),
              "The waveform data holds 12070 samples, fewer than 12 leads of 5500 samples.");
}

// The recording's items of the header are read with the header, so that the pages show them
// before the recording is read, and again with the recording.
TEST_F(VandryReader, WritesTheEcgItemsOfTheHeader)
{
    const auto document = m_manager.CreateDocument(Fixture("sierra_104_base64.xml"), {});
    CAnnotatedECG& h = document->m_annotatedECG;
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "after the load" : "before the load");
        if (loaded)
            document->LoadECGs();
        ASSERT_EQ(document->size(), loaded ? 1u : 0u);
        EXPECT_EQ(std::string(h.text.text), "Baseline ECG");
        EXPECT_EQ(std::string(h.reasonCode.code), "ROUTINE");
        EXPECT_EQ(std::string(h.reasonCode.codeSystem), "2.16.840.1.113883.3.999");
        EXPECT_EQ(std::string(h.reasonCode.codeSystemName), "Acme");
        auto& event = h.componentOf.timepointEvent;
        ASSERT_EQ(event.reasonCode.GetCount(), 1u);
        EXPECT_EQ(std::string(event.reasonCode[0].code), "SCHEDULED");
        EXPECT_EQ(std::string(event.performer.studyEventPerformer.id.extension), "TECH-3");
        EXPECT_EQ(std::string(event.performer.studyEventPerformer.id.root), "2.16.840.1.113883.3.999");
        auto& point = h.definition.relativeTimepoint;
        EXPECT_EQ(std::string(point.code.code), "TP-0H");
        EXPECT_EQ(std::string(point.componentOf.pauseQuantity.value), "-2.5");
        EXPECT_EQ(std::string(point.componentOf.pauseQuantity.unit), "h");
        EXPECT_EQ(std::string(point.componentOf.protocolTimepointEvent.component.referenceEvent.code.code), "DOSE-1");
        EXPECT_EQ(TESSARK::Study::GetProtocolId(h, "?"), "PROT-1");
        EXPECT_EQ(TESSARK::Study::GetProtocolOID(h, "?"), "2.16.840.1.113883.3.999");
    }

    CSeries& series = *document->at(0)->m_series;
    auto& author = series.author.seriesAuthor;
    EXPECT_EQ(std::string(author.manufacturedSeriesDevice.manufacturerModelName.text), "PageWriter");
    EXPECT_EQ(author.manufacturedSeriesDevice.softwareName.text,
              "PageWriter TC50 measurementVersion:MV4 criteriaVersion:CV2");
    EXPECT_EQ(std::string(author.manufacturerOrganization.name.text), "Philips Medical Systems");
    EXPECT_EQ(std::string(author.id.extension), "M-42");
    EXPECT_EQ(TESSARK::Waveform::Annotation::GetAuthorDeviceModelName(h, 0, 0, "?"), "PageWriter");
    EXPECT_EQ(TESSARK::Waveform::Annotation::GetAuthorDeviceManufacturer(h, 0, 0, "?"), "Philips Medical Systems");
    EXPECT_EQ(std::string(series.secondaryPerformer[0].seriesPerformer.id.extension), "OP-5");

    // Low pass, high pass, notch: codes, the frequency in Hz and the notch's description.
    ASSERT_EQ(series.controlVariable.GetCount(), 3u);
    const auto component = [&](unsigned v, unsigned c) -> CControlVariable& {
        return series.controlVariable[v].controlVariable.component[c].controlVariable;
    };
    EXPECT_EQ(std::string(series.controlVariable[0].controlVariable.code.code), "MDC_ECG_CTL_VBL_ATTR_FILTER_LOW_PASS");
    EXPECT_EQ(std::string(series.controlVariable[0].controlVariable.code.displayName), "Low Pass Filter");
    EXPECT_EQ(std::string(component(0, 0).code.code), "MDC_ECG_CTL_VBL_ATTR_FILTER_CUTOFF_FREQ");
    EXPECT_EQ(component(0, 0).value.GetType(), "PQ");
    EXPECT_EQ(std::string(component(0, 0).value.quantity.value), "150");
    EXPECT_EQ(std::string(component(0, 0).value.quantity.unit), "Hz");
    EXPECT_EQ(std::string(component(1, 0).value.quantity.value), "0.05");
    EXPECT_EQ(std::string(component(2, 0).code.displayName), "Notch Frequency");
    EXPECT_EQ(std::string(component(2, 0).value.quantity.value), "50");
    EXPECT_EQ(std::string(component(2, 1).code.code), "MDC_ECG_CTL_VBL_ATTR_FILTER_DESCRIPTION");
    EXPECT_EQ(component(2, 1).value.GetType(), "ST");
    EXPECT_EQ(std::string(component(2, 1).value.text.text), "Adaptive");
}

TEST_F(VandryReader, SplitsThe103BandwidthAndKeepsTheNotchDescriptionWithoutFrequency)
{
    const auto document = Load(Fixture("sierra_103_base64.xml"));
    CSeries& series = *document->at(0)->m_series;
    ASSERT_EQ(series.controlVariable.GetCount(), 3u);
    EXPECT_EQ(std::string(series.controlVariable[0].controlVariable.component[0].controlVariable.value.quantity.value),
              "150");
    EXPECT_EQ(std::string(series.controlVariable[1].controlVariable.component[0].controlVariable.value.quantity.value),
              "0.05");
    auto& notch = series.controlVariable[2].controlVariable;
    ASSERT_EQ(notch.component.GetCount(), 1u);
    EXPECT_EQ(std::string(notch.component[0].controlVariable.value.text.text), "Adaptive");
    EXPECT_EQ(std::string(document->m_annotatedECG.reasonCode.code), "Chest pain") << "the order's reason";
}

TEST(VandryRelativeTime, TakesTheNumberCharactersAndTheFirstUnitFound)
{
    const std::pair<std::string, std::pair<std::string, std::string>> cases[] = {
        {"-2.5 hrs", {"-2.5", "h"}}, {"1 hour", {"1", ""}},     {"3 days", {"3", "d"}},
        {"10min", {"10", "min"}},    {"2 yrs 3 mo", {"23", "a"}}, {"+30 sec", {"+30", "s"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Vandry::RelativeTimeValue(text), expected) << text;
}

TEST_F(VandryReader, FilesMeasurementsAndStatementsOfBothVersions)
{
    const auto v104 = Load(Fixture("sierra_104_base64.xml"));
    CECGAnnotationSet& set = *v104->at(0)->m_annotationSets.at(0);
    EXPECT_EQ(std::string(set.m_annotationSet->activityTime.value), "20240305143100");
    EXPECT_EQ(Lines(set), (std::vector<std::string>{
                              "Measurements", "  HR \"75\"", "  RR \"800\"", "  PR \"160\"", "  QRS \"90\"",
                              "  QT \"380\"", "  QTcB \"410\"", "Interpretations",
                              "  Interpretation Statement \"(22) SINUS RHYTHM, , \"",
                              "  Interpretation Statement \"(105) Normal ECG, no change, \""}));

    const auto v103 = Load(Fixture("sierra_103_base64.xml"));
    CECGAnnotationSet& old = *v103->at(0)->m_annotationSets.at(0);
    EXPECT_EQ(std::string(old.m_annotationSet->activityTime.value), "202311300806");
    EXPECT_EQ(Lines(old), (std::vector<std::string>{"Measurements", "  HR \"60\"", "  PR \"150\"", "  QRS \"100\"",
                                                   "  QT \"400\"", "  QTcB \"420\"", "Interpretations",
                                                   "  Interpretation Statement \"() Sinus rhythm, , \""}));
}

TEST_F(VandryReader, BuildsRepresentativeBeatsWithTheirFiducialPoints)
{
    // 1.04: positions in ms at 500 Hz. Beat I: Q 100 ms = 50; P onset 50 - 20; S offset 50 + 10;
    // T offset 50 + 30; P offset 30 + 5; T onset 25. Beat III has Q onset 0: only Q and T onset.
    // Global: Q onsets 0, 50, 52 give 50; QT 380 ms, PR 160 ms, QRS 90 ms from there.
    const auto v104 = Load(Fixture("sierra_104_base64.xml"));
    ASSERT_EQ(v104->at(0)->m_medians.size(), 1u);
    const CMedianECG& median = *v104->at(0)->m_medians[0];
    EXPECT_FLOAT_EQ(median.m_rrInterval, 800.0f);
    ASSERT_EQ(median.size(), 3u);
    EXPECT_EQ(median.GetChannel(1)->m_samples, (std::vector<short>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(median.GetChannel(1)->m_resolution, 200);
    EXPECT_EQ(Lines(*median.m_annotationSets.at(0)),
              (std::vector<std::string>{"Q onset @50 I", "P onset @30 I", "S offset @60 I", "T offset @80 I",
                                        "P offset @35 I", "T onset @25 I", "Q onset @52 II", "P onset @32 II",
                                        "S offset @62 II", "T offset @82 II", "P offset @37 II", "T onset @25 II",
                                        "Q onset @0 III", "T onset @25 III", "Q onset @50", "T offset @240",
                                        "P onset @-30", "S offset @95"}));
    EXPECT_EQ(std::string(median.m_series->author.seriesAuthor.manufacturedSeriesDevice.manufacturerModelName.text), "PageWriter");

    // 1.03: attributes stored as they are, in the alphabetical order of their names; a T offset
    // that is no number is lost alone; half the rhythm scale without a resolution.
    const auto v103 = Load(Fixture("sierra_103_base64.xml"));
    const CMedianECG& old = *v103->at(0)->m_medians.at(0);
    EXPECT_FLOAT_EQ(old.m_rrInterval, 1000.0f);
    EXPECT_EQ(old.GetChannel(0)->m_resolution, 400);
    EXPECT_EQ(old.GetChannel(2)->m_lead.m_label, "V2R");
    const std::vector<std::string> lines = Lines(*old.m_annotationSets.at(0));
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"P offset @50 I", "P onset @10 I", "S offset @160 I", "Q onset @80 I",
                                        "T offset @300 I", "T onset @200 I"}));
    EXPECT_EQ(std::vector<std::string>(lines.end() - 7, lines.end()),
              (std::vector<std::string>{"S offset @160 V2R", "Q onset @82 V2R", "T onset @200 V2R", "Q onset @81",
                                        "T offset @281", "P onset @6", "S offset @131"}));
}

TEST_F(VandryReader, HeartRateZeroLeavesTheRRIntervalUnset)
{
    const auto document = Load(Fixture("sierra_104_heartrate_zero.xml"));
    EXPECT_FLOAT_EQ(document->at(0)->m_medians.at(0)->m_rrInterval, 0.0f);
}

TEST_F(VandryReader, BrokenFilesGiveTheReadersErrorOrAnEcgWithoutLeadsAndAWarning)
{
    struct Case {
        const char* file;
        const char* error;   // null: the file loads
        const char* warning; // null: no WARNING while loading
    };
    const Case cases[] = {
        {"sierra_bad_base64.xml", "The waveform data is not valid Base64.", nullptr},
        {"sierra_short_data.xml", "The waveform data holds 11 samples, fewer than 3 leads of 4 samples.", nullptr},
        {"sierra_bad_samplingrate_text.xml",
         "bad cast: the text 'fast' of //restingecgdata/dataacquisition/signalcharacteristics/samplingrate is not a "
         "number",
         nullptr},
        {"sierra_bad_samplingrate_zero.xml", "SampleRate cannot be 0", nullptr},
        {"sierra_bad_resolution_zero.xml", "Scale cannot be 0", nullptr},
        {"sierra_bad_acsetting_text.xml",
         "bad cast: the text '60Hz' of //restingecgdata/dataacquisition/signalcharacteristics/acsetting is not a "
         "number",
         nullptr},
        {"sierra_few_labels.xml", nullptr, "The lead labels 'I II' name fewer than 3 leads; the ECG has no rhythm leads."},
        {"sierra_no_channels.xml", nullptr, "The waveform declares 0 leads of 4 samples; the ECG has no rhythm leads."},
        {"sierra_xli_broken_chunk.xml", nullptr,
         "Cannot decompress the XLI waveform data (lead 4: the chunk holds an LZW code that cannot occur); the ECG "
         "has no rhythm leads."},
    };
    for (const Case& c : cases) {
        CPluginRecordCapture capture;
        auto document = m_manager.CreateDocument(Fixture(c.file), {});
        ASSERT_EQ(document->m_expectedECGs, 1) << c.file;
        if (c.error) {
            try {
                document->LoadECGs();
                ADD_FAILURE() << c.file << " loaded";
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), c.error) << c.file;
            }
            EXPECT_EQ(document->size(), 0u) << c.file << ": no half-built ECG";
        } else {
            document->LoadECGs();
            ASSERT_EQ(document->size(), 1u) << c.file;
            EXPECT_EQ(document->at(0)->size(), 0u) << c.file;
            EXPECT_FALSE(document->at(0)->m_annotationSets.empty()) << c.file << ": the rest is still read";
        }
        const std::vector<std::string> warnings = capture.Messages(Logging::WARNING);
        if (c.warning)
            EXPECT_EQ(warnings, std::vector<std::string>{c.warning}) << c.file;
        else
            EXPECT_TRUE(warnings.empty()) << c.file;
    }
}

TEST_F(VandryReader, FileWithoutDurationExpectsNoEcgAndUnparsableFileIsRefused)
{
    CPluginRecordCapture capture;
    auto noDuration = m_manager.CreateDocument(Fixture("sierra_missing_duration.xml"), {});
    EXPECT_EQ(noDuration->m_expectedECGs, 0);
    EXPECT_EQ(capture.Messages(Logging::WARNING),
              std::vector<std::string>{"No rhythm recording is read from '" + Fixture("sierra_missing_duration.xml") +
                                       "': no duration or sampling rate"})
        << "the user learns why there is no ECG";
    noDuration->LoadECGs();
    EXPECT_TRUE(noDuration->empty());
    EXPECT_EQ(TESSARK::Subject::GetLastName(noDuration->m_annotatedECG, "?"), "Doe") << "the rest of the header stays";

    try {
        m_manager.CreateDocument(Fixture("sierra_not_well_formed.xml"), {});
        ADD_FAILURE() << "a file that is not well-formed opened";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot parse document: ", 0), 0u) << e.what();
    }

    // A stub that expects an ECG of a file that no longer parses: the ECG says why.
    auto stub = m_manager.CreateDocumentStub(Fixture("sierra_not_well_formed.xml"), 1);
    stub->LoadECGs();
    ASSERT_EQ(stub->size(), 1u);
    EXPECT_EQ(stub->at(0)->m_text.rfind("Cannot parse document: ", 0), 0u) << stub->at(0)->m_text;
    EXPECT_TRUE(stub->at(0)->empty());
}

TEST_F(VandryReader, StubLoadsOnceAndTheIniFileCorrectsTheHeaderAfterEachRead)
{
    Write("Vandry.ini", "[FIXED-INPUT]\n/AnnotatedECG/code/@code=FIXED\n[SPECIAL-INPUT]\n"
                        "/AnnotatedECG/text=//restingecgdata/reportinfo/reportformat/waveformformat/mainwaveformformat\n");
    auto document = m_manager.CreateDocument(Fixture("sierra_104_base64.xml"), {});
    EXPECT_EQ(std::string(document->m_annotatedECG.code.code), "FIXED");
    EXPECT_EQ(std::string(document->m_annotatedECG.text.text), "I II III");

    auto stub = m_manager.CreateDocumentStub(Fixture("sierra_104_base64.xml"), 1);
    EXPECT_TRUE(stub->m_annotatedECG.empty()) << "a stub does not open its file";
    stub->LoadECGs();
    stub->LoadECGs();
    EXPECT_EQ(stub->size(), 1u);
    // The ECG wrote its description, then the INI file's SPECIAL-INPUT line replaced it.
    EXPECT_EQ(std::string(stub->m_annotatedECG.text.text), "I II III");
    EXPECT_EQ(std::string(stub->m_annotatedECG.code.code), "FIXED");
}

TEST_F(VandryReader, EveryCutOfAGoodFileFailsCleanly)
{
    // Cuts every few bytes (and every byte of the last 64 before the root ends): recognition
    // refuses each, and a document made anyway expects no ECG or gives the reader's error.
    for (const auto& [name, step] : {std::pair{"sierra_104_base64.xml", 7}, std::pair{"sierra_104_utf16_xli.xml", 997}}) {
        const std::string text = ReadText(Fixture(name));
        const bool utf16 = std::string(name).find("utf16") != std::string::npos;
        const std::size_t rootEnd = text.rfind(utf16 ? std::string("<\0/\0r", 5) : std::string("</r"));
        ASSERT_NE(rootEnd, std::string::npos);
        for (std::size_t cut = 0; cut <= rootEnd; cut += cut + 64 >= rootEnd ? 1 : step) {
            const std::string path = Write("cut.xml", text.substr(0, cut));
            CPluginRecordCapture capture;
            EXPECT_FALSE(m_manager.CanOpenFile(path)) << name << " cut at " << cut;
            try {
                auto document = m_manager.CreateDocument(path, {});
                document->LoadECGs();
                EXPECT_EQ(document->m_expectedECGs, 0) << name << " cut at " << cut;
            } catch (const std::exception&) {
                // A reader's error is a clean failure too.
            }
        }
    }
}

// The Base64 fixture (1.04, 500 Hz) with an XLI stream in place of its waveform, the duration per
// channel in milliseconds, the channel count and the lead labels given; without its 50 Hz notch
// filter unless asked.
std::string SierraXli(const std::vector<std::uint8_t>& stream, long long durationMs, int leads,
                      const std::string& labels, bool notch = false)
{
    std::string text = ReadText(Fixture("sierra_104_base64.xml"));
    const auto replace = [&](const std::string& from, const std::string& until, const std::string& by) {
        const std::size_t at = text.find(from);
        const std::size_t end = text.find(until, at);
        if (at == std::string::npos || end == std::string::npos)
            throw std::runtime_error("the fixture lacks " + from);
        text.replace(at, end + until.size() - at, by);
    };
    replace("<parsedwaveforms", "</parsedwaveforms>",
            "<parsedwaveforms durationperchannel=\"" + std::to_string(durationMs) + "\" compression=\"XLI\">" +
                XliTest::Base64(stream, 76) + "</parsedwaveforms>");
    replace("<numberchannelsallocated>", "</numberchannelsallocated>",
            "<numberchannelsallocated>" + std::to_string(leads) + "</numberchannelsallocated>");
    replace("<mainwaveformformat>", "</mainwaveformformat>", "<mainwaveformformat>" + labels + "</mainwaveformformat>");
    if (!notch)
        replace("<acsetting>", "</acsetting>", "");
    return text;
}

// The stream with `extra` bytes after the end of lead slot's chunk, its length raised to cover
// them: the chunk could then hold many more samples than it decodes to.
std::vector<std::uint8_t> PadChunk(std::vector<std::uint8_t> stream, int slot, std::uint32_t extra)
{
    std::size_t at = 0;
    auto length = [&] {
        return static_cast<std::uint32_t>(stream[at] | stream[at + 1] << 8 | stream[at + 2] << 16 |
                                          static_cast<std::uint32_t>(stream[at + 3]) << 24);
    };
    for (int s = 0; s < slot; ++s)
        at += 8 + length();
    const std::uint32_t n = length() + extra;
    for (int b = 0; b < 4; ++b)
        stream[at + b] = static_cast<std::uint8_t>(n >> (8 * b));
    std::vector<std::uint8_t> padding(extra);
    for (std::uint32_t k = 0; k < extra; ++k)
        padding[k] = static_cast<std::uint8_t>(k * 2654435761u >> 24);
    stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(at + 8 + length() - extra), padding.begin(),
                  padding.end());
    return stream;
}

// Small files that claim leads of up to two thousand million samples, one with a chunk whose
// length (raised by bytes after its end) could hold millions of samples: the leads end where the
// longest lead decodes to, in a child that may take 32 MB more (room for what the padded chunk could
// hold would take about 150 MB), with a warning; the samples decoded stay.
TEST_F(VandryReader, XliLeadsAreNoLongerThanWhatTheirChunksDecodeTo)
{
    const std::vector<std::vector<std::int16_t>> tiny = XliTest::EcgLikeLeads(4, 3);
    const std::vector<std::vector<std::int16_t>> longer = XliTest::EcgLikeLeads(300, 7);
    const std::vector<std::uint8_t> all = XliTest::EncodeStream(tiny);
    const std::vector<std::uint8_t> first = XliTest::EncodeStream({tiny[0]});
    const std::vector<std::uint8_t> padded = PadChunk(XliTest::EncodeStream(longer), 11, 16384);
    const std::string sixteen = "I II III aVR aVL aVF V1 V2 V3 V4 V5 V6 A B C D";
    struct Case {
        std::string path;
        const std::vector<std::vector<std::int16_t>>& leads;
        std::size_t count;
        long long claimed;
    };
    const Case cases[] = {
        {Write("sixteen.xml", SierraXli(all, 2147483647, 16, sixteen)), tiny, 16, 1073741823},
        {Write("one.xml", SierraXli(first, 400000000, 1, "I")), tiny, 1, 200000000},
        {Write("padded.xml", SierraXli(padded, 2000000000, 16, sixteen)), longer, 16, 1000000000},
    };
    ASSERT_GT(PhilipsXLIMaxSamplesPerLead(padded.data(), padded.size(), 16), 4000000u);
    for (const Case& c : cases) {
        const std::string outcome = ZEVO::Testing::RunUnderMemoryLimit(32 << 20, [&] {
            CPluginRecordCapture capture;
            const auto document = Load(c.path);
            const CECG& ecg = *document->front();
            std::ostringstream out;
            out << ecg.size() << " leads";
            for (std::size_t l = 0; l < ecg.size(); ++l)
                if (ecg[l]->m_samples != c.leads[l])
                    out << "; lead " << l << " differs";
            for (const std::string& warning : capture.Messages(Logging::WARNING))
                out << "; " << warning;
            return out.str();
        });
        EXPECT_EQ(outcome, std::to_string(c.count) + " leads; The waveform declares " + std::to_string(c.claimed) +
                               " samples per lead; its longest XLI lead decodes to " +
                               std::to_string(c.leads[0].size()) + ", so the leads end there.")
            << c.path;
    }
}

// The stream with its first chunk replaced by one LZW run: the codes 0, 256 to 1022, then 1022
// again until there are `codes` codes. Each code from the 768th on stands for 768 zero bytes, so a
// few bytes decode to millions of samples; `samples` gives how many.
std::vector<std::uint8_t> WithRunInFirstChunk(const std::vector<std::uint8_t>& stream, std::size_t codes,
                                              std::size_t& samples)
{
    std::vector<unsigned> run = {0};
    for (unsigned code = 256; code <= 1022; ++code)
        run.push_back(code);
    run.resize(codes, 1022);
    samples = (768 * 769 / 2 + (codes - 768) * 768) / 2;
    const std::vector<std::uint8_t> lzw = XliTest::PackCodes(run);
    std::vector<std::uint8_t> forged = XliTest::RawChunk(static_cast<std::int32_t>(lzw.size()), 0, lzw);
    const std::size_t first = 8 + (stream[0] | stream[1] << 8 | stream[2] << 16 | std::size_t{stream[3]} << 24);
    forged.insert(forged.end(), stream.begin() + static_cast<std::ptrdiff_t>(first), stream.end());
    return forged;
}

// A lead whose chunk decodes to millions of samples takes room for those alone: the other leads
// keep their own length. Files of 12 leads whose first chunk is one LZW run are read in a child that
// may take 64 MB and 1.3 times the samples the file decodes to; with 16 channels and 12 labels the
// ECG is dropped before anything is decompressed, and a recording beyond the memory available is
// refused with its need, never with the allocator's error.
TEST_F(VandryReader, XliLeadsTakeRoomForWhatTheirOwnChunksDecodeTo)
{
    const std::vector<std::vector<std::int16_t>> leads = XliTest::EcgLikeLeads(5500, 3);
    std::size_t run = 0;
    const std::vector<std::uint8_t> stream = WithRunInFirstChunk(XliTest::EncodeStream(leads), 100000, run);
    // The run's samples as the predictor rebuilds them from zero bytes: s(k) = 2 s(k-1) - s(k-2) + 64
    // from the fourth sample on (the chunk's own term, 0, for the third).
    const auto runSample = [](std::size_t k) {
        return static_cast<std::int16_t>(k < 2 ? 0 : static_cast<std::uint32_t>(32 * (k - 1) * (k - 2)) & 0xFFFF);
    };
    const std::string twelve = "I II III aVR aVL aVF V1 V2 V3 V4 V5 V6";
    const std::size_t all = run + 11 * 5500; // samples in the leads of the 12-lead file
    const std::string declared = "The waveform declares 1000000000 samples per lead; its longest XLI lead decodes to " +
                                 std::to_string(run) + ", so the leads end there.";
    std::string cut = declared;
    for (int l = 2; l <= 12; ++l)
        cut += "; XLI lead " + std::to_string(l) + " decodes to 5500 samples, not " + std::to_string(run) +
               "; it keeps 5500.";
    struct Case {
        const char* name;
        std::string path;
        std::size_t decoded;     // samples the reader keeps
        std::uint64_t budget;    // the memory budget set, 0: none
        std::string outcome;
    };
    const Case cases[] = {
        {"12 leads", Write("run.xml", SierraXli(stream, 2000000000, 12, twelve)), all, 0,
         "12 leads: I " + std::to_string(run) + " as decoded, II 5500 V1 5500 V6 5500 as stored; " + cut},
        {"16 channels, 12 labels", Write("labels.xml", SierraXli(stream, 2000000000, 16, twelve)), 0, 0,
         "0 leads; The lead labels '" + twelve + "' name fewer than 16 leads; the ECG has no rhythm leads."},
        {"beyond the budget", Write("budget.xml", SierraXli(stream, 2000000000, 12, twelve)), 0, 16 << 20,
         "0 leads; " + declared + "; Cannot read the XLI waveform data because it needs " +
             std::to_string(Core::WholeMebibytes(all * 2)) +
             " MB, 16 MB available; the ECG has no rhythm leads."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t bound = (64u << 20) + c.decoded * sizeof(std::int16_t) * 13 / 10;
        const std::string outcome = ZEVO::Testing::RunUnderMemoryLimit(bound, [&] {
            Core::SetMemoryBudget(c.budget);
            CPluginRecordCapture capture;
            const auto document = Load(c.path);
            const CECG& ecg = *document->front();
            std::ostringstream out;
            out << ecg.size() << " leads";
            if (ecg.size() == 12) {
                const auto& first = ecg[0]->m_samples;
                bool decoded = true;
                for (std::size_t k = 0; k < first.size() && decoded; ++k)
                    decoded = first[k] == runSample(k);
                out << ": I " << first.size() << (decoded ? " as decoded" : " differs") << ",";
                for (std::size_t l : {1, 6, 11})
                    out << " " << ecg[l]->m_lead.m_label << " " << ecg[l]->m_samples.size();
                const bool stored =
                    ecg[1]->m_samples == leads[1] && ecg[6]->m_samples == leads[6] && ecg[11]->m_samples == leads[11];
                out << (stored ? " as stored" : " differ");
            }
            for (const std::string& warning : capture.Messages(Logging::WARNING))
                out << "; " << warning;
            return out.str();
        });
        EXPECT_EQ(outcome, c.outcome);
    }
}

// A chunk that decodes to another sample count keeps what it decodes, up to the declared count;
// limb leads built from a shorter lead end in missing samples; each says so. The other leads are as stored.
TEST_F(VandryReader, XliLeadOfAnotherLengthKeepsWhatItDecodes)
{
    std::vector<std::vector<std::int16_t>> leads = XliTest::EcgLikeLeads(6, 5);
    leads.resize(8);
    const auto stored = XliTest::StoredLeads(leads);
    std::vector<std::uint8_t> stream;
    for (std::size_t slot = 0; slot < stored.size(); ++slot) {
        std::vector<std::int16_t> lead = stored[slot];
        if (slot == 1)
            lead.resize(4); // II: two samples short
        if (slot == 6)
            lead.push_back(77); // V1: one sample long
        const auto chunk = XliTest::EncodeStoredChunk(lead);
        stream.insert(stream.end(), chunk.begin(), chunk.end());
    }
    CPluginRecordCapture capture;
    const auto document = Load(Write("lengths.xml", SierraXli(stream, 12, 8, "I II III aVR aVL aVF V1 V2")));
    const CECG& ecg = *document->front();
    ASSERT_EQ(ecg.size(), 8u);
    const std::int16_t missing = -32768;
    EXPECT_EQ(ecg[0]->m_samples, leads[0]);
    // II ends where its chunk does; the limb leads built from it (III, aVR, aVL through III, aVF)
    // keep their length and end in missing samples there.
    EXPECT_EQ(ecg[1]->m_samples, std::vector<std::int16_t>(leads[1].begin(), leads[1].begin() + 4));
    for (std::size_t l : {2, 3, 4, 5}) {
        std::vector<std::int16_t> expected = leads[l];
        expected[4] = expected[5] = missing;
        EXPECT_EQ(ecg[l]->m_samples, expected) << l;
    }
    EXPECT_EQ(ecg[6]->m_samples, leads[6]);
    EXPECT_EQ(ecg[7]->m_samples, leads[7]);
    const std::vector<std::string> warnings = {
        "XLI lead 2 decodes to 4 samples, not 6; it keeps 4.",
        "XLI lead 3 ends in 2 missing samples: a lead it is built from ends before.",
        "XLI lead 4 ends in 2 missing samples: a lead it is built from ends before.",
        "XLI lead 5 ends in 2 missing samples: a lead it is built from ends before.",
        "XLI lead 6 ends in 2 missing samples: a lead it is built from ends before.",
        "XLI lead 7 decodes to 7 samples, not 6; it keeps 6.",
    };
    EXPECT_EQ(capture.Messages(Logging::WARNING), warnings);

    // The notch filter and the offset leave missing samples missing.
    std::string filtered = SierraXli(stream, 12, 8, "I II III aVR aVL aVF V1 V2", true);
    filtered.replace(filtered.find("</signalcharacteristics>"), 0, "<signaloffset>3</signaloffset>");
    const auto notched = Load(Write("notched.xml", filtered));
    for (std::size_t l : {2, 3, 4, 5})
        EXPECT_EQ(std::count(notched->front()->at(l)->m_samples.begin() + 4, notched->front()->at(l)->m_samples.end(),
                             missing),
                  2)
            << l;
}

// Entities declared in the file's own DTD, and a file that the recognition reads but the reader's
// parser cannot: the reader's error, never an empty recording.
TEST_F(VandryReader, FilesTheParserCannotReadWhollyAreRefused)
{
    const std::string good = ReadText(Fixture("sierra_104_base64.xml"));
    std::string entity = good;
    entity.replace(entity.find("<restingecgdata"), 0, "<!DOCTYPE restingecgdata [<!ENTITY version \"1.04\">]>\n");
    entity.replace(entity.find("<documentversion>1.04<"), 22, "<documentversion>&version;<");
    std::string utf16 = good;
    const std::size_t declaration = utf16.find("?>");
    ASSERT_NE(declaration, std::string::npos);
    utf16.replace(0, declaration + 2, "<?xml version=\"1.0\" encoding=\"utf-16\"?>");
    const std::pair<std::string, std::string> cases[] = {
        {Write("entity.xml", entity), "Cannot parse document: The document declares entities, which are not read"},
        {Write("utf16.xml", utf16), "Cannot parse document: "},
    };
    for (const auto& [path, error] : cases) {
        EXPECT_TRUE(m_manager.CanOpenFile(path)) << path;
        const std::string text = LoadError(path);
        EXPECT_EQ(text.rfind(error, 0), 0u) << text;
    }
}

} // namespace

namespace {

// The dump of a file recognised and read through the reader, then the reader's warnings; "ERROR"
// and the reason when it is not read.
std::string RecognisedDump(CPhilipsSierraECGManager& manager, const std::string& path)
{
    CPluginRecordCapture capture;
    std::ostringstream out;
    try {
        if (!manager.CanOpenFile(path))
            throw std::runtime_error("Unsupported file");
        auto document = manager.CreateDocument(path, {});
        document->LoadECGs();
        Tools::DumpDocument(*document, out);
        out << "STATUS " << (document->empty() ? std::string("-") : document->front()->m_text) << '\n';
    } catch (const std::exception& e) {
        out << "ERROR " << e.what() << '\n';
    }
    Core::ReleaseHeldMemory();
    for (const auto& warning : capture.Messages(Logging::WARNING))
        out << "WARNING " << warning << '\n';
    return out.str();
}

const char* const TwelveLeads = "I II III aVR aVL aVF V1 V2 V3 V4 V5 V6";

} // namespace

// Recognition, header and load read a recording's bytes at most twice: the recognition's pass,
// whose markup the header and the load take, and the rhythm's text where it lies. The leads are
// what was encoded.
TEST_F(VandryReader, ReadsARecordingAtMostTwice)
{
    std::vector<std::vector<std::int16_t>> leads = XliTest::EcgLikeLeads(300000, 5);
    leads.resize(12);
    const std::string path = Write("long.xml", SierraXli(XliTest::EncodeStream(leads), 600000, 12, TwelveLeads));
    double reads = 0.0;
    const auto document = InputPlugins::Tests::OpenCountingReads(m_manager, path, reads);
    EXPECT_LE(reads, 2.1);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->size(), 1u);
    ASSERT_EQ(document->front()->size(), 12u);
    for (std::size_t lead = 0; lead < 12; ++lead)
        EXPECT_EQ(document->front()->at(lead)->m_samples, leads[lead]) << lead;
}

namespace {

// The text with insert put where the first read of the rhythm's text ends (the first
// CWaveformFile::ChunkSize bytes after its start tag), so that the read ends with it but for its last
// `past` bytes; with wholeGroups, after as many line ends at the text's start as make the Base64
// characters before it whole groups.
std::string InsertedAtFirstReadEnd(const std::string& text, const std::string& insert, std::size_t past,
                                   bool wholeGroups)
{
    const std::string tag = "compression=\"XLI\">";
    const std::size_t start = text.find(tag) + tag.size();
    const std::size_t at = start + InputPlugins::CWaveformFile::ChunkSize + past - insert.size();
    for (std::size_t filler = 0; filler < 8; ++filler) {
        std::string result = text;
        result.insert(start, std::string(filler, '\n'));
        const auto characters = std::count_if(result.begin() + static_cast<std::ptrdiff_t>(start),
                                              result.begin() + static_cast<std::ptrdiff_t>(at),
                                              [](char c) { return c != ' ' && c != '\n' && c != '\r' && c != '\t'; });
        if (!wholeGroups || characters % 4 == 0)
            return result.insert(at, insert);
    }
    throw std::logic_error("no filler makes whole groups");
}

} // namespace

// What the reader reads from a file's markup and the rhythm's text where it lies is what it reads
// from the whole file's tree: an internal subset (which the waveform filter does not follow) makes
// it read the whole file, and the dumps are the same, warnings and errors too. The rhythm's text
// is decoded read by read: a recording longer than one read has its groups, a reference and
// padding followed by more data cut between reads.
TEST_F(VandryReader, ReadsAsFromTheWholeFile)
{
    const std::vector<std::uint8_t> stream = XliTest::EncodeStream(XliTest::EcgLikeLeads(2000, 9));
    const std::string xli = SierraXli(stream, 4000, 12, TwelveLeads);
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    std::vector<std::vector<std::int16_t>> longLeads = XliTest::EcgLikeLeads(300000, 5);
    longLeads.resize(12);
    const std::string longXli = SierraXli(XliTest::EncodeStream(longLeads), 600000, 12, TwelveLeads);
    ASSERT_GT(longXli.size(), 2 * InputPlugins::CWaveformFile::ChunkSize);
    const std::string cases[] = {
        ReadText(Fixture("sierra_104_base64.xml")),
        ReadText(Fixture("sierra_103_base64.xml")),
        ReadText(Fixture("sierra_short_data.xml")),
        ReadText(Fixture("sierra_bad_base64.xml")),
        ReadText(Fixture("sierra_xli_broken_chunk.xml")),
        ReadText(RealFile()),
        xli,
        replaced(xli, "compression=\"XLI\">", "compression=\"XLI\">&#13;&#10;"),
        replaced(xli, "</parsedwaveforms>", "<!-- a comment -->AAAA</parsedwaveforms>"),
        replaced(xli, "</parsedwaveforms>", "<x>AAAA</x></parsedwaveforms>"),
        longXli,
        InsertedAtFirstReadEnd(longXli, "&#10;", 3, false),
        InsertedAtFirstReadEnd(longXli, "QQ==", 0, true),
        InsertedAtFirstReadEnd(longXli, "QQ=\n=", 1, true),
        InsertedAtFirstReadEnd(longXli, "QUJ", 0, true),
        InsertedAtFirstReadEnd(longXli, "Q", 0, true),
    };
    for (const std::string& text : cases) {
        const std::size_t root = text.find("<restingecgdata");
        ASSERT_NE(root, std::string::npos);
        const std::string whole = text.substr(0, root) + "<!DOCTYPE restingecgdata [<!ELEMENT unused ANY>]>" + text.substr(root);
        const std::string part = RecognisedDump(m_manager, Write("part.xml", text));
        EXPECT_EQ(part, RecognisedDump(m_manager, Write("part.xml", whole)));
        EXPECT_EQ(part.find("ERROR Unsupported"), std::string::npos) << part;
    }
}
