#pragma once

#include "ecgmodel/CECGAnnotationSet.h"
#include "graphics/options/AnnModeOptions.h"
#include "graphics/view/CAnnotationOptionsMap.h"

#include <functional>
#include <map>
#include <utility>
#include <vector>

// The shown annotations' settings as a plain walk of the whole annotation set gives them: what the
// view's selections are checked against.
namespace ZEVO::Graphics::Testing {

using Entries = std::vector<std::pair<const ZEVO::CECGAnnotation*, CAnnOptions>>;

// The two walks as the view is described: the set alone maps each annotation whose kind has
// settings to a copy of them; with a selected annotation every annotation is handled parents
// first, with its kind's settings (or the default ones) and State 1 at and below the selected
// one, an annotation met again keeping its first settings.
inline Entries FullWalk(const ZEVO::CECGAnnotationSet& set, const CAnnModeOptions& modes, const ZEVO::CECGAnnotation* selected)
{
    std::map<const ZEVO::CECGAnnotation*, CAnnOptions> walked;
    if (!selected) {
        for (auto it = set.begin(); it != set.end(); ++it)
            if (*it)
                if (const auto mode = modes.find((*it)->m_id.m_mode); mode != modes.end())
                    walked.emplace(it->get(), mode->second);
    } else {
        const std::function<void(ZEVO::CECGAnnotationSet::sibling_iterator, bool)> recurse = [&](auto at, bool inside) {
            const ZEVO::CECGAnnotation* annotation = at->get();
            const bool isSelected = annotation == selected || inside;
            if (annotation) {
                const auto mode = modes.find(annotation->m_id.m_mode);
                CAnnOptions options = mode != modes.end() ? mode->second : CAnnOptions();
                if (isSelected)
                    options.State = 1;
                walked.emplace(annotation, options);
            }
            for (auto child = set.begin(at); child != set.end(at); ++child)
                recurse(child, isSelected);
        };
        for (ZEVO::CECGAnnotationSet::sibling_iterator top = set.begin(); top != set.end(); ++top)
            recurse(top, false);
    }
    return Entries(walked.begin(), walked.end());
}

inline Entries Held(const CAnnotationOptionsMap& map)
{
    return Entries(map.begin(), map.end());
}

} // namespace ZEVO::Graphics::Testing
