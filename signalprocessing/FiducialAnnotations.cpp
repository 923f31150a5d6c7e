/*
 * Turns the fiducial markers into annotations that a protocol asks for: beats, intervals,
 * amplitudes, the QT tangent construction and text results such as heart rate. Rhythm and median
 * requests share ComputeAnnotations, which works on a copy of the markers at the ECG's own rate
 * and goes back to the working rate to read samples. A missing marker is 99999 and leaves its
 * measurement out. GetAnnotation takes the same path with a one-entry protocol and a temporary
 * set.
 */
#include "signalprocessing/CZEVOFiducials.h"
#include "signalprocessing/CZEVOFiducials_p.h"

#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "ecgmodel/CMedianECG.h"
#include "ecgmodel/CProtocol.h"
#include "signalprocessing/NumericRoutines.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace ZEVO::Fiducials {

using namespace AnnotationType;
using LeadSpecification::LEAD_SPECIFICATION;

namespace {

// Marker key for values combined over the leads. It has no signal of its own, so its annotations
// get positions but no amplitudes.
constexpr LEAD_SPECIFICATION CombinedLead = LeadSpecification::LEAD_NOT_PRESENT;

// An interval or amplitude from two markers; on rhythm beats "RR" and "PP" start at the beat
// before.
struct MarkerPair {
    ANNOTATION_TYPE type;
    const char* onset;
    const char* offset;
    // The onset is then read at beat i - 1 and the offset at beat i, which is how one marker name
    // can give an interval.
    bool fromPreviousBeat;
    // False for RR and PP, which need two beats while a median lead holds one.
    bool onMedian;
};
// ST_WAVE and ST_AMP share their markers and differ in type alone. "Isoelectric" serves as a
// sample position here, unlike "Baseline" in AddTangent, which is a level.
constexpr MarkerPair Pairs[] = {
    {PR_WAVE, "Ponset", "Qonset", false, true},       {QRS_WAVE, "Qonset", "Soffset", false, true},
    {QT_WAVE, "Qonset", "Toffset", false, true},      {RR_WAVE, "QRS", "QRS", true, false},
    {PP_WAVE, "Ponset", "Ponset", true, false},       {JT_WAVE, "Soffset", "Toffset", false, true},
    {ST_WAVE, "Soffset", "Tonset", false, true},      {ST_AMP, "Soffset", "Tonset", false, true},
    {T_AMP, "Isoelectric", "Tpeak", false, true},     {R_AMP, "Isoelectric", "Rpeak", false, true},
};

// "Qonset" stays as it is for rhythm beats and becomes "RB_Qonset" for the median beat.
std::string Key(const char* key, bool rhythm)
{
    return rhythm ? std::string(key) : "RB_" + std::string(key);
}

// The beat that relative index r names on a lead: counting from beat r, every beat met that is
// not normal or follows one that is not adds one. Beat 0 is never named, so that every named
// beat has a predecessor.
std::size_t CleanBeat(const std::vector<float>& states, std::int32_t r)
{
    // With states 0, 1, 0, 0, 0 and r = 1, beat 1 is not normal and moves i to 2, beat 2 follows
    // it and moves i to 3, and beat 3 is the answer. When the lead runs out of beats, i ends at or
    // past the size and ValueAt then gives 99999, so the caller adds nothing.
    auto i = static_cast<std::size_t>(r);
    for (std::size_t j = 0; j <= i; ++j) {
        if (i >= states.size())
            break;
        if (states[j] != 0.0f || (j > 0 && states[j - 1] != 0.0f))
            ++i;
    }
    return i;
}

std::int32_t BeatClass(float state)
{
    // The cast drops any fraction before the match. States -1 and 2 share class 1, and a state
    // outside -1 to 2 gives 0.
    switch (static_cast<int>(state)) {
    case -1:
        return 1;
    case 0:
        return 2;
    case 1:
        return 3;
    case 2:
        return 1;
    default:
        return 0;
    }
}

const CProtocol::LeadCounts* Asked(const CProtocol& protocol, ANNOTATION_TYPE type)
{
    // The pointer leads into the protocol's own map, so it holds as long as that entry stays in
    // place. Null means the kind was not asked for.
    const auto found = protocol.Entries.find(CAnnotationID(type));
    return found == protocol.Entries.end() ? nullptr : &found->second;
}

// Adds an annotation of the protocol's own identity for that kind.
CECGAnnotation* AddAsked(const CProtocol& protocol, CECGAnnotationSet* set, ANNOTATION_TYPE type)
{
    // The result of find is used unchecked: call this after Asked has returned non-null for the
    // same type.
    return set->AddAnnotation(protocol.Entries.find(CAnnotationID(type))->first);
}

} // namespace

bool CZEVOFiducials::GetRhythmAnnotations(CProtocol& protocol, CECGAnnotationSet* set)
{
    return ComputeAnnotations(protocol, set, true);
}

bool CZEVOFiducials::GetRepBeatAnnotations(CProtocol& protocol, CECGAnnotationSet* set)
{
    return ComputeAnnotations(protocol, set, false);
}

bool CZEVOFiducials::ComputeAnnotations(CProtocol& protocol, CECGAnnotationSet* set, bool rhythm)
{
    if (!set)
        return false;
    const bool asksAnything = !protocol.Entries.empty() || protocol.GlobalFlag;
    // The analysis is run again when something is asked for and no QRS onsets exist yet; an empty
    // request does not start it.
    if (asksAnything && !markers.count("Qonset") && !RunAlgorithm())
        return false;
    if (!IsGood())
        return false;
    // From here on, positions in M are at the ECG's own rate, while the samples of workingECG and
    // workingMedian are at the working rate.
    MarkerMap M;
    ResampleFiducials(M);
    const auto own = static_cast<float>(ecg->GetSampleRate());
    const auto r = static_cast<float>(settings.workingSampleRate);
    bool added = false;

    // Beat annotations from the combined beats of the synchronous detection.
    const std::vector<float>* beats = Find(M, "QRS", CombinedLead);
    const std::vector<float>* states = Find(M, "State", CombinedLead);
    // Beats and states are paired by index, hence the check for equal sizes. After lead-by-lead
    // detection no beat annotations are made here.
    if (rhythm && protocol.GlobalFlag && usedQRSDM == ALL_LEADS_IN_SYNCH && beats && states
        && beats->size() == states->size()) {
        for (std::size_t i = 0; i < beats->size(); ++i) {
            CECGAnnotation* beat = set->AddAnnotation(R_MAX);
            beat->x1 = (*beats)[i];
            beat->m_classCode = BeatClass((*states)[i]);
            added = true;
        }
    }
    if (protocol.Entries.empty())
        return added;

    if (settings.protocolMeasurements == 1 && (rhythm || workingMedian)) {
        const CECG* signal = rhythm ? workingECG : workingMedian;
        for (const MarkerPair& pair : Pairs) {
            const CProtocol::LeadCounts* leads = Asked(protocol, pair.type);
            if (!leads || (!rhythm && !pair.onMedian))
                continue;
            const CAnnotationID& id = protocol.Entries.find(CAnnotationID(pair.type))->first;
            for (const auto& [lead, count] : *leads) {
                // A median lead has a single beat, so a count other than 1 is skipped there, while
                // a rhythm lead takes as many measurements as its count says.
                if (rhythm ? count < 1 : count != 1)
                    continue;
                const LEAD_SPECIFICATION code = lead.m_code;
                const std::vector<float>* leadStates = Find(M, "State", code);
                if (rhythm && !leadStates)
                    continue;
                for (std::int32_t relative = 1; relative <= (rhythm ? count : 1); ++relative) {
                    const std::size_t i = rhythm ? CleanBeat(*leadStates, relative) : 0;
                    const std::int32_t group = protocol.GetMeasurementNumber(id, lead, relative);
                    // The tangent construction replaces the plain QT interval. The combined lead
                    // has no signal to fit a tangent to, so with this setting it gets neither.
                    if (pair.type == QT_WAVE && settings.qtByTangent) {
                        if (code != CombinedLead && AddTangent(M, set, lead, group, i, rhythm))
                            added = true;
                        continue;
                    }
                    // CleanBeat returns at least 1 for relative >= 1, so i - 1 cannot wrap below
                    // zero.
                    const std::size_t onsetIndex = pair.fromPreviousBeat ? i - 1 : i;
                    const float x1 = ValueAt(M, Key(pair.onset, rhythm), code, onsetIndex);
                    const float x2 = ValueAt(M, Key(pair.offset, rhythm), code, i);
                    // The comparison is exact, so resampling has to leave 99999 unscaled.
                    if (x1 == Undefined || x2 == Undefined)
                        continue;
                    CECGAnnotation* annotation = set->AddAnnotation(id);
                    annotation->x1 = x1;
                    annotation->x2 = x2;
                    annotation->SetLead(lead);
                    annotation->m_group = group;
                    added = true;
                    const CDataChannel<short>* channel = code == CombinedLead ? nullptr : signal->FindChannel(lead);
                    if (!channel)
                        continue;
                    // Back to the working rate to index the samples: position 400 at 1000 Hz is
                    // sample 200 at 500 Hz.
                    const auto a = static_cast<std::int64_t>(ConvertPosition(x1, own, r));
                    const auto b = static_cast<std::int64_t>(ConvertPosition(x2, own, r));
                    const auto n = static_cast<std::int64_t>(channel->m_samples.size());
                    // Outside the lead, the annotation keeps its positions and its amplitudes stay
                    // unset by this code.
                    if (a >= 0 && a < n && b >= 0 && b < n) {
                        annotation->y1 = channel->m_samples[static_cast<std::size_t>(a)];
                        annotation->y2 = channel->m_samples[static_cast<std::size_t>(b)];
                    }
                }
            }
        }
    }

    // Corrected QT, heart rate and mean RR, from the combined median beat.
    const float onset = ValueAt(M, "RB_Qonset", CombinedLead, 0);
    const float offset = ValueAt(M, "RB_Toffset", CombinedLead, 0);
    const bool haveRR = workingMedian && workingMedian->m_rrInterval != 0.0f;
    if (haveRR && onset != Undefined && offset != Undefined) {
        // Onset 100 and offset 300 at 500 Hz give a QT of 400 ms. With an RR of 640 ms the square
        // root divisor is 0.8, giving "500 ms", and the cube root divisor is about 0.862, giving
        // "464 ms".
        const double qt = (offset - onset) / own * 1000.0;
        const double rr = workingMedian->m_rrInterval;
        const struct {
            ANNOTATION_TYPE type;
            double divisor;
        } corrections[] = {{QTCB, std::sqrt(rr / 1000.0)}, {QTCF, std::pow(rr / 1000.0, 0.333333333)}};
        for (const auto& c : corrections) {
            if (!Asked(protocol, c.type))
                continue;
            CECGAnnotation* annotation = AddAsked(protocol, set, c.type);
            added = true;
            // A zero QT still leaves an annotation in the set, but without text.
            if (qt != 0.0 && rr != 0.0)
                annotation->m_text = std::to_string(std::llround(qt / c.divisor)) + " ms";
        }
    }
    if (Asked(protocol, HR) && haveRR) {
        CECGAnnotation* annotation = AddAsked(protocol, set, HR);
        added = true;
        // Adding 0.5 before the cast rounds to the nearest whole number: 640 ms gives 93.75 and so
        // "94 bpm".
        annotation->m_text = std::to_string(static_cast<long long>(60000.0 / workingMedian->m_rrInterval + 0.5)) + " bpm";
    }
    // The mean RR comes from the markers and needs no median beat. It is written with up to 9
    // significant digits, not rounded to whole milliseconds.
    const float meanRR = ValueAt(M, "RRmean", CombinedLead, 0);
    if (Asked(protocol, RR) && meanRR != Undefined) {
        CECGAnnotation* annotation = AddAsked(protocol, set, RR);
        added = true;
        std::ostringstream text;
        text << std::setprecision(9) << meanRR << " ms";
        annotation->m_text = text.str();
    }
    return added;
}

bool CZEVOFiducials::AddTangent(const MarkerMap& M, CECGAnnotationSet* set, const CLeadID& lead, std::int32_t group,
                                std::size_t i, bool rhythm)
{
    const LEAD_SPECIFICATION code = lead.m_code;
    const float steepest = ValueAt(M, Key("Ttangent", rhythm), code, i);
    const float baseline = ValueAt(M, Key("Baseline", rhythm), code, i);
    const float onset = ValueAt(M, Key("Qonset", rhythm), code, i);
    const CECG* signal = rhythm ? workingECG : workingMedian;
    const CDataChannel<short>* channel = signal ? signal->FindChannel(lead) : nullptr;
    if (steepest == Undefined || baseline == Undefined || onset == Undefined || !channel)
        return false;

    const double own = ecg->GetSampleRate();
    const double rate = settings.workingSampleRate;
    // The steepest point goes to the working rate for reading samples, whereas onset stays at the
    // ECG's own rate.
    const double t = ConvertPosition(steepest, static_cast<float>(own), static_cast<float>(rate));
    // Ten milliseconds to either side: at 500 Hz h is 5 and the regression runs over 11 samples.
    const double h = std::round(0.01 * rate);
    const std::vector<short>& x = channel->m_samples;
    const auto from = static_cast<std::int64_t>(t - h);
    const auto count = static_cast<std::int64_t>(2 * h + 1);
    // The regression window and the point of the tangent lie inside the lead.
    if (t - h < 0 || from + count > static_cast<std::int64_t>(x.size()))
        return true;
    std::vector<double> window(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k)
        window[static_cast<std::size_t>(k)] = x[static_cast<std::size_t>(from + k)];
    double slope = 0.0; // a flat window leaves the regression's slope unset: a horizontal tangent
    SignalAnalysis::regres(&slope, window.data(), static_cast<int>(count));
    // The line passes through the signal at the steepest point and takes just its slope from the
    // regression. With v = 200, a slope of -4 and 500 Hz, it runs from 360 to 40 over 40 samples
    // to either side.
    const double v = x[static_cast<std::size_t>(t + 0.5)];
    const double x1 = t - 0.08 * rate, x2 = t + 0.08 * rate;
    const auto y1 = static_cast<float>(v + slope * (x1 - t));
    const auto y2 = static_cast<float>(v + slope * (x2 - t));
    const auto back = [&](double p) { return static_cast<float>(std::round(rate == own ? p : p / rate * own)); };

    CECGAnnotation* container = set->AddAnnotation(QT_TANGENT);
    container->SetLead(lead);
    container->m_group = group;
    // Children repeat the container's lead and group, so they can be matched to the same
    // measurement.
    auto child = [&](ANNOTATION_TYPE type, float a1, float b1, float a2, float b2) {
        CECGAnnotation* c = set->AddAnnotation(type, container);
        c->SetLead(lead);
        c->m_group = group;
        c->x1 = a1;
        c->y1 = b1;
        c->x2 = a2;
        c->y2 = b2;
    };
    // The level line starts 100 ms before the QRS onset, scaled with own because onset is at that
    // rate. Where it meets the tangent line is the end of T by this method.
    child(TANGENT_BASELINE, static_cast<float>(onset - 0.1 * own), baseline, back(x2), baseline);
    child(TANGENT_LINE, back(x1), y1, back(x2), y2);
    // Equal x values make this a vertical line at the QRS onset, as tall as the tangent line.
    child(TANGENT_Q_ONSET, onset, y1, onset, y2);
    return true;
}

bool CZEVOFiducials::GetAnnotation(CECGAnnotation& out, ANNOTATION_TYPE type, LEAD_SPECIFICATION lead,
                                   int relativeIndex, bool rhythm)
{
    if (relativeIndex < 1)
        return false;
    // As many measurements as it takes to reach the asked one.
    CProtocol protocol;
    const CAnnotationID id(type);
    // On the median beat an index above 1 finds nothing, because ComputeAnnotations accepts just a
    // count of 1 there.
    protocol.Entries[id][CLeadID(lead, "")] = relativeIndex;
    CECGAnnotationSet set;
    if (rhythm)
        GetRhythmAnnotations(protocol, &set);
    else
        GetRepBeatAnnotations(protocol, &set);
    // The lookup relies on the protocol numbering the measurements of its single lead by their
    // relative index.
    const CECGAnnotation* found = set.GetAnnotationByGroup(id, relativeIndex);
    if (!found)
        return false;
    out = *found;
    return true;
}

} // namespace ZEVO::Fiducials
