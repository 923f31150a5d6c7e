#pragma once

#include "graphics/options/CAnnOptions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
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
// An erased entry stays in the array as a mark that lookups and walks pass over, so that erasing
// and adding back a few annotations of a day moves none of the others; Finish and clear drop the
// marks, and so does an erase that would leave more marks than entries.
//
// An optional entry has the default settings and is held only while the map shows its optional
// entries (ShowOptional): the annotations that a view shows only with a selection come and go all
// at once, however many they are, and stay where they are in the array.
class CAnnotationOptionsMap
{
    static constexpr std::uint32_t Erased = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::uint32_t Optional = Erased - 1;

    struct Entry {
        const ZEVO::CECGAnnotation* annotation;
        std::uint32_t options; // in m_options; Erased: the entry is gone
        std::uint32_t place;   // the caller's place of the annotation; of one added twice, the lower wins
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
        value_type operator*() const { return {m_at->annotation, m_map->SettingsOf(*m_at)}; }
        const_iterator& operator++()
        {
            ++m_at;
            PassErased();
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }
        // The place the entry was given (Add, emplace).
        std::uint32_t Place() const { return m_at->place; }

    private:
        friend class CAnnotationOptionsMap;
        const_iterator(const Entry* at, const Entry* end, const CAnnotationOptionsMap* map)
            : m_at(at)
            , m_end(end)
            , m_map(map)
        {
            PassErased();
        }
        void PassErased()
        {
            while (m_at != m_end && !m_map->Held(*m_at))
                ++m_at;
        }
        const Entry* m_at = nullptr;
        const Entry* m_end = nullptr;
        const CAnnotationOptionsMap* m_map = nullptr;
    };
    using iterator = const_iterator;

    // Filling all at once: Reserve (optional), Add for each, Finish. Of an annotation added more
    // than once the settings given with the lowest place win (without a place: the first added),
    // as with emplace one by one in that order. Lookups wait for Finish.
    void Reserve(std::size_t count) { m_entries.reserve(count); }
    void Add(const ZEVO::CECGAnnotation* annotation, const CAnnOptions& options);
    void Add(const ZEVO::CECGAnnotation* annotation, const CAnnOptions& options, std::uint32_t place);
    // An optional entry (the default settings while optional entries are shown).
    void AddOptional(const ZEVO::CECGAnnotation* annotation, std::uint32_t place);
    void Finish();

    // Shows or holds back every optional entry at once (a new or cleared map shows them).
    void ShowOptional(bool show);
    bool ShowsOptional() const { return m_showOptional; }
    // The annotation's entry becomes optional; false when it has none. Entries made optional
    // again get their settings through Restyle.
    bool MakeOptional(const ZEVO::CECGAnnotation* annotation);

    // One entry, unless the annotation has one already (then the pair says false).
    std::pair<const_iterator, bool> emplace(const ZEVO::CECGAnnotation* annotation, const CAnnOptions& options,
                                            std::uint32_t place = 0);
    // Removes the annotation's entry; false when it has none.
    bool erase(const ZEVO::CECGAnnotation* annotation);
    // New settings for every entry from its annotation and its settings so far.
    void Restyle(const std::function<CAnnOptions(const ZEVO::CECGAnnotation*, const CAnnOptions&)>& restyle);
    // New settings for the annotation's entry, which is no longer optional; false when it has none.
    bool Restyle(const ZEVO::CECGAnnotation* annotation, const CAnnOptions& options);
    // Gives the memory back as well.
    void clear();
    void swap(CAnnotationOptionsMap& other) noexcept;

    // Renewed by every change of which annotations the map holds (not by new settings, which are
    // looked up as they are drawn), and never the same for two contents: what was worked out from
    // the entries (the panels' lookup by time) stays right while it stays.
    std::uint64_t Generation() const { return m_generation; }

    const_iterator find(const ZEVO::CECGAnnotation* annotation) const;
    // Throws std::out_of_range for an annotation without an entry.
    const CAnnOptions& at(const ZEVO::CECGAnnotation* annotation) const;
    // The same, looked for from the place of an earlier lookup (hint, which it moves there): a run of
    // lookups in the order of the addresses, either way, takes a step or a few each.
    const CAnnOptions& at(const ZEVO::CECGAnnotation* annotation, std::size_t& hint) const;

    std::size_t size() const { return m_entries.size() - m_erased - (m_showOptional ? 0 : m_optional); }
    bool empty() const { return size() == 0; }
    const_iterator begin() const { return {m_entries.data(), m_entries.data() + m_entries.size(), this}; }
    const_iterator end() const
    {
        const Entry* last = m_entries.data() + m_entries.size();
        return {last, last, this};
    }

private:
    // Whether the entry is in the map as it shows now.
    bool Held(const Entry& entry) const
    {
        return entry.options != Erased && (entry.options != Optional || m_showOptional);
    }
    const CAnnOptions& SettingsOf(const Entry& entry) const;
    // The held entry of the annotation, or null.
    Entry* HeldEntry(const ZEVO::CECGAnnotation* annotation);
    std::uint32_t Intern(const CAnnOptions& options);
    void Changed();
    void DropErased();

    std::vector<Entry> m_entries; // by address, each annotation once (after Finish)
    std::vector<CAnnOptions> m_options; // each setting once
    std::size_t m_erased = 0;           // entries marked Erased
    std::size_t m_optional = 0;         // entries marked Optional
    bool m_showOptional = true;
    std::uint64_t m_generation = 0;     // 0: empty since made
};

} // namespace ZEVO::Graphics
