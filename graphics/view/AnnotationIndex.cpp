#include "graphics/view/AnnotationIndex.h"

#include "ecgmodel/CECGAnnotation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <optional>

namespace ZEVO::Graphics {

namespace {

bool IsSetPoint(float time)
{
    return time > FLT_MIN;
}

} // namespace

bool AnnotationIndex::Draws(const ZEVO::CECGAnnotation* annotation)
{
    using namespace ZEVO::AnnotationMode;
    if (!annotation)
        return false;
    const bool onset = IsSetPoint(annotation->x1), offset = IsSetPoint(annotation->x2);
    const ANNOTATION_MODE mode = annotation->m_id.m_mode;
    const bool marker =
        mode == WAVE || mode == PACEMAKER_WAVES || mode == BEAT || mode == NOISE || mode == RHYTHM || mode == MARKERS;
    const bool pair = mode == AMPLITUDE || mode == TANGENT || mode == LEVEL;
    return (marker && (onset || offset)) || (pair && onset && offset);
}

AnnotationIndex::AnnotationIndex(const CAnnotationOptionsMap& map, const ZEVO::CLeadID& lead)
{
    // The item of an entry that this lead draws, if any.
    const auto itemOf = [&lead](const ZEVO::CECGAnnotation* annotation) -> std::optional<Item> {
        if (!annotation)
            return std::nullopt;
        const ZEVO::CLeadID& own = annotation->m_lead;
        if (own.m_code != lead.m_code)
            return std::nullopt;
        if (own.m_code == ZEVO::LeadSpecification::CUSTOM_LEAD && ZEVO::CompareNoCase(own.m_label, lead.m_label) != 0)
            return std::nullopt;
        if (!Draws(annotation))
            return std::nullopt;
        const bool onset = IsSetPoint(annotation->x1), offset = IsSetPoint(annotation->x2);
        Item item{annotation, 0.0f, 0.0f};
        if (onset && offset) {
            item.first = std::min(annotation->x1, annotation->x2);
            item.last = std::max(annotation->x1, annotation->x2);
        } else {
            item.first = item.last = onset ? annotation->x1 : annotation->x2;
        }
        return item;
    };
    // Counted first, so that a day's hundreds of thousands of items are held once, at their size,
    // with no growth of the vectors on the way (a paint may be the peak of the window's memory).
    std::size_t count = 0;
    for (const auto& entry : map)
        count += itemOf(entry.first).has_value();
    if (count == 0)
        return;
    m_items.reserve(count);
    for (const auto& entry : map)
        if (const std::optional<Item> item = itemOf(entry.first)) {
            m_items.push_back(*item);
            const std::string& label = item->annotation->m_id.m_label;
            if (std::find(m_labels.begin(), m_labels.end(), label) == m_labels.end())
                m_labels.push_back(label);
        }
    // Spans up to the 99th in a hundred are looked up by their first point; the longer few are
    // always looked at, so that one day-long annotation does not make every lookup long.
    const auto finite = [this](Position p) {
        return std::isfinite(m_items[p].first) && std::isfinite(m_items[p].last);
    };
    const auto spanOf = [this](Position p) { return static_cast<double>(m_items[p].last) - m_items[p].first; };
    m_byFirst.reserve(count);
    for (Position p = 0; p < count; ++p)
        if (finite(p))
            m_byFirst.push_back(p);
    double limit = -1.0;
    if (!m_byFirst.empty()) {
        const auto at = m_byFirst.begin() + static_cast<std::ptrdiff_t>((m_byFirst.size() - 1) * 99 / 100);
        std::nth_element(m_byFirst.begin(), at, m_byFirst.end(),
                         [&spanOf](Position a, Position b) { return spanOf(a) < spanOf(b); });
        limit = spanOf(*at);
    }
    // Both lists anew, in the map's order: the long ones stay so.
    m_byFirst.clear();
    for (Position p = 0; p < count; ++p) {
        if (finite(p) && spanOf(p) <= limit) {
            m_byFirst.push_back(p);
            m_longestShort = std::max(m_longestShort, spanOf(p));
        } else {
            m_long.push_back(p);
        }
    }
    // By first point, ties in the map's order.
    std::sort(m_byFirst.begin(), m_byFirst.end(), [this](Position a, Position b) {
        return m_items[a].first < m_items[b].first || (m_items[a].first == m_items[b].first && a < b);
    });
}

bool AnnotationIndex::Meets(const Item& item, double from, double to)
{
    return std::isnan(from) || std::isnan(to) || !std::isfinite(item.first) || !std::isfinite(item.last) ||
           (item.last >= from && item.first <= to);
}

bool AnnotationIndex::FewBetween(double from, double to, std::vector<Position>& positions) const
{
    positions.clear();
    if (std::isnan(from) || std::isnan(to))
        return false;
    // An item that meets [from, to] starts no earlier than from minus the longest span (less a
    // little more, for the rounding of that span: the test on its last point decides).
    const double earliest = from - m_longestShort * (1.0 + 1e-9) - 1.0;
    const auto begin = std::lower_bound(m_byFirst.begin(), m_byFirst.end(), earliest, [this](Position p, double value) {
        return static_cast<double>(m_items[p].first) < value;
    });
    const auto end = std::upper_bound(begin, m_byFirst.end(), to, [this](double value, Position p) {
        return value < static_cast<double>(m_items[p].first);
    });
    // Many of them (a day on one screen finds them all): one walk in the map's order is cheaper.
    // An item of the first list that meets the window starts at earliest or later, and so is one
    // of them.
    const std::size_t candidates = static_cast<std::size_t>(end - begin) + m_long.size();
    if (candidates > m_items.size() / 8)
        return false;
    positions.reserve(candidates);
    for (auto it = begin; it != end; ++it)
        if (m_items[*it].last >= from)
            positions.push_back(*it);
    for (const Position p : m_long)
        if (Meets(m_items[p], from, to))
            positions.push_back(p);
    std::sort(positions.begin(), positions.end());
    return true;
}

std::vector<AnnotationIndex::Item> AnnotationIndex::Between(double from, double to) const
{
    std::vector<Item> found;
    std::vector<Position> positions;
    if (FewBetween(from, to, positions)) {
        found.reserve(positions.size());
        for (const Position p : positions)
            found.push_back(m_items[p]);
    } else {
        for (const Item& item : m_items)
            if (Meets(item, from, to))
                found.push_back(item);
    }
    return found;
}

bool AnnotationIndexes::MayDraw(const CAnnotationOptionsMap& map, const ZEVO::CLeadID& lead)
{
    if (!m_noted) {
        m_drawingLeads.clear();
        for (const auto& entry : map)
            if (AnnotationIndex::Draws(entry.first)
                && std::find(m_drawingLeads.begin(), m_drawingLeads.end(), entry.first->m_lead.m_code)
                       == m_drawingLeads.end())
                m_drawingLeads.push_back(entry.first->m_lead.m_code);
        m_noted = true;
        ++m_made;
    }
    return std::find(m_drawingLeads.begin(), m_drawingLeads.end(), lead.m_code) != m_drawingLeads.end();
}

const AnnotationIndex& AnnotationIndexes::Of(const CAnnotationOptionsMap& map, const ZEVO::CLeadID& lead)
{
    Sync(map);
    // Only a custom lead's index depends on the lead's label.
    for (const auto& [indexed, index] : m_indexes)
        if (indexed.m_code == lead.m_code
            && (lead.m_code != ZEVO::LeadSpecification::CUSTOM_LEAD || indexed.m_label == lead.m_label))
            return *index;
    if (MayDraw(map, lead)) {
        m_indexes.emplace_back(lead, std::make_shared<const AnnotationIndex>(map, lead));
        ++m_made;
    } else {
        m_indexes.emplace_back(lead, std::make_shared<const AnnotationIndex>());
    }
    return *m_indexes.back().second;
}

void AnnotationIndexes::Sync(const CAnnotationOptionsMap& map)
{
    if (m_generation != map.Generation()) {
        m_indexes.clear();
        m_noted = false;
        m_generation = map.Generation();
    }
}

void AnnotationIndexes::MakeAll(const CAnnotationOptionsMap& map)
{
    Sync(map);
    MayDraw(map, ZEVO::CLeadID());
    const std::vector<ZEVO::LeadSpecification::LEAD_SPECIFICATION> leads = m_drawingLeads;
    for (const ZEVO::LeadSpecification::LEAD_SPECIFICATION code : leads)
        if (code != ZEVO::LeadSpecification::CUSTOM_LEAD)
            Of(map, ZEVO::CLeadID(code, ""));
}

void AnnotationIndexes::Take(const AnnotationIndexes& other, const CAnnotationOptionsMap& map)
{
    if (other.m_generation != map.Generation()) {
        Sync(map); // made from other content: nothing to take
        return;
    }
    m_indexes = other.m_indexes;
    m_drawingLeads = other.m_drawingLeads;
    m_noted = other.m_noted;
    m_generation = map.Generation();
}

void AnnotationIndexes::Follow(std::uint64_t from, const CAnnotationOptionsMap& map)
{
    if (m_generation == from)
        m_generation = map.Generation();
}

} // namespace ZEVO::Graphics
