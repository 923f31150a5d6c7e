#pragma once

#include "ecgmodel/CECGAnnotationSet.h"
#include "graphics/options/AnnModeOptions.h"
#include "graphics/view/AnnotationIndex.h"
#include "graphics/view/CAnnotationOptionsMap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ZEVO::Graphics {

// The settings of the shown annotations (the view's map) as the view's two walks of an annotation
// set give them, kept from one selection to the next: a selection in a set that was walked before
// changes only the entries of the annotations it unselects and selects, and shows or holds back the
// annotations of kinds without settings with one switch of the map (a day's beats read from a file
// are such annotations, some hundred thousand): a day's set is walked once, not at every click.
//
// The walks go parents before children:
// - a set alone: each annotation whose kind has settings gets a copy of them, the others none;
// - a set with a selected annotation: each annotation gets its kind's settings (the default ones
//   when its kind has none), with State 1 when it is the selected one or lies below it.
// An annotation met twice keeps what its first place gave it; a set that holds one twice is
// walked anew each time.
//
// What was built for a set is reused while the set's shape (its tree's stamp) and the settings of
// the kinds stay. While the set is not shown it is kept only when its owner was given, with the
// lookups by time made from its entries, and used again only while that owner still holds the
// very set: a set freed and another made at its address is walked anew. The annotations' kinds
// are not changed while shown, nor their leads and points while kept.
class AnnotationSelection
{
public:
    // Another view's selection with that view's map and lookups, from which a walk it holds is copied.
    struct Source {
        const AnnotationSelection* selection = nullptr;
        const CAnnotationOptionsMap* map = nullptr;
        const AnnotationIndexes* indexes = nullptr;
    };

    // Fills map as the walk of set gives it, selected (null: none) marked. The owner, when given,
    // is what keeps set alive (its recording's share). The indexes made from map keep to a change
    // of its entries that no index can see. With no annotation selected, a walk of set alone with
    // modes that from holds (see HoldsAlone) is copied, with its lookups, rather than made again.
    void Show(CAnnotationOptionsMap& map, AnnotationIndexes& indexes, const CAnnModeOptions& modes,
              const ZEVO::CECGAnnotationSet& set, const std::shared_ptr<const ZEVO::CECGAnnotationSet>& owner,
              const ZEVO::CECGAnnotation* selected, const Source* from = nullptr);
    // Whether a walk of set alone (no annotation selected) with modes is held, shown or kept, that
    // a Show may take.
    bool HoldsAlone(const ZEVO::CECGAnnotationSet& set, const CAnnModeOptions& modes) const;
    // Empties map; what it held, and the lookups that indexes made from it, are kept for a later
    // Show of its set while the set's owner holds it.
    void Hide(CAnnotationOptionsMap& map, const AnnotationIndexes& indexes);
    // Forgets what was built for the sets not wanted and for those whose owner let them go; map
    // is emptied when its set goes.
    void KeepOnly(CAnnotationOptionsMap& map, const std::function<bool(const ZEVO::CECGAnnotationSet*)>& wanted);

    // Walks set alone (no annotation selected) with modes, as Show would, on the calling thread,
    // and makes the lookups by time of the leads its annotations draw on: a Show of the very set
    // (its shape unchanged) with those modes and no selection, on the window's thread, takes that
    // instead of walking a day's annotations there. views: how many views may show it (each
    // takes entries of its own, made here; more are copied as they come). The set must live and
    // keep its shape while this runs. What was prepared stays until DropPrepared.
    static void Prepare(const CAnnModeOptions& modes, const ZEVO::CECGAnnotationSet& set, std::size_t views);
    // Lets go of every prepared walk; any thread.
    static void DropPrepared();

    // How many sets' builds are held, shown or not.
    std::size_t Kept() const { return m_built.size(); }
    // How many sets were walked whole since this was made (the others were changed in place).
    std::size_t Walks() const { return m_walks; }

private:
    using Node = ZEVO::CECGAnnotationSet::tree_node_base;
    struct Built {
        const ZEVO::CECGAnnotationSet* set = nullptr;
        std::weak_ptr<const ZEVO::CECGAnnotationSet> owner;
        bool owned = false;
        std::uint64_t stamp = 0;
        CAnnModeOptions modes;
        // Of the annotations, by place (their order in the walk); shared by the views that show
        // the set from one prepared walk.
        std::shared_ptr<const std::vector<Node*>> nodes;
        bool optionalDraw = false; // some annotation of a kind without settings has a point to draw
        const ZEVO::CECGAnnotation* selected = nullptr; // marked in the entries; null: the set alone
        CAnnotationOptionsMap entries; // while the set is not shown; empty while it is
        AnnotationIndexes indexes;     // made from entries, while the set is not shown
    };

    struct PreparedWalk;
    // The walks prepared, each of one set with one set of modes (under a lock of their own).
    static std::vector<std::unique_ptr<PreparedWalk>>& PreparedWalks();

    // Walks the set into map; the built record when every annotation is met once.
    std::unique_ptr<Built> Walk(CAnnotationOptionsMap& map, const CAnnModeOptions& modes,
                                const ZEVO::CECGAnnotationSet& set, const ZEVO::CECGAnnotation* selected);
    static std::unique_ptr<Built> WalkSet(CAnnotationOptionsMap& map, const CAnnModeOptions& modes,
                                          const ZEVO::CECGAnnotationSet& set, const ZEVO::CECGAnnotation* selected);
    // A copy of the walk prepared for set with modes into map and indexes; null when none was.
    static std::unique_ptr<Built> CopyPrepared(CAnnotationOptionsMap& map, AnnotationIndexes& indexes,
                                               const CAnnModeOptions& modes, const ZEVO::CECGAnnotationSet& set);
    // A copy of the walk of set alone with modes that from holds into map and indexes; null when
    // it holds none.
    static std::unique_ptr<Built> CopyHeld(const Source& from, CAnnotationOptionsMap& map, AnnotationIndexes& indexes,
                                           const CAnnModeOptions& modes, const ZEVO::CECGAnnotationSet& set);
    // The walk of set alone with modes held here that a Show may take; null when none is.
    const Built* HeldAlone(const ZEVO::CECGAnnotationSet& set, const CAnnModeOptions& modes) const;
    // Changes map from what built holds to the walk with selected: the entries of the annotations
    // unselected and selected, and the optional entries (kinds without settings) all at once.
    static void Change(Built& built, CAnnotationOptionsMap& map, AnnotationIndexes& indexes,
                       const ZEVO::CECGAnnotation* selected);
    // The settings the walk gives annotation, marked or not.
    static CAnnOptions SettingsOf(const CAnnModeOptions& modes, const ZEVO::CECGAnnotation& annotation, bool marked);
    // Gives top and every annotation below it in map the settings of the walk, marked or not.
    static void MarkSubtree(const Built& built, CAnnotationOptionsMap& map, const ZEVO::CECGAnnotation* top, bool marked);
    bool Reusable(const Built& built, const ZEVO::CECGAnnotationSet& set, const CAnnModeOptions& modes) const;
    void Drop(const Built* built, CAnnotationOptionsMap& map);

    std::vector<std::unique_ptr<Built>> m_built;
    Built* m_shown = nullptr; // the one whose entries are in the view's map
    std::size_t m_walks = 0;
};

} // namespace ZEVO::Graphics
