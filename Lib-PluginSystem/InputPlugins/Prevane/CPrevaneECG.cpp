#include "Lib-PluginSystem/InputPlugins/Prevane/CPrevaneECG.h"

#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFile.h"
#include "Lib-PluginSystem/InputPlugins/Frame/FilterControlVariables.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorDocument.h"
#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/PrevaneAnnotations.h"
#include "Lib-PluginSystem/InputPlugins/Prevane/PrevaneModule.h"
#include "core/CXmlDomDocument.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/SeriesElements.h"
#include "signalprocessing/LeadReconstruction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>

namespace ZEVO::Prevane {

namespace {

using Core::CXmlDomNode;
using InputPlugins::GetNodeText;

std::string Text(const CXmlDomNode& node, const char* xpath)
{
    std::string text;
    GetNodeText(node, xpath, text);
    return text;
}

// A sample rate of the file: a whole number above 0 is checked by the channel itself.
std::uint32_t SampleRate(const std::string& text, const char* what)
{
    const int rate = WholeInt(text, what);
    if (rate < 0)
        throw std::runtime_error(std::string(what) + " '" + text + "' is no sample rate");
    return static_cast<std::uint32_t>(rate);
}

// Base64 text without the XML white space that line breaks and indentation put into it.
std::string WithoutWhiteSpace(const std::string& text)
{
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            kept += c;
    return kept;
}

// Bytes that Base64 text of that length (white space removed) decodes to.
std::size_t DecodedBytes(const std::string& base64)
{
    std::size_t padding = 0;
    for (auto it = base64.rbegin(); it != base64.rend() && *it == '=' && padding < 2; ++it)
        ++padding;
    return base64.size() / 4 * 3 - std::min(padding, base64.size() / 4 * 3);
}

// Builds one channel of ecg from a LeadData element. A lead whose data do not hold the samples
// or bytes its counts announce is left out with a warning; the lead is never read past its data.
// The Base64 text of a lead's WaveFormData, from the tree or (file set) from where it lies in the
// file, while the tree holds the markup alone.
struct LeadText {
    InputPlugins::CWaveformFile* file = nullptr;
    Core::CXmlDomNodeList counted; // every WaveFormData of the markup's tree, in the file's order

    // Whether the file holds the text of every LeadData of the selections whole.
    bool Finds(const CXmlDomNode& root, std::initializer_list<const char*> selections) const
    {
        for (const char* selection : selections)
            for (const CXmlDomNode& lead : root.selectNodes(selection))
                if (const CXmlDomNode data = lead.selectSingleNode("./WaveFormData"); data && !file->Find(0, counted, data))
                    return false;
        return true;
    }

    // The text, each character reference in the file as one blank: as white space, it goes with
    // the rest of the text's white space. Throws CWaveformFile::CChanged for a file that changed
    // since its markup was read.
    std::string Of(const CXmlDomNode& lead) const
    {
        if (!file)
            return Text(lead, "./WaveFormData");
        const CXmlDomNode data = lead.selectSingleNode("./WaveFormData");
        return data ? file->Text(*file->Find(0, counted, data)) : std::string();
    }
};

void ReadLead(CECG& ecg, const CXmlDomNode& node, std::uint32_t rate, bool withOffset, const LeadText& text)
{
    const std::string id = Text(node, "./LeadID");
    const float unitsPerBit =
        WholeFloat(Text(node, "./LeadAmplitudeUnitsPerBit"), "LeadAmplitudeUnitsPerBit of lead " + id);
    const CLeadID lead = LeadFromText(id);
    const std::string data = WithoutWhiteSpace(text.Of(node));
    std::vector<std::int16_t> samples;
    const bool decoded = InputPlugins::Base64ToSamples(data.c_str(), data.size(), samples);

    const std::string sampleCount = Text(node, "./LeadSampleCountTotal");
    if (!sampleCount.empty() && sampleCount != std::to_string(samples.size())) {
        Warn(__LINE__, "Lead " + id + " was left out: its data hold " + std::to_string(samples.size()) +
                           " samples, LeadSampleCountTotal says " + sampleCount);
        return;
    }
    const std::string byteCount = Text(node, "./LeadByteCountTotal");
    const std::size_t bytes = decoded ? DecodedBytes(data) : 0;
    if (!byteCount.empty() && byteCount != std::to_string(bytes)) {
        Warn(__LINE__, "Lead " + id + " was left out: its data hold " + std::to_string(bytes) +
                           " bytes, LeadByteCountTotal says " + byteCount);
        return;
    }

    CDataChannel<short>* channel = nullptr;
    try {
        channel = ecg.AddChannel(lead, 1, rate, 0);
        channel->SetScale(unitsPerBit / 1000.0f);
    } catch (const std::logic_error& e) {
        throw std::runtime_error("Lead " + id + ": " + e.what());
    }
    channel->m_samples.assign(samples.begin(), samples.end());
    if (!withOffset)
        return;
    const std::string offsetText = Text(node, "./LeadTimeOffset");
    const int offsetMs = WholeInt(offsetText, "LeadTimeOffset of lead " + id);
    const float offset = static_cast<float>(offsetMs / 1000.0 * rate);
    if (!(std::fabs(offset) < 2147483648.0f))
        throw std::runtime_error("LeadTimeOffset of lead " + id + " '" + offsetText + "' is out of range");
    channel->m_startOffset = static_cast<std::int32_t>(std::lround(offset));
}

// III, aVR, aVL and aVF from the limb leads the ECG holds; the first failure ends the rebuilding.
void RebuildLimbLeads(CECG& ecg)
{
    using namespace LeadSpecification;
    try {
        for (const LEAD_SPECIFICATION target : {III, AVR, AVL, AVF})
            SignalAnalysis::ReconstructLead(&ecg, target, false, UNKNOWN, UNKNOWN);
    } catch (const std::exception& e) {
        Warn(__LINE__, std::string("Limb leads not rebuilt: ") + e.what());
    }
}

void ReadFilters(const CXmlDomNode& document, CSeries& series)
{
    std::string ac1 = Text(document, "//RestingECG/Waveform/ACFilter[1]");
    const std::string ac2 = Text(document, "//RestingECG/Waveform/ACFilter[2]");
    const std::string highPass = Text(document, "//RestingECG/Waveform/HighPassFilter");
    const std::string lowPass = Text(document, "//RestingECG/Waveform/LowPassFilter");
    if (ac1 == "NONE")
        ac1.clear();
    using InputPlugins::AddFilterControlVariable;
    const char* const cutoff = "MDC_ECG_CTL_VBL_ATTR_FILTER_CUTOFF_FREQ";
    AddFilterControlVariable(series, "MDC_ECG_CTL_VBL_ATTR_FILTER_LOW_PASS", {{cutoff, lowPass}});
    AddFilterControlVariable(series, "MDC_ECG_CTL_VBL_ATTR_FILTER_HIGH_PASS", {{cutoff, highPass}});
    // Both mains filters, each a quantity of the one setting.
    const char* const frequency = "MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH_FREQ";
    AddFilterControlVariable(series, "MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH", {{frequency, ac1}, {frequency, ac2}});
}

void ReadDevice(const CXmlDomNode& document, CSeries& series, CFdaAnnotationSet& annotationSet)
{
    const std::string device = Text(document, "//RestingECG/TestDemographics/AcquisitionDevice");
    const std::string software = Text(document, "//RestingECG/TestDemographics/AcquisitionSoftwareVersion");
    CSeriesAuthor& recorder = series.author.seriesAuthor;
    recorder.manufacturedSeriesDevice.manufacturerModelName = device;
    recorder.manufacturedSeriesDevice.softwareName = software;
    recorder.manufacturerOrganization.name = "GE Healthcare";
    CAssignedAuthorType& author = annotationSet.author.GetOrGrow(0)->assignedEntity.assignedAuthorType;
    author.assignedDevice.manufacturerModelName = device;
    author.assignedDevice.softwareName = software;
    author.assignedDevice.playedManufacturedDevice.manufacturerOrganization.name = "GE Healthcare";
}

// A step whose failure costs only what it had not added yet.
void Guarded(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        Warn(__LINE__, e.what());
    }
}

} // namespace

CPrevaneECG::CPrevaneECG(const std::string& path, CSeries* series, std::uint16_t number, ProgressFunction progress)
    : CECG(path, series, number, std::move(progress))
{
    m_text = "None";
    Core::CXmlDomDocument xml(Core::CXmlDomDocument::ENamespaceMode::Blind);
    xml.setMaxDepth(PrevaneMaxDepth);
    const char* const RhythmLeads = "//RestingECG/Waveform[WaveformType='Rhythm']/LeadData";
    const char* const MedianLeads = "//RestingECG/Waveform[WaveformType='Median']/LeadData";
    // The markup alone when the samples can be read from where they lie in the file.
    InputPlugins::CWaveformFile file(path, PrevaneWaveforms());
    LeadText leadText;
    if (file.LoadMarkup(xml)) {
        InputPlugins::RequireRecognised(xml, path, PrevaneRecognition(), file.Head());
        leadText = {&file, xml.document().selectNodes("//WaveFormData")};
        if (!leadText.Finds(xml.documentElement(), {RhythmLeads, MedianLeads}))
            leadText = {};
    }
    if (!leadText.file && !InputPlugins::OpenVendorXml(*this, xml, PrevaneRecognition()))
        return;
    const CXmlDomNode document = xml.document();
    const CXmlDomNode root = InputPlugins::FormatElement(xml, PrevaneRecognition());

    const std::uint32_t rate =
        SampleRate(Text(document, "//RestingECG/Waveform[WaveformType='Rhythm']/SampleBase"), "SampleBase");
    const auto leads = root.selectNodes(RhythmLeads);
    for (const auto& node : leads)
        ReadLead(*this, node, rate, true, leadText);
    // Each lead left out was named; a recording left with none is no recording.
    if (leads.length() > 0 && empty())
        throw std::runtime_error("No rhythm lead of the file could be read");
    if (leads.length() == 8)
        RebuildLimbLeads(*this);

    ReadFilters(document, *m_series);
    CECGAnnotationSet* set = AddAnnotationSet();
    ReadDevice(document, *m_series, *set->m_annotationSet);
    Guarded([&] { AddRhythmMeasurements(document, *set); });
    AddInterpretation(root, *set);
    AddExtraQuestions(root, *set);
    AddCalipers(root, *set);

    const std::string medianRate = Text(document, "//RestingECG/Waveform[WaveformType='Median']/SampleBase");
    if (medianRate.empty())
        return;
    const std::uint32_t beatRate = SampleRate(medianRate, "SampleBase of the median");
    CMedianECG* median = AddMedian();
    const std::string ventricularRate = Text(document, "//RestingECG/RestingECGMeasurements/VentricularRate");
    if (!ventricularRate.empty()) {
        const int bpm = WholeInt(ventricularRate, "VentricularRate");
        // A rate of 0 gives no RR interval rather than an infinite one.
        if (bpm != 0)
            median->m_rrInterval = static_cast<float>(60000.0 / bpm);
    }
    for (const auto& node : root.selectNodes(MedianLeads))
        ReadLead(*median, node, beatRate, false, leadText);
    RebuildLimbLeads(*median);
    median->m_series->author = m_series->author;
    median->m_series->effectiveTime = m_series->effectiveTime;
    CECGAnnotationSet* medianSet = median->AddAnnotationSet();
    medianSet->m_annotationSet->author = set->m_annotationSet->author;
    Guarded([&] { AddMedianHeartRate(document, *medianSet); });
    Guarded([&] { AddMedianMarkers(document, *medianSet); });
}

} // namespace ZEVO::Prevane
