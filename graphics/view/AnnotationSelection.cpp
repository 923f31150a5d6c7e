#include "graphics/view/AnnotationSelection.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace ZEVO::Graphics {

struct AnnotationSelection::PreparedWalk {
    std::unique_ptr<Built> built;
    // One for each view expected to show the set: a view takes one, the last is copied.
    std::vector<CAnnotationOptionsMap> maps;
    AnnotationIndexes indexes;
};

namespace {

std::mutex& PreparedLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

std::vector<std::unique_ptr<AnnotationSelection::PreparedWalk>>& AnnotationSelection::PreparedWalks()
{
    static std::vector<std::unique_ptr<PreparedWalk>> walks;
    return walks;
}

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
    return WalkSet(map, modes, set, selected);
}

void AnnotationSelection::Prepare(const CAnnModeOptions& modes, const ZEVO::CECGAnnotationSet& set, std::size_t views)
{
    auto prepared = std::make_unique<PreparedWalk>();
    prepared->maps.resize(1);
    prepared->built = WalkSet(prepared->maps.front(), modes, set, nullptr);
    if (!prepared->built)
        return; // an annotation met twice: Show walks such a set each time
    prepared->indexes.MakeAll(prepared->maps.front());
    // Copied here rather than on the window's thread, which would write a day's entries into
    // memory it has not touched yet.
    for (std::size_t k = 1; k < views; ++k)
        prepared->maps.push_back(prepared->maps.front());
    const std::lock_guard<std::mutex> hold(PreparedLock());
    auto& walks = PreparedWalks();
    std::erase_if(walks, [&](const std::unique_ptr<PreparedWalk>& walk) {
        return walk->built->set == &set && walk->built->modes == modes;
    });
    walks.push_back(std::move(prepared));
}

void AnnotationSelection::DropPrepared()
{
    std::vector<std::unique_ptr<PreparedWalk>> dropped;
    {
        const std::lock_guard<std::mutex> hold(PreparedLock());
        dropped.swap(PreparedWalks());
    }
}

std::unique_ptr<AnnotationSelection::Built> AnnotationSelection::CopyPrepared(CAnnotationOptionsMap& map,
                                                                              AnnotationIndexes& indexes,
                                                                              const CAnnModeOptions& modes,
                                                                              const ZEVO::CECGAnnotationSet& set)
{
    const std::lock_guard<std::mutex> hold(PreparedLock());
    for (const auto& walk : PreparedWalks()) {
        // The stamp tells the very set, unchanged, from another made where a freed one was.
        if (walk->built->set != &set || walk->built->stamp != set.stamp() || !(walk->built->modes == modes))
            continue;
        // Copied: another view may show the same set with the same modes.
        auto built = std::make_unique<Built>();
        built->set = walk->built->set;
        built->stamp = walk->built->stamp;
        built->modes = walk->built->modes;
        built->nodes = walk->built->nodes;
        built->optionalDraw = walk->built->optionalDraw;
        built->selected = nullptr;
        if (walk->maps.size() > 1) {
            map = std::move(walk->maps.back());
            walk->maps.pop_back();
        } else {
            map = walk->maps.front();
        }
        indexes.Take(walk->indexes, map);
        return built;
    }
    return nullptr;
}

const AnnotationSelection::Built* AnnotationSelection::HeldAlone(const ZEVO::CECGAnnotationSet& set,
                                                                 const CAnnModeOptions& modes) const
{
    for (const auto& built : m_built)
        if (built->set == &set && !built->selected && Reusable(*built, set, modes))
            return built.get();
    return nullptr;
}

bool AnnotationSelection::HoldsAlone(const ZEVO::CECGAnnotationSet& set, const CAnnModeOptions& modes) const
{
    return HeldAlone(set, modes) != nullptr;
}

std::unique_ptr<AnnotationSelection::Built> AnnotationSelection::CopyHeld(const Source& from, CAnnotationOptionsMap& map,
                                                                          AnnotationIndexes& indexes,
                                                                          const CAnnModeOptions& modes,
                                                                          const ZEVO::CECGAnnotationSet& set)
{
    const Built* held = from.selection->HeldAlone(set, modes);
    if (!held)
        return nullptr;
    auto built = std::make_unique<Built>();
    built->set = held->set;
    built->stamp = held->stamp;
    built->modes = held->modes;
    built->nodes = held->nodes;
    built->optionalDraw = held->optionalDraw;
    built->selected = nullptr;
    // The entries of the walk shown are in the other view's map, those of one kept in the build.
    const bool shown = held == from.selection->m_shown;
    map = shown ? *from.map : held->entries;
    indexes.Take(shown ? *from.indexes : held->indexes, map);
    return built;
}

std::unique_ptr<AnnotationSelection::Built> AnnotationSelection::WalkSet(CAnnotationOptionsMap& map,
                                                                         const CAnnModeOptions& modes,
                                                                         const ZEVO::CECGAnnotationSet& set,
                                                                         const ZEVO::CECGAnnotation* selected)
{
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
    auto nodes = std::make_shared<std::vector<Node*>>();
    nodes->reserve(count);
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
        const auto place = static_cast<std::uint32_t>(nodes->size());
        nodes->push_back(it.node);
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
    built->nodes = std::move(nodes);
    return built;
}

void AnnotationSelection::MarkSubtree(const Built& built, CAnnotationOptionsMap& map, const ZEVO::CECGAnnotation* top,
                                      bool marked)
{
    const auto found = map.find(top);
    if (found == map.end())
        return; // not in the set: the walk marks nothing either
    ZEVO::CECGAnnotationSet::pre_order_iterator it((*built.nodes)[found.Place()]);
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
                               const ZEVO::CECGAnnotation* selected, const Source* from)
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
        Hide(map, indexes);
    if (chosen) {
        if (m_shown != chosen) {
            map.swap(chosen->entries);
            chosen->entries.clear();
            // A day's lookups take a tenth of a second and more to make again.
            indexes.Take(chosen->indexes, map);
            chosen->indexes.Clear();
            m_shown = chosen;
        }
        Change(*chosen, map, indexes, selected);
        return;
    }
    std::unique_ptr<Built> built = selected ? nullptr : CopyPrepared(map, indexes, modes, set);
    if (!built && !selected && from && from->selection && from->map && from->indexes)
        built = CopyHeld(*from, map, indexes, modes, set);
    if (!built)
        built = Walk(map, modes, set, selected);
    if (!built)
        return;
    built->owned = owner && owner.get() == &set;
    if (built->owned)
        built->owner = owner;
    m_shown = built.get();
    m_built.push_back(std::move(built));
}

void AnnotationSelection::Hide(CAnnotationOptionsMap& map, const AnnotationIndexes& indexes)
{
    Built* shown = std::exchange(m_shown, nullptr);
    if (shown && shown->owned) {
        shown->indexes.Take(indexes, map); // nothing when they were made from other entries
        map.swap(shown->entries);
    } else if (shown)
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
