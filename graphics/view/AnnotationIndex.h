#pragma once

#include "graphics/view/CBaseECGView.h"

#include <cstddef>
#include <deque>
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

    // The labels of the items, each once.
    const std::vector<std::string>& Labels() const { return m_labels; }
    std::size_t Size() const { return m_byFirst.size() + m_long.size(); }

private:
    std::vector<Item> m_byFirst; // by first point
    double m_longestShort = 0.0; // the longest span in m_byFirst
    std::vector<Item> m_long;    // longer spans (and times that are not finite), in the map's order
    std::vector<std::string> m_labels;
};

// The indexes of the leads drawn, each made when a paint first needs it. The panels of one view
// share one set: a day's global annotations make an index of some ten megabytes.
class AnnotationIndexes
{
public:
    // The index of lead over map; made anew when the map's size changed since the last one.
    const AnnotationIndex& Of(const CAnnotationOptionsMap& map, const ZEVO::CLeadID& lead);
    // The map changed (or its points): the next lookup makes the indexes anew.
    void Clear() { m_indexes.clear(); }

private:
    // std::deque: the indexes handed out stay where they are while others are added.
    std::deque<std::pair<ZEVO::CLeadID, AnnotationIndex>> m_indexes;
    std::size_t m_indexedSize = 0; // the map's size when they were made
};

} // namespace ZEVO::Graphics
