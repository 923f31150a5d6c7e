#include "Lib-PluginSystem/InputPlugins/Harnel/ChannelDecoder.h"

#include "Lib-PluginSystem/InputPlugins/Frame/PluginLogger.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelAnnotationImport.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelCodeTables.h"
#include "Lib-PluginSystem/InputPlugins/Harnel/HarnelDecoding.h"
#include "core/LogLevel.h"
#include "core/Units.h"
#include "ecgmodel/CECG.h"
#include "ecgmodel/CMedianECG.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CCodeSystemCollection.h"
#include "hl7model/CFdaDateTime.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace ZEVO::Harnel {

namespace {

const char* const Source = ".\\Channels";

// Digits that are not numbers are named one by one up to this count per sequence, then counted.
constexpr std::size_t NamedBadDigits = 10;

void WarnDecoding(const std::string& message)
{
    InputPlugins::PluginLog(Logging::WARNING, Source, __LINE__, message);
}

// A message naming a sequence by its component and sequence-set numbers (from 1).
std::string Format(const char* format, int component, int sequenceSet)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, component, sequenceSet);
    return buffer;
}

// The same with a text of the file before the numbers.
std::string Format(const char* format, const std::string& text, int component, int sequenceSet)
{
    std::string message(std::strlen(format) + text.size() + 64, '\0');
    const int length =
        std::snprintf(message.data(), message.size(), format, text.c_str(), component, sequenceSet);
    message.resize(length > 0 ? std::min(static_cast<std::size_t>(length), message.size() - 1) : 0);
    return message;
}

[[noreturn]] void Fail(const std::string& message)
{
    WarnDecoding(message);
    throw std::runtime_error(message);
}

// The value of a quantity converted between SI-prefixed units of one base; a unit that is not
// such a prefix leaves the value as it is.
double Converted(double value, const std::string& from, const char* to, const char* base)
{
    if (!from.empty())
        Core::ConvertOrderOfMagnitudes(&value, from.c_str(), to, base);
    return value;
}

CLeadID LeadOfSequence(const std::string& code, const std::string& codeSystem,
                       const VocabularyManagement::CCodeSystemCollection& publicCodes,
                       const VocabularyManagement::CCodeSystemCollection& privateCodes)
{
    const auto lead = GetLeadCode(code);
    if (lead == LeadSpecification::LEAD_NOT_PRESENT)
        return CLeadID(LeadSpecification::LEAD_NOT_PRESENT, LeadSpecification::NotPresentName);
    if (lead != LeadSpecification::CUSTOM_LEAD)
        return CLeadID(lead, GetLeadLabel(code));
    std::string label = publicCodes.MapCodeToDisplayName(code.c_str(), codeSystem.c_str());
    if (label.empty())
        label = privateCodes.MapCodeToDisplayName(code.c_str(), codeSystem.c_str());
    if (label.empty())
        label = code;
    return CLeadID(LeadSpecification::CUSTOM_LEAD, label);
}

// The rate and head offset of one sequence set, set by its time sequence.
struct TimeAxis {
    std::int32_t sampleRate = 0; // Hz
    double headOffset = 0.0;     // s after the series start
};

void DecodeTimeSequence(CSequence& sequence, const std::string& code, const CFdaDateTime& start,
                        const CFdaDateTime& end, int component, int sequenceSet, TimeAxis& axis)
{
    CGList& list = sequence.value.list;
    const std::string incrementText = list.increment.value.str();
    double increment = 0.0;
    const char* const undecodable =
        "Unable to decode the time sequence of component %d, sequenceSet %d. Cannot load file.";
    if (!ParseNumber(incrementText, increment))
        Fail(Format(undecodable, component, sequenceSet));
    increment = Converted(increment, list.increment.unit.str(), "s", "s");
    // An increment of 0 or below has no rate: refused like one that is not a number.
    const auto rate = SampleRateFromIncrement(increment, incrementText);
    if (!rate)
        Fail(Format(undecodable, component, sequenceSet));
    axis.sampleRate = *rate;

    if (code == "TIME_ABSOLUTE") {
        const std::string headText = list.head.value.str();
        CFdaDateTime head;
        try {
            head.DecodeDate(headText);
        } catch (const std::exception&) {
            Fail(Format("Unable to decode the date time %s of component %d, sequenceSet %d. Cannot load file.",
                        headText, component, sequenceSet));
        }
        // Without a series start there is nothing to count from: the head lies at the start.
        axis.headOffset = start.IsValid() ? (head - start).total_microseconds() / 1000000.0 : 0.0;
        if (!start.IsValid() && end.IsValid())
            WarnDecoding("Unable to decode the head value for the sequenceSet. Automatically set to ZERO");
    } else {
        axis.headOffset = Converted(ToNumber(list.head.value.str()), list.head.unit.str(), "s", "s");
    }

    // Plausibility: the head must not lie beyond the series end. Without an end there is nothing
    // to check against; without a start the head cannot be placed, so it always counts as beyond.
    if (!end.IsValid() || (!start.IsValid() && code == "TIME_ABSOLUTE"))
        return; // an absolute head without a start was set to 0 and warned about above
    bool beyondEnd = true;
    if (start.IsValid()) {
        const double whole = std::trunc(axis.headOffset);
        // A head decades away, or one that leaves the calendar, counts as beyond the end.
        if (std::fabs(whole) <= 1e9) {
            try {
                beyondEnd = start + boost::posix_time::seconds(static_cast<long>(whole)) > end;
            } catch (const std::exception&) {
            }
        }
    }
    if (beyondEnd) {
        axis.headOffset = 0.0;
        WarnDecoding("Unable to decode the head value for the sequenceSet. Automatically set to ZERO");
    }
}

// The scale of a sampled list in mV per digit (a scale without unit is in uV), brought to a
// resolution; empty for a scale of 0 or below. A scale that is no number raises ToNumber's error.
std::optional<ScaleDecoding> ScaleOf(const CSList& list)
{
    const std::string scaleUnit = list.scale.unit.empty() ? std::string("uV") : list.scale.unit.str();
    return DecodeScale(Converted(ToNumber(list.scale.value.str()), scaleUnit, "mV", "V"));
}

// The leads that the sequences of one sequence set have given samples to.
using SetLeads = std::vector<CLeadID>;

void DecodeLeadSequence(CSequence& sequence, CECG& ecg, const TimeAxis& axis, int component, int sequenceSet,
                        const VocabularyManagement::CCodeSystemCollection& publicCodes,
                        const VocabularyManagement::CCodeSystemCollection& privateCodes, CDigitsSink* digits,
                        SetLeads& setLeads)
{
    const CLeadID lead = LeadOfSequence(sequence.code.code.str(), sequence.code.codeSystem.str(), publicCodes,
                                        privateCodes);
    CSList& list = sequence.value.sampledList;
    const auto decoding = ScaleOf(list);
    if (!decoding) {
        // A scale of 0 or below could never be brought to a resolution: the lead is left out.
        WarnDecoding(Format("Unable to decode the scale %s of component %d, sequenceSet %d. The lead is skipped.",
                    list.scale.value.str(), component, sequenceSet));
        return;
    }

    CDataChannel<short>* channel = ecg.FindChannel(lead);
    CDigitsSink::Decoded* decoded = digits ? digits->Find(&list.digits) : nullptr;
    if (!channel) {
        // The channel refuses a resolution or a rate of 0: the lead is left out, named.
        if (decoding->resolution == 0 || decoding->resolution > 65535) {
            WarnDecoding(Format("Unable to decode the scale %s of component %d, sequenceSet %d. The lead is skipped.",
                        list.scale.value.str(), component, sequenceSet) +
                         " (lead " + lead.m_label + ")");
            return;
        }
        if (axis.sampleRate <= 0) {
            WarnDecoding(Format("Lead %s of component %d, sequenceSet %d has no sample rate: its sequenceSet holds "
                                "no time sequence. The lead is skipped.",
                                lead.m_label, component, sequenceSet));
            return;
        }
        try {
            // A new channel takes over its decoded samples whole: room reserved here would go unused.
            channel = ecg.AddChannel(lead, static_cast<std::uint16_t>(decoding->resolution),
                                     static_cast<std::uint32_t>(axis.sampleRate), 0);
        } catch (const std::logic_error& error) {
            WarnDecoding(Format("Lead %s of component %d, sequenceSet %d is skipped: ", lead.m_label, component,
                                sequenceSet) +
                         error.what());
            return;
        }
        const auto offset = StartOffsetInSamples(axis.sampleRate, axis.headOffset);
        if (offset) {
            channel->m_startOffset = *offset;
        } else {
            channel->m_startOffset = 0;
            WarnDecoding("Unable to decode the head value for the sequenceSet. Automatically set to ZERO");
        }
        // Read to check it; a non-zero origin takes no part in the stored samples.
        const std::string originUnit = list.origin.unit.empty() ? std::string("uV") : list.origin.unit.str();
        Converted(ToNumber(list.origin.value.str()), originUnit, "mV", "V");
    }

    // Sets that follow one another continue their leads; a lead met twice in one set is appended
    // too, but that is no continuation, so it is named.
    if (std::find(setLeads.begin(), setLeads.end(), lead) != setLeads.end())
        WarnDecoding(Format("Lead %s of component %d, sequenceSet %d repeats a lead of its sequenceSet; its samples "
                            "are appended to that lead.",
                            lead.m_label, component, sequenceSet));
    else
        setLeads.push_back(lead);

    std::size_t badDigits = 0;
    DigitsReport report;
    if (decoded) {
        // Decoded while the file was read: the samples move over block by block.
        for (const std::string& piece : decoded->badPieces)
            WarnDecoding("Error while converting sample " + piece);
        badDigits = decoded->badCount;
        report = decoded->decoder->Report();
        decoded->decoder->MoveTo(channel->m_samples);
        decoded->decoder.reset();
    } else {
        report = AppendDigits(list.digits.text.str(), decoding->factor, channel->m_missingSample, channel->m_samples,
                              [&](const std::string& piece) {
                                  if (++badDigits <= NamedBadDigits)
                                      WarnDecoding("Error while converting sample " + piece);
                              });
        list.digits.text = std::string();
    }
    // A sequence without a single piece of digits (an empty or blank digits element, or none)
    // would leave its lead without a word.
    if (report.samples == 0)
        WarnDecoding(Format("Lead %s of component %d, sequenceSet %d holds no samples.", lead.m_label, component,
                            sequenceSet));
    if (badDigits > NamedBadDigits) {
        WarnDecoding(Format("%s further samples of component %d, sequenceSet %d could not be converted.",
                    std::to_string(badDigits - NamedBadDigits), component, sequenceSet));
    }
    if (report.clamped > 0) {
        WarnDecoding(Format("%s samples of component %d, sequenceSet %d lie outside the 16-bit range and were clamped "
                    "to +/-32767.",
                    std::to_string(report.clamped), component, sequenceSet));
    }
}

// RR of a median from the first heart-rate annotation of the source's sets. A rate that truncates
// to 0 or below leaves the RR as it is, with a warning.
void TakeRRFromHeartRate(const CECG& source, CMedianECG& median)
{
    for (const auto& set : source.m_annotationSets) {
        if (!set)
            continue;
        const CECGAnnotation* hr = set->FindAnnotation(AnnotationType::HR);
        if (!hr)
            continue;
        const float value = hr->GetValue();
        if (const auto rr = RRFromHeartRate(value)) {
            median.m_rrInterval = *rr;
        } else {
            WarnDecoding("Unable to compute the RR interval of the representative beat from the heart rate " +
                 hr->m_text + ".");
        }
        return;
    }
}

} // namespace

namespace {

// Representative beats of representative beats deeper than this are left out: a file cannot
// exhaust the stack.
constexpr int MaxDerivationDepth = 8;

void DecodeSeries(CSeries& series, CECG& ecg, const VocabularyManagement::CCodeSystemCollection& publicCodes,
                  const VocabularyManagement::CCodeSystemCollection& privateCodes, int depth, CDigitsSink* digits,
                  const AnnotationPassTables* passTables, CTagSubtreeStore* annotations)
{
    CFdaDateTime start;
    CFdaDateTime end;
    try {
        start.DecodeDate(series.effectiveTime.low.value.str());
    } catch (const std::exception& e) {
        WarnDecoding(e.what());
    }
    try {
        end.DecodeDate(series.effectiveTime.high.value.str());
    } catch (const std::exception& e) {
        WarnDecoding(e.what());
    }

    std::size_t leadSequences = 0;
    for (unsigned i = 0; i < series.component.GetCount(); ++i) {
        CSequenceSet& sequenceSet = series.component[i].sequenceSet;
        const unsigned count = sequenceSet.component.GetCount();
        const int setNumber = static_cast<int>(i) + 1;
        const auto isTime = [&sequenceSet](unsigned j) {
            const std::string& code = sequenceSet.component[j].sequence.code.code.str();
            return code == "TIME_ABSOLUTE" || code == "TIME_RELATIVE";
        };
        // The set's time axis comes first, wherever its sequence stands: leads placed before it
        // take it too. A later time sequence changes the axis for the leads that follow it.
        unsigned firstTime = 0;
        while (firstTime < count && !isTime(firstTime))
            ++firstTime;
        TimeAxis axis;
        SetLeads setLeads;
        if (firstTime < count) {
            CSequence& sequence = sequenceSet.component[firstTime].sequence;
            DecodeTimeSequence(sequence, sequence.code.code.str(), start, end, static_cast<int>(firstTime) + 1,
                               setNumber, axis);
        }
        for (unsigned j = 0; j < count; ++j) {
            CSequence& sequence = sequenceSet.component[j].sequence;
            const int componentNumber = static_cast<int>(j) + 1;
            if (j != firstTime && isTime(j))
                DecodeTimeSequence(sequence, sequence.code.code.str(), start, end, componentNumber, setNumber, axis);
            if (sequence.value.GetType() == "SLIST_PQ") {
                ++leadSequences;
                DecodeLeadSequence(sequence, ecg, axis, componentNumber, setNumber, publicCodes, privateCodes, digits,
                                   setLeads);
            }
        }
    }
    // A rhythm series whose every lead was left out is no recording: the warnings above say why.
    if (depth == 0 && leadSequences > 0 && ecg.empty())
        Fail("No lead of the series could be decoded. Cannot load file.");

    if (!ecg.empty()) {
        for (unsigned k = 0; k < series.subjectOf.GetCount(); ++k) {
            CECGAnnotationSet* set = ecg.AddAnnotationSet();
            try {
                ImportAnnotations(ecg, series.subjectOf[k].annotationSet, *set, start, publicCodes, privateCodes,
                                  passTables, annotations);
            } catch (const std::exception& e) {
                // A set that cannot be converted to the end keeps what it got; the next set follows.
                WarnDecoding("Annotation set " + std::to_string(k + 1) + " could not be converted completely: " + e.what());
            } catch (...) {
                WarnDecoding("Annotation set " + std::to_string(k + 1) + " could not be converted completely: Unknown error");
            }
        }
    }

    if (depth >= MaxDerivationDepth && series.derivation.GetCount() > 0) {
        WarnDecoding("Representative beats nested too deeply were left out.");
        series.derivation.Clean();
    }
    for (unsigned d = 0; d < series.derivation.GetCount(); ++d) {
        CMedianECG* median = ecg.AddMedian();
        DecodeSeries(series.derivation[d].derivedSeries, *median, publicCodes, privateCodes, depth + 1, digits,
                     passTables, annotations);
        TakeRRFromHeartRate(*median, *median);
        if (median->m_rrInterval == 0.0f)
            TakeRRFromHeartRate(ecg, *median);
    }

    series.component.Clean();
}

} // namespace

void DecodeChannels(CSeries& series, CECG& ecg, const VocabularyManagement::CCodeSystemCollection& publicCodes,
                    const VocabularyManagement::CCodeSystemCollection& privateCodes, CDigitsSink* digits,
                    const AnnotationPassTables* passTables, CTagSubtreeStore* annotations)
{
    DecodeSeries(series, ecg, publicCodes, privateCodes, 0, digits, passTables, annotations);
}

namespace {

// The samples a lead of the rhythm series now being read declares: the series' time span over
// the increment of its sequence set's time sequence, both read before the lead's digits. Empty
// when the value is not a lead of the last sequence set read; 0 when the set declares no count.
std::optional<std::size_t> DeclaredRhythmSamples(const CAnnotatedECG& document, const CTag* value)
{
    if (document.component.GetCount() == 0)
        return std::nullopt;
    const CSeries& series = document.component[document.component.GetCount() - 1].series;
    if (series.component.GetCount() == 0)
        return std::nullopt;
    const CSequenceSet& set = series.component[series.component.GetCount() - 1].sequenceSet;
    const CSequence* time = nullptr;
    bool found = false;
    for (unsigned j = set.component.GetCount(); j-- > 0;) {
        const CSequence& sequence = set.component[j].sequence;
        found = found || &sequence.value == value;
        const std::string& code = sequence.code.code.str();
        if (code == "TIME_ABSOLUTE" || code == "TIME_RELATIVE")
            time = &sequence;
    }
    if (!found)
        return std::nullopt;
    if (!time)
        return 0;
    double increment = 0.0;
    if (!ParseNumber(time->value.list.increment.value.str(), increment))
        return 0;
    increment = Converted(increment, time->value.list.increment.unit.str(), "s", "s");
    try {
        CFdaDateTime low;
        CFdaDateTime high;
        low.DecodeDate(series.effectiveTime.low.value.str());
        high.DecodeDate(series.effectiveTime.high.value.str());
        const double span = (high - low).total_microseconds() / 1000000.0;
        const double count = std::floor(span / increment) + 1.0;
        if (!(increment > 0.0) || !(count >= 1.0) || count > 1e12)
            return 0;
        return static_cast<std::size_t>(count);
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

bool CDigitsSink::Take(CTag& tag, CTag* parent)
{
    // Asked of every element with text: only a list's digits element, named so, goes on to the
    // question of what holds it.
    static const TessarkPredefinedString digitsName("digits");
    if (!parent || !(tag.GetTagName() == digitsName))
        return false;
    auto* value = dynamic_cast<CAny*>(parent);
    if (!value || &tag != &value->sampledList.digits || value->GetType() != "SLIST_PQ")
        return false;
    const auto known = m_decoded.find(&tag);
    if (known != m_decoded.end()) {
        // A further digits element of the same list continues the samples, if they were taken.
        if (!known->second.decoder)
            return false;
        m_current = &known->second;
        m_current->decoder->Break();
        return true;
    }
    std::optional<ScaleDecoding> decoding;
    try {
        decoding = ScaleOf(value->sampledList);
    } catch (const std::exception&) {
    }
    Decoded& entry = m_decoded[&tag];
    if (!decoding)
        return false; // the tree keeps the text; DecodeChannels reports the scale
    entry.factor = decoding->factor;
    entry.decoder = std::make_unique<CDigitsDecoder>(decoding->factor, CDataChannel<short>::MissingSample,
                                                     [&entry](const std::string& piece) {
                                                         if (++entry.badCount <= NamedBadDigits)
                                                             entry.badPieces.push_back(piece);
                                                     });
    // Every sample takes at least one byte of the file and a blank after it, but the last: the
    // rest of the file holds no more samples than this.
    const std::uint64_t rest = m_sourceBytes - std::min(m_sourceBytes, m_charsSeen);
    const std::size_t bound = static_cast<std::size_t>(std::min<std::uint64_t>(rest / 2 + 1, SIZE_MAX / 4));
    // A lead of a rhythm series likely holds what its series declares, else what the lead before
    // it held; a representative beat's lead is short. A declared count is believed only as far as
    // the file bears it out: not beyond what the rest of the file can hold, and not where the lead
    // before it, declaring the same, fell short of it.
    const std::optional<std::size_t> declared = m_document ? DeclaredRhythmSamples(*m_document, value) : std::nullopt;
    m_currentIsRhythm = declared.has_value();
    m_currentDeclared = declared.value_or(0);
    std::size_t likely = 0;
    if (declared) {
        const bool disproved = *declared == m_lastDeclared && m_lastRhythmSamples < *declared;
        likely = *declared > 0 && *declared <= bound && !disproved ? *declared : m_lastRhythmSamples;
    }
    if (m_sourceBytes > 0)
        entry.decoder->Reserve(bound, likely);
    m_current = &entry;
    return true;
}

void CDigitsSink::Characters(const char16_t* chars, std::size_t length)
{
    if (!m_current)
        return;
    m_charsSeen += length;
    m_current->decoder->Append(chars, length);
}

std::string_view CDigitsSink::ElementName() const
{
    static const CSList list;
    return list.digits.GetTagName().str();
}

void CDigitsSink::Characters(const char* chars, std::size_t length)
{
    if (!m_current)
        return;
    m_charsSeen += length;
    m_current->decoder->Append(chars, length);
}

void CDigitsSink::Break()
{
    if (m_current)
        m_current->decoder->Break();
}

void CDigitsSink::End(CTag&)
{
    if (m_current) {
        m_current->decoder->Finish();
        if (m_currentIsRhythm) {
            m_lastRhythmSamples = m_current->decoder->Report().samples;
            m_lastDeclared = m_currentDeclared;
        }
    }
    m_current = nullptr;
    m_currentIsRhythm = false;
}

CDigitsSink::Decoded* CDigitsSink::Find(const CTag* digits)
{
    const auto found = m_decoded.find(digits);
    return found != m_decoded.end() && found->second.decoder ? &found->second : nullptr;
}

} // namespace ZEVO::Harnel
