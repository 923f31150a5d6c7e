/*
 * Keeps display settings per annotation in one vector sorted by annotation address, with each
 * distinct setting held once in a small table that entries refer to by index. Two reserved index
 * values mark an entry as erased or as optional; an optional entry stands for the default settings
 * and counts as held only while optional entries are shown. A bulk fill appends unsorted entries
 * and must end with Finish, because the lookups search by halves. A change in which annotations
 * are held takes a new generation number, by which lookups made from the map can tell they are out
 * of date; a change of settings alone keeps the number.
 */
#include "graphics/view/CAnnotationOptionsMap.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace ZEVO::Graphics {

namespace {

bool Before(const ZEVO::CECGAnnotation* a, const ZEVO::CECGAnnotation* b)
{
    // The built-in < gives no dependable order for pointers to unrelated objects; std::less does.
    return std::less<const ZEVO::CECGAnnotation*>()(a, b);
}

// The first entry at or after the annotation's address.
template <class Entries>
auto LowerBound(Entries& entries, const ZEVO::CECGAnnotation* annotation)
{
    return std::lower_bound(entries.begin(), entries.end(), annotation,
                            [](const auto& entry, const ZEVO::CECGAnnotation* wanted) { return Before(entry.annotation, wanted); });
}

} // namespace

void CAnnotationOptionsMap::Changed()
{
    // One counter serves the maps together, so two maps with different contents do not share a
    // number. Relaxed order is enough, as only the uniqueness of the number matters.
    static std::atomic<std::uint64_t> generations{0};
    m_generation = generations.fetch_add(1, std::memory_order_relaxed) + 1;
}

void CAnnotationOptionsMap::DropErased()
{
    if (m_erased == 0)
        return;
    // Removal keeps the address order, but it moves entries, so pointers and iterators into the
    // vector do not outlive it.
    std::erase_if(m_entries, [](const Entry& entry) { return entry.options == Erased; });
    m_erased = 0;
}

// The entry must not be an erased one, whose mark is no index into the table. The reference may
// dangle once Intern adds to the table.
const CAnnOptions& CAnnotationOptionsMap::SettingsOf(const Entry& entry) const
{
    static const CAnnOptions defaults;
    return entry.options == Optional ? defaults : m_options[entry.options];
}

CAnnotationOptionsMap::Entry* CAnnotationOptionsMap::HeldEntry(const ZEVO::CECGAnnotation* annotation)
{
    const auto at = LowerBound(m_entries, annotation);
    return at != m_entries.end() && at->annotation == annotation && Held(*at) ? &*at : nullptr;
}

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
    Add(annotation, options, static_cast<std::uint32_t>(m_entries.size()));
}

void CAnnotationOptionsMap::Add(const ZEVO::CECGAnnotation* annotation, const CAnnOptions& options, std::uint32_t place)
{
    // The change counts at Finish, when lookups can see it.
    m_entries.push_back(Entry{annotation, Intern(options), place});
}

// Not counted in m_optional here: Finish counts once duplicates are gone.
void CAnnotationOptionsMap::AddOptional(const ZEVO::CECGAnnotation* annotation, std::uint32_t place)
{
    m_entries.push_back(Entry{annotation, Optional, place});
}

void CAnnotationOptionsMap::Finish()
{
    // An erased entry left in could have the lower place and win over one just added for the same
    // annotation.
    DropErased();
    // By address, then by place: sorted in place, with no buffer as large as the entries. A set
    // read from a file in its order most often has its annotations at rising addresses, added so.
    const auto byAddressThenPlace = [](const Entry& a, const Entry& b) {
        return Before(a.annotation, b.annotation) || (a.annotation == b.annotation && a.place < b.place);
    };
    if (!std::is_sorted(m_entries.begin(), m_entries.end(), byAddressThenPlace))
        std::sort(m_entries.begin(), m_entries.end(), byAddressThenPlace);
    // std::unique keeps the first of each run, which is the lowest place: an annotation added at
    // places 3 and 7 keeps the settings of place 3.
    m_entries.erase(std::unique(m_entries.begin(), m_entries.end(),
                                [](const Entry& a, const Entry& b) { return a.annotation == b.annotation; }),
                    m_entries.end());
    m_optional = static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& entry) { return entry.options == Optional; }));
    Changed();
}

void CAnnotationOptionsMap::ShowOptional(bool show)
{
    if (show == m_showOptional)
        return;
    m_showOptional = show;
    // With no optional entries the switch alters nothing a lookup could see, so the generation
    // stays.
    if (m_optional != 0)
        Changed();
}

bool CAnnotationOptionsMap::MakeOptional(const ZEVO::CECGAnnotation* annotation)
{
    Entry* entry = HeldEntry(annotation);
    if (!entry)
        return false;
    if (entry->options != Optional) {
        entry->options = Optional;
        ++m_optional;
        // While optional entries are shown the annotation remains held, now with the default
        // settings; otherwise it has just vanished from view.
        if (!m_showOptional)
            Changed();
    }
    return true;
}

std::pair<CAnnotationOptionsMap::const_iterator, bool> CAnnotationOptionsMap::emplace(const ZEVO::CECGAnnotation* annotation,
                                                                                      const CAnnOptions& options,
                                                                                      std::uint32_t place)
{
    const Entry* last = m_entries.data() + m_entries.size();
    auto at = LowerBound(m_entries, annotation);
    if (at != m_entries.end() && at->annotation == annotation) {
        // As with a standard map, settings already held are left as they are.
        if (Held(*at))
            return {const_iterator(&*at, last, this), false};
        (at->options == Erased ? m_erased : m_optional) -= 1;
        at->options = Intern(options); // back in its old place
        at->place = place;
    } else {
        at = m_entries.insert(at, Entry{annotation, Intern(options), place});
        // The insertion may have moved the entries to other memory.
        last = m_entries.data() + m_entries.size();
    }
    Changed();
    return {const_iterator(&*at, last, this), true};
}

bool CAnnotationOptionsMap::erase(const ZEVO::CECGAnnotation* annotation)
{
    Entry* at = HeldEntry(annotation);
    if (!at)
        return false;
    if (at->options == Optional)
        --m_optional;
    // The entry stays as a marker, so that an erase need not shift those behind it. Markers are
    // swept out once they pass half: with 10 entries, the sixth erase does it.
    at->options = Erased;
    if (++m_erased > m_entries.size() / 2)
        DropErased();
    Changed();
    return true;
}

// The annotation was held before and still is, so the generation stays and lookups remain valid.
bool CAnnotationOptionsMap::Restyle(const ZEVO::CECGAnnotation* annotation, const CAnnOptions& options)
{
    Entry* at = HeldEntry(annotation);
    if (!at)
        return false;
    if (at->options == Optional)
        --m_optional;
    at->options = Intern(options);
    return true;
}

void CAnnotationOptionsMap::Restyle(const std::function<CAnnOptions(const ZEVO::CECGAnnotation*, const CAnnOptions&)>& restyle)
{
    // Entries not yet visited still hold indexes into the old table while new ones go to the
    // emptied one, so restyle must not read settings back from this map. Rebuilding also sheds
    // settings no longer used.
    const std::vector<CAnnOptions> before = std::move(m_options);
    m_options.clear();
    const CAnnOptions defaults;
    for (Entry& entry : m_entries) {
        // Entries passed over carry a reserved mark rather than a table index, so the new table
        // does not affect them.
        if (!Held(entry))
            continue;
        if (entry.options == Optional) {
            // Optional while its settings stay the default ones.
            const CAnnOptions options = restyle(entry.annotation, defaults);
            if (!(options == defaults)) {
                --m_optional;
                entry.options = Intern(options);
            }
        } else {
            // An entry that ends up with the default settings here does not become optional, so
            // ShowOptional(false) will not hide it.
            entry.options = Intern(restyle(entry.annotation, before[entry.options]));
        }
    }
}

void CAnnotationOptionsMap::clear()
{
    // Swapped with an empty vector to give the memory back, which clear() on the vector would not
    // do.
    std::vector<Entry>().swap(m_entries);
    m_options.clear();
    m_erased = 0;
    m_optional = 0;
    m_showOptional = true;
    Changed();
}

void CAnnotationOptionsMap::swap(CAnnotationOptionsMap& other) noexcept
{
    m_entries.swap(other.m_entries);
    m_options.swap(other.m_options);
    std::swap(m_erased, other.m_erased);
    std::swap(m_optional, other.m_optional);
    std::swap(m_showOptional, other.m_showOptional);
    // The generation goes along with its entries, so lookups made from them still match in the
    // other map.
    std::swap(m_generation, other.m_generation);
}

CAnnotationOptionsMap::const_iterator CAnnotationOptionsMap::find(const ZEVO::CECGAnnotation* annotation) const
{
    const auto at = LowerBound(m_entries, annotation);
    return at != m_entries.end() && at->annotation == annotation && Held(*at)
               ? const_iterator(&*at, m_entries.data() + m_entries.size(), this)
               : end();
}

const CAnnOptions& CAnnotationOptionsMap::at(const ZEVO::CECGAnnotation* annotation) const
{
    const const_iterator found = find(annotation);
    if (found == end())
        throw std::out_of_range("no display settings for this annotation");
    return SettingsOf(*found.m_at);
}

// Meant for runs of lookups at nearby addresses: hint carries the last position found. Any value
// will do, since it affects only the speed, and it is left alone when the lookup throws.
const CAnnOptions& CAnnotationOptionsMap::at(const ZEVO::CECGAnnotation* annotation, std::size_t& hint) const
{
    const std::size_t n = m_entries.size();
    if (n == 0)
        throw std::out_of_range("no display settings for this annotation");
    const auto before = [&](std::size_t k) { return Before(m_entries[k].annotation, annotation); };
    // The first entry not before the annotation lies in [low, high]: bracketed by steps that double
    // from the hint, then searched by halves.
    const std::size_t from = std::min(hint, n - 1);
    std::size_t low = 0, high = 0, step = 1;
    if (before(from)) {
        while (from + step < n && before(from + step))
            step *= 2;
        // From 10 with the wanted entry at 25, the steps pass 11, 12, 14 and 18 and stop at 26,
        // leaving 19 to 26 to search.
        low = from + step / 2 + 1;
        high = std::min(from + step, n);
    } else {
        while (step <= from && !before(from - step))
            step *= 2;
        // From 10 down to an entry at 3, the steps pass 9, 8 and 6 and stop at 2, leaving 3 to 6.
        // A step beyond the start leaves 0 as the lower end.
        low = step <= from ? from - step + 1 : 0;
        high = from - step / 2;
    }
    const auto found = std::lower_bound(m_entries.begin() + static_cast<std::ptrdiff_t>(low),
                                        m_entries.begin() + static_cast<std::ptrdiff_t>(high), annotation,
                                        [](const Entry& entry, const ZEVO::CECGAnnotation* wanted) {
                                            return Before(entry.annotation, wanted);
                                        });
    if (found == m_entries.end() || found->annotation != annotation || !Held(*found))
        throw std::out_of_range("no display settings for this annotation");
    hint = static_cast<std::size_t>(found - m_entries.begin());
    return SettingsOf(*found);
}

} // namespace ZEVO::Graphics
