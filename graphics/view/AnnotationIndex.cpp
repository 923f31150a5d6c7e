#include "graphics/view/AnnotationIndex.h"

#include "ecgmodel/CECGAnnotation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

namespace ZEVO::Graphics {

namespace {

bool IsSetPoint(float time)
{
    return time > FLT_MIN;
}

bool InAnnotationMapOrder(const AnnotationIndex::Item& a, const AnnotationIndex::Item& b)
{
    return std::less<const ZEVO::CECGAnnotation*>()(a.annotation, b.annotation);
}

} // namespace

AnnotationIndex::AnnotationIndex(const CAnnotationOptionsMap& map, const ZEVO::CLeadID& lead)
{
    using namespace ZEVO::AnnotationMode;
    std::vector<Item> items;
    for (const auto& entry : map) {
        const ZEVO::CECGAnnotation* annotation = entry.first;
        if (!annotation)
            continue;
        const ZEVO::CLeadID& own = annotation->m_lead;
        if (own.m_code != lead.m_code)
            continue;
        if (own.m_code == ZEVO::LeadSpecification::CUSTOM_LEAD && ZEVO::CompareNoCase(own.m_label, lead.m_label) != 0)
            continue;
        const bool onset = IsSetPoint(annotation->x1), offset = IsSetPoint(annotation->x2);
        const ANNOTATION_MODE mode = annotation->m_id.m_mode;
        const bool marker = mode == WAVE || mode == PACEMAKER_WAVES || mode == BEAT || mode == NOISE ||
                            mode == RHYTHM || mode == MARKERS;
        const bool pair = mode == AMPLITUDE || mode == TANGENT || mode == LEVEL;
        if (!(marker && (onset || offset)) && !(pair && onset && offset))
            continue; // draws nothing
        Item item{annotation, 0.0f, 0.0f};
        if (onset && offset) {
            item.first = std::min(annotation->x1, annotation->x2);
            item.last = std::max(annotation->x1, annotation->x2);
        } else {
            item.first = item.last = onset ? annotation->x1 : annotation->x2;
        }
        items.push_back(item);
        if (std::find(m_labels.begin(), m_labels.end(), annotation->m_id.m_label) == m_labels.end())
            m_labels.push_back(annotation->m_id.m_label);
    }
    if (items.empty())
        return;
    // Spans up to the 99th in a hundred are looked up by their first point; the longer few are
    // always looked at, so that one day-long annotation does not make every lookup long.
    std::vector<double> spans;
    spans.reserve(items.size());
    for (const Item& item : items)
        if (std::isfinite(item.first) && std::isfinite(item.last))
            spans.push_back(static_cast<double>(item.last) - item.first);
    double limit = -1.0;
    if (!spans.empty()) {
        const auto at = spans.begin() + static_cast<std::ptrdiff_t>((spans.size() - 1) * 99 / 100);
        std::nth_element(spans.begin(), at, spans.end());
        limit = *at;
    }
    for (const Item& item : items) {
        const bool finite = std::isfinite(item.first) && std::isfinite(item.last);
        const double span = static_cast<double>(item.last) - item.first;
        if (finite && span <= limit) {
            m_byFirst.push_back(item);
            m_longestShort = std::max(m_longestShort, span);
        } else {
            m_long.push_back(item);
        }
    }
    std::stable_sort(m_byFirst.begin(), m_byFirst.end(), [](const Item& a, const Item& b) { return a.first < b.first; });
}

std::vector<AnnotationIndex::Item> AnnotationIndex::Between(double from, double to) const
{
    std::vector<Item> found;
    if (std::isnan(from) || std::isnan(to)) {
        found = m_byFirst;
        found.insert(found.end(), m_long.begin(), m_long.end());
    } else {
        // An item that meets [from, to] starts no earlier than from minus the longest span (less a
        // little more, for the rounding of that span: the test on its last point decides).
        const double earliest = from - m_longestShort * (1.0 + 1e-9) - 1.0;
        const auto begin = std::lower_bound(m_byFirst.begin(), m_byFirst.end(), earliest,
                                            [](const Item& item, double value) { return static_cast<double>(item.first) < value; });
        for (auto it = begin; it != m_byFirst.end() && it->first <= to; ++it)
            if (it->last >= from)
                found.push_back(*it);
        for (const Item& item : m_long)
            if (!std::isfinite(item.first) || !std::isfinite(item.last) || (item.last >= from && item.first <= to))
                found.push_back(item);
    }
    std::sort(found.begin(), found.end(), InAnnotationMapOrder);
    return found;
}

} // namespace ZEVO::Graphics
