#include "graphics/view/AnnotationSelection.h"

#include <algorithm>
#include <utility>

namespace ZEVO::Graphics {

CAnnOptions AnnotationSelection::SettingsOf(const CAnnModeOptions& modes, const ZEVO::CECGAnnotation& annotation, bool marked)
{
    const auto mode = modes.find(annotation.m_id.m_mode);
    CAnnOptions options = mode != modes.end() ? mode->second : CAnnOptions();
    if (marked)
        options.State = 1;
    return options;
}

std::unique_ptr<AnnotationSelection::Built> AnnotationSelection::Walk(CAnnotationOptionsMap& map, const CAnnModeOptions& modes,
                                                                      const ZEVO::CECGAnnotationSet& set,
                                                                      const ZEVO::CECGAnnotation* selected)
{
    ++m_walks;
    map.clear();
    // Counted first: a day's entries and places are held once, at their size.
    std::size_t count = 0;
    for (auto it = set.begin(); it != set.end(); ++it)
        count += *it != nullptr;
    auto built = std::make_unique<Built>();
    built->set = &set;
    built->stamp = set.stamp();
    built->modes = modes;
    built->selected = selected;
    built->nodes.reserve(count);
    map.Reserve(count);
    // Parents before children; below the selected annotation (each place it has) everything is
    // marked. The annotations of kinds without settings that are not marked are the optional
    // entries: the walk with a selection shows them with the default settings, the walk of the
    // set alone leaves them out.
    bool inside = false;
    ZEVO::CECGAnnotationSet::pre_order_iterator insideEnd;
    for (auto it = set.begin(); it != set.end(); ++it) {
        if (inside && it == insideEnd)
            inside = false;
        const ZEVO::CECGAnnotation* annotation = it->get();
        if (!annotation)
            continue;
        if (!inside && selected && annotation == selected) {
            inside = true;
            insideEnd = it;
            insideEnd.skip_children();
            ++insideEnd;
        }
        const auto place = static_cast<std::uint32_t>(built->nodes.size());
        built->nodes.push_back(it.node);
        if (inside || built->modes.count(annotation->m_id.m_mode) != 0) {
            map.Add(annotation, SettingsOf(modes, *annotation, inside), place);
        } else {
            map.AddOptional(annotation, place);
            built->optionalDraw = built->optionalDraw || AnnotationIndex::Draws(annotation);
        }
    }
    map.Finish();
    // An annotation met twice takes its first place's settings, which a change of one place
    // cannot follow: such a set is walked each time.
    const bool once = map.size() == count;
    map.ShowOptional(selected != nullptr);
    if (!once)
        return nullptr;
    return built;
}

void AnnotationSelection::MarkSubtree(const Built& built, CAnnotationOptionsMap& map, const ZEVO::CECGAnnotation* top,
                                      bool marked)
{
    const auto found = map.find(top);
    if (found == map.end())
        return; // not in the set: the walk marks nothing either
    ZEVO::CECGAnnotationSet::pre_order_iterator it(built.nodes[found.Place()]);
    ZEVO::CECGAnnotationSet::pre_order_iterator end = it;
    end.skip_children();
    ++end;
    for (; it != end; ++it) {
        const ZEVO::CECGAnnotation* annotation = it->get();
        if (!annotation)
            continue;
        if (!marked && built.modes.count(annotation->m_id.m_mode) == 0)
            map.MakeOptional(annotation);
        else
            map.Restyle(annotation, SettingsOf(built.modes, *annotation, marked));
    }
}

void AnnotationSelection::Change(Built& built, CAnnotationOptionsMap& map, AnnotationIndexes& indexes,
                                 const ZEVO::CECGAnnotation* selected)
{
    // With a selection every annotation has an entry, so the old and the new selection's are found.
    const bool wasMarked = built.selected != nullptr, marked = selected != nullptr;
    if (wasMarked)
        MarkSubtree(built, map, built.selected, false);
    if (wasMarked != marked) {
        // The annotations of kinds without settings come (with the default settings) or go, all
        // at once; the lookup by time stays when none of them draws.
        const std::uint64_t before = map.Generation();
        map.ShowOptional(marked);
        if (!built.optionalDraw)
            indexes.Follow(before, map);
    }
    built.selected = selected;
    if (marked)
        MarkSubtree(built, map, selected, true);
}

bool AnnotationSelection::Reusable(const Built& built, const ZEVO::CECGAnnotationSet& set, const CAnnModeOptions& modes) const
{
    if (built.set != &set)
        return false;
    if (built.owned) {
        if (built.owner.lock().get() != &set)
            return false; // freed, and another set made where it was
    } else if (&built != m_shown) {
        return false; // nothing says that it still lives
    }
    return built.stamp == set.stamp() && built.modes == modes;
}

void AnnotationSelection::Drop(const Built* built, CAnnotationOptionsMap& map)
{
    if (built == m_shown) {
        map.clear();
        m_shown = nullptr;
    }
    std::erase_if(m_built, [built](const std::unique_ptr<Built>& held) { return held.get() == built; });
}

void AnnotationSelection::Show(CAnnotationOptionsMap& map, AnnotationIndexes& indexes, const CAnnModeOptions& modes,
                               const ZEVO::CECGAnnotationSet& set,
                               const std::shared_ptr<const ZEVO::CECGAnnotationSet>& owner,
                               const ZEVO::CECGAnnotation* selected)
{
    Built* chosen = nullptr;
    for (const auto& built : m_built)
        if (built->set == &set)
            chosen = built.get();
    if (chosen && !Reusable(*chosen, set, modes)) {
        Drop(chosen, map);
        chosen = nullptr;
    }
    if (m_shown != chosen)
        Hide(map);
    if (chosen) {
        if (m_shown != chosen) {
            map.swap(chosen->entries);
            chosen->entries.clear();
            m_shown = chosen;
        }
        Change(*chosen, map, indexes, selected);
        return;
    }
    std::unique_ptr<Built> built = Walk(map, modes, set, selected);
    if (!built)
        return;
    built->owned = owner && owner.get() == &set;
    if (built->owned)
        built->owner = owner;
    m_shown = built.get();
    m_built.push_back(std::move(built));
}

void AnnotationSelection::Hide(CAnnotationOptionsMap& map)
{
    Built* shown = std::exchange(m_shown, nullptr);
    if (shown && shown->owned)
        map.swap(shown->entries);
    else if (shown)
        Drop(shown, map);
    map.clear();
}

void AnnotationSelection::KeepOnly(CAnnotationOptionsMap& map, const std::function<bool(const ZEVO::CECGAnnotationSet*)>& wanted)
{
    std::vector<const Built*> gone;
    for (const auto& built : m_built)
        if (!wanted(built->set) || (built->owned && built->owner.lock().get() != built->set))
            gone.push_back(built.get());
    for (const Built* built : gone)
        Drop(built, map);
}

} // namespace ZEVO::Graphics
