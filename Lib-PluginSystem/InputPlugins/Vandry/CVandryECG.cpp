#include "Lib-PluginSystem/InputPlugins/Vandry/CVandryECG.h"

#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFile.h"
#include "Lib-PluginSystem/InputPlugins/Frame/FilterControlVariables.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorDocument.h"
#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/VandryInterpretation.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/VandryModule.h"
#include "Lib-PluginSystem/InputPlugins/Vandry/VandryXPaths.h"
#include "core/CXmlDomDocument.h"
#include "core/LargeMemory.h"
#include "core/LogLevel.h"
#include "core/MemoryBudget.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/TessarkHeader.h"
#include "hl7model/TessarkWaveform.h"
#include "xli/MainsNotchFilter.h"
#include "xli/Mirtel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace ZEVO::Vandry {

namespace {

void Warn(int line, const std::string& message)
{
    InputPlugins::PluginLog(Logging::WARNING, VandryReaderSource, line, message);
}

void SetCode(CCode& code, const std::string& value, const XPaths::Oid& oid)
{
    code.code = value;
    code.codeSystem = oid.id;
    code.codeSystemName = oid.name;
}

// The waveform's labels, split at every blank.
std::vector<std::string> Labels(const std::string& text)
{
    std::vector<std::string> labels(1);
    for (char c : text) {
        if (c == ' ')
            labels.emplace_back();
        else
            labels.back() += c;
    }
    return labels;
}

// The lead made count samples long, readied for writing: its room as the rule gives (see
// Core::ReserveForWriting), its pages mapped in one call. A fresh process meets tens of MB of new
// memory as thousands of page faults otherwise, each far dearer than its share of a call.
void SizeLead(std::vector<std::int16_t>& lead, std::size_t count, Core::SpareRoom rule)
{
    Core::ReserveForWriting(lead, count, count, rule);
    Core::MapForWriting(lead.data(), count * sizeof(std::int16_t));
    lead.resize(count);
}

// Room for the bytes a Base64 text of characters decodes to (PhilipsDecode64MaxBytes), readied for
// writing as SizeLead readies a lead; on large pages when the process can be given their room. It
// is not cleared: only the bytes decoded are ever read.
std::unique_ptr<unsigned char[]> DecodedRoom(std::size_t characters)
{
    const std::size_t bytes = PhilipsDecode64MaxBytes(characters);
    auto data = Core::AllocateForWriting(bytes, Core::SpareRoom::WhenAvailable);
    Core::MapForWriting(data.get(), bytes);
    return data;
}

// Whether there is a label for every lead; when not, the ECG has no rhythm leads (after a warning).
bool EveryLeadLabelled(const CVandryECG::Waveform& w)
{
    if (static_cast<int>(Labels(w.labels).size()) >= w.leads)
        return true;
    Warn(__LINE__, "The lead labels '" + w.labels + "' name fewer than " + std::to_string(w.leads) +
                       " leads; the ECG has no rhythm leads.");
    return false;
}

// The leads of XLI data, each as long as its own chunk decodes to (never longer than
// samplesPerLead): what is needed is known from the codes before anything is decoded, and a
// waveform that needs more memory than the process can be given is refused with both figures.
// Empty (after a warning) when the data does not decode or is refused.
std::vector<std::vector<std::int16_t>> XliLeads(const unsigned char* bytes, std::size_t size,
                                                const CVandryECG::Waveform& w, int& samplesPerLead)
{
    std::vector<std::vector<std::int16_t>> leads;
    if (w.leads > 16) {
        Warn(__LINE__, "XLI data holds at most 16 leads, not " + std::to_string(w.leads) +
                           "; the ECG has no rhythm leads.");
        return leads;
    }
    if (PhilipsXLIMaxSamplesPerLead(bytes, size, w.leads) == 0) {
        Warn(__LINE__, "The XLI waveform data holds no samples; the ECG has no rhythm leads.");
        return leads;
    }
    std::size_t decodes[16] = {};
    if (PhilipsXLIDecodedSamples(bytes, size, w.leads, decodes) < 0) {
        Warn(__LINE__, "Cannot decompress the XLI waveform data (no working storage could be had); the ECG "
                       "has no rhythm leads.");
        return leads;
    }
    // The leads are sized by what their own chunks decode to, never by the declared duration or
    // by another lead: a few bytes may declare, or decode to, thousands of millions of samples.
    const std::size_t longest = *std::max_element(decodes, decodes + w.leads);
    if (longest == 0) {
        Warn(__LINE__, "The XLI waveform data holds no samples; the ECG has no rhythm leads.");
        return leads;
    }
    if (static_cast<std::size_t>(samplesPerLead) > longest) {
        Warn(__LINE__, "The waveform declares " + std::to_string(samplesPerLead) +
                           " samples per lead; its longest XLI lead decodes to " + std::to_string(longest) +
                           ", so the leads end there.");
        samplesPerLead = static_cast<int>(longest);
    }
    const auto expected = static_cast<std::size_t>(samplesPerLead);
    std::size_t rooms[16] = {};
    std::uint64_t needed = 0;
    for (int slot = 0; slot < w.leads; ++slot) {
        rooms[slot] = std::min(decodes[slot], expected);
        needed += rooms[slot] * sizeof(std::int16_t);
    }
    const auto refuse = [&](std::uint64_t available) {
        Warn(__LINE__, "Cannot read the XLI waveform data because it needs " +
                           std::to_string(Core::WholeMebibytes(needed)) + " MB, " + std::to_string(available >> 20) +
                           " MB available; the ECG has no rhythm leads.");
        return std::vector<std::vector<std::int16_t>>();
    };
    const std::uint64_t available = Core::GetAvailableMemory();
    if (needed > available)
        return refuse(available);
    // Large-page room takes address space beyond the samples; without enough of it to spare for
    // all the leads, they have only the room their samples need.
    std::vector<Core::PlannedBlock> planned;
    for (int slot = 0; slot < w.leads; ++slot)
        planned.push_back({rooms[slot] * sizeof(std::int16_t), rooms[slot] * sizeof(std::int16_t)});
    const Core::SpareRoom rule = Core::SpareRoomForAll(planned);
    std::int16_t* out[16] = {};
    try {
        leads.resize(static_cast<std::size_t>(w.leads));
        for (int slot = 0; slot < w.leads; ++slot) {
            SizeLead(leads[slot], rooms[slot], rule);
            out[slot] = leads[slot].data();
        }
    } catch (const std::bad_alloc&) {
        return refuse(Core::GetAvailableMemory());
    }
    int status[16] = {};
    std::size_t kept[16] = {};
    std::copy(rooms, rooms + w.leads, kept);
    const int failed = PhilipsUncompressXLILeads(bytes, size, out, kept, w.leads, expected, status);
    std::string cause = failed < 0 ? "the decompressor refused its arguments" : "";
    for (int slot = 0; failed > 0 && slot < w.leads && cause.empty(); ++slot)
        if (status[slot] != XLI_CHUNK_OK && status[slot] != XLI_CHUNK_SIZE && status[slot] != XLI_CHUNK_SOURCE_FAILED)
            cause = "lead " + std::to_string(slot + 1) + ": " + PhilipsXLIChunkStatusText(status[slot]);
    if (!cause.empty()) {
        Warn(__LINE__, "Cannot decompress the XLI waveform data (" + cause + "); the ECG has no rhythm leads.");
        leads.clear();
        return leads;
    }
    // A lead of another length keeps what it decodes; a limb lead built from a shorter lead ends
    // in missing samples.
    for (int slot = 0; failed > 0 && slot < w.leads; ++slot) {
        const std::string lead = "XLI lead " + std::to_string(slot + 1);
        if (status[slot] == XLI_CHUNK_SOURCE_FAILED)
            Warn(__LINE__, lead + " is built from a lead that does not decode; its samples are missing.");
        else if (status[slot] == XLI_CHUNK_SIZE && decodes[slot] != expected)
            Warn(__LINE__, lead + " decodes to " + std::to_string(decodes[slot]) + " samples, not " +
                               std::to_string(expected) + "; it keeps " + std::to_string(rooms[slot]) +
                               (kept[slot] < rooms[slot] ? ", the last " + std::to_string(rooms[slot] - kept[slot]) +
                                                               " missing: a lead it is built from ends before."
                                                         : "."));
        else if (status[slot] == XLI_CHUNK_SIZE)
            Warn(__LINE__, lead + " ends in " + std::to_string(rooms[slot] - kept[slot]) +
                               " missing samples: a lead it is built from ends before.");
    }
    return leads;
}

// The leads' samples of a waveform, checked against what the waveform declares; empty (after a
// warning) when XLI data does not decode or there are fewer labels than leads, the labels being
// looked at before anything is decompressed. The waveform's data is let go once decoded.
std::vector<std::vector<std::int16_t>> WaveformLeads(CVandryECG::Waveform& w, int& samplesPerLead)
{
    std::unique_ptr<unsigned char[]> bytes = std::move(w.decoded);
    long long decoded = w.decodedCount;
    if (!bytes) {
        bytes = DecodedRoom(w.data.size());
        decoded = PhilipsDecode64Checked_char_8(w.data.data(), w.data.size(), bytes.get(),
                                                PhilipsDecode64MaxBytes(w.data.size()));
    }
    // Swapped out rather than cleared: a cleared string keeps its storage.
    std::string().swap(w.data);
    if (decoded < 0)
        throw std::runtime_error("The waveform data is not valid Base64.");
    std::vector<std::vector<std::int16_t>> leads;
    if (w.leads == 0)
        return leads;
    if (samplesPerLead == 0) {
        if (EveryLeadLabelled(w))
            leads.resize(static_cast<std::size_t>(w.leads));
        return leads;
    }
    if (w.compressed)
        return EveryLeadLabelled(w) ? XliLeads(bytes.get(), static_cast<std::size_t>(decoded), w, samplesPerLead) : leads;
    const std::uint64_t needed = static_cast<std::uint64_t>(w.leads) * static_cast<std::uint64_t>(samplesPerLead);
    const std::uint64_t available = static_cast<std::uint64_t>(decoded) / 2;
    if (available < needed)
        throw std::runtime_error("The waveform data holds " + std::to_string(available) + " samples, fewer than " +
                                 std::to_string(w.leads) + " leads of " + std::to_string(samplesPerLead) +
                                 " samples.");
    if (!EveryLeadLabelled(w))
        return leads;
    const auto n = static_cast<std::size_t>(samplesPerLead);
    const std::size_t leadBytes = n * sizeof(std::int16_t);
    const std::vector<Core::PlannedBlock> planned(static_cast<std::size_t>(w.leads), {leadBytes, leadBytes});
    const Core::SpareRoom rule = Core::SpareRoomForAll(planned);
    leads.resize(static_cast<std::size_t>(w.leads));
    for (std::size_t lead = 0; lead < leads.size(); ++lead) {
        SizeLead(leads[lead], n, rule);
        const unsigned char* from = bytes.get() + 2 * lead * n;
        for (std::size_t k = 0; k < n; ++k)
            leads[lead][k] = static_cast<std::int16_t>(static_cast<std::uint16_t>(from[2 * k] | from[2 * k + 1] << 8));
    }
    return leads;
}

// Where the rhythm's Base64 text is read from when the tree holds the markup alone: the pieces of
// the file the waveform filter found for the element the reader reads it from, or none when the
// file has no such element.
struct RhythmSource {
    InputPlugins::CWaveformFile* file = nullptr;
    const InputPlugins::WaveformPieces* where = nullptr;

    // Decodes the element's text as the file holds it, each character reference as one blank, into
    // the waveform's decoded bytes, piece by piece as it is read: the text is never held. It
    // decodes as the element's text in the tree does, since the filter takes out only Base64
    // characters and white space, which the decoder skips. Nothing without the element (its text
    // is empty). Throws CWaveformFile::CChanged for a file that changed since its markup was read.
    void Decode(CVandryECG::Waveform& w) const
    {
        if (!where)
            return;
        // The text is at most as long as its pieces: a reference is read as one blank.
        std::uint64_t characters = 0;
        for (const auto& [first, last] : where->pieces)
            characters += last - first;
        const std::size_t room = PhilipsDecode64MaxBytes(static_cast<std::size_t>(characters));
        std::unique_ptr<unsigned char[]> bytes = DecodedRoom(static_cast<std::size_t>(characters));
        MirtelBase64Pieces text{};
        std::size_t filled = 0;
        file->ReadPieces(*where, [&](const char* piece, std::size_t length, bool) {
            // After an error the text keeps answering it; it is taken at the end.
            const long long written =
                PhilipsDecode64CheckedPiece(&text, piece, length, bytes.get() + filled, room - filled);
            if (written > 0)
                filled += static_cast<std::size_t>(written);
        });
        const long long last = PhilipsDecode64CheckedEnd(&text, bytes.get() + filled, room - filled);
        w.decoded = std::move(bytes);
        w.decodedCount = last < 0 ? last : static_cast<long long>(filled) + last;
    }
};

// The rhythm's source in a tree of the markup alone; nothing when its samples were not taken out
// whole: the whole file is to be read then.
std::optional<RhythmSource> FindRhythm(InputPlugins::CWaveformFile& file, const Core::CXmlDomNode& document)
{
    const Core::CXmlDomNode element = document.selectSingleNode("//restingecgdata/waveforms/parsedwaveforms");
    if (!element)
        return RhythmSource{&file, nullptr};
    // The filter counts every element of the name, in the file's order.
    if (const InputPlugins::WaveformPieces* where = file.Find(0, document.selectNodes("//parsedwaveforms"), element))
        return RhythmSource{&file, where};
    return std::nullopt;
}

} // namespace

std::pair<std::string, std::string> RelativeTimeValue(const std::string& text)
{
    std::string value;
    for (char c : text)
        if (std::strchr("-+0123456789.", c) && c != '\0')
            value += c;
    static const std::pair<const char*, const char*> Units[] = {
        {"yr", "a"}, {"mo", "mo"}, {"wk", "wk"}, {"day", "d"}, {"hr", "h"}, {"min", "min"}, {"sec", "s"}};
    for (const auto& [search, unit] : Units)
        if (text.find(search) != std::string::npos)
            return {value, unit};
    return {value, ""};
}

void ReadRecordingItems(const Core::CXmlDomNode& d, const XPaths::Oid& oid, CAnnotatedECG& ecg)
{
    Guarded([&] {
        if (const std::string text = XPaths::EcgDescription(d); !text.empty())
            ecg.text = text;
        if (const std::string reason = XPaths::Reason(d); !reason.empty())
            SetCode(ecg.reasonCode, reason, oid);
    });
    Guarded([&] {
        if (const std::string reason = XPaths::TimePointEventReason(d); !reason.empty())
            SetCode(*ecg.componentOf.timepointEvent.reasonCode.GetOrGrow(0), reason, oid);
        if (const std::string performer = XPaths::Performer(d); !performer.empty()) {
            CID& id = ecg.componentOf.timepointEvent.performer.studyEventPerformer.id;
            id.extension = performer;
            id.root = oid.id;
        }
        auto& relative = ecg.definition.relativeTimepoint;
        if (const std::string point = XPaths::TimePoint(d); !point.empty())
            SetCode(relative.code, point, oid);
        if (const std::string time = XPaths::RelativeTime(d); !time.empty()) {
            const auto [value, unit] = RelativeTimeValue(time);
            relative.componentOf.pauseQuantity.value = value;
            relative.componentOf.pauseQuantity.unit = unit;
        }
        if (const std::string event = XPaths::ReferenceEvent(d); !event.empty())
            SetCode(relative.componentOf.protocolTimepointEvent.component.referenceEvent.code, event, oid);
        if (const std::string protocol = XPaths::Protocol(d); !protocol.empty()) {
            TESSARK::Study::SetProtocolId(ecg, protocol);
            TESSARK::Study::SetProtocolOID(ecg, oid.id);
        }
    });
}

void CVandryECG::DecodeWaveforms(CECG& target, Waveform& w)
{
    int samplesPerLead = w.samplesPerLead;
    std::vector<std::vector<std::int16_t>> leads = WaveformLeads(w, samplesPerLead);
    if (leads.empty())
        return;
    // Missing samples (the tail of a limb lead whose sources end before it) stay missing: neither
    // the offset nor the notch filter touches them.
    constexpr std::int16_t Missing = -32768;
    if (w.offset != 0)
        for (auto& lead : leads)
            for (auto& s : lead)
                if (s != Missing)
                    s = static_cast<std::int16_t>(s - w.offset);
    if (w.notchHz != 0) {
        MainsNotchFilter notch;
        notch.Init(w.notchHz, w.sampleRate);
        std::vector<std::int16_t*> data;
        std::vector<int> counts;
        for (auto& lead : leads) {
            std::size_t whole = lead.size();
            while (whole > 0 && lead[whole - 1] == Missing)
                --whole;
            data.push_back(lead.data());
            counts.push_back(static_cast<int>(whole));
        }
        notch.ApplyEach(data.data(), counts.data(), static_cast<int>(leads.size()));
    }
    const std::vector<std::string> labels = Labels(w.labels);
    for (std::size_t lead = 0; lead < leads.size(); ++lead) {
        const std::string& label = labels[lead];
        CDataChannel<short>* channel =
            target.AddChannel(VandryLead(label), 1, static_cast<std::uint32_t>(w.sampleRate), 0);
        channel->SetScale(w.scale);
        channel->m_samples.swap(leads[lead]);
    }
}

CVandryECG::CVandryECG(const std::string& path, CAnnotatedECG& annotatedECG, std::uint16_t number,
                       ProgressFunction progress)
    : CECG(path, &annotatedECG.component.GetOrGrow(number - 1u)->series, number, std::move(progress))
{
    m_text = "None";
    Core::CXmlDomDocument dom(Core::CXmlDomDocument::ENamespaceMode::Blind);
    dom.setMaxDepth(VandryMaxDepth);
    // The markup alone when the rhythm samples can be read from where they lie in the file.
    InputPlugins::CWaveformFile file(path, VandryWaveforms());
    std::optional<RhythmSource> rhythmSource;
    if (file.LoadMarkup(dom)) {
        InputPlugins::RequireRecognised(dom, path, VandryRecognition(), file.Head());
        rhythmSource = FindRhythm(file, dom.document());
    }
    if (!rhythmSource && !InputPlugins::OpenVendorXml(*this, dom, VandryRecognition()))
        return;
    const Core::CXmlDomNode d = dom.document();
    const std::string version = DocumentVersion(d);
    const bool v103 = version == "1.03";
    const bool v104 = version == "1.04";
    CAnnotatedECG& ecg = annotatedECG;

    XPaths::Oid oid;
    Guarded([&] { oid = XPaths::SplitOid(XPaths::OidText(d)); });
    ReadRecordingItems(d, oid, ecg);

    const char* const Characteristics = "//restingecgdata/dataacquisition/signalcharacteristics/";
    const auto characteristic = [&](const char* name) { return std::string(Characteristics) + name; };
    Waveform rhythm;
    if (rhythmSource)
        rhythmSource->Decode(rhythm);
    else
        rhythm.data = TextOf(d, "//restingecgdata/waveforms/parsedwaveforms");
    const std::string compression =
        v103 ? TextOf(d, "//restingecgdata/waveforms/parsedwaveforms/@compressflag")
             : (v104 ? TextOf(d, "//restingecgdata/waveforms/parsedwaveforms/@compression") : std::string());
    rhythm.compressed = compression == "True" || compression == "XLI";
    rhythm.sampleRate = IntOf(d, characteristic("samplingrate").c_str());
    if (rhythm.sampleRate <= 0)
        throw std::runtime_error("SampleRate cannot be 0");
    const double resolution =
        v104 ? DoubleOf(d, characteristic("resolution").c_str()) : DoubleOf(d, characteristic("signalresolution").c_str());
    rhythm.scale = static_cast<float>(resolution / 1000.0);
    if (rhythm.scale == 0.0f)
        throw std::runtime_error("Scale cannot be 0");
    rhythm.leads = IntOf(d, characteristic("numberchannelsallocated").c_str());
    const double samples =
        std::trunc(IntOf(d, "//restingecgdata/waveforms/parsedwaveforms/@durationperchannel") *
                   static_cast<double>(rhythm.sampleRate) / 1000.0);
    if (rhythm.leads < 0 || samples < 0 || samples > 0x7FFFFFFF)
        throw std::runtime_error("The waveform declares " + std::to_string(rhythm.leads) + " leads of " +
                                 std::to_string(static_cast<long long>(samples)) + " samples.");
    rhythm.samplesPerLead = static_cast<int>(samples);
    if (rhythm.leads == 0)
        Warn(__LINE__, "The waveform declares 0 leads of " + std::to_string(rhythm.samplesPerLead) +
                           " samples; the ECG has no rhythm leads.");
    std::string text;
    if (InputPlugins::GetNodeText(d, characteristic("acsetting").c_str(), text))
        rhythm.notchHz = IntOf(d, characteristic("acsetting").c_str());
    if (InputPlugins::GetNodeText(d, characteristic("signaloffset").c_str(), text))
        rhythm.offset = IntOf(d, characteristic("signaloffset").c_str());
    rhythm.labels = TextOf(d, "//restingecgdata/reportinfo/reportformat/waveformformat/mainwaveformformat");
    DecodeWaveforms(*this, rhythm);

    CECGAnnotationSet* set = AddAnnotationSet();
    ReadInterpretation(d, *set, version);

    Guarded([&] {
        const std::string model = TextOf(d, "//restingecgdata/dataacquisition/machine");
        const std::string software =
            TextOf(d, "//restingecgdata/dataacquisition/machine/@detaildescription") + " measurementVersion:" +
            (v103 ? TextOf(d, "//restingecgdata/measurements/@measurementversion")
                  : (v104 ? TextOf(d, "//restingecgdata/internalmeasurements/@measurementversion") : std::string())) +
            " criteriaVersion:" + TextOf(d, "//restingecgdata/patient/@criteriaversionforpatientdata");
        auto& author = m_series->author.seriesAuthor;
        author.manufacturedSeriesDevice.manufacturerModelName = model;
        author.manufacturedSeriesDevice.softwareName = software;
        author.manufacturerOrganization.name = "Philips Medical Systems";
        TESSARK::Waveform::Annotation::SetAuthorDeviceModelName(ecg, model, number - 1u, 0);
        TESSARK::Waveform::Annotation::SetAuthorDeviceSoftwareName(ecg, software, number - 1u, 0);
        TESSARK::Waveform::Annotation::SetAuthorDeviceManufacturer(ecg, "Philips Medical Systems", number - 1u, 0);
    });
    Guarded([&] {
        oid = XPaths::SplitOid(XPaths::OidText(d));
        if (const std::string machine = TextOf(d, "//restingecgdata/dataacquisition/machine/@machineid");
            !machine.empty()) {
            m_series->author.seriesAuthor.id.extension = machine;
            m_series->author.seriesAuthor.id.root = oid.id;
            CID& id = set->m_annotationSet->author.GetOrGrow(0)->assignedEntity.id;
            id.extension = machine;
            id.root = oid.id;
        }
        if (const std::string operatorId = TextOf(d, "//restingecgdata/dataacquisition/acquirer/operatorid");
            !operatorId.empty()) {
            CID& id = m_series->secondaryPerformer.GetOrGrow(0)->seriesPerformer.id;
            id.extension = operatorId;
            id.root = oid.id;
        }
    });

    // The root element's own setting: in a file that wraps it, the one of the format's element.
    const std::string notch = TextOf(InputPlugins::FormatElement(dom, VandryRecognition()),
                                     "self::restingecgdata/dataacquisition/signalcharacteristics/acsetting");
    std::string lowPass, highPass;
    if (v103) {
        const std::string band = TextOf(d, characteristic("signalbandwidth").c_str());
        const std::size_t dash = band.find('-');
        highPass = band.substr(0, dash);
        if (dash != std::string::npos)
            lowPass = band.substr(dash + 1);
    } else if (v104) {
        lowPass = TextOf(d, characteristic("lowpass").c_str());
        highPass = TextOf(d, characteristic("hipass").c_str());
    }
    using InputPlugins::AddFilterControlVariable;
    const char* const cutoff = "MDC_ECG_CTL_VBL_ATTR_FILTER_CUTOFF_FREQ";
    AddFilterControlVariable(*m_series, "MDC_ECG_CTL_VBL_ATTR_FILTER_LOW_PASS", {{cutoff, lowPass}});
    AddFilterControlVariable(*m_series, "MDC_ECG_CTL_VBL_ATTR_FILTER_HIGH_PASS", {{cutoff, highPass}});
    // The notch filter is described as adaptive whether or not the file names its frequency.
    AddFilterControlVariable(*m_series, "MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH",
                             {{"MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH_FREQ", notch},
                              {"MDC_ECG_CTL_VBL_ATTR_FILTER_DESCRIPTION", "Adaptive", false}});

    if (TextOf(d, "//restingecgdata/waveforms/repbeats").empty())
        return;
    CMedianECG* median = AddMedian();
    CECGAnnotationSet* medianSet = median->AddAnnotationSet();
    median->m_series->author = m_series->author;
    median->m_series->secondaryPerformer = m_series->secondaryPerformer;
    medianSet->m_annotationSet->author = set->m_annotationSet->author;

    Waveform beat;
    beat.sampleRate = InputPlugins::GetNodeText(d, "//restingecgdata/waveforms/repbeats/@samplespersec", text)
                          ? IntOf(d, "//restingecgdata/waveforms/repbeats/@samplespersec")
                          : rhythm.sampleRate;
    if (beat.sampleRate <= 0)
        throw std::runtime_error("SampleRate cannot be 0");
    beat.scale = InputPlugins::GetNodeText(d, "//restingecgdata/waveforms/repbeats/@resolution", text)
                     ? static_cast<float>(DoubleOf(d, "//restingecgdata/waveforms/repbeats/@resolution") / 1000.0)
                     : rhythm.scale * 0.5f;
    if (beat.scale == 0.0f)
        throw std::runtime_error("Scale cannot be 0");
    beat.leads = 1;
    const char* heartRate = v103 ? "//restingecgdata/interpretations/interpretation/interpretationmeasurements/heartrate"
                                 : "//restingecgdata/interpretations/interpretation/globalmeasurements/heartrate";
    if ((v103 || v104) && InputPlugins::GetNodeText(d, heartRate, text)) {
        // A heart rate of 0 (or below) gives no RR interval.
        if (const int rate = IntOf(d, heartRate); rate > 0)
            median->m_rrInterval = 60000.0f / static_cast<float>(rate);
    }
    for (const Core::CXmlDomNode& repbeat : dom.documentElement().selectNodes("//restingecgdata/waveforms/repbeats/repbeat")) {
        const double duration =
            v104 ? std::trunc(DoubleOf(repbeat, "./waveform/@duration") / 1000.0 * beat.sampleRate)
                 : std::trunc(DoubleOf(repbeat, "./@duration"));
        if (duration < 0 || duration > 0x7FFFFFFF)
            throw std::runtime_error("A representative beat declares " + std::to_string(static_cast<long long>(duration)) +
                                     " samples.");
        beat.samplesPerLead = static_cast<int>(duration);
        const std::string leadName = TextOf(repbeat, "./@leadname");
        beat.labels = leadName + " ";
        beat.data = v104 ? TextOf(repbeat, "./waveform") : repbeat.text();
        DecodeWaveforms(*median, beat);
        ReadBeatFiducials(*medianSet, repbeat, leadName, version, *this);
    }
    ReadGlobalFiducials(*medianSet, d, version, *this);
}

} // namespace ZEVO::Vandry
