#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelAnnotationImport.h"

#include "hl7model/CTagSaxHandler.h"
#include "hl7model/CTagSubtreeStore.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/CFlatAnnotationReader.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/CStampOffsets.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelAnnotationPasses.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelAnnotationPositions_p.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelCodeTables.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelDecoding.h"
#include "core/LogLevel.h"
#include "core/Units.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "hl7model/CCodeSystemCollection.h"
#include "hl7model/SeriesElements.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ZEVO::Harnel {

namespace {

using VocabularyManagement::CCodeSystemCollection;
// Types and codes are compared with views of the names they are checked against: their lengths
// are compared first, so that a name of another length costs no look at its characters.
using namespace std::string_view_literals;

// Nesting deeper than this is left out, so that a hostile file cannot exhaust the stack.
constexpr int MaxNesting = 100;

void WarnImport(int line, const std::string& message)
{
    InputPlugins::PluginLog(Logging::WARNING, ".\\Annotations", line, message);
}

bool IsTimeBoundary(const std::string& code)
{
    return code == "TIME_RELATIVE"sv || code == "TIME_ABSOLUTE"sv;
}

// The lead a boundary names: the MDC lead table, else a custom lead labelled with the code's
// display name or the code itself.
template <class Code>
CLeadID LeadOfBoundary(const Code& code)
{
    const std::string& text = code.code.str();
    const auto lead = GetLeadCode(text);
    if (lead == LeadSpecification::LEAD_NOT_PRESENT)
        return CLeadID(lead, "");
    if (lead != LeadSpecification::CUSTOM_LEAD)
        return CLeadID(lead, GetLeadLabel(text));
    const std::string& displayName = code.displayName.str();
    return CLeadID(lead, displayName.empty() ? text : displayName);
}

// Reads an annotation built as tags (CFdaAnnotation) or in the flat form (FlatAnnotation): the two
// name what the import reads alike.
class Importer
{
public:
    Importer(CECG& ecg, CECGAnnotationSet& modelSet, const CFdaDateTime& seriesStart,
             const CCodeSystemCollection& publicCodes, const CCodeSystemCollection& privateCodes)
        : m_ecg(ecg)
        , m_positions(modelSet)
        , m_start(seriesStart)
        , m_stampOffsets(seriesStart)
        , m_publicCodes(publicCodes)
        , m_privateCodes(privateCodes)
    {
    }

    template <class Annotation>
    void Import(Annotation& annotation, CECGAnnotation* parent, bool level, int depth);
    AnnotationPositions& Positions() { return m_positions; }

private:
    // What the import makes of a code: the annotation's label and, read from the code itself,
    // whether it measures an amplitude and the kind of marker it names.
    struct CodeReading
    {
        std::string label;
        bool amplitude = false;
        AnnotationMode::ANNOTATION_MODE markerMode = AnnotationMode::WAVE;
    };
    template <class Code>
    CodeReading Read(const Code& code);
    template <class Code>
    std::string Label(const Code& code) const;
    template <class Annotation>
    void ImportNested(Annotation& annotation, CECGAnnotation* parent, bool level, int depth);
    template <class Annotation>
    void ReadMarker(Annotation& annotation, CECGAnnotation& marker);
    template <class Value>
    void ReadTimes(Value& value, CECGAnnotation& marker);
    std::optional<float> SamplesOfDateTime(const std::string& text, const std::string& label);
    template <class Quantity>
    std::optional<float> SamplesOfQuantity(const Quantity& quantity, const std::string& label);
    template <class Quantity>
    void ReadLevel(const Quantity& quantity, CECGAnnotation& marker);

    CECG& m_ecg;
    AnnotationPositions m_positions;
    const CFdaDateTime& m_start;
    CStampOffsets m_stampOffsets;
    const CCodeSystemCollection& m_publicCodes;
    const CCodeSystemCollection& m_privateCodes;

    // What each code read so far gave, by the code's text, for the code system it was first met in.
    // A recording's thousands of beats name a handful of codes; one met in another code system, or
    // past the first few dozen, is read anew each time, so that a file of ever new codes costs no
    // more than without them.
    struct ReadCode
    {
        std::string codeSystem;
        CodeReading reading;
    };
    static constexpr std::size_t MaxReadCodes = 64;
    std::unordered_map<std::string, ReadCode> m_readCodes;
};

template <class Code>
Importer::CodeReading Importer::Read(const Code& code)
{
    const std::string& text = code.code.str();
    const std::string& system = code.codeSystem.str();
    const auto found = m_readCodes.find(text);
    if (found != m_readCodes.end() && found->second.codeSystem == system)
        return found->second.reading;
    CodeReading reading{Label(code), IsAmplitudeCode(text), GetAnnotationMode(text)};
    // Without a code the label is the display name, which the key does not hold.
    if (!text.empty() && found == m_readCodes.end() && m_readCodes.size() < MaxReadCodes)
        m_readCodes.emplace(text, ReadCode{system, reading});
    return reading;
}

template <class Code>
std::string Importer::Label(const Code& code) const
{
    const char* text = code.code.c_str();
    const char* system = code.codeSystem.c_str();
    std::string label = m_publicCodes.MapCodeToDisplayName(text, system);
    if (label.empty())
        label = m_privateCodes.MapCodeToDisplayName(text, system);
    if (label.empty())
        label = code.code.str();
    if (label.empty())
        label = code.displayName.str();
    return label;
}

template <class Annotation>
void Importer::Import(Annotation& annotation, CECGAnnotation* parent, bool level, int depth)
{
    auto& value = annotation.value;
    const std::string& type = value.typeDefinition;
    const auto& code = type == "CE"sv ? value.code : annotation.code;
    const CodeReading reading = Read(code);
    const std::string& label = reading.label;
    if (label.empty()) {
        WarnImport(__LINE__, "An annotation without a code or display name was left out, with the annotations in it.");
        return;
    }

    auto& boundaries = annotation.support.supportingROI.component;
    const bool hasBoundaries = boundaries.GetCount() > 0;
    const bool hasNested = annotation.component.GetCount() > 0;

    if (type == "PQ"sv) {
        CECGAnnotation* numeric = m_positions.Add(CAnnotationID(AnnotationMode::NUMERIC, label), parent);
        numeric->m_text = value.quantity.value.str() + " " + value.quantity.unit.str();
        if (value.quantity.value.empty())
            WarnImport(__LINE__, "The measurement " + label + " has no value.");
        for (unsigned b = 0; b < boundaries.GetCount(); ++b) {
            const auto& boundary = boundaries[b].boundary;
            if (!IsTimeBoundary(boundary.code.code.str()))
                numeric->SetLead(LeadOfBoundary(boundary.code));
        }
        // The code is the annotation's own here: its value is no code.
        ImportNested(annotation, numeric, level || reading.amplitude, depth);
    } else if (type == "ST"sv) {
        CECGAnnotation* statement = m_positions.Add(CAnnotationID(AnnotationMode::INTERPRETATION, label), parent);
        statement->m_text = value.text.text.str();
        ImportNested(annotation, statement, level, depth);
    } else if (!hasBoundaries && hasNested && (type == "CE"sv || value.empty())) {
        // The value is walked whole for emptiness only when nothing else decides.
        CECGAnnotation* container = m_positions.Add(CAnnotationID(AnnotationMode::CONTAINER, label), parent);
        ImportNested(annotation, container, level, depth);
    } else if (!hasBoundaries && !hasNested && value.empty()) {
        m_positions.Add(CAnnotationID(AnnotationMode::UNKNOWN, label), parent);
    } else {
        const bool isLevel =
            level || reading.amplitude || (parent != nullptr && parent->m_id.m_mode == AnnotationMode::LEVEL);
        CECGAnnotation* marker =
            m_positions.Add(CAnnotationID(isLevel ? AnnotationMode::LEVEL : reading.markerMode, label), parent);
        ReadMarker(annotation, *marker);
        // A marker is a point or a range; what is nested in it is not imported.
    }
}

template <class Annotation>
void Importer::ImportNested(Annotation& annotation, CECGAnnotation* parent, bool level, int depth)
{
    auto& nested = annotation.component;
    if (nested.GetCount() == 0)
        return;
    if (depth + 1 >= MaxNesting) {
        WarnImport(__LINE__, "The annotations nested in " + parent->m_id.m_label + " lie too deep and were left out.");
        return;
    }
    for (unsigned i = 0; i < nested.GetCount(); ++i)
        Import(nested[i].annotation, parent, level, depth + 1);
}

template <class Annotation>
void Importer::ReadMarker(Annotation& annotation, CECGAnnotation& marker)
{
    auto& boundaries = annotation.support.supportingROI.component;
    std::int32_t channelOffset = 0;
    bool timesFound = false;
    for (unsigned b = 0; b < boundaries.GetCount(); ++b) {
        auto& boundary = boundaries[b].boundary;
        if (IsTimeBoundary(boundary.code.code.str())) {
            const std::string& type = boundary.value.typeDefinition;
            if (type == "IVL_TS"sv || type == "IVL_PQ"sv || type == "PQ"sv || type == "TS"sv) {
                ReadTimes(boundary.value, marker);
                timesFound = true;
            } else {
                WarnImport(__LINE__, "The time boundary of " + marker.m_id.m_label + " has the unknown type \"" + type +
                                   "\" and was left out.");
            }
            continue;
        }
        const CLeadID lead = LeadOfBoundary(boundary.code);
        marker.SetLead(lead);
        if (const CDataChannel<short>* channel = m_ecg.FindChannel(lead))
            channelOffset = channel->m_startOffset;
        const auto& quantity = boundary.value.quantity;
        if (boundary.value.typeDefinition == "PQ"sv && !quantity.value.empty() &&
            marker.m_id.m_mode == AnnotationMode::LEVEL)
            ReadLevel(quantity, marker);
    }
    // Times count from the first sample of the annotation's own lead.
    if (channelOffset != 0 && timesFound) {
        if (marker.x1 > 0)
            marker.x1 -= static_cast<float>(channelOffset);
        if (marker.x2 > 0)
            marker.x2 -= static_cast<float>(channelOffset);
    }
}

template <class Value>
void Importer::ReadTimes(Value& value, CECGAnnotation& marker)
{
    const std::string& type = value.typeDefinition;
    const std::string& label = marker.m_id.m_label;
    std::optional<float> onset;
    std::optional<float> offset;
    if (type == "IVL_TS"sv) {
        onset = SamplesOfDateTime(value.interval.low.value.str(), label);
        offset = SamplesOfDateTime(value.interval.high.value.str(), label);
    } else if (type == "IVL_PQ"sv) {
        onset = SamplesOfQuantity(value.interval.low, label);
        offset = SamplesOfQuantity(value.interval.high, label);
    } else if (type == "PQ"sv) {
        onset = SamplesOfQuantity(value.quantity, label);
    } else {
        onset = SamplesOfDateTime(value.quantity.value.str(), label);
    }
    if (onset)
        marker.x1 = *onset;
    if (offset)
        marker.x2 = *offset;
}

// Samples from the series start to a time stamp; empty for a time before the series start or none.
std::optional<float> Importer::SamplesOfDateTime(const std::string& text, const std::string& label)
{
    if (text.empty())
        return std::nullopt; // an open end
    const double rate = m_ecg.GetSampleRate();
    if (m_start.IsValid()) {
        if (const auto microseconds = m_stampOffsets.Microseconds(text)) {
            if (*microseconds < 0)
                return std::nullopt;
            return static_cast<float>(rate * static_cast<double>(*microseconds) / 1000000.0);
        }
    }
    CFdaDateTime time;
    try {
        time.DecodeDate(text);
    } catch (const std::exception&) {
        WarnImport(__LINE__, "The time \"" + text + "\" of " + label + " cannot be read.");
        return std::nullopt;
    }
    if (!time.IsValid() || !m_start.IsValid())
        return std::nullopt;
    const std::int64_t microseconds = (time - m_start).total_microseconds();
    if (microseconds < 0)
        return std::nullopt;
    return static_cast<float>(rate * static_cast<double>(microseconds) / 1000000.0);
}

// Samples of a time quantity, in ms when it has no unit; empty when there is none.
template <class Quantity>
std::optional<float> Importer::SamplesOfQuantity(const Quantity& quantity, const std::string& label)
{
    if (quantity.value.empty())
        return std::nullopt; // an open end
    double milliseconds = 0.0;
    if (!ParseNumber(quantity.value.str(), milliseconds) ||
        (!quantity.unit.empty() && !Core::ConvertOrderOfMagnitudes(&milliseconds, quantity.unit.c_str(), "ms", "s"))) {
        WarnImport(__LINE__, "The time \"" + quantity.value.str() + " " + quantity.unit.str() + "\" of " + label +
                           " cannot be read.");
        return std::nullopt;
    }
    const double rate = m_ecg.GetSampleRate();
    return static_cast<float>(rate * milliseconds / 1000.0);
}

// The level of a point in units of the first channel, from mV when the quantity has no unit.
template <class Quantity>
void Importer::ReadLevel(const Quantity& quantity, CECGAnnotation& marker)
{
    double millivolts = 0.0;
    if (!ParseNumber(quantity.value.str(), millivolts) ||
        (!quantity.unit.empty() && !Core::ConvertOrderOfMagnitudes(&millivolts, quantity.unit.c_str(), "mV", "V"))) {
        WarnImport(__LINE__, "The level \"" + quantity.value.str() + " " + quantity.unit.str() + "\" of " +
                           marker.m_id.m_label + " cannot be read.");
        return;
    }
    const auto level = static_cast<float>(millivolts * m_ecg.GetResolution());
    marker.y1 = level;
    marker.y2 = level;
}

} // namespace

void ImportAnnotation(CECG& ecg, CFdaAnnotation& annotation, CECGAnnotationSet& modelSet, CFdaDateTime seriesStart,
                      const CCodeSystemCollection& publicCodes, const CCodeSystemCollection& privateCodes,
                      CECGAnnotation* parent, bool level)
{
    Importer(ecg, modelSet, seriesStart, publicCodes, privateCodes).Import(annotation, parent, level, 0);
}

std::size_t ImportAnnotations(CECG& ecg, CFdaAnnotationSet& annotationSet, CECGAnnotationSet& modelSet,
                              CFdaDateTime seriesStart, const CCodeSystemCollection& publicCodes,
                              const CCodeSystemCollection& privateCodes, const AnnotationPassTables* passTables,
                              CTagSubtreeStore* deferred, bool readFlat)
{
    Importer importer(ecg, modelSet, seriesStart, publicCodes, privateCodes);
    const unsigned count = annotationSet.component.GetCount();
    for (unsigned i = 0; i < count; ++i)
        importer.Import(annotationSet.component[i].annotation, nullptr, false, 0);
    // The annotations now live in the model only.
    annotationSet.component.Clean();
    // The annotations the read recorded follow in file order, each alone in the set while it is
    // imported: the set never holds all of them as tags.
    const std::size_t recorded = deferred ? deferred->Count(annotationSet) : 0;
    std::size_t readFromBytes = 0;
    CFlatAnnotationReader flatReader;
    FlatAnnotation flat;
    for (std::size_t i = 0; i < recorded; ++i) {
        const auto bytes = readFlat ? deferred->ContentBytes(annotationSet, i) : std::nullopt;
        if (bytes && flatReader.Read(*bytes, flat)) {
            importer.Import(flat, nullptr, false, 0);
            ++readFromBytes;
        } else {
            CTagSaxHandler builder;
            builder.AttachParent(&annotationSet);
            deferred->Replay(annotationSet, i, builder);
            importer.Import(annotationSet.component[0].annotation, nullptr, false, 0);
            annotationSet.component.Clean();
        }
        // The bytes of the annotations imported make room for the model's annotations.
        deferred->ReleaseBefore(annotationSet, i + 1);
    }
    if (deferred)
        deferred->Release(annotationSet);
    if (count == 0 && recorded == 0)
        return readFromBytes;
    // Without a channel the resolution's error is the one that leaves.
    const std::uint16_t resolution = ecg.GetResolution();
    const std::uint32_t sampleRate = ecg.GetSampleRate();
    if (passTables) {
        RunAnnotationPasses(modelSet, importer.Positions(), sampleRate, resolution, *passTables);
    } else {
        RunAnnotationPasses(modelSet, importer.Positions(), sampleRate, resolution,
                            AnnotationPassTables(publicCodes, privateCodes));
    }
    return readFromBytes;
}

} // namespace ZEVO::Harnel
