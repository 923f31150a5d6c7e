#pragma once

#include "graphics/options/CAnnOptions.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace ZEVO {
class CECGAnnotation;
}

namespace ZEVO::Graphics {

// The display settings of each annotation shown, by annotation (not owned), in the order of the
// annotations' addresses like a std::map of them. A flat sorted array: a day's hundreds of
// thousands of wave boundaries take 24 bytes each instead of a tree node of 64.
class CAnnotationOptionsMap
{
public:
    using value_type = std::pair<const ZEVO::CECGAnnotation*, CAnnOptions>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    // All entries at once: the first entry of an annotation that comes more than once wins, as
    // with emplace one by one. Takes the entries' memory.
    void Assign(std::vector<value_type> entries);
    // One entry, unless the annotation has one already (then the pair says false).
    std::pair<iterator, bool> emplace(const ZEVO::CECGAnnotation* annotation, const CAnnOptions& options);
    // Gives the memory back as well.
    void clear();

    iterator find(const ZEVO::CECGAnnotation* annotation);
    const_iterator find(const ZEVO::CECGAnnotation* annotation) const;
    // Throws std::out_of_range for an annotation without an entry.
    CAnnOptions& at(const ZEVO::CECGAnnotation* annotation);
    const CAnnOptions& at(const ZEVO::CECGAnnotation* annotation) const;

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    iterator begin() { return m_entries.begin(); }
    iterator end() { return m_entries.end(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

private:
    std::vector<value_type> m_entries; // by address, each annotation once
};

} // namespace ZEVO::Graphics
