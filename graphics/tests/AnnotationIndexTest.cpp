#include "graphics/view/AnnotationIndex.h"

#include "ecgmodel/CECGAnnotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace ZEVO::Graphics;
using ZEVO::CLeadID;
using namespace ZEVO::AnnotationMode;

namespace {

struct Annotations {
    std::vector<std::unique_ptr<ZEVO::CECGAnnotation>> owned;
    CAnnotationOptionsMap map;

    void Add(ANNOTATION_MODE mode, const char* label, const CLeadID& lead, float x1, float x2)
    {
        owned.push_back(std::make_unique<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(mode, label)));
        ZEVO::CECGAnnotation* annotation = owned.back().get();
        annotation->SetLead(lead);
        annotation->x1 = x1;
        annotation->x2 = x2;
        map.emplace(annotation, CAnnOptions());
    }
};

// The plain reading: every entry of the map in its order, its lead and points checked as the
// panel draws them, kept when its set points' span meets [from, to].
std::vector<const ZEVO::CECGAnnotation*> Plain(const CAnnotationOptionsMap& map, const CLeadID& lead, double from,
                                               double to)
{
    std::vector<const ZEVO::CECGAnnotation*> found;
    for (const auto& [annotation, options] : map) {
        if (annotation->m_lead.m_code != lead.m_code)
            continue;
        if (lead.m_code == ZEVO::LeadSpecification::CUSTOM_LEAD && ZEVO::CompareNoCase(annotation->m_lead.m_label, lead.m_label) != 0)
            continue;
        const bool onset = annotation->x1 > FLT_MIN, offset = annotation->x2 > FLT_MIN;
        const ANNOTATION_MODE mode = annotation->m_id.m_mode;
        const bool marker = mode == WAVE || mode == PACEMAKER_WAVES || mode == BEAT || mode == NOISE ||
                            mode == RHYTHM || mode == MARKERS;
        const bool pair = mode == AMPLITUDE || mode == TANGENT || mode == LEVEL;
        if (!(marker && (onset || offset)) && !(pair && onset && offset))
            continue;
        double first = 0.0, last = 0.0;
        if (onset && offset) {
            first = std::min(annotation->x1, annotation->x2);
            last = std::max(annotation->x1, annotation->x2);
        } else {
            first = last = onset ? annotation->x1 : annotation->x2;
        }
        if (std::isnan(from) || std::isnan(to) || std::isinf(first) || std::isinf(last) || (last >= from && first <= to))
            found.push_back(annotation);
    }
    return found;
}

std::vector<const ZEVO::CECGAnnotation*> Fast(const AnnotationIndex& index, double from, double to)
{
    std::vector<const ZEVO::CECGAnnotation*> found;
    for (const AnnotationIndex::Item& item : index.Between(from, to))
        found.push_back(item.annotation);
    return found;
}

} // namespace

// The lookup by time finds exactly what a walk over every annotation finds, in the same order:
// dense beats, a few spans far longer than the rest, points alone, reversed points, points not set,
// other leads, custom leads in another case and times at the very bounds of the window.
TEST(AnnotationIndex, FindsWhatAWalkOverEveryAnnotationFinds)
{
    const CLeadID global;
    const CLeadID two(ZEVO::LeadSpecification::II, "");
    const CLeadID custom(ZEVO::LeadSpecification::CUSTOM_LEAD, "Nehb D");
    Annotations a;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int beat = 0; beat < 400; ++beat) {
        const float peak = 100.0f + 416.0f * static_cast<float>(beat);
        a.Add(BEAT, "N", global, nan, nan); // a container without points draws nothing
        a.Add(WAVE, "P", global, peak - 100.0f, peak - 50.0f);
        a.Add(WAVE, "QRS", global, peak - 25.0f, peak + 25.0f);
        a.Add(WAVE, "T", global, peak + 35.0f, peak + 210.0f);
        if (beat % 7 == 0)
            a.Add(MARKERS, "m", global, beat % 2 ? peak : nan, beat % 2 ? nan : peak);
        if (beat % 50 == 0)
            a.Add(RHYTHM, "AF", global, peak, peak + 30000.0f);
        if (beat % 3 == 0) {
            a.Add(AMPLITUDE, "R", two, peak + 4.0f, peak - 4.0f);
            a.Add(AMPLITUDE, "half", two, peak, nan); // needs both points
            a.Add(TANGENT, "t", two, peak + 10.0f, peak + 60.0f);
            a.Add(static_cast<ANNOTATION_MODE>(10), "other", two, peak, peak + 5.0f);
        }
        if (beat % 11 == 0)
            a.Add(WAVE, "Q", CLeadID(ZEVO::LeadSpecification::CUSTOM_LEAD, beat % 2 ? "NEHB D" : "Nehb A"), peak, peak + 9.0f);
    }
    a.Add(RHYTHM, "day", global, 1.0f, 170000.0f);
    a.Add(WAVE, "far", global, std::numeric_limits<float>::infinity(), nan);
    a.Add(WAVE, "zero", global, 0.0f, -5.0f); // neither point is set

    const double nanBound = std::numeric_limits<double>::quiet_NaN();
    struct Window {
        double from, to;
    };
    std::vector<Window> windows = {{0.0, 1e9}, {-100.0, 0.5}, {nanBound, 5.0}, {4000.0, 3000.0}, {170000.0, 170000.0}};
    for (double from = -500.0; from < 170000.0; from += 1237.5)
        windows.push_back({from, from + 2500.0});
    for (double from = -500.0; from < 170000.0; from += 9876.5) // a good part of all: walked in order
        windows.push_back({from, from + 40000.0});
    for (const auto& entry : a.map) // exactly at an annotation's first and last points
        if (entry.first->x1 > 0.0f && std::isfinite(entry.first->x1)) {
            windows.push_back({entry.first->x1 - 300.0, static_cast<double>(entry.first->x1)});
            windows.push_back({static_cast<double>(entry.first->x1), entry.first->x1 + 1.0});
        }
    for (const CLeadID& lead : {global, two, custom, CLeadID(ZEVO::LeadSpecification::V1, "")}) {
        const AnnotationIndex index(a.map, lead);
        for (const Window& w : windows)
            ASSERT_EQ(Fast(index, w.from, w.to), Plain(a.map, lead, w.from, w.to))
                << "lead " << lead.m_label << " window " << w.from << " to " << w.to;
    }
    std::vector<std::string> labels = AnnotationIndex(a.map, global).Labels();
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"AF", "P", "QRS", "T", "day", "far", "m"}))
        << "the labels of the annotations that draw, each once";
}

// The flat map of the shown annotations' settings answers as a std::map of them would: entries
// in the annotations' order, the first settings given for an annotation kept (one by one or all
// at once), lookups of annotations it holds and does not hold, settings changed for all entries
// at once, and nothing kept after clear.
TEST(CAnnotationOptionsMap, AnswersAsAStdMapOfTheAnnotations)
{
    std::vector<std::unique_ptr<ZEVO::CECGAnnotation>> owned;
    for (int k = 0; k < 300; ++k)
        owned.push_back(std::make_unique<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(WAVE, "P")));
    std::mt19937 random(11);
    const auto options = [&random] {
        CAnnOptions made;
        made.CaliperColor = random() % 7; // settings repeat, as they do by kind
        made.State = static_cast<std::int32_t>(random() % 3);
        made.DisplayLabel = random() % 2 == 0;
        return made;
    };
    const auto same = [](const CAnnOptions& a, const CAnnOptions& b) {
        return a.CaliperColor == b.CaliperColor && a.State == b.State && a.DisplayLabel == b.DisplayLabel;
    };
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "all at once" : "one by one");
        std::map<const ZEVO::CECGAnnotation*, CAnnOptions> plain;
        CAnnotationOptionsMap flat;
        for (int k = 0; k < 500; ++k) { // some annotations twice or more, some never
            const ZEVO::CECGAnnotation* annotation = owned[random() % 250].get();
            const CAnnOptions given = options();
            const bool inserted = plain.emplace(annotation, given).second;
            if (atOnce)
                flat.Add(annotation, given);
            else
                EXPECT_EQ(flat.emplace(annotation, given).second, inserted);
        }
        if (atOnce)
            flat.Finish();
        const auto sameAsPlain = [&] {
            ASSERT_EQ(flat.size(), plain.size());
            auto expected = plain.begin();
            for (const auto& [annotation, settings] : flat) {
                EXPECT_EQ(annotation, expected->first);
                EXPECT_TRUE(same(settings, expected->second));
                ++expected;
            }
            for (const auto& annotation : owned) {
                const bool held = plain.count(annotation.get()) != 0;
                EXPECT_EQ(flat.find(annotation.get()) != flat.end(), held);
                if (held)
                    EXPECT_TRUE(same(flat.at(annotation.get()), plain.at(annotation.get())));
                else
                    EXPECT_THROW(flat.at(annotation.get()), std::out_of_range);
            }
            // Looked for from the last lookup's place: in address order, backwards, and at random,
            // from hints anywhere (past the end too).
            std::vector<const ZEVO::CECGAnnotation*> byAddress;
            for (const auto& annotation : owned)
                byAddress.push_back(annotation.get());
            std::sort(byAddress.begin(), byAddress.end(), std::less<const ZEVO::CECGAnnotation*>());
            std::vector<const ZEVO::CECGAnnotation*> shuffled = byAddress;
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            for (const auto* order : {&byAddress, &shuffled})
                for (const bool backwards : {false, true}) {
                    std::size_t hint = backwards ? flat.size() + 5 : random() % (flat.size() + 1);
                    for (std::size_t k = 0; k < order->size(); ++k) {
                        const ZEVO::CECGAnnotation* annotation = (*order)[backwards ? order->size() - 1 - k : k];
                        const auto held = plain.find(annotation);
                        if (held != plain.end())
                            EXPECT_TRUE(same(flat.at(annotation, hint), held->second));
                        else
                            EXPECT_THROW(flat.at(annotation, hint), std::out_of_range);
                    }
                }
        };
        sameAsPlain();
        const auto restyle = [&owned](const ZEVO::CECGAnnotation* annotation, const CAnnOptions& settings) {
            CAnnOptions restyled = settings; // the selected ones apart, and one annotation of its own
            restyled.CaliperColor = annotation == owned[3].get() ? 77u : settings.State == 1 ? 99u : 5u;
            return restyled;
        };
        for (auto& [annotation, settings] : plain)
            settings = restyle(annotation, settings);
        flat.Restyle(restyle);
        sameAsPlain();
        // Entries erased (some added back, with other settings) and restyled one at a time: the
        // marks the erased ones leave are never seen.
        for (int k = 0; k < 600; ++k) {
            const ZEVO::CECGAnnotation* annotation = owned[random() % 260].get();
            const CAnnOptions given = options();
            switch (random() % 3) {
            case 0:
                EXPECT_EQ(flat.erase(annotation), plain.erase(annotation) == 1);
                break;
            case 1:
                EXPECT_EQ(flat.emplace(annotation, given).second, plain.emplace(annotation, given).second);
                break;
            default: {
                const auto held = plain.find(annotation);
                EXPECT_EQ(flat.Restyle(annotation, given), held != plain.end());
                if (held != plain.end())
                    held->second = given;
            }
            }
        }
        sameAsPlain();
        flat.clear();
        EXPECT_TRUE(flat.empty());
        EXPECT_EQ(flat.find(plain.begin()->first), flat.end());
    }
}

// Optional entries (the default settings, held only while the map shows them) against a plain
// std::map of every entry with its settings or none (optional): through fills, switches, entries
// made optional, restyled, erased and added back, the map shows exactly the plain map's entries
// that are shown, and its generation changes exactly when which annotations it shows changes.
TEST(CAnnotationOptionsMap, OptionalEntriesComeAndGoAllAtOnce)
{
    std::vector<std::unique_ptr<ZEVO::CECGAnnotation>> owned;
    for (int k = 0; k < 200; ++k)
        owned.push_back(std::make_unique<ZEVO::CECGAnnotation>(ZEVO::CAnnotationID(CONTAINER, "beat")));
    std::mt19937 random(23);
    const auto options = [&random] {
        CAnnOptions made;
        made.CaliperColor = random() % 5;
        made.State = static_cast<std::int32_t>(1 + random() % 2);
        return made;
    };
    const CAnnOptions defaults;
    std::map<const ZEVO::CECGAnnotation*, std::optional<CAnnOptions>> plain; // none: optional
    bool show = true;
    CAnnotationOptionsMap flat;
    for (std::uint32_t k = 0; k < 300; ++k) { // the first place of an annotation wins
        const ZEVO::CECGAnnotation* annotation = owned[random() % 180].get();
        if (random() % 2 == 0) {
            const CAnnOptions given = options();
            plain.emplace(annotation, given);
            flat.Add(annotation, given, k);
        } else {
            plain.emplace(annotation, std::nullopt);
            flat.AddOptional(annotation, k);
        }
    }
    flat.Finish();
    const auto shown = [&] {
        std::vector<std::pair<const ZEVO::CECGAnnotation*, CAnnOptions>> entries;
        for (const auto& [annotation, settings] : plain)
            if (settings || show)
                entries.emplace_back(annotation, settings.value_or(defaults));
        return entries;
    };
    const auto sameAsPlain = [&](const std::string& step) {
        const auto expected = shown();
        ASSERT_EQ(flat.size(), expected.size()) << step;
        const std::vector<std::pair<const ZEVO::CECGAnnotation*, CAnnOptions>> held(flat.begin(), flat.end());
        ASSERT_EQ(held, expected) << step;
        for (const auto& annotation : owned) {
            const auto entry = std::find_if(expected.begin(), expected.end(),
                                            [&](const auto& e) { return e.first == annotation.get(); });
            ASSERT_EQ(flat.find(annotation.get()) != flat.end(), entry != expected.end()) << step;
            if (entry != expected.end()) {
                ASSERT_EQ(flat.at(annotation.get()), entry->second) << step;
            }
        }
    };
    const auto keys = [](const std::vector<std::pair<const ZEVO::CECGAnnotation*, CAnnOptions>>& entries) {
        std::vector<const ZEVO::CECGAnnotation*> held;
        for (const auto& entry : entries)
            held.push_back(entry.first);
        return held;
    };
    sameAsPlain("filled");
    for (int k = 0; k < 2000; ++k) {
        const ZEVO::CECGAnnotation* annotation = owned[random() % 200].get();
        const auto found = plain.find(annotation);
        const bool visible = found != plain.end() && (found->second || show);
        const auto before = keys(shown());
        const std::uint64_t generation = flat.Generation();
        const CAnnOptions given = options();
        std::string step;
        switch (random() % 7) {
        case 0:
            step = "shown or held back";
            show = random() % 2 == 0;
            flat.ShowOptional(show);
            break;
        case 1:
            step = "made optional";
            ASSERT_EQ(flat.MakeOptional(annotation), visible);
            if (visible)
                found->second.reset();
            break;
        case 2:
            step = "restyled";
            ASSERT_EQ(flat.Restyle(annotation, given), visible);
            if (visible)
                found->second = given;
            break;
        case 3:
            step = "erased";
            ASSERT_EQ(flat.erase(annotation), visible);
            if (visible)
                plain.erase(found);
            break;
        case 4:
            step = "added";
            ASSERT_EQ(flat.emplace(annotation, given).second, !visible);
            if (!visible)
                plain[annotation] = given;
            break;
        case 5: {
            step = "all restyled";
            const auto restyle = [&owned](const ZEVO::CECGAnnotation* a, const CAnnOptions& settings) {
                CAnnOptions restyled = settings; // one annotation of its own, the others as they were
                if (a == owned[7].get())
                    restyled.CaliperColor = 77u;
                return restyled;
            };
            for (auto& [a, settings] : plain)
                if (settings || show) {
                    const CAnnOptions restyled = restyle(a, settings.value_or(defaults));
                    if (settings || !(restyled == defaults))
                        settings = restyled;
                }
            flat.Restyle(restyle);
            break;
        }
        default:
            step = "looked at";
            break;
        }
        sameAsPlain(step + " at step " + std::to_string(k));
        ASSERT_EQ(flat.Generation() != generation, keys(shown()) != before) << step << " at step " << k;
    }
    flat.clear();
    EXPECT_TRUE(flat.empty());
    EXPECT_TRUE(flat.ShowsOptional());
}

// Two settings that differ in any one field are two settings: the table of distinct settings
// keeps them apart when they are added at once, one by one or given anew to one entry.
TEST(CAnnotationOptionsMap, SettingsDifferingInOneFieldStayApart)
{
    const std::vector<std::pair<const char*, std::function<void(CAnnOptions&)>>> fields = {
        {"RegionColor", [](CAnnOptions& o) { o.RegionColor ^= 0x010203u; }},
        {"CaliperColor", [](CAnnOptions& o) { o.CaliperColor ^= 0x0000FFu; }},
        {"State", [](CAnnOptions& o) { o.State = o.State == 1 ? 2 : 1; }},
        {"DisplayCaliper", [](CAnnOptions& o) { o.DisplayCaliper = !o.DisplayCaliper; }},
        {"DisplayRegion", [](CAnnOptions& o) { o.DisplayRegion = !o.DisplayRegion; }},
        {"DisplayLabel", [](CAnnOptions& o) { o.DisplayLabel = !o.DisplayLabel; }},
        {"HasRegion", [](CAnnOptions& o) { o.HasRegion = !o.HasRegion; }},
    };
    ZEVO::CECGAnnotation first(ZEVO::CAnnotationID(WAVE, "P")), second(ZEVO::CAnnotationID(WAVE, "T"));
    const CAnnOptions base;
    for (const auto& [name, change] : fields) {
        SCOPED_TRACE(name);
        CAnnOptions other = base;
        change(other);
        ASSERT_FALSE(other == base);
        CAnnotationOptionsMap atOnce, oneByOne, restyled;
        atOnce.Add(&first, base);
        atOnce.Add(&second, other);
        atOnce.Finish();
        oneByOne.emplace(&first, base);
        oneByOne.emplace(&second, other);
        restyled.emplace(&first, base);
        restyled.emplace(&second, base);
        restyled.Restyle(&second, other);
        for (const CAnnotationOptionsMap* map : {&atOnce, &oneByOne, &restyled}) {
            EXPECT_EQ(map->at(&first), base);
            EXPECT_EQ(map->at(&second), other);
        }
    }
}

// The panels' lookup follows the map by itself: whatever changes which annotations the map holds
// (other annotations of the same count, one erased or added, the content of another map swapped
// in) makes it anew, and new settings alone keep it.
TEST(AnnotationIndexes, FollowTheMapWithoutBeingTold)
{
    const CLeadID global;
    Annotations a, b;
    for (int k = 0; k < 40; ++k) {
        a.Add(WAVE, "QRS", global, 100.0f * k + 10.0f, 100.0f * k + 60.0f);
        b.Add(WAVE, "T", global, 100.0f * k + 50.0f, 100.0f * k + 90.0f);
    }
    CAnnotationOptionsMap shown;
    for (const auto& entry : a.map)
        shown.emplace(entry.first, entry.second);
    AnnotationIndexes indexes;
    const auto answersAsNew = [&](const char* step) {
        const AnnotationIndex fresh(shown, global);
        for (const double from : {0.0, 1234.5, 3000.0})
            EXPECT_EQ(Fast(indexes.Of(shown, global), from, from + 700.0), Fast(fresh, from, from + 700.0)) << step;
    };
    answersAsNew("first lookup");
    const std::size_t made = indexes.Made();

    CAnnOptions restyled;
    restyled.State = 1;
    shown.Restyle(a.owned[3].get(), restyled);
    shown.Restyle([](const ZEVO::CECGAnnotation*, const CAnnOptions& options) { return options; });
    answersAsNew("restyled");
    EXPECT_EQ(indexes.Made(), made) << "new settings alone keep the lookup";

    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"other annotations of the same count",
         [&] {
             shown.clear();
             for (const auto& entry : b.map)
                 shown.Add(entry.first, entry.second);
             shown.Finish();
         }},
        {"one erased", [&] { shown.erase(b.owned[7].get()); }},
        {"one added back", [&] { shown.emplace(b.owned[7].get(), CAnnOptions()); }},
        {"another map swapped in",
         [&] {
             CAnnotationOptionsMap other;
             for (const auto& entry : a.map)
                 other.emplace(entry.first, entry.second);
             shown.swap(other);
         }},
    };
    for (const auto& [step, change] : changes) {
        change();
        answersAsNew(step);
    }
}

// The indexes a view's panels share answer every lead as an index made for that lead alone: leads
// with annotations to draw and leads without (whose index is known empty without reading the
// map), custom leads of other labels, and, once the map holds annotations of a lead that had none,
// that lead too.
TEST(AnnotationIndexes, AnswerEveryLeadAsItsOwnIndex)
{
    const CLeadID global, one(ZEVO::LeadSpecification::I, ""), two(ZEVO::LeadSpecification::II, "");
    const CLeadID nehbD(ZEVO::LeadSpecification::CUSTOM_LEAD, "Nehb D"), nehbA(ZEVO::LeadSpecification::CUSTOM_LEAD, "Nehb A");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Annotations a;
    for (int beat = 0; beat < 60; ++beat) {
        const float peak = 100.0f + 400.0f * static_cast<float>(beat);
        a.Add(BEAT, "N", global, nan, nan);
        a.Add(WAVE, "QRS", global, peak - 25.0f, peak + 25.0f);
        a.Add(AMPLITUDE, "R", two, peak, peak + 4.0f);
        a.Add(AMPLITUDE, "half", one, peak, nan); // draws nothing: lead I has nothing to draw
        if (beat % 5 == 0)
            a.Add(WAVE, "Q", CLeadID(ZEVO::LeadSpecification::CUSTOM_LEAD, "NEHB D"), peak, peak + 9.0f);
    }
    const std::vector<CLeadID> leads = {global, one, two, CLeadID(ZEVO::LeadSpecification::V1, ""), nehbD, nehbA};
    const auto answersAsOwnIndexes = [&](AnnotationIndexes& indexes, const char* step) {
        for (const CLeadID& lead : leads) {
            const AnnotationIndex own(a.map, lead);
            for (const double from : {std::numeric_limits<double>::quiet_NaN(), 0.0, 5000.0, 20000.0})
                EXPECT_EQ(Fast(indexes.Of(a.map, lead), from, from + 3000.0), Fast(own, from, from + 3000.0))
                    << step << ": lead " << lead.m_code << " " << lead.m_label << " from " << from;
        }
    };
    AnnotationIndexes indexes;
    answersAsOwnIndexes(indexes, "first lookups");
    EXPECT_EQ(indexes.Of(a.map, one).Size(), 0u);
    EXPECT_EQ(indexes.Of(a.map, nehbA).Size(), 0u);
    EXPECT_GT(indexes.Of(a.map, nehbD).Size(), 0u);

    a.Add(WAVE, "P", one, 300.0f, 350.0f);
    a.Add(WAVE, "P", nehbA, 700.0f, 750.0f);
    answersAsOwnIndexes(indexes, "a lead without annotations given some");
    EXPECT_EQ(indexes.Of(a.map, one).Size(), 1u);
    EXPECT_EQ(indexes.Of(a.map, nehbA).Size(), 1u);
    indexes.Clear();
    answersAsOwnIndexes(indexes, "after Clear");
}
