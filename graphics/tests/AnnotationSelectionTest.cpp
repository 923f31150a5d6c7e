#include "graphics/view/AnnotationSelection.h"

#include "graphics/tests/AnnotationWalk.h"
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CKernel.h"
#include "core/TempFiles.h"
#include "ecgmodel/CECGDocument.h"
#include "tools/ecgsynth/AecgSynthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace ZEVO::Graphics;
using namespace ZEVO::Graphics::Testing;
using namespace ZEVO::AnnotationMode;
using ZEVO::CECGAnnotation;
using ZEVO::CECGAnnotationSet;

namespace {

CECGAnnotation* Wave(CECGAnnotationSet& set, const CECGAnnotation* parent, ANNOTATION_MODE mode, const char* label,
                     float x1, float x2)
{
    CECGAnnotation* annotation = set.AddAnnotation(mode, label, parent);
    annotation->x1 = x1;
    annotation->x2 = x2;
    return annotation;
}

// Beats holding their waves (one wave holding a marker), a measurement and an interpretation
// holding its statements (kinds without settings), a tangent, and a node without an annotation
// that holds a wave.
struct Recording {
    std::shared_ptr<CECGAnnotationSet> set = std::make_shared<CECGAnnotationSet>();
    std::vector<CECGAnnotation*> beats, qrs;
    CECGAnnotation* measurement = nullptr;
    CECGAnnotation* interpretation = nullptr;
    CECGAnnotation* statement = nullptr;
    CECGAnnotation* underEmpty = nullptr;

    Recording()
    {
        measurement = Wave(*set, nullptr, NUMERIC, "HR", 0.0f, 0.0f);
        for (int k = 0; k < 6; ++k) {
            const float peak = 200.0f + 400.0f * k;
            beats.push_back(set->AddAnnotation(BEAT, "N"));
            Wave(*set, beats.back(), WAVE, "P", peak - 100.0f, peak - 50.0f);
            qrs.push_back(Wave(*set, beats.back(), WAVE, "QRS", peak - 25.0f, peak + 25.0f));
            Wave(*set, beats.back(), WAVE, "T", peak + 35.0f, peak + 210.0f);
        }
        Wave(*set, qrs[2], MARKERS, "R", 1000.0f, 0.0f);
        interpretation = set->AddAnnotation(INTERPRETATION, "Statements");
        statement = set->AddAnnotation(INTERPRETATION, "Sinus rhythm", interpretation);
        Wave(*set, nullptr, TANGENT, "ST", 900.0f, 960.0f);
        const auto empty = set->insert(set->end(), std::shared_ptr<CECGAnnotation>());
        underEmpty = set->append_child(empty, std::make_shared<CECGAnnotation>(ZEVO::CAnnotationID(WAVE, "U")))->get();
        underEmpty->x1 = 30.0f;
    }
};

// The shown annotations of lead over the whole time, as the view's lookup gives them, and as a
// lookup made afresh from the map gives them.
std::vector<const CECGAnnotation*> LookedUp(AnnotationIndexes& indexes, const CAnnotationOptionsMap& map,
                                            const ZEVO::CLeadID& lead = ZEVO::CLeadID())
{
    std::vector<const CECGAnnotation*> found;
    for (const AnnotationIndex::Item& item : indexes.Of(map, lead).Between(0.0, 1e9))
        found.push_back(item.annotation);
    return found;
}

std::vector<const CECGAnnotation*> Fresh(const CAnnotationOptionsMap& map, const ZEVO::CLeadID& lead = ZEVO::CLeadID())
{
    std::vector<const CECGAnnotation*> found;
    for (const AnnotationIndex::Item& item : AnnotationIndex(map, lead).Between(0.0, 1e9))
        found.push_back(item.annotation);
    return found;
}

} // namespace

// A run of selections in one set: each leaves the settings exactly as a walk of the whole set
// gives them, and none but the first walks the set.
TEST(AnnotationSelection, ASelectionChangesOnlyWhatDiffersFromTheLastOne)
{
    Recording r;
    const CAnnModeOptions modes = DefaultAnnModeOptions();
    const CECGAnnotation outsider(ZEVO::CAnnotationID(WAVE, "elsewhere"));
    const struct Step {
        const char* what;
        const CECGAnnotation* selected;
    } steps[] = {
        {"the set alone", nullptr},
        {"a beat", r.beats[2]},
        {"a wave of that beat, with a marker below", r.qrs[2]},
        {"the beat holding it", r.beats[2]},
        {"another beat", r.beats[4]},
        {"the set alone again", nullptr},
        {"an interpretation, of a kind without settings", r.interpretation},
        {"a statement below it", r.statement},
        {"a wave below a node without annotation", r.underEmpty},
        {"an annotation of no set", &outsider},
        {"the same again", &outsider},
        {"the first beat", r.beats[0]},
        {"the set alone once more", nullptr},
    };
    CAnnotationOptionsMap map;
    AnnotationIndexes indexes;
    AnnotationSelection selection;
    for (const Step& step : steps) {
        selection.Show(map, indexes, modes, *r.set, r.set, step.selected);
        ASSERT_EQ(Held(map), FullWalk(*r.set, modes, step.selected)) << step.what;
    }
    EXPECT_EQ(selection.Walks(), 1u);
}

// The panels' lookup of the shown annotations stays right through the selections, and is kept
// when only annotations that draw nothing came or went; when settings lack a kind that draws,
// its annotations come and go with a selection and the lookup is made anew.
TEST(AnnotationSelection, TheLookupByTimeFollowsTheSelections)
{
    Recording r;
    for (const bool wavesListed : {true, false}) {
        SCOPED_TRACE(wavesListed ? "every kind that draws has settings" : "waves have no settings");
        CAnnModeOptions modes = DefaultAnnModeOptions();
        if (!wavesListed)
            modes.erase(WAVE);
        CAnnotationOptionsMap map;
        AnnotationIndexes indexes;
        AnnotationSelection selection;
        std::size_t made = 0;
        for (const CECGAnnotation* selected : {static_cast<const CECGAnnotation*>(nullptr), static_cast<const CECGAnnotation*>(r.beats[1]),
                                               static_cast<const CECGAnnotation*>(nullptr)}) {
            selection.Show(map, indexes, modes, *r.set, r.set, selected);
            EXPECT_EQ(LookedUp(indexes, map), Fresh(map));
            if (made != 0) { // the first showing makes it
                EXPECT_EQ(indexes.Made() == made, wavesListed);
            }
            made = indexes.Made();
        }
    }
}

// What was built is used again only for the very set, unchanged, with the same settings of the
// kinds, and through a time not shown only while the set's owner holds it; else the set is
// walked anew, and the result is the walk's in every case. The lookup by time goes with what was
// built: kept through the time another set is shown with the same lookups (the representative
// beats' set between two of the recording's annotations), made anew with a walk.
TEST(AnnotationSelection, ASetThatMayHaveChangedIsWalkedAnew)
{
    const CAnnModeOptions modes = DefaultAnnModeOptions();
    CAnnModeOptions recoloured = modes;
    recoloured[WAVE].CaliperColor = 0x123456;
    Recording elsewhere;
    // Another set shown meanwhile, and looked up as a paint does.
    const auto showElsewhere = [&elsewhere, &modes](AnnotationSelection& s, CAnnotationOptionsMap& m, AnnotationIndexes& i) {
        s.Show(m, i, modes, *elsewhere.set, elsewhere.set, elsewhere.beats[0]);
        EXPECT_EQ(LookedUp(i, m), Fresh(m));
    };
    struct Case {
        const char* what;
        std::function<void(Recording&, AnnotationSelection&, CAnnotationOptionsMap&, AnnotationIndexes&,
                           std::shared_ptr<CECGAnnotationSet>&)>
            between;
        const CAnnModeOptions* modesAfter;
        std::size_t walks; // in all, the first showing and another set's included
        bool walkedAnew;   // and with it the lookup made anew
    };
    const Case cases[] = {
        {"nothing between", [](auto&...) {}, &modes, 1, false},
        {"not shown for a while",
         [](Recording&, AnnotationSelection& s, CAnnotationOptionsMap& m, AnnotationIndexes& i, auto&) { s.Hide(m, i); },
         &modes, 1, false},
        {"another set shown meanwhile",
         [&showElsewhere](Recording&, AnnotationSelection& s, CAnnotationOptionsMap& m, AnnotationIndexes& i, auto&) {
             showElsewhere(s, m, i);
         },
         &modes, 2, false},
        {"another set shown meanwhile, and the set changed",
         [&showElsewhere](Recording& r, AnnotationSelection& s, CAnnotationOptionsMap& m, AnnotationIndexes& i, auto&) {
             showElsewhere(s, m, i);
             Wave(*r.set, r.beats[1], WAVE, "U", 650.0f, 660.0f);
         },
         &modes, 3, true},
        {"a wave added below the selected beat",
         [](Recording& r, auto&...) { Wave(*r.set, r.beats[1], WAVE, "U", 650.0f, 660.0f); }, &modes, 2, true},
        {"a beat removed", [](Recording& r, auto&...) { r.set->RemoveAnnotation(r.beats[4]); }, &modes, 2, true},
        {"other settings of a kind", [](auto&...) {}, &recoloured, 2, true},
        {"not shown, and its owner let it go (another set could be where it was)",
         [](Recording&, AnnotationSelection& s, CAnnotationOptionsMap& m, AnnotationIndexes& i,
            std::shared_ptr<CECGAnnotationSet>& owner) {
             s.Hide(m, i);
             owner.reset();
         },
         &modes, 2, true},
        {"not shown, and no owner given",
         [](Recording&, AnnotationSelection& s, CAnnotationOptionsMap& m, AnnotationIndexes& i,
            std::shared_ptr<CECGAnnotationSet>& owner) {
             s.Hide(m, i);
             owner.reset();
         },
         &modes, 2, true},
        {"forgotten as not wanted",
         [](Recording&, AnnotationSelection& s, CAnnotationOptionsMap& m, auto&...) {
             s.KeepOnly(m, [](const CECGAnnotationSet*) { return false; });
         },
         &modes, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recording r;
        // The owner given to the view: a share that does not free the set, so that letting it go
        // leaves the set readable here.
        std::shared_ptr<CECGAnnotationSet> owner(r.set.get(), [](CECGAnnotationSet*) {});
        const bool withOwner = std::string(c.what) != "not shown, and no owner given";
        CAnnotationOptionsMap map;
        AnnotationIndexes indexes;
        AnnotationSelection selection;
        selection.Show(map, indexes, modes, *r.set, withOwner ? owner : nullptr, r.qrs[1]);
        EXPECT_EQ(LookedUp(indexes, map), Fresh(map));
        c.between(r, selection, map, indexes, owner);
        const std::size_t made = indexes.Made();
        selection.Show(map, indexes, *c.modesAfter, *r.set, owner, r.beats[1]);
        EXPECT_EQ(Held(map), FullWalk(*r.set, *c.modesAfter, r.beats[1]));
        EXPECT_EQ(LookedUp(indexes, map), Fresh(map));
        EXPECT_EQ(selection.Walks(), c.walks);
        EXPECT_EQ(indexes.Made() != made, c.walkedAnew) << "the lookup made anew or not";
    }
}

// A walk prepared on another thread is what the views show, without a walk or an index of their
// own: each of two views showing the set (a third takes a copy) holds the walk's entries, the
// lookups by time answer as indexes made there, and a selection afterwards changes them as it
// changes a walk of its own. A set changed since, other settings of the kinds or a selection
// shown at once are walked as before, and nothing is taken once the walks are dropped.
TEST(AnnotationSelection, AWalkPreparedElsewhereIsTakenInsteadOfWalking)
{
    const CAnnModeOptions modes = DefaultAnnModeOptions();
    const auto lookup = [](AnnotationIndexes& indexes, const CAnnotationOptionsMap& map) { return LookedUp(indexes, map); };
    const auto fresh = [](const CAnnotationOptionsMap& map) { return Fresh(map); };
    Recording r;
    std::thread([&] { AnnotationSelection::Prepare(modes, *r.set, 2); }).join();
    struct View {
        CAnnotationOptionsMap map;
        AnnotationIndexes indexes;
        AnnotationSelection selection;
    };
    std::vector<View> views(3);
    for (View& view : views) {
        view.selection.Show(view.map, view.indexes, modes, *r.set, r.set, nullptr);
        EXPECT_EQ(Held(view.map), FullWalk(*r.set, modes, nullptr));
        EXPECT_EQ(lookup(view.indexes, view.map), fresh(view.map));
        EXPECT_EQ(view.selection.Walks(), 0u);
        EXPECT_EQ(view.indexes.Made(), 0u) << "the index of the leads drawn comes with the walk";
        view.selection.Show(view.map, view.indexes, modes, *r.set, r.set, r.beats[2]);
        EXPECT_EQ(Held(view.map), FullWalk(*r.set, modes, r.beats[2]));
        EXPECT_EQ(lookup(view.indexes, view.map), fresh(view.map));
        EXPECT_EQ(view.selection.Walks(), 0u);
    }

    CAnnModeOptions recoloured = modes;
    recoloured[WAVE].CaliperColor = 0x123456;
    const struct Case {
        const char* what;
        std::function<void(Recording&)> after;
        const CAnnModeOptions* shownWith;
        bool selected;
    } cases[] = {
        {"a wave added since", [](Recording& s) { Wave(*s.set, s.beats[0], WAVE, "U", 250.0f, 260.0f); }, &modes, false},
        {"other settings of a kind", [](Recording&) {}, &recoloured, false},
        {"a selection shown at once", [](Recording&) {}, &modes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recording other;
        AnnotationSelection::Prepare(modes, *other.set, 1);
        c.after(other);
        View view;
        const CECGAnnotation* selected = c.selected ? other.beats[1] : nullptr;
        view.selection.Show(view.map, view.indexes, *c.shownWith, *other.set, other.set, selected);
        EXPECT_EQ(Held(view.map), FullWalk(*other.set, *c.shownWith, selected));
        EXPECT_EQ(lookup(view.indexes, view.map), fresh(view.map));
        EXPECT_EQ(view.selection.Walks(), 1u);
    }

    AnnotationSelection::DropPrepared();
    View late;
    late.selection.Show(late.map, late.indexes, modes, *r.set, r.set, nullptr);
    EXPECT_EQ(Held(late.map), FullWalk(*r.set, modes, nullptr));
    EXPECT_EQ(late.selection.Walks(), 1u) << "dropped walks are not taken";
}

// An annotation at two places of a set takes its first place's settings: such a set is walked
// each time, and comes out as the walk gives it.
TEST(AnnotationSelection, AnAnnotationAtTwoPlacesIsWalkedEachTime)
{
    Recording r;
    const CAnnModeOptions modes = DefaultAnnModeOptions();
    // The first beat's P wave, also below the measurement that comes first.
    const std::shared_ptr<CECGAnnotation> wave = *CECGAnnotationSet::pre_order_iterator(r.set->begin().node->next_sibling->first_child);
    ASSERT_EQ(wave->m_id.m_label, "P");
    r.set->append_child(r.set->begin(), wave);
    CAnnotationOptionsMap map;
    AnnotationIndexes indexes;
    AnnotationSelection selection;
    std::size_t walks = 0;
    for (const CECGAnnotation* selected : {static_cast<const CECGAnnotation*>(r.beats[0]), static_cast<const CECGAnnotation*>(nullptr),
                                           static_cast<const CECGAnnotation*>(r.measurement), static_cast<const CECGAnnotation*>(r.beats[0])}) {
        selection.Show(map, indexes, modes, *r.set, r.set, selected);
        EXPECT_EQ(Held(map), FullWalk(*r.set, modes, selected));
        EXPECT_EQ(selection.Walks(), ++walks);
    }
}

namespace {

// A generated recording of lead II, three minutes at 100 Hz with its annotations, written as an
// HL7 file and read by the suite's HL7 reader through the kernel and the document pool.
ZEVO::CECG* RecordingReadFromAFile(const ZEVO::Core::CTempFolder& folder)
{
    ZEVO::Tools::SynthOptions options;
    options.leadCount = 1;
    options.seconds = 180.0;
    options.sampleRate = 100;
    const std::string path = folder.File("three_minutes.xml");
    {
        std::ofstream out(path, std::ios::binary);
        ZEVO::Tools::WriteSyntheticAecg(options, out);
    }
    ZEVO::PluginSystem::CKernel::Instance()->LoadPlugins(std::string(RUN_PLUGIN_DIR) + "/Harnel.so", ".so", false);
    ZEVO::CECGDocument* document = ZEVO::PluginSystem::CDocumentPool::Instance()->GetLoadedDocument(path, false);
    return document && !document->empty() ? document->front().get() : nullptr;
}

} // namespace

// The shapes the HL7 reader makes: every beat a container (a kind without settings) holding the
// time markers of its wave boundaries, the interpretation and its statements, the measurements. A run of selections as the
// study tree sends them (the set alone, then the set with a beat, beat after beat, a boundary, a
// statement, the last beat) leaves after each step exactly what the plain walk of the whole set
// gives; the set is walked once, and the lookup by time of the drawn leads is made once, as no
// annotation that comes or goes with a selection draws anything.
TEST(AnnotationSelection, SelectionsInASetReadFromAFileFollowThePlainWalk)
{
    const ZEVO::Core::CTempFolder folder("selection");
    ZEVO::CECG* ecg = RecordingReadFromAFile(folder);
    ASSERT_NE(ecg, nullptr);
    ASSERT_FALSE(ecg->m_annotationSets.empty());
    const std::shared_ptr<CECGAnnotationSet> set = ecg->m_annotationSets.front();
    std::vector<const CECGAnnotation*> beats, boundaries, statements;
    for (auto it = set->begin(); it != set->end(); ++it) {
        if (!*it)
            continue;
        const ANNOTATION_MODE mode = (*it)->m_id.m_mode;
        if (mode == CONTAINER && set->number_of_children(it) > 0)
            beats.push_back(it->get());
        else if (mode == MARKERS && set->depth(it) > 0)
            boundaries.push_back(it->get());
        else if (mode == INTERPRETATION)
            statements.push_back(it->get());
    }
    ASSERT_GT(beats.size(), 200u); // more than the few a selection could change one by one
    ASSERT_FALSE(boundaries.empty());
    ASSERT_FALSE(statements.empty());

    const CAnnModeOptions modes = DefaultAnnModeOptions();
    std::vector<std::pair<std::string, const CECGAnnotation*>> steps = {
        {"the set alone", nullptr}, {"a beat", beats[10]}, {"the set alone again", nullptr}, {"the next beat", beats[11]}};
    for (std::size_t k = 12; k < 32; ++k) // a page down, row by row
        steps.emplace_back("beat " + std::to_string(k), beats[k]);
    steps.insert(steps.end(), {{"a wave boundary", boundaries[boundaries.size() / 2]},
                               {"a statement", statements.front()},
                               {"the set alone once more", nullptr},
                               {"the last beat", beats.back()},
                               {"the first beat", beats.front()}});
    const ZEVO::CLeadID global, leadII(ZEVO::LeadSpecification::II, "");
    CAnnotationOptionsMap map;
    AnnotationIndexes indexes;
    AnnotationSelection selection;
    std::size_t made = 0;
    for (const auto& [what, selected] : steps) {
        selection.Show(map, indexes, modes, *set, set, selected);
        ASSERT_EQ(Held(map), FullWalk(*set, modes, selected)) << what;
        for (const ZEVO::CLeadID& lead : {global, leadII})
            ASSERT_EQ(LookedUp(indexes, map, lead), Fresh(map, lead)) << what;
        if (made == 0)
            made = indexes.Made();
    }
    EXPECT_EQ(selection.Walks(), 1u);
    EXPECT_EQ(indexes.Made(), made);
}
