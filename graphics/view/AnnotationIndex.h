#pragma once

#include "ecgmodel/CECGAnnotation.h"
#include "graphics/view/CBaseECGView.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ZEVO::Graphics {

// The shown annotations of one lead, found by time: a paint visits the few it can reach instead
// of every annotation of the recording (a day holds some hundred thousand wave boundaries).
// It refers to the map's entries (not owned) and must be made anew when the map changes.
class AnnotationIndex
{
public:
    struct Item {
        const ZEVO::CECGAnnotation* annotation = nullptr; // a key of the map
        float first = 0.0f; // earliest and latest of its set points, in samples of its lead
        float last = 0.0f;
    };

    AnnotationIndex() = default;
    // The entries of the map whose lead matches lead as the panel draws them (equal codes; custom
    // leads by their labels, whatever their case) and that have a point to draw: a set onset or
    // offset for the time markers, both for amplitudes, tangents and levels. A point is set when
    // its time is a positive normal number.
    AnnotationIndex(const CAnnotationOptionsMap& map, const ZEVO::CLeadID& lead);

    // The items with a point in [from, to] or spanning it, and those at a time that is not
    // finite, in the map's order. With a bound that is not a number, every item.
    std::vector<Item> Between(double from, double to) const;
    // Calls visit(item) for each item that Between gives, from the last to the first, without
    // gathering them (a day on one screen gives them all); each item's annotation is asked of
    // memory a few items before its turn, so that the waits for it overlap.
    template <class Visit>
    void VisitBetweenBackwards(double from, double to, Visit visit) const;

    // Whether the annotation has a point to draw on some lead: what makes it an item of the
    // index of its lead.
    static bool Draws(const ZEVO::CECGAnnotation* annotation);

    // The labels of the items, each once.
    const std::vector<std::string>& Labels() const { return m_labels; }
    std::size_t Size() const { return m_items.size(); }

private:
    // Whether the item has a point in [from, to] or spans it, or lies at a time that is not finite;
    // every item does where a bound is not a number.
    static bool Meets(const Item& item, double from, double to);
    // Asks for what a paint reads of the annotation: its points and its identity.
    static void Prefetch(const ZEVO::CECGAnnotation* annotation)
    {
        __builtin_prefetch(annotation);
        __builtin_prefetch(&annotation->m_id);
    }
    // Where the items that meet [from, to] are few: their places, in the map's order, and true.
    // Where they are many (or a bound is not a number): false, and a walk over every item that
    // keeps those that meet it is the cheaper way.
    bool FewBetween(double from, double to, std::vector<std::uint32_t>& positions) const;

    // Of an item in m_items: a map of more than 2^32 entries of 16 bytes would not fit in memory.
    using Position = std::uint32_t;

    std::vector<Item> m_items;      // in the map's order
    std::vector<Position> m_byFirst; // spans up to the 99th in a hundred, by first point
    double m_longestShort = 0.0;     // the longest span of those
    std::vector<Position> m_long;    // longer spans (and times that are not finite), in the map's order
    std::vector<std::string> m_labels;
};

template <class Visit>
void AnnotationIndex::VisitBetweenBackwards(double from, double to, Visit visit) const
{
    constexpr std::size_t Ahead = 16;
    std::vector<Position> positions;
    if (FewBetween(from, to, positions)) {
        for (std::size_t k = positions.size(); k-- > 0;) {
            if (k >= Ahead)
                Prefetch(m_items[positions[k - Ahead]].annotation);
            visit(m_items[positions[k]]);
        }
        return;
    }
    for (std::size_t k = m_items.size(); k-- > 0;) {
        if (k >= Ahead)
            Prefetch(m_items[k - Ahead].annotation);
        if (Meets(m_items[k], from, to))
            visit(m_items[k]);
    }
}

// The indexes of the leads drawn, each made when a paint first needs it. The panels of one view
// share one set: a day's global annotations make an index of some ten megabytes. The annotations'
// leads, kinds and points are read when an index is made; they are not changed while shown.
// The first index made for a map's content notes, in one pass over the map, which leads have an
// annotation to draw: the index of a lead without one is empty without a pass of its own (a day's
// annotations all global, the twelve leads' panels would each read every annotation).
class AnnotationIndexes
{
public:
    // The index of lead over map; all are made anew once the map holds other annotations
    // (its generation changed) than those they were made from.
    const AnnotationIndex& Of(const CAnnotationOptionsMap& map, const ZEVO::CLeadID& lead);
    // The map went from generation from to its present one by entries that draw nothing alone
    // (AnnotationIndex::Draws is false for each): the indexes made at from stay right for it.
    void Follow(std::uint64_t from, const CAnnotationOptionsMap& map);
    // Makes the index of every lead that some entry of map draws on (custom leads apart, whose
    // labels tell them apart), as lookups would one by one.
    void MakeAll(const CAnnotationOptionsMap& map);
    // Shares the indexes other made from a map of the same content as map, in place of its own:
    // the lookups on map then make nothing.
    void Take(const AnnotationIndexes& other, const CAnnotationOptionsMap& map);
    // Gives the memory back; the next lookup makes its index anew.
    void Clear() { m_indexes.clear(); }
    // How many times the map's entries were read since this was made: for an index, or for the
    // leads that have annotations to draw.
    std::size_t Made() const { return m_made; }

private:
    // Whether some entry of map draws on lead: the lead's code is among those noted (custom leads
    // all under their one code, their labels compared as the index compares them).
    bool MayDraw(const CAnnotationOptionsMap& map, const ZEVO::CLeadID& lead);
    // Forgets what was made from another content than the map's.
    void Sync(const CAnnotationOptionsMap& map);

    // Each index stays where it is while others are added; the views that show a set from one
    // prepared walk share its indexes, which nothing changes once made.
    std::vector<std::pair<ZEVO::CLeadID, std::shared_ptr<const AnnotationIndex>>> m_indexes;
    // The lead codes of the entries that draw, noted once for the map's generation.
    std::vector<ZEVO::LeadSpecification::LEAD_SPECIFICATION> m_drawingLeads;
    bool m_noted = false;
    std::uint64_t m_generation = 0; // the map's generation when they were made
    std::size_t m_made = 0;
};

} // namespace ZEVO::Graphics
