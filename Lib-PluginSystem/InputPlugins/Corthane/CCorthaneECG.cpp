#include "Lib-PluginSystem/InputPlugins/Corthane/CCorthaneECG.h"

#include "Lib-PluginSystem/InputPlugins/Corthane/CorthaneModule.h"
#include "Lib-PluginSystem/InputPlugins/Frame/CWaveformFile.h"
#include "Lib-PluginSystem/InputPlugins/Frame/FilterControlVariables.h"
#include "Lib-PluginSystem/InputPlugins/Frame/NumberText.h"
#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorDocument.h"
#include "Lib-PluginSystem/InputPlugins/Frame/VendorLeads.h"
#include "Lib-PluginSystem/InputPlugins/Frame/XmlUtilities.h"
#include "core/CBackgroundMapping.h"
#include "core/CXmlDomDocument.h"
#include "core/LargeMemory.h"
#include "core/LogLevel.h"
#include "core/MemoryBudget.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/TessarkWaveform.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace ZEVO::Corthane {

using Core::CXmlDomNode;

namespace {

const char* const Manufacturer = "GE Healthcare";

struct Measurement {
    const char* xpath;
    AnnotationType::ANNOTATION_TYPE code;
};

const Measurement RhythmMeasurements[] = {
    {"//CardiologyXML/RestingECGMeasurements/PQInterval", AnnotationType::PR},
    {"//CardiologyXML/RestingECGMeasurements/PDuration", AnnotationType::PDUR},
    {"//CardiologyXML/RestingECGMeasurements/QRSDuration", AnnotationType::QRS},
    {"//CardiologyXML/RestingECGMeasurements/QTInterval", AnnotationType::QT},
    {"//CardiologyXML/RestingECGMeasurements/QTCInterval", AnnotationType::QTCB},
    {"//CardiologyXML/RestingECGMeasurements/PPInterval", AnnotationType::PP},
    {"//CardiologyXML/RestingECGMeasurements/PAxis", AnnotationType::P_AXIS},
    {"//CardiologyXML/RestingECGMeasurements/RAxis", AnnotationType::R_AXIS},
    {"//CardiologyXML/RestingECGMeasurements/TAxis", AnnotationType::T_AXIS},
    {"//CardiologyXML/RestingECGMeasurements/VentricularRate", AnnotationType::HR},
    {"//CardiologyXML/RestingECGMeasurements/RRInterval", AnnotationType::RR},
};

const Measurement MedianMeasurements[] = {
    {"//CardiologyXML/RestingECGMeasurements/POnset", AnnotationType::P_ONSET},
    {"//CardiologyXML/RestingECGMeasurements/POffset", AnnotationType::P_OFFSET},
    {"//CardiologyXML/RestingECGMeasurements/QOnset", AnnotationType::Q_ONSET},
    {"//CardiologyXML/RestingECGMeasurements/QOffset", AnnotationType::S_OFFSET},
    {"//CardiologyXML/RestingECGMeasurements/TOffset", AnnotationType::T_OFFSET},
    {"//CardiologyXML/RestingECGMeasurements/VentricularRate", AnnotationType::HR},
    {"//CardiologyXML/RestingECGMeasurements/RRInterval", AnnotationType::RR},
};

void Warn(int line, const std::string& message)
{
    InputPlugins::PluginLog(Logging::WARNING, CorthaneReaderSource, line, "CCorthaneECG:: " + message);
}

// The text at the XPath, empty for a missing element.
std::string Text(const CXmlDomNode& node, const std::string& xpath)
{
    std::string text;
    InputPlugins::GetNodeTextAllowEmpty(node, xpath.c_str(), text);
    return text;
}

std::string NonEmptyText(const CXmlDomNode& node, const std::string& xpath)
{
    std::string text;
    InputPlugins::GetNodeText(node, xpath.c_str(), text);
    return text;
}

// The sample rate and the resolution of a group of leads, as the model accepts them; the
// reason when a group cannot be read with them.
struct Calibration {
    std::uint32_t rate = 0;
    float scale = 0; // mV per sample unit
    std::string refusal;
};

Calibration GroupCalibration(const std::string& rateText, const std::string& resolutionText)
{
    Calibration calibration;
    const std::optional<int> rate = InputPlugins::LeadingInt(rateText);
    const std::optional<int> resolution = InputPlugins::LeadingInt(resolutionText);
    if (!rate || *rate < 0) {
        calibration.refusal = "SampleRate '" + rateText + "' is not a sample rate";
        return calibration;
    }
    if (!resolution) {
        calibration.refusal = "Resolution '" + resolutionText + "' is not a number";
        return calibration;
    }
    calibration.rate = static_cast<std::uint32_t>(*rate);
    calibration.scale = static_cast<float>(*resolution / 1000.0);
    try {
        // The model's own refusals: a rate of 0, a resolution of 0 or one that rounds below 1.
        CDataChannel<short> probe(CLeadID(), 1, calibration.rate);
        probe.SetScale(calibration.scale);
    } catch (const std::exception& e) {
        calibration.refusal = e.what();
    }
    return calibration;
}

CDataChannel<short>* AddLead(CECG& ecg, const std::string& name, const Calibration& calibration)
{
    CDataChannel<short>* channel = ecg.AddChannel(InputPlugins::VendorLead(name), 1, calibration.rate, 0);
    channel->SetScale(calibration.scale);
    return channel;
}

// Bytes of sample text read from the file at a time. The chunk lives while the leads fill, so it
// counts in the peak memory of an open: a megabyte would add over a quarter to the samples of 5
// minutes of 12 leads.
constexpr std::size_t TextChunk = 512u << 10;

// Where the samples are read from: the tree, or (file set) the file where they lay.
struct SampleSource {
    InputPlugins::CWaveformFile* file = nullptr;
    std::unordered_map<const void*, const InputPlugins::WaveformPieces*> pieces; // by element

    // Takes the places the file's filter found for every element the reader reads samples from;
    // false when one of them has none, or its text holds child elements.
    bool Take(InputPlugins::CWaveformFile& from, const CXmlDomNode& root)
    {
        // The reader's selections of the places' elements.
        const char* const selected[] = {"//CardiologyXML/StripData/WaveformData",
                                        "//CardiologyXML/RestingECGMeasurements/MedianSamples/WaveformData",
                                        "//CardiologyXML/FullDisclosure/FullDisclosureData"};
        for (std::size_t place = 0; place < std::size(selected); ++place) {
            std::unordered_map<const void*, std::size_t> ordinals;
            // Without the first '/', from the root element down: the elements the filter counted.
            const Core::CXmlDomNodeList counted = root.selectNodes(selected[place] + 1);
            for (std::size_t ordinal = 0; ordinal < counted.length(); ++ordinal)
                ordinals[counted.item(ordinal).native()] = ordinal;
            for (const CXmlDomNode& element : root.selectNodes(selected[place])) {
                const auto found = ordinals.find(element.native());
                if (found == ordinals.end())
                    return false;
                const InputPlugins::WaveformPieces* where = from.Filter().Find(place, found->second);
                // A lead's text would take in its children's text.
                if (!where || (where->children && place < 2))
                    return false;
                pieces[element.native()] = where;
            }
        }
        file = &from;
        return true;
    }

    // Decodes the text of the element from the file straight into the leads that target hands
    // out: target.Lead() is where the next samples are appended, target.Most() how many it takes
    // now (1 at least), target.Wrote(n) tells it how many it got. False when the parser stopped;
    // a file that changed while it was read throws (CWaveformFile::CChanged).
    template <class Target>
    bool Decode(const CXmlDomNode& element, CSampleTextParser& parser, Target& target) const
    {
        const auto append = [&](std::size_t most, const auto& write) {
            std::vector<std::int16_t>& samples = target.Lead();
            const std::size_t at = samples.size();
            samples.resize(at + most);
            const std::size_t written = write(samples.data() + at, most);
            samples.resize(at + written);
            target.Wrote(written);
        };
        const auto take = [&](const char* bytes, std::size_t length, bool pieceEnds) {
            const char* const end = bytes + length;
            // Never more room at a time than the rest of the chunk can fill, whatever the target
            // would take.
            while (bytes < end && parser.Good())
                append(std::min(target.Most(), CSampleTextParser::Room(static_cast<std::size_t>(end - bytes))),
                       [&](std::int16_t* samples, std::size_t most) { return parser.TakeAtMost(bytes, end, samples, most); });
            if (pieceEnds && parser.Good())
                append(1, [&](std::int16_t* samples, std::size_t) { return parser.End(samples); });
        };
        file->ReadPieces(*pieces.at(element.native()), take, TextChunk);
        return parser.Good();
    }

    // The most samples the text of the element can hold: each but the last of a piece takes a
    // character and a separator at least (a character reference reads as one blank).
    std::uint64_t MostSamples(const CXmlDomNode& element) const
    {
        std::uint64_t most = 0;
        for (const auto& [first, last] : pieces.at(element.native())->pieces)
            most += (last - first + 1) / 2;
        return most;
    }
};

// The samples of one lead, appended to it.
class CLeadTarget
{
public:
    explicit CLeadTarget(std::vector<std::int16_t>& samples) : m_samples(samples) {}

    std::vector<std::int16_t>& Lead() { return m_samples; }
    // Within the room reserved, so that the lead never moves while there is room left.
    std::size_t Most() const
    {
        const std::size_t left = m_samples.capacity() - m_samples.size();
        return left > 0 ? std::min(left, Stride) : Stride;
    }
    void Wrote(std::size_t) {}

private:
    // Samples decoded at a time: few enough that the lead's end stays in the cache meanwhile.
    static constexpr std::size_t Stride = 4096;
    std::vector<std::int16_t>& m_samples;
};

void FillSamples(CDataChannel<short>& channel, const CXmlDomNode& waveform, const SampleSource& source)
{
    bool good = true;
    if (source.file) {
        channel.m_samples.reserve(static_cast<std::size_t>(source.MostSamples(waveform)));
        CSampleTextParser parser;
        CLeadTarget target(channel.m_samples);
        good = source.Decode(waveform, parser, target);
    } else {
        good = ParseSampleText(channel.m_samples, waveform.text());
    }
    if (!good)
        Warn(__LINE__, "Lead " + channel.m_lead.m_label + " keeps its first " + std::to_string(channel.m_samples.size()) +
                           " samples: the next is not a 16-bit sample");
}

// The samples lead k of count takes of the first samples of the full disclosure, a block (a
// second) of each lead in turn: whole blocks only.
std::size_t LeadShare(std::size_t samples, std::size_t block, std::size_t count, std::size_t k)
{
    const std::size_t blocks = samples / block;
    return (blocks / count + (k < blocks % count ? 1 : 0)) * block;
}

// Maps the pages of the samples the leads are expected to get, on a second thread while they are
// written (see CBackgroundMapping), a window at a time: at most about Ahead bytes in all are mapped
// before the writer reaches them, so an expectation the text does not fill costs no more memory
// than that. The next window is begun once the writer is halfway into the last one, which is left
// to finish meanwhile.
class CMappingAhead
{
public:
    // expected: the samples of each lead to map, within its room.
    CMappingAhead(std::vector<std::vector<std::int16_t>>& leads, std::vector<std::size_t> expected)
        : m_leads(leads), m_expected(std::move(expected)),
          m_window(std::max(Ahead / sizeof(std::int16_t) / std::max<std::size_t>(leads.size(), 1), LeastWindow))
    {
        Next();
    }

    // A lead holds samples now: once the writer is halfway into the window, the next one is mapped.
    void Wrote(std::size_t samples)
    {
        if (m_more && samples + m_window / 2 >= m_mappedTo)
            Next();
    }
    // Stops mapping and waits for the threads. Idempotent.
    void Stop()
    {
        m_last.reset();
        m_mapping.reset();
        m_more = false;
    }

private:
    static constexpr std::size_t Ahead = 64u << 20;
    static constexpr std::size_t LeastWindow = 32768; // samples: 16 pages

    void Next()
    {
        m_last = std::move(m_mapping);
        const std::size_t from = m_mappedTo;
        m_mappedTo += m_window;
        m_more = false;
        std::vector<Core::CBackgroundMapping::Block> blocks;
        for (std::size_t k = 0; k < m_leads.size(); ++k) {
            if (from >= m_expected[k])
                continue;
            blocks.push_back({m_leads[k].data() + from, (std::min(m_mappedTo, m_expected[k]) - from) * sizeof(std::int16_t)});
            m_more = m_more || m_mappedTo < m_expected[k];
        }
        if (!blocks.empty())
            m_mapping = std::make_unique<Core::CBackgroundMapping>(std::move(blocks));
    }

    std::vector<std::vector<std::int16_t>>& m_leads;
    std::vector<std::size_t> m_expected;
    std::size_t m_window; // samples of each lead mapped at a time
    std::size_t m_mappedTo = 0;
    bool m_more = true;
    std::unique_ptr<Core::CBackgroundMapping> m_last, m_mapping; // the window before, and this one
};

// The full-disclosure samples, a block (a second) of each lead in turn. Only the first kept
// samples (whole blocks) go to the leads, each of which has the room for its share of them; the
// samples after them are only counted.
class CBlockTarget
{
public:
    CBlockTarget(std::vector<std::vector<std::int16_t>>& leads, std::size_t block, std::size_t kept, CMappingAhead& mapping)
        : m_leads(leads), m_block(block), m_kept(kept), m_mapping(mapping)
    {
    }

    std::vector<std::int16_t>& Lead()
    {
        if (m_parsed < m_kept)
            return m_leads[m_lead];
        m_counted.clear();
        return m_counted;
    }
    // The rest of the block; a lead that would outgrow its room, and so move, stops the mapping
    // first. Samples that are only counted go through a small buffer.
    std::size_t Most()
    {
        const std::size_t most = m_block - m_inBlock;
        if (m_parsed >= m_kept)
            return std::min(most, Counted);
        if (m_leads[m_lead].size() + most > m_leads[m_lead].capacity())
            m_mapping.Stop();
        return most;
    }
    void Wrote(std::size_t n)
    {
        if (m_parsed < m_kept)
            m_mapping.Wrote(m_leads[m_lead].size());
        m_parsed += n;
        m_inBlock += n;
        if (m_inBlock == m_block) {
            m_inBlock = 0;
            m_lead = (m_lead + 1) % m_leads.size();
        }
    }
    std::size_t Parsed() const { return m_parsed; }

private:
    static constexpr std::size_t Counted = 4096;
    std::vector<std::vector<std::int16_t>>& m_leads;
    std::size_t m_block;
    std::size_t m_kept; // a whole number of blocks
    CMappingAhead& m_mapping;
    std::vector<std::int16_t> m_counted;
    std::size_t m_lead = 0, m_inBlock = 0, m_parsed = 0;
};

// Leads of WaveformData elements under group (strip data or median samples), as many as the
// group's NumberOfLeads names and the file holds. When the group's calibration cannot serve, the
// reason ("Cannot read the ... because ...") and nothing read.
std::string ReadWaveformGroup(CECG& target, const CXmlDomNode& root, const std::string& group, const char* what,
                              const SampleSource& source)
{
    const std::string countText = Text(root, group + "/NumberOfLeads");
    const Calibration calibration = GroupCalibration(Text(root, group + "/SampleRate"), Text(root, group + "/Resolution"));
    if (!calibration.refusal.empty())
        return std::string("Cannot read the ") + what + " because " + calibration.refusal;
    const Core::CXmlDomNodeList waveforms = root.selectNodes(group + "/WaveformData");
    const int named = std::max(0, InputPlugins::LeadingInt(countText).value_or(0));
    // A group that names no lead would open as a recording without samples.
    if (named == 0)
        return std::string("Cannot read the ") + what + " because NumberOfLeads '" + countText + "' names no lead";
    if (static_cast<std::size_t>(named) > waveforms.length())
        Warn(__LINE__, std::string("The ") + what + " names " + std::to_string(named) + " leads but holds " +
                           std::to_string(waveforms.length()));
    const std::optional<int> expected = InputPlugins::LeadingInt(Text(root, group + "/ChannelSampleCountTotal"));
    for (std::size_t i = 0; i < waveforms.length() && i < static_cast<std::size_t>(named); ++i) {
        const CXmlDomNode waveform = waveforms.item(i);
        CDataChannel<short>* channel = AddLead(target, Text(waveform, "@lead"), calibration);
        FillSamples(*channel, waveform, source);
        if (expected && static_cast<std::size_t>(*expected) != channel->m_samples.size())
            Warn(__LINE__, "Lead " + channel->m_lead.m_label + " holds " + std::to_string(channel->m_samples.size()) +
                               " samples where ChannelSampleCountTotal gives " + std::to_string(*expected));
    }
    return {};
}

std::string OutOfMemory(std::uint64_t needed, std::uint64_t available)
{
    return "Cannot read the full disclosure because it needs " + std::to_string(Core::WholeMebibytes(needed)) + " MB, " +
           std::to_string(available >> 20) + " MB available";
}

// The full-disclosure samples, one second of each channel after the other; the leads are
// appended to ecg. When the data cannot be assigned to channels, the reason and nothing read.
std::string ReadFullDisclosure(CECG& ecg, const CXmlDomNode& root, const SampleSource& source)
{
    const std::string base = "//CardiologyXML/FullDisclosure";
    const std::string channelsText = Text(root, base + "/NumberOfChannels");
    const Calibration calibration = GroupCalibration(Text(root, base + "/SampleRate"), Text(root, base + "/Resolution"));
    if (!calibration.refusal.empty())
        return "Cannot read the full disclosure because " + calibration.refusal;
    std::vector<std::string> names;
    SplitLeadNames(names, Text(root, base + "/LeadOrder"));
    const std::optional<int> channels = InputPlugins::LeadingInt(channelsText);
    if (!channels || *channels < 1 || static_cast<std::size_t>(*channels) > names.size())
        return "Cannot read the full disclosure because NumberOfChannels '" + channelsText + "' does not match the " +
               std::to_string(names.size()) + " leads of LeadOrder";
    // Only the data element's own text: its SampleCountTotal child is not a sample.
    const auto count = static_cast<std::size_t>(*channels);
    const std::size_t block = calibration.rate;
    // From the file, the samples go straight to their leads, a block of each in turn.
    std::vector<std::vector<std::int16_t>> leads(source.file ? count : 0);
    std::vector<std::int16_t> samples;
    bool good = true;
    std::size_t parsed = 0;
    const std::string totalText = Text(root, base + "/FullDisclosureData/SampleCountTotal");
    const std::optional<int> declared = InputPlugins::LeadingInt(totalText);
    if (source.file) {
        const Core::CXmlDomNodeList elements = root.selectNodes(base + "/FullDisclosureData");
        std::uint64_t most = 0;
        for (const CXmlDomNode& element : elements)
            most += source.MostSamples(element);
        // Only the samples within the declared total can be kept, in whole blocks: the text's
        // bytes bound them, the declared total only lowers that bound.
        std::uint64_t within = most;
        if (declared && *declared >= 0)
            within = std::min<std::uint64_t>(within, static_cast<std::uint64_t>(*declared));
        const auto kept = static_cast<std::size_t>(within / block * block);
        // With a declared total that the text can hold, each lead fills its room as the parse goes
        // on: those blocks are mapped before they are written, on large pages where they fill one
        // (on some systems, virtual machines that back each page only when it is first written,
        // the first write of each small page costs more than decoding the samples that fill it).
        // A total the text cannot hold says nothing of how much of the room will be filled.
        const bool trusted = declared && *declared >= 0 && static_cast<std::uint64_t>(*declared) <= most;
        std::uint64_t needed = 0;
        std::vector<std::size_t> rooms(count);
        std::vector<std::size_t> toMap(count);
        std::vector<Core::PlannedBlock> planned(count);
        for (std::size_t k = 0; k < count; ++k) {
            rooms[k] = LeadShare(kept, block, count, k);
            toMap[k] = trusted ? rooms[k] : 0;
            needed += rooms[k] * sizeof(std::int16_t);
            planned[k] = {rooms[k] * sizeof(std::int16_t), toMap[k] * sizeof(std::int16_t)};
        }
        const std::uint64_t available = Core::GetAvailableMemory();
        if (needed > available)
            return OutOfMemory(needed, available);
        // Large-page room takes address space beyond the samples; without enough of it to spare
        // for all the leads, they have only the room their samples need.
        const Core::SpareRoom rule = Core::SpareRoomForAll(planned);
        try {
            for (std::size_t k = 0; k < count; ++k)
                Core::ReserveForWriting(leads[k], rooms[k], toMap[k], rule);
            // Leads that fill no large page each (below 2 MB: about 33 minutes at 500 Hz) lie side by
            // side, as the C library placed them one after the other: they are written on large
            // pages together, as the first writes of their small pages would cost more than the
            // decoding of the samples that fill them.
            if (trusted) {
                std::vector<Core::WrittenBlock> written;
                for (std::size_t k = 0; k < count; ++k)
                    written.push_back({leads[k].data(), toMap[k] * sizeof(std::int16_t)});
                Core::AdviseLargePagesSideBySide(std::move(written));
            }
            // The pages are mapped beside the parse, until it ends (or throws).
            CMappingAhead mapping(leads, std::move(toMap));
            CSampleTextParser parser;
            CBlockTarget target(leads, block, kept, mapping);
            for (const CXmlDomNode& element : elements)
                if (good)
                    good = source.Decode(element, parser, target);
            mapping.Stop();
            parsed = target.Parsed();
        } catch (const std::bad_alloc&) {
            return OutOfMemory(needed, Core::GetAvailableMemory());
        }
    } else {
        std::string data;
        for (const CXmlDomNode& piece : root.selectNodes(base + "/FullDisclosureData/text()"))
            data += piece.text() + " ";
        good = ParseSampleText(samples, data);
        parsed = samples.size();
    }
    if (!good)
        Warn(__LINE__, "The full disclosure keeps its first " + std::to_string(parsed) +
                           " samples: the next is not a 16-bit sample");
    std::size_t total = parsed;
    if (!declared || *declared < 0 || static_cast<std::size_t>(*declared) > parsed)
        Warn(__LINE__, "The full disclosure holds " + std::to_string(parsed) + " samples where SampleCountTotal gives '" +
                           totalText + "'");
    else
        total = static_cast<std::size_t>(*declared);

    const std::size_t blocks = total / block;
    // Leads without a sample would open as a recording without samples.
    if (blocks == 0)
        return "Cannot read the full disclosure because its " + std::to_string(total) +
               " samples make no whole second at SampleRate " + std::to_string(block);
    const std::size_t first = ecg.size();
    for (std::size_t k = 0; k < count; ++k)
        AddLead(ecg, names[k], calibration);
    if (source.file) {
        // Each lead keeps its whole blocks within the total.
        for (std::size_t k = 0; k < count; ++k) {
            leads[k].resize(LeadShare(total, block, count, k));
            ecg[first + k]->m_samples.swap(leads[k]);
        }
    } else {
        for (std::size_t b = 0; b < blocks; ++b) {
            auto& target = ecg[first + b % count]->m_samples;
            target.insert(target.end(), samples.begin() + static_cast<std::ptrdiff_t>(b * block),
                          samples.begin() + static_cast<std::ptrdiff_t>((b + 1) * block));
        }
    }
    // Fewer whole seconds than channels leave the last channels without a sample.
    for (std::size_t k = first; k < ecg.size(); ++k)
        if (ecg[k]->m_samples.empty())
            Warn(__LINE__, "Lead " + ecg[k]->m_lead.m_label + " of the full disclosure holds no samples.");
    return {};
}

void ReadFilters(CSeries& series, const CXmlDomNode& root)
{
    std::string notch;
    if (NonEmptyText(root, "//CardiologyXML/FilterSetting/Filter50Hz") == "Yes")
        notch = "50";
    if (NonEmptyText(root, "//CardiologyXML/FilterSetting/Filter60Hz") == "Yes")
        notch = "60";
    const std::string baseline =
        NonEmptyText(root, "//CardiologyXML/FilterSetting/CubicSpline") == "Yes" ? "Cubic Spline" : "";
    using InputPlugins::AddFilterControlVariable;
    const char* const cutoff = "MDC_ECG_CTL_VBL_ATTR_FILTER_CUTOFF_FREQ";
    AddFilterControlVariable(series, "MDC_ECG_CTL_VBL_ATTR_FILTER_LOW_PASS",
                             {{cutoff, NonEmptyText(root, "//CardiologyXML/FilterSetting/LowPass")}});
    AddFilterControlVariable(series, "MDC_ECG_CTL_VBL_ATTR_FILTER_HIGH_PASS",
                             {{cutoff, NonEmptyText(root, "//CardiologyXML/FilterSetting/HighPass")}});
    AddFilterControlVariable(series, "MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH", {{"MDC_ECG_CTL_VBL_ATTR_FILTER_NOTCH_FREQ", notch}});
    AddFilterControlVariable(series, "MDC_ECG_CTL_VBL_BASELINE", {{"MDC_ECG_CTL_VBL_BASELINE_DESC", baseline, false}});
}

void ReadMeasurements(CECGAnnotationSet& set, const CXmlDomNode& root)
{
    const CECGAnnotation* container = set.AddAnnotation(AnnotationMode::CONTAINER, "Measurements");
    for (const Measurement& row : RhythmMeasurements) {
        const std::string value = NonEmptyText(root, row.xpath);
        const std::string units = NonEmptyText(root, std::string(row.xpath) + "/@units");
        if (value.empty() || units.empty())
            continue;
        set.AddAnnotation(row.code, container)->m_text = value + " " + units;
    }
}

void ReadStatements(CECGAnnotationSet& set, const Core::CXmlDomDocument& document)
{
    const Core::CXmlDomNodeList statements =
        InputPlugins::FormatElement(document, CorthaneRecognition()).selectNodes("Interpretation/Diagnosis/DiagnosisText");
    if (statements.length() == 0)
        return;
    const CECGAnnotation* container = set.AddAnnotation(AnnotationMode::CONTAINER, "Interpretation");
    for (const CXmlDomNode& statement : statements)
        set.AddAnnotation(AnnotationType::INTERPRETATION_STATEMENT, container)->m_text = statement.text();
}

void ReadMedianMarkers(CMedianECG& median, CECGAnnotationSet& set, const CXmlDomNode& root)
{
    for (const Measurement& row : MedianMeasurements) {
        const std::string value = NonEmptyText(root, row.xpath);
        if (value.empty())
            continue;
        if (row.code == AnnotationType::HR || row.code == AnnotationType::RR) {
            CECGAnnotation* annotation = set.AddAnnotation(row.code);
            annotation->m_text = value + " " + NonEmptyText(root, std::string(row.xpath) + "/@units");
            continue;
        }
        // A marker is a time in ms within the median; it needs the median's rate.
        const std::optional<int> ms = InputPlugins::WholeInt(value);
        if (!ms || *ms < std::numeric_limits<std::int16_t>::min() || *ms > std::numeric_limits<std::int16_t>::max() ||
            median.empty()) {
            Warn(__LINE__, std::string("The median marker ") + AnnotationType::Names[row.code] + " '" + value +
                               "' is left out: it is not a 16-bit time or the median has no lead");
            continue;
        }
        const double onset = std::trunc(*ms * static_cast<double>(median.front()->m_sampleRate) / 1000.0);
        if (onset < std::numeric_limits<std::int16_t>::min() || onset > std::numeric_limits<std::int16_t>::max()) {
            Warn(__LINE__, std::string("The median marker ") + AnnotationType::Names[row.code] + " '" + value +
                               "' is left out: it lies beyond the median");
            continue;
        }
        CECGAnnotation* annotation = set.AddAnnotation(row.code);
        annotation->m_group = 1;
        annotation->x1 = static_cast<float>(onset);
    }
}

} // namespace

CCorthaneECG::CCorthaneECG(const std::string& path, CSeries* series, std::uint16_t number, ProgressFunction progress)
    : CECG(path, series, number, std::move(progress))
{
    Core::CXmlDomDocument document(Core::CXmlDomDocument::ENamespaceMode::Blind);
    document.setMaxDepth(CorthaneMaxDepth);
    // The markup alone when the samples can be read from where they lie in the file.
    InputPlugins::CWaveformFile file(m_path, CorthaneWaveforms());
    SampleSource source;
    const bool markup = file.LoadMarkup(document);
    if (markup)
        InputPlugins::RequireRecognised(document, m_path, CorthaneRecognition(), file.Head());
    if (markup && source.Take(file, document.document()))
        m_text = "None";
    else if (!InputPlugins::OpenVendorXml(*this, document, CorthaneRecognition()))
        return;
    const CXmlDomNode root = document.document();

    const std::string model = Text(root, "//CardiologyXML/ClinicalInfo/DeviceInfo/Desc");
    const std::string software = Text(root, "//CardiologyXML/ClinicalInfo/DeviceInfo/SoftwareVer") + " - " +
                                 Text(root, "//CardiologyXML/ClinicalInfo/DeviceInfo/AnalysisVer");
    m_series->author.seriesAuthor.manufacturedSeriesDevice.manufacturerModelName = model;
    m_series->author.seriesAuthor.manufacturedSeriesDevice.softwareName = software;
    m_series->author.seriesAuthor.manufacturerOrganization.name = Manufacturer;

    // A group of leads that cannot be read costs only itself, unless no lead is left at all.
    std::string firstRefusal;
    auto note = [&](const std::string& refusal) {
        if (refusal.empty())
            return;
        Warn(__LINE__, refusal);
        if (firstRefusal.empty())
            firstRefusal = refusal;
    };
    std::string hasData;
    if (InputPlugins::GetNodeTextAllowEmpty(root, "//CardiologyXML/StripData/NumberOfLeads", hasData)) {
        note(ReadWaveformGroup(*this, root, "//CardiologyXML/StripData", "strip data", source));
        if (InputPlugins::GetNodeTextAllowEmpty(root, "//CardiologyXML/RestingECGMeasurements/MedianSamples/NumberOfLeads",
                                                hasData)) {
            CMedianECG* median = AddMedian();
            median->m_series->author = m_series->author;
            median->m_series->effectiveTime = m_series->effectiveTime;
            const std::string rate = NonEmptyText(root, "//CardiologyXML/RestingECGMeasurements/VentricularRate");
            if (!rate.empty()) {
                const std::optional<int> bpm = InputPlugins::WholeInt(rate);
                if (bpm && *bpm > 0)
                    median->m_rrInterval = static_cast<float>(60000.0 / *bpm);
                else
                    Warn(__LINE__, "The median has no RR interval because VentricularRate '" + rate + "' is not a rate");
            }
            const std::string refusal =
                ReadWaveformGroup(*median, root, "//CardiologyXML/RestingECGMeasurements/MedianSamples", "median", source);
            if (!refusal.empty())
                Warn(__LINE__, refusal);
        }
    }
    if (InputPlugins::GetNodeTextAllowEmpty(root, "//CardiologyXML/FullDisclosure/NumberOfChannels", hasData))
        note(ReadFullDisclosure(*this, root, source));
    if (empty() && !firstRefusal.empty())
        throw std::runtime_error("CCorthaneECG:: " + firstRefusal);

    ReadFilters(*m_series, root);

    CECGAnnotationSet* set = AddAnnotationSet();
    CECGAnnotationSet* medianSet = m_medians.empty() ? nullptr : m_medians.front()->AddAnnotationSet();
    auto& author = set->m_annotationSet->author.GetOrGrow(0)->assignedEntity.assignedAuthorType;
    author.assignedDevice.manufacturerModelName = model;
    author.assignedDevice.softwareName = software;
    author.assignedDevice.playedManufacturedDevice.manufacturerOrganization.name = Manufacturer;
    try {
        ReadMeasurements(*set, root);
    } catch (const std::exception& e) {
        Warn(__LINE__, e.what());
    }
    ReadStatements(*set, document);
    if (medianSet) {
        *medianSet->m_annotationSet = *set->m_annotationSet;
        ReadMedianMarkers(*m_medians.front(), *medianSet, root);
    }
}

} // namespace ZEVO::Corthane
