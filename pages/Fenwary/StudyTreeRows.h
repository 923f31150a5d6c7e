#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ZEVO::Fenwary {

class ItemStruct;

// Text put before a row's caption body: "Examination Code: ", "Site: ", ...
const char* CaptionPrefix(int kind);
// Index of the row's image in the tree's image strip.
int ImageIndex(int kind);
// Kind of the rows filled under a row of this kind from its documents (trial to site, site to
// subject, subject to visit, visit to time session); -1 for the others.
int ChildKind(int kind);
// Prefix and caption body.
std::string RowText(const ItemStruct& item);
// The text with the first occurrence of the kind's prefix taken out.
std::string WithoutPrefix(int kind, std::string text);

// Where a new row goes among its siblings, and which sibling it merges into.
struct SiblingPlace
{
    // The new row's position among the siblings (0: first).
    std::size_t m_insertAt = 0;
    // The sibling the new row merges into, when there is one.
    std::optional<std::size_t> m_mergeWith;
};

// compare(i): the new row against sibling i (negative, 0, positive as it sorts before, with
// or after it). canMerge(i): whether an equal sibling i takes the new row in. Descending order
// (ascending false) puts the new row right after the last sibling that is greater than it;
// ascending order right after the last one that is less. The first equal sibling that can
// merge wins. Visits every sibling; use it where the siblings' order is not total.
SiblingPlace FindPlace(std::size_t count, const std::function<int(std::size_t)>& compare,
                       const std::function<bool(std::size_t)>& canMerge, bool ascending);
// The same answer for siblings that already run in that order, in logarithmic time.
SiblingPlace FindPlaceSorted(std::size_t count, const std::function<int(std::size_t)>& compare,
                             const std::function<bool(std::size_t)>& canMerge, bool ascending);
// The place of a time session of start key start (ItemStruct::StartKey) among siblings of time keys
// key(i) (RowTimeKey): the answer of FindPlace with CompareTimeKeys as the comparison and a merge
// only with a sibling of the same descriptor. equals: the positions of those siblings, in any
// order. inOrder: whether the keys run in the siblings' order (TimeKeyOrder); the place is then
// found by halving, else by asking the siblings from the last back to the first that sorts
// before the new one. No sibling's text is read, and equal keys are never walked.
SiblingPlace FindTimeSessionPlace(std::size_t count, const std::function<const std::string&(std::size_t)>& key,
                                  const std::optional<std::string>& start, const std::vector<std::size_t>& equals,
                                  bool ascending, bool inOrder);

} // namespace ZEVO::Fenwary
