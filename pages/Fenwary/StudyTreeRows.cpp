/*
 * Turns row kinds into captions and image numbers, and works out where a new row goes among its
 * siblings. RowText and WithoutPrefix both build on CaptionPrefix, so they agree on what a kind's
 * prefix is. The three place searches share SortsBefore and never touch the rows themselves: they
 * see siblings through callbacks and return a SiblingPlace. When that holds a merge position, the
 * caller is to use it and ignore the insert position.
 */
#include "pages/Fenwary/StudyTreeRows.h"

#include "pages/Fenwary/ItemStruct.h"

#include <functional>

namespace ZEVO::Fenwary {

const char* CaptionPrefix(int kind)
{
    // Kinds without a case, such as time sessions, get an empty string, so their caption body
    // stands alone.
    switch (kind) {
    case Placeholder:
        return "No document loaded";
    case Root:
        return "Examinations";
    case Trial:
        return "Examination Code: ";
    case Site:
        return "Site: ";
    case Subject:
        return "Subject: ";
    case Visit:
        return "Visit: ";
    case DerivedSeries:
        return "Derived Series";
    case AnnotationSetRow:
        return "Annotation Set ";
    default:
        return "";
    }
}

int ImageIndex(int kind)
{
    switch (kind) {
    case Root:
        return 6;
    case Trial:
        return 3;
    case Site:
        return 12;
    case Subject:
        return 9;
    case Visit:
        return 5;
    case TimeSession:
        return 2;
    case DerivedSeries:
        return 7;
    case AnnotationSetRow:
        return 4;
    case AnnotationRow:
        return 8;
    default:
        return 0;
    }
}

int ChildKind(int kind)
{
    switch (kind) {
    case Trial:
        return Site;
    case Site:
        return Subject;
    case Subject:
        return Visit;
    case Visit:
        return TimeSession;
    default:
        return -1;
    }
}

std::string RowText(const ItemStruct& item)
{
    return CaptionPrefix(item.GetKind()) + item.GetCaption();
}

std::string WithoutPrefix(int kind, std::string text)
{
    const std::string prefix = CaptionPrefix(kind);
    // A kind without a prefix gives its text back unchanged.
    if (!prefix.empty()) {
        const auto at = text.find(prefix);
        if (at != std::string::npos)
            text.erase(at, prefix.size());
    }
    return text;
}

namespace {

// Whether sibling i belongs before the new row in the siblings' order.
bool SortsBefore(int comparison, bool ascending)
{
    // The comparison is the new row against the sibling, so a positive one means the sibling is
    // smaller. Zero is false both ways, which puts a new row ahead of its equals.
    return ascending ? comparison > 0 : comparison < 0;
}

} // namespace

SiblingPlace FindPlace(std::size_t count, const std::function<int(std::size_t)>& compare,
                       const std::function<bool(std::size_t)>& canMerge, bool ascending)
{
    SiblingPlace place;
    for (std::size_t i = 0; i < count; ++i) {
        const int comparison = compare(i);
        if (comparison == 0 && canMerge(i)) {
            place.m_mergeWith = i;
            return place;
        }
        // No early exit: the last match decides. Descending, 6 among 9, 5, 7 sets 1 at the 9,
        // skips the 5 and ends at 3.
        if (SortsBefore(comparison, ascending))
            place.m_insertAt = i + 1;
    }
    return place;
}

SiblingPlace FindPlaceSorted(std::size_t count, const std::function<int(std::size_t)>& compare,
                             const std::function<bool(std::size_t)>& canMerge, bool ascending)
{
    std::size_t low = 0;
    std::size_t high = count;
    // Siblings below low sort before the new row, those from high on do not.
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (SortsBefore(compare(middle), ascending))
            low = middle + 1;
        else
            high = middle;
    }
    SiblingPlace place;
    place.m_insertAt = low;
    // Equal siblings stand together from low on. Descending, 7 among 9, 7, 7, 5 gives low 1, and
    // positions 1 and 2 are asked to merge.
    for (std::size_t i = low; i < count && compare(i) == 0; ++i) {
        if (canMerge(i)) {
            place.m_mergeWith = i;
            break;
        }
    }
    return place;
}

SiblingPlace FindTimeSessionPlace(std::size_t count, const std::function<const std::string&(std::size_t)>& key,
                                  const std::optional<std::string>& start, const std::vector<std::size_t>& equals,
                                  bool ascending, bool inOrder)
{
    SiblingPlace place;
    // FindPlace stops at the first equal sibling that takes the new row in.
    for (const std::size_t i : equals)
        if (i < count && CompareTimeKeys(start, key(i)) == 0 && (!place.m_mergeWith || i < *place.m_mergeWith))
            place.m_mergeWith = i;
    // The insert position is still 0 here and means nothing.
    if (place.m_mergeWith)
        return place;
    const auto before = [&](std::size_t i) { return SortsBefore(CompareTimeKeys(start, key(i)), ascending); };
    if (inOrder) {
        // The siblings that sort before the new one come first.
        std::size_t low = 0;
        std::size_t high = count;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (before(middle))
                low = middle + 1;
            else
                high = middle;
        }
        place.m_insertAt = low;
        return place;
    }
    std::size_t at = count;
    // Testing at first keeps the unsigned at - 1 from wrapping; if no sibling sorts before the new
    // one, the place is 0.
    while (at > 0 && !before(at - 1))
        --at;
    place.m_insertAt = at;
    return place;
}

} // namespace ZEVO::Fenwary
