/*
 * Turns single-point markers into interval and amplitude annotations, at most one per group and
 * lead for each requested kind. The per-lead search collects the markers of group 1, 2 and so on,
 * and MarkersToInterval pairs the onset and offset that the kind asks for; a group that cannot be
 * paired is skipped. The other two overloads repeat that search, one over the leads of an ECG, the
 * other over the entries of a protocol. Each collected group is also stored in the set's
 * m_results, so a search changes the set it reads.
 */
#include "signalprocessing/IntervalDerivation.h"

#include "ecgmodel/CECG.h"
#include "ecgmodel/CECGAnnotation.h"
#include "ecgmodel/CECGAnnotationSet.h"
#include "ecgmodel/CProtocol.h"

#include <algorithm>
#include <map>
#include <utility>

namespace ZEVO::Fiducials {

namespace {

using namespace AnnotationType;

// Interval or amplitude kind -> the kinds of its onset and offset markers.
const std::map<ANNOTATION_TYPE, std::pair<ANNOTATION_TYPE, ANNOTATION_TYPE>>& Definitions()
{
    // Amplitude kinds go through the same pairing as intervals: T_AMP runs from the ISOELECTRIC
    // marker to T_MAX, and its two levels end up in y1 and y2. RR_WAVE and PP_WAVE name one kind
    // twice, which MarkersToInterval treats as a special case.
    static const std::map<ANNOTATION_TYPE, std::pair<ANNOTATION_TYPE, ANNOTATION_TYPE>> table = {
        {PR_WAVE, {P_ONSET, Q_ONSET}},       {QRS_WAVE, {Q_ONSET, S_OFFSET}},   {QT_WAVE, {Q_ONSET, T_OFFSET}},
        {RR_WAVE, {R_MAX, R_MAX}},           {PP_WAVE, {P_ONSET, P_ONSET}},     {JT_WAVE, {S_OFFSET, T_OFFSET}},
        {ST_WAVE, {S_OFFSET, T_ONSET}},      {PDUR_WAVE, {P_ONSET, P_OFFSET}},  {QDUR_WAVE, {Q_ONSET, Q_OFFSET}},
        {RDUR_WAVE, {R_ONSET, R_OFFSET}},    {SDUR_WAVE, {S_ONSET, S_OFFSET}},  {TDUR_WAVE, {T_ONSET, T_OFFSET}},
        {ST_AMP, {S_OFFSET, T_ONSET}},       {T_AMP, {ISOELECTRIC, T_MAX}},     {Q_AMP, {ISOELECTRIC, Q_MAX}},
        {R_AMP, {ISOELECTRIC, R_MAX}},       {S_AMP, {ISOELECTRIC, S_MAX}},     {P_AMP, {ISOELECTRIC, P_MAX}},
    };
    return table;
}

// Two leads match when both are custom leads with the same label (letter case aside), or when
// their codes are equal and not the custom lead's.
bool LeadsMatch(const CLeadID& a, const CLeadID& b)
{
    // Testing both sides keeps a custom lead from matching a standard one, whatever its label.
    if (a.m_code == LeadSpecification::CUSTOM_LEAD || b.m_code == LeadSpecification::CUSTOM_LEAD)
        return a.m_code == b.m_code && CompareNoCase(a.m_label, b.m_label) == 0;
    return a.m_code == b.m_code;
}

AnnotationList CollectGroup(CECGAnnotationSet& set, std::int32_t group, const CLeadID& lead)
{
    AnnotationList all = set.GetAnnotationsByMode(AnnotationMode::MARKERS);
    AnnotationList collection;
    for (const auto& marker : all) {
        if (marker && marker->m_group == group && LeadsMatch(marker->m_lead, lead))
            collection.push_back(marker);
    }
    // Replaced on each call, so a search that has run to its end leaves m_results empty.
    set.m_results = collection;
    return collection;
}

} // namespace

bool MarkersToInterval(CECGAnnotation* interval, AnnotationList& markers)
{
    const auto definition = Definitions().find(interval->m_id.m_code);
    if (definition == Definitions().end())
        return false;
    const ANNOTATION_TYPE onsetType = definition->second.first;
    const ANNOTATION_TYPE offsetType = definition->second.second;
    const bool sameType = onsetType == offsetType;
    CECGAnnotation* onset = nullptr;
    CECGAnnotation* offset = nullptr;
    for (const auto& marker : markers) {
        if (!marker)
            continue;
        const ANNOTATION_TYPE code = marker->m_id.m_code;
        if (code == onsetType) {
            // For RR_WAVE or PP_WAVE the first marker becomes the onset and the second falls
            // through to the offset test; a third finds both places taken and fails. For distinct
            // kinds a second onset fails at once.
            if (!onset) {
                onset = marker.get();
                continue;
            }
            if (!sameType)
                return false;
        }
        if (code == offsetType) {
            if (offset)
                return false;
            offset = marker.get();
        }
    }
    if (!onset || !offset || !LeadsMatch(onset->m_lead, offset->m_lead))
        return false;
    if (sameType) {
        // The list need not be in time order: R_MAX markers at 900 and then 500 become onset 500
        // and offset 900, so the interval never runs backwards.
        if (offset->x1 < onset->x1)
            std::swap(onset, offset);
    } else if (onset->m_group != offset->m_group) {
        return false;
    }
    interval->x1 = onset->x1;
    interval->x2 = offset->x1;
    interval->y1 = onset->y1;
    interval->y2 = offset->y1;
    interval->SetLead(onset->m_lead);
    interval->m_group = offset->m_group;
    return true;
}

bool DeriveIntervals(CECGAnnotationSet* set, ANNOTATION_TYPE type, CLeadID lead, AnnotationList& out)
{
    // Groups have to be numbered without gaps: with markers in groups 1, 2 and 4 the search stops
    // at 3 and never reaches 4. A group that has markers but does not pair does not stop it.
    std::int32_t group = 1;
    AnnotationList collection = CollectGroup(*set, group, lead);
    while (!collection.empty()) {
        auto interval = std::make_shared<CECGAnnotation>(CAnnotationID(type));
        if (MarkersToInterval(interval.get(), collection))
            out.push_back(interval);
        ++group;
        collection = CollectGroup(*set, group, lead);
    }
    // True even when nothing was derived; the size of the output list tells the difference.
    return true;
}

bool DeriveIntervals(const CECG& ecg, ANNOTATION_TYPE type, AnnotationList& out)
{
    if (ecg.m_annotationSets.empty() || !ecg.m_annotationSets.front())
        return false;
    CECGAnnotationSet* set = ecg.m_annotationSets.front().get();
    const std::size_t before = out.size();
    for (const auto& channel : ecg) {
        if (channel)
            DeriveIntervals(set, type, channel->m_lead, out);
    }
    DeriveIntervals(set, type, CLeadID(LeadSpecification::LEAD_NOT_PRESENT, ""), out);
    return out.size() > before;
}

bool DeriveIntervals(CECGAnnotationSet* markers, CProtocol* protocol, CECGAnnotationSet* target, bool removeMarkers)
{
    auto count = [](const CECGAnnotationSet& set) {
        std::size_t n = 0;
        for (auto it = set.begin(); it != set.end(); ++it)
            ++n;
        return n;
    };
    const std::size_t before = count(*target);
    for (const auto& [id, leads] : protocol->Entries) {
        for (const auto& [lead, wanted] : leads) {
            AnnotationList derived;
            DeriveIntervals(markers, id.m_code, lead, derived);
            // A wanted number of zero or less gives none; it is tested before the cast, which
            // would turn a negative number into a huge one. With 3 wanted and 5 derived, the 3
            // from the lowest groups are added.
            const std::size_t n = std::min<std::size_t>(wanted > 0 ? static_cast<std::size_t>(wanted) : 0, derived.size());
            for (std::size_t i = 0; i < n; ++i) {
                const CECGAnnotation& from = *derived[i];
                // The derived annotation belongs to the local list, so its fields are copied into
                // the one the target has just added.
                CECGAnnotation* added = target->AddAnnotation(from.m_id);
                added->x1 = from.x1;
                added->y1 = from.y1;
                added->x2 = from.x2;
                added->y2 = from.y2;
                added->m_text = from.m_text;
                added->m_classCode = from.m_classCode;
                added->m_group = from.m_group;
                added->SetLead(from.m_lead);
            }
        }
    }
    // Removal waits until every entry is done because kinds share markers: Q_ONSET, for one,
    // serves PR_WAVE, QRS_WAVE and QT_WAVE.
    if (removeMarkers) {
        // The list keeps every marker alive, so a marker below one removed before is only
        // looked for, not touched.
        const AnnotationList all = markers->GetAnnotationsByMode(AnnotationMode::MARKERS);
        for (const auto& marker : all)
            markers->RemoveAnnotation(marker.get());
    }
    return count(*target) > before;
}

} // namespace ZEVO::Fiducials
