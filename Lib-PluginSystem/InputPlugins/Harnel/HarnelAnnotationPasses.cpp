#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelAnnotationPasses.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelAnnotationPositions_p.h"
#include "core/LogLevel.h"
#include "core/Units.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "hl7model/CCodeSystemCollection.h"
#include "hl7model/TessarkWaveform.h"

#include <boost/algorithm/string/trim.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <unordered_map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace ZEVO::Harnel {

namespace {

using AnnotationType::ANNOTATION_TYPE;
using Table = AnnotationPassTables::Table;
using Entries = std::initializer_list<std::pair<const char*, ANNOTATION_TYPE>>;
using AnnotationList = CECGAnnotationSet::AnnotationList;

void WarnPass(int line, const std::string& message)
{
    InputPlugins::PluginLog(Logging::WARNING, ".\\Annotations", line, message);
}

const std::string& MdcCodeSystem()
{
    static const std::string system = TESSARK::Constructor::MDCCode(nullptr, nullptr).codeSystem.str();
    return system;
}

const std::string& OwnAnnotationCodeSystem()
{
    static const std::string system = TESSARK::Constructor::ZEVOAnnotationCode(nullptr, nullptr).codeSystem.str();
    return system;
}

// The codes of a pass's table, then as further keys the display names of the codes: the public
// vocabulary's under MDC, else the private one's under the suite's annotation codes. A display
// name equal to a key already present keeps that key's type.
Table BuildTable(Entries entries, const CCodeSystemCollection& publicCodes, const CCodeSystemCollection& privateCodes)
{
    Table table;
    for (const auto& [code, type] : entries)
        table.emplace(code, type);
    for (const auto& [code, type] : entries) {
        std::string name = publicCodes.MapCodeToDisplayName(code, MdcCodeSystem().c_str());
        if (name.empty())
            name = privateCodes.MapCodeToDisplayName(code, OwnAnnotationCodeSystem().c_str());
        if (!name.empty())
            table.emplace(name, type);
    }
    return table;
}

std::optional<ANNOTATION_TYPE> Lookup(const Table& table, const CECGAnnotation& annotation)
{
    const auto found = table.find(annotation.m_id.m_label);
    if (found == table.end())
        return std::nullopt;
    return found->second;
}

// To the nearest integer, halves away from zero; empty outside the 32-bit range.
std::optional<std::int32_t> RoundToInt32(double value)
{
    const double rounded = std::round(value);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

// A measured whole number against the value of a measurement's text. The text's value is read in
// single precision, so 0.16 s arrives as 159.99999 ms: agreement is judged to float precision.
bool Agrees(std::int32_t measured, double value)
{
    return std::fabs(measured - value) <= 1e-5 * std::max(1.0, std::fabs(value));
}

bool IsSet(float coordinate)
{
    return !std::isnan(coordinate);
}

// The numeric value of a measurement's text brought from its unit to `unit` of `baseUnit`; empty
// when the text has no number or no unit, or the unit is not a form of baseUnit.
std::optional<double> MeasuredValue(const CECGAnnotation& measurement, const char* unit, const char* baseUnit)
{
    double value = 0.0;
    std::string from;
    try {
        value = measurement.GetValue();
        from = measurement.GetUnit();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The unit of a numeric annotation's text follows the value after a blank.
    boost::algorithm::trim(from);
    if (!Core::ConvertOrderOfMagnitudes(&value, from.c_str(), unit, baseUnit))
        return std::nullopt;
    return value;
}

// False for a measurement whose text holds no number (the import warned about it): typed, it would
// hand its readers, such as the RR of a median from the heart rate, no value.
bool HasValue(const CECGAnnotation& measurement)
{
    try {
        measurement.GetValue();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The child that stands for a boundary of a measurement: the child itself, or its first child
// when it has children of its own.
std::shared_ptr<CECGAnnotation> BoundaryOf(const AnnotationPositions& positions, const std::shared_ptr<CECGAnnotation>& child)
{
    const auto grandChildren = positions.Children(child.get());
    return grandChildren.empty() ? child : grandChildren.front();
}

const Entries IntervalEntries = {
    {"MDC_ECG_TIME_PD_RR", AnnotationType::RR_WAVE},
    {"MDC_ECG_TIME_PD_PR", AnnotationType::PR_WAVE},
    {"MDC_ECG_TIME_PD_QT", AnnotationType::QT_WAVE},
    {"MDC_ECG_TIME_PD_QRS", AnnotationType::QRS_WAVE},
    {"MDC_ECG_TIME_PD_PP", AnnotationType::PP_WAVE},
    {"MDC_ECG_TIME_PD_P", AnnotationType::PDUR_WAVE},
    {"MDC_ECG_TIME_PD_Q", AnnotationType::QDUR_WAVE},
    {"MDC_ECG_TIME_PD_R_1", AnnotationType::RDUR_WAVE},
    {"MDC_ECG_TIME_PD_S_1", AnnotationType::SDUR_WAVE},
    {"ZEVO_ECG_TIME_ST", AnnotationType::ST_WAVE},
    {"ZEVO_ECG_TIME_JT", AnnotationType::JT_WAVE},
    {"ZEVO_ECG_TIME_TDUR", AnnotationType::TDUR_WAVE},
};

const Entries AmplitudeEntries = {
    {"MDC_ECG_AMPL_ST", AnnotationType::ST_AMP},
    {"MDC_ECG_AMPL_T_MAX", AnnotationType::T_AMP},
    {"MDC_ECG_AMPL_Q", AnnotationType::Q_AMP},
    {"MDC_ECG_AMPL_R", AnnotationType::R_AMP},
    {"MDC_ECG_AMPL_S", AnnotationType::S_AMP},
    {"MDC_ECG_AMPL_P_MAX", AnnotationType::P_AMP},
};

const Entries GlobalEntries = {
    {"MDC_ECG_HEART_RATE", AnnotationType::HR},
    {"MDC_ECG_TIME_PD_RR", AnnotationType::RR},
    {"MDC_ECG_TIME_PD_PP", AnnotationType::PP},
    {"MDC_ECG_TIME_PD_P", AnnotationType::PDUR},
    {"MDC_ECG_TIME_PD_PR", AnnotationType::PR},
    {"MDC_ECG_TIME_PD_QRS", AnnotationType::QRS},
    {"MDC_ECG_TIME_PD_QT", AnnotationType::QT},
    {"MDC_ECG_TIME_PD_QTcB", AnnotationType::QTCB},
    {"MDC_ECG_TIME_PD_QTcF", AnnotationType::QTCF},
    {"MDC_ECG_ANGLE_P_FRONT", AnnotationType::P_AXIS},
    {"MDC_ECG_ANGLE_QRS_FRONT", AnnotationType::R_AXIS},
    {"MDC_ECG_ANGLE_T_FRONT", AnnotationType::T_AXIS},
};

const Entries InterpretationEntries = {
    {"MDC_ECG_INTERPRETATION_STATEMENT", AnnotationType::INTERPRETATION_STATEMENT},
    {"MDC_ECG_INTERPRETATION_SUMMARY", AnnotationType::INTERPRETATION_SUMMARY},
};

const Entries OnsetEntries = {
    {"MDC_ECG_WAVC_PWAVE", AnnotationType::P_ONSET},
    {"MDC_ECG_WAVC_QWAVE", AnnotationType::Q_ONSET},
    {"MDC_ECG_WAVC_RWAVE", AnnotationType::R_ONSET},
    {"MDC_ECG_WAVC_SWAVE", AnnotationType::S_ONSET},
    {"MDC_ECG_WAVC_TWAVE", AnnotationType::T_ONSET},
    {"MDC_ECG_WAVC_QRSWAVE", AnnotationType::Q_ONSET},
    {"MDC_ECG_WAVC_QRSTWAVE", AnnotationType::Q_ONSET},
};

const Entries OffsetEntries = {
    {"MDC_ECG_WAVC_PWAVE", AnnotationType::P_OFFSET},
    {"MDC_ECG_WAVC_QWAVE", AnnotationType::Q_OFFSET},
    {"MDC_ECG_WAVC_RWAVE", AnnotationType::R_OFFSET},
    {"MDC_ECG_WAVC_SWAVE", AnnotationType::S_OFFSET},
    {"MDC_ECG_WAVC_TWAVE", AnnotationType::T_OFFSET},
    {"MDC_ECG_WAVC_QRSWAVE", AnnotationType::S_OFFSET},
    {"MDC_ECG_WAVC_QRSTWAVE", AnnotationType::T_OFFSET},
};

// The generic peak code is in the table so that it is recognised below a wave container; as the
// label of a container it names no wave, and such a container is left as it is.
const Entries PeakEntries = {
    {"MDC_ECG_WAVC_PWAVE", AnnotationType::P_MAX},
    {"MDC_ECG_WAVC_QWAVE", AnnotationType::Q_MAX},
    {"MDC_ECG_WAVC_RWAVE", AnnotationType::R_MAX},
    {"MDC_ECG_WAVC_SWAVE", AnnotationType::S_MAX},
    {"MDC_ECG_WAVC_TWAVE", AnnotationType::T_MAX},
    {"MDC_ECG_WAVC_PEAK", AnnotationType::CUSTOM},
};

// Group numbers of the parents met by the wave pass, null standing for the top level.
class ParentGroups
{
public:
    std::int32_t Of(const CECGAnnotation* parent)
    {
        // The waves of one beat follow each other: their beat is the one asked for last.
        if (m_last && m_last->first == parent)
            return m_last->second;
        const auto [entry, added] = m_groups.emplace(parent, static_cast<std::int32_t>(m_groups.size()) + 1);
        m_last = &*entry;
        return entry->second;
    }

private:
    // An entry's address holds while the map grows.
    const std::pair<const CECGAnnotation* const, std::int32_t>* m_last = nullptr;
    // Looked up by address only: hashed, an entry for each beat of a day takes half the room of
    // a tree node.
    std::unordered_map<const CECGAnnotation*, std::int32_t> m_groups;
};

// The identities of the wave pass's markers, each built once for the thousands of markers of a day.
class MarkerIds
{
public:
    const CAnnotationID& Of(ANNOTATION_TYPE type)
    {
        auto& id = m_ids.at(static_cast<std::size_t>(type));
        if (!id)
            id.emplace(type);
        return *id;
    }

private:
    std::array<std::optional<CAnnotationID>, AnnotationType::CUSTOM + 1> m_ids;
};

CECGAnnotation* AddMarker(AnnotationPositions& positions, const CAnnotationID& id, const CECGAnnotation* parent,
                          float time, const CLeadID& lead, std::int32_t group)
{
    // The markers are the wave pass's last word on their place: they are never looked up.
    CECGAnnotation* marker = positions.AddUnlisted(id, parent);
    marker->x1 = time;
    marker->SetLead(lead);
    marker->m_group = group;
    return marker;
}

} // namespace

namespace {

// The measurement passes take the set's numeric annotations as they were before the first of them:
// the measurements each pass removes are skipped by the next through positions, and none of them
// adds one (intervals and amplitudes have kinds of their own, and the global one comes last), so
// each sees what a walk of the set at its turn would give, in the same order.

void IntervalsPass(const AnnotationList& measurements, AnnotationPositions& positions, std::uint32_t sampleRate,
                   const Table& table)
{
    for (const auto& measurement : measurements) {
        const auto type = Lookup(table, *measurement);
        if (!type || !positions.Contains(measurement.get()))
            continue;
        const auto value = MeasuredValue(*measurement, "ms", "s");
        if (!value)
            continue;

        // The first time seen starts the interval, the last one ends it.
        std::optional<float> start;
        std::optional<float> end;
        CLeadID startLead;
        CLeadID endLead;
        for (const auto& child : positions.Children(measurement.get())) {
            const auto boundary = BoundaryOf(positions, child);
            for (const float time : {boundary->x1, boundary->x2}) {
                if (!IsSet(time))
                    continue;
                if (!start) {
                    start = time;
                    startLead = boundary->m_lead;
                } else {
                    end = time;
                    endLead = boundary->m_lead;
                }
            }
        }
        if (!start || !end)
            continue;

        const auto duration = RoundToInt32((static_cast<double>(*end) - *start) / sampleRate * 1000.0);
        if (!duration) {
            WarnPass(__LINE__, "The interval " + measurement->m_id.m_label + " has boundaries too far apart to measure; it stays as read.");
            continue;
        }
        if (!Agrees(*duration, *value) || !(startLead == endLead))
            continue;
        CECGAnnotation* interval = positions.Add(*type);
        interval->x1 = *start;
        interval->x2 = *end;
        interval->SetLead(startLead);
        positions.Remove(measurement.get());
    }
}

void AmplitudesPass(const AnnotationList& measurements, AnnotationPositions& positions, std::uint16_t resolution,
                    const Table& table)
{
    struct Point {
        float x;
        float y;
        CLeadID lead;
    };

    for (const auto& measurement : measurements) {
        const auto type = Lookup(table, *measurement);
        if (!type || !positions.Contains(measurement.get()))
            continue;
        const auto value = MeasuredValue(*measurement, "uV", "V");
        if (!value)
            continue;

        std::optional<Point> first;
        std::optional<Point> last;
        bool levelled = true;
        for (const auto& child : positions.Children(measurement.get())) {
            const auto boundary = BoundaryOf(positions, child);
            // A level point holds one level in both amplitudes.
            if (!(boundary->y1 == boundary->y2)) {
                levelled = false;
                break;
            }
            if (!IsSet(boundary->x1) || !IsSet(boundary->x2))
                continue;
            const Point point{boundary->x1 + (boundary->x2 - boundary->x1) * 0.5f, boundary->y1, boundary->m_lead};
            if (!first)
                first = point;
            else
                last = point;
        }
        if (!levelled) {
            WarnPass(__LINE__, "The amplitude " + measurement->m_id.m_label +
                               " has a point without a single level; it stays as read.");
            continue;
        }
        if (!first || !last)
            continue;

        const auto amplitude = RoundToInt32((static_cast<double>(last->y) - first->y) / resolution * 1000.0);
        if (!amplitude) {
            WarnPass(__LINE__, "The amplitude " + measurement->m_id.m_label + " is out of range; it stays as read.");
            continue;
        }
        if (!Agrees(*amplitude, *value) || !(first->lead == last->lead))
            continue;
        CECGAnnotation* converted = positions.Add(*type);
        converted->x1 = first->x;
        converted->y1 = first->y;
        converted->x2 = last->x;
        converted->y2 = last->y;
        converted->SetLead(first->lead);
        positions.Remove(measurement.get());
    }
}

void GlobalMeasurementsPass(const AnnotationList& measurements, AnnotationPositions& positions, const Table& table)
{
    for (const auto& measurement : measurements) {
        const auto type = Lookup(table, *measurement);
        // A measurement with children is a measurement of one beat or region, not a global one.
        if (!type || !positions.Contains(measurement.get()) || positions.HasChildren(measurement.get()) ||
            !HasValue(*measurement))
            continue;
        CECGAnnotation* global = positions.Add(*type);
        global->m_text = measurement->m_text;
        global->SetLead(measurement->m_lead);
        positions.Remove(measurement.get());
    }
}

// The interpretation annotation's code, and its label when the public vocabulary names it.
const char* const InterpretationCode = "MDC_ECG_INTERPRETATION";

std::string InterpretationLabel(const CCodeSystemCollection& publicCodes)
{
    std::string label = publicCodes.MapCodeToDisplayName(InterpretationCode, MdcCodeSystem().c_str());
    if (label.empty())
        label = InterpretationCode;
    return label;
}

// The one interpretation annotation of the set, or null.
std::shared_ptr<CECGAnnotation> InterpretationOf(CECGAnnotationSet& set, const std::string& label)
{
    auto found = set.GetAnnotationsById(CAnnotationID(AnnotationMode::INTERPRETATION, InterpretationCode));
    if (found.empty())
        found = set.GetAnnotationsById(CAnnotationID(AnnotationMode::INTERPRETATION, label));
    return found.size() == 1 ? found.front() : nullptr;
}

void InterpretationPass(const CECGAnnotation& interpretation, AnnotationPositions& positions, const Table& table)
{
    for (const auto& statement : positions.Children(&interpretation)) {
        if (positions.HasChildren(statement.get()))
            continue;
        const auto type = Lookup(table, *statement);
        if (!type)
            continue;
        CECGAnnotation* converted = positions.Add(*type);
        converted->m_text = statement->m_text;
        positions.Remove(statement.get());
    }
}

void WavesPass(CECGAnnotationSet& set, AnnotationPositions& positions, const Table& onsets, const Table& offsets,
               const Table& peaks)
{
    ParentGroups groups;
    MarkerIds ids;

    const auto convert = [&](const CECGAnnotation& wave) {
        const auto onset = Lookup(onsets, wave);
        if (!onset || !positions.Contains(&wave))
            return;
        const CECGAnnotation* parent = positions.Parent(&wave);
        const std::int32_t group = groups.Of(parent);
        const bool hasOnset = IsSet(wave.x1);
        const bool hasOffset = IsSet(wave.x2);
        if (hasOnset)
            AddMarker(positions, ids.Of(*onset), parent, wave.x1, wave.m_lead, group);
        if (hasOffset) {
            // Both tables hold the same wave codes and display names.
            const auto offset = Lookup(offsets, wave);
            AddMarker(positions, ids.Of(offset.value_or(*onset)), parent, wave.x2, wave.m_lead, group);
        }
        if (hasOnset || hasOffset)
            positions.Remove(&wave);
    };
    // Each wave is let go once it is converted, so that the markers that replace it take its room:
    // a day-long recording never holds all its waves and all their markers at once. The list
    // keeps the waves not yet converted, removed ones included, until their turn. The set's last
    // answer is the containers' below in any case.
    CECGAnnotationSet::AnnotationList waves = set.GetAnnotationsByMode(AnnotationMode::WAVE);
    // Cleared, the set's answer would keep the room of a day's waves for good.
    CECGAnnotationSet::AnnotationList().swap(set.m_results);
    for (auto& wave : waves) {
        convert(*wave);
        wave.reset();
    }

    for (const auto& container : set.GetAnnotationsByMode(AnnotationMode::CONTAINER)) {
        if (!positions.Contains(container.get()))
            continue;
        const CECGAnnotation* parent = positions.Parent(container.get());
        const std::int32_t group = groups.Of(parent);
        const auto peak = Lookup(peaks, *container);
        if (!peak)
            continue;
        if (*peak == AnnotationType::CUSTOM) {
            WarnPass(__LINE__, "The peak container " + container->m_id.m_label + " names no wave; it stays as read.");
            continue;
        }
        bool added = false;
        for (const auto& child : positions.Children(container.get())) {
            if (!Lookup(peaks, *child))
                continue;
            for (const float time : {child->x1, child->x2}) {
                if (!IsSet(time))
                    continue;
                AddMarker(positions, ids.Of(*peak), parent, time, child->m_lead, group);
                added = true;
            }
        }
        if (added)
            positions.Remove(container.get());
    }
}

} // namespace

AnnotationPassTables::AnnotationPassTables(const CCodeSystemCollection& publicCodes,
                                           const CCodeSystemCollection& privateCodes)
    : intervals(BuildTable(IntervalEntries, publicCodes, privateCodes))
    , amplitudes(BuildTable(AmplitudeEntries, publicCodes, privateCodes))
    , globals(BuildTable(GlobalEntries, publicCodes, privateCodes))
    , interpretations(BuildTable(InterpretationEntries, publicCodes, privateCodes))
    , onsets(BuildTable(OnsetEntries, publicCodes, privateCodes))
    , offsets(BuildTable(OffsetEntries, publicCodes, privateCodes))
    , peaks(BuildTable(PeakEntries, publicCodes, privateCodes))
    , interpretationLabel(InterpretationLabel(publicCodes))
{
}

void ConvertIntervals(CECGAnnotationSet& set, std::uint32_t sampleRate, const CCodeSystemCollection& publicCodes,
                      const CCodeSystemCollection& privateCodes)
{
    if (sampleRate == 0)
        return;
    AnnotationPositions positions(set);
    IntervalsPass(set.GetAnnotationsByMode(AnnotationMode::NUMERIC), positions, sampleRate,
                  BuildTable(IntervalEntries, publicCodes, privateCodes));
}

void ConvertAmplitudes(CECGAnnotationSet& set, std::uint16_t resolution, const CCodeSystemCollection& publicCodes,
                       const CCodeSystemCollection& privateCodes)
{
    if (resolution == 0)
        return;
    AnnotationPositions positions(set);
    AmplitudesPass(set.GetAnnotationsByMode(AnnotationMode::NUMERIC), positions, resolution,
                   BuildTable(AmplitudeEntries, publicCodes, privateCodes));
}

void ConvertGlobalMeasurements(CECGAnnotationSet& set, const CCodeSystemCollection& publicCodes,
                               const CCodeSystemCollection& privateCodes)
{
    AnnotationPositions positions(set);
    GlobalMeasurementsPass(set.GetAnnotationsByMode(AnnotationMode::NUMERIC), positions,
                           BuildTable(GlobalEntries, publicCodes, privateCodes));
}

void ConvertInterpretation(CECGAnnotationSet& set, const CCodeSystemCollection& publicCodes,
                           const CCodeSystemCollection& privateCodes)
{
    const auto interpretation = InterpretationOf(set, InterpretationLabel(publicCodes));
    if (!interpretation)
        return;
    AnnotationPositions positions(set);
    InterpretationPass(*interpretation, positions, BuildTable(InterpretationEntries, publicCodes, privateCodes));
}

void ConvertWaves(CECGAnnotationSet& set, const CCodeSystemCollection& publicCodes,
                  const CCodeSystemCollection& privateCodes)
{
    AnnotationPositions positions(set);
    WavesPass(set, positions, BuildTable(OnsetEntries, publicCodes, privateCodes),
              BuildTable(OffsetEntries, publicCodes, privateCodes), BuildTable(PeakEntries, publicCodes, privateCodes));
}

void RunAnnotationPasses(CECGAnnotationSet& set, std::uint32_t sampleRate, std::uint16_t resolution,
                         const CCodeSystemCollection& publicCodes, const CCodeSystemCollection& privateCodes)
{
    RunAnnotationPasses(set, sampleRate, resolution, AnnotationPassTables(publicCodes, privateCodes));
}

void RunAnnotationPasses(CECGAnnotationSet& set, std::uint32_t sampleRate, std::uint16_t resolution,
                         const AnnotationPassTables& tables)
{
    AnnotationPositions positions(set);
    RunAnnotationPasses(set, positions, sampleRate, resolution, tables);
}

void RunAnnotationPasses(CECGAnnotationSet& set, AnnotationPositions& positions, std::uint32_t sampleRate,
                         std::uint16_t resolution, const AnnotationPassTables& tables)
{
    // Every pass changes the set through positions only, so one walk serves them all.
    {
        const AnnotationList measurements = set.GetAnnotationsByMode(AnnotationMode::NUMERIC);
        if (sampleRate != 0)
            IntervalsPass(measurements, positions, sampleRate, tables.intervals);
        if (resolution != 0)
            AmplitudesPass(measurements, positions, resolution, tables.amplitudes);
        GlobalMeasurementsPass(measurements, positions, tables.globals);
    }
    if (const auto interpretation = InterpretationOf(set, tables.interpretationLabel))
        InterpretationPass(*interpretation, positions, tables.interpretations);
    WavesPass(set, positions, tables.onsets, tables.offsets, tables.peaks);
}

} // namespace ZEVO::Harnel
