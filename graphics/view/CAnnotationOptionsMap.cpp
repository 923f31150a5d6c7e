#include "graphics/view/CAnnotationOptionsMap.h"

#include <algorithm>
#include <stdexcept>

namespace ZEVO::Graphics {

namespace {

bool Before(const ZEVO::CECGAnnotation* a, const ZEVO::CECGAnnotation* b)
{
    return std::less<const ZEVO::CECGAnnotation*>()(a, b);
}

} // namespace

std::uint32_t CAnnotationOptionsMap::Intern(const CAnnOptions& options)
{
    // A few kinds of annotation, each plain or selected: the table stays small.
    for (std::size_t k = m_options.size(); k-- > 0;)
        if (m_options[k] == options)
            return static_cast<std::uint32_t>(k);
    m_options.push_back(options);
    return static_cast<std::uint32_t>(m_options.size() - 1);
}

void CAnnotationOptionsMap::Add(const ZEVO::CECGAnnotation* annotation, const CAnnOptions& options)
{
    m_entries.push_back(Entry{annotation, Intern(options), static_cast<std::uint32_t>(m_entries.size())});
}

void CAnnotationOptionsMap::Finish()
{
    // By address, then in the order added: sorted in place, with no buffer as large as the entries.
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        return Before(a.annotation, b.annotation) || (a.annotation == b.annotation && a.order < b.order);
    });
    m_entries.erase(std::unique(m_entries.begin(), m_entries.end(),
                                [](const Entry& a, const Entry& b) { return a.annotation == b.annotation; }),
                    m_entries.end());
    for (std::size_t k = 0; k < m_entries.size(); ++k)
        m_entries[k].order = static_cast<std::uint32_t>(k);
}

std::pair<CAnnotationOptionsMap::const_iterator, bool> CAnnotationOptionsMap::emplace(const ZEVO::CECGAnnotation* annotation,
                                                                                      const CAnnOptions& options)
{
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), annotation,
                                     [](const Entry& entry, const ZEVO::CECGAnnotation* wanted) { return Before(entry.annotation, wanted); });
    if (at != m_entries.end() && at->annotation == annotation)
        return {const_iterator(&*at, &m_options), false};
    const auto placed = m_entries.insert(at, Entry{annotation, Intern(options), 0});
    return {const_iterator(&*placed, &m_options), true};
}

void CAnnotationOptionsMap::Restyle(const std::function<CAnnOptions(const ZEVO::CECGAnnotation*, const CAnnOptions&)>& restyle)
{
    const std::vector<CAnnOptions> before = std::move(m_options);
    m_options.clear();
    for (Entry& entry : m_entries)
        entry.options = Intern(restyle(entry.annotation, before[entry.options]));
}

void CAnnotationOptionsMap::clear()
{
    std::vector<Entry>().swap(m_entries);
    m_options.clear();
}

CAnnotationOptionsMap::const_iterator CAnnotationOptionsMap::find(const ZEVO::CECGAnnotation* annotation) const
{
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), annotation,
                                     [](const Entry& entry, const ZEVO::CECGAnnotation* wanted) { return Before(entry.annotation, wanted); });
    return at != m_entries.end() && at->annotation == annotation ? const_iterator(&*at, &m_options) : end();
}

const CAnnOptions& CAnnotationOptionsMap::at(const ZEVO::CECGAnnotation* annotation) const
{
    const const_iterator found = find(annotation);
    if (found == end())
        throw std::out_of_range("no display settings for this annotation");
    return m_options[found.m_at->options];
}

} // namespace ZEVO::Graphics
