#pragma once

#include "graphics/options/CAnnOptions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

namespace ZEVO {
class CECGAnnotation;
}

namespace ZEVO::Graphics {

// The display settings of each annotation shown, by annotation (not owned), in the order of the
// annotations' addresses like a std::map of them. A flat sorted array of 16 bytes an annotation
// whose settings are kept once each in a small table (they differ by kind and selection only): a
// day's hundreds of thousands of wave boundaries take 10 MB instead of tree nodes of 64 bytes each.
class CAnnotationOptionsMap
{
    struct Entry {
        const ZEVO::CECGAnnotation* annotation;
        std::uint32_t options; // in m_options
        std::uint32_t order;   // place among the entries added, so that the first one added wins
    };

public:
    using value_type = std::pair<const ZEVO::CECGAnnotation*, CAnnOptions>;

    // Yields the entries by value: the settings change only through Restyle.
    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CAnnotationOptionsMap::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;

        const_iterator() = default;
        value_type operator*() const { return {m_at->annotation, (*m_options)[m_at->options]}; }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++m_at;
            return was;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }

    private:
        friend class CAnnotationOptionsMap;
        const_iterator(const Entry* at, const std::vector<CAnnOptions>* options)
            : m_at(at)
            , m_options(options)
        {
        }
        const Entry* m_at = nullptr;
        const std::vector<CAnnOptions>* m_options = nullptr;
    };
    using iterator = const_iterator;

    // Filling all at once: Reserve (optional), Add for each, Finish. Of an annotation added more
    // than once the first settings win, as with emplace one by one. Lookups wait for Finish.
    void Reserve(std::size_t count) { m_entries.reserve(count); }
    void Add(const ZEVO::CECGAnnotation* annotation, const CAnnOptions& options);
    void Finish();

    // One entry, unless the annotation has one already (then the pair says false).
    std::pair<const_iterator, bool> emplace(const ZEVO::CECGAnnotation* annotation, const CAnnOptions& options);
    // New settings for every entry from its annotation and its settings so far.
    void Restyle(const std::function<CAnnOptions(const ZEVO::CECGAnnotation*, const CAnnOptions&)>& restyle);
    // Gives the memory back as well.
    void clear();

    const_iterator find(const ZEVO::CECGAnnotation* annotation) const;
    // Throws std::out_of_range for an annotation without an entry.
    const CAnnOptions& at(const ZEVO::CECGAnnotation* annotation) const;

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const_iterator begin() const { return {m_entries.data(), &m_options}; }
    const_iterator end() const { return {m_entries.data() + m_entries.size(), &m_options}; }

private:
    std::uint32_t Intern(const CAnnOptions& options);

    std::vector<Entry> m_entries; // by address, each annotation once (after Finish)
    std::vector<CAnnOptions> m_options; // each setting once
};

} // namespace ZEVO::Graphics
