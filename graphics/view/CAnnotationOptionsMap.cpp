#include "graphics/view/CAnnotationOptionsMap.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace ZEVO::Graphics {

namespace {

bool ByAnnotation(const CAnnotationOptionsMap::value_type& entry, const ZEVO::CECGAnnotation* annotation)
{
    return std::less<const ZEVO::CECGAnnotation*>()(entry.first, annotation);
}

} // namespace

void CAnnotationOptionsMap::Assign(std::vector<value_type> entries)
{
    const auto less = std::less<const ZEVO::CECGAnnotation*>();
    // Stable: of equal annotations the first given stays first and is the one kept.
    std::stable_sort(entries.begin(), entries.end(),
                     [&less](const value_type& a, const value_type& b) { return less(a.first, b.first); });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const value_type& a, const value_type& b) { return a.first == b.first; }),
                  entries.end());
    m_entries = std::move(entries);
}

std::pair<CAnnotationOptionsMap::iterator, bool> CAnnotationOptionsMap::emplace(const ZEVO::CECGAnnotation* annotation,
                                                                                const CAnnOptions& options)
{
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), annotation, ByAnnotation);
    if (at != m_entries.end() && at->first == annotation)
        return {at, false};
    return {m_entries.insert(at, value_type(annotation, options)), true};
}

void CAnnotationOptionsMap::clear()
{
    std::vector<value_type>().swap(m_entries);
}

CAnnotationOptionsMap::iterator CAnnotationOptionsMap::find(const ZEVO::CECGAnnotation* annotation)
{
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), annotation, ByAnnotation);
    return at != m_entries.end() && at->first == annotation ? at : m_entries.end();
}

CAnnotationOptionsMap::const_iterator CAnnotationOptionsMap::find(const ZEVO::CECGAnnotation* annotation) const
{
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), annotation, ByAnnotation);
    return at != m_entries.end() && at->first == annotation ? at : m_entries.end();
}

CAnnOptions& CAnnotationOptionsMap::at(const ZEVO::CECGAnnotation* annotation)
{
    const auto found = find(annotation);
    if (found == m_entries.end())
        throw std::out_of_range("no display settings for this annotation");
    return found->second;
}

const CAnnOptions& CAnnotationOptionsMap::at(const ZEVO::CECGAnnotation* annotation) const
{
    const auto found = find(annotation);
    if (found == m_entries.end())
        throw std::out_of_range("no display settings for this annotation");
    return found->second;
}

} // namespace ZEVO::Graphics
