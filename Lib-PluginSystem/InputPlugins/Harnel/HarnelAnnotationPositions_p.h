#pragma once

#include "ecgmodel/CECGAnnotationSet.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

namespace ZEVO::Harnel {

// Where each annotation of a set stands, found in one walk and kept up to date as annotations are
// added and removed through it. The set's own queries walk the whole set each time; through this an
// import or a pass over a long recording with thousands of beats stays linear. Used by the
// annotation import and the conversion passes only.
class AnnotationPositions
{
public:
    using AnnotationList = CECGAnnotationSet::AnnotationList;

    explicit AnnotationPositions(CECGAnnotationSet& set)
        : m_set(set)
    {
        for (auto it = set.begin(); it != set.end(); ++it)
            m_at.emplace(it->get(), it.node);
    }

    // False once the annotation went with a removed ancestor.
    bool Contains(const CECGAnnotation* annotation) const { return m_at.count(annotation) != 0; }

    // Null for a top-level annotation.
    CECGAnnotation* Parent(const CECGAnnotation* annotation) const
    {
        const auto up = CECGAnnotationSet::parent(At(annotation));
        return m_set.is_valid(up) ? up->get() : nullptr;
    }

    AnnotationList Children(const CECGAnnotation* annotation) const
    {
        AnnotationList children;
        const auto at = At(annotation);
        for (auto child = m_set.begin(at); child != m_set.end(at); ++child)
            children.push_back(*child);
        return children;
    }

    bool HasChildren(const CECGAnnotation* annotation) const
    {
        return At(annotation).number_of_children() != 0;
    }

    // A new annotation of that identity as the last child of parent, or as the last top-level one
    // when parent is null or not in the set (as CECGAnnotationSet::AddAnnotation does).
    CECGAnnotation* Add(const CAnnotationID& id, const CECGAnnotation* parent = nullptr)
    {
        const auto at = Append(id, parent);
        m_at.emplace(at->get(), at.node);
        return at->get();
    }

    CECGAnnotation* Add(AnnotationType::ANNOTATION_TYPE type, const CECGAnnotation* parent = nullptr)
    {
        return Add(CAnnotationID(type), parent);
    }

    // The same for an annotation nothing looks up afterwards: it is in the set, but not here
    // (Contains is false for it, and nothing can be added below it through this). A day's wave
    // markers take no entry that way.
    CECGAnnotation* AddUnlisted(const CAnnotationID& id, const CECGAnnotation* parent)
    {
        return Append(id, parent)->get();
    }

    // Removes the annotation with its subtree.
    void Remove(const CECGAnnotation* annotation)
    {
        const auto at = At(annotation);
        auto it = at;
        for (std::size_t n = m_set.size(at); n > 0; --n, ++it)
            m_at.erase(it->get());
        m_set.erase(at);
    }

private:
    using Node = CECGAnnotationSet::tree_node_base;

    static CECGAnnotationSet::pre_order_iterator Iterator(Node* node) { return CECGAnnotationSet::pre_order_iterator(node); }

    CECGAnnotationSet::pre_order_iterator Append(const CAnnotationID& id, const CECGAnnotation* parent)
    {
        auto annotation = std::make_shared<CECGAnnotation>(id);
        const auto found = parent != nullptr ? m_at.find(parent) : m_at.end();
        return found != m_at.end() ? m_set.append_child(Iterator(found->second), std::move(annotation))
                                   : m_set.insert(m_set.end(), std::move(annotation));
    }
    CECGAnnotationSet::pre_order_iterator At(const CECGAnnotation* annotation) const { return Iterator(m_at.at(annotation)); }

    CECGAnnotationSet& m_set;
    // The node of each annotation: an entry of a day's beats and waves takes 32 bytes where one
    // holding an iterator took 48.
    std::unordered_map<const CECGAnnotation*, Node*> m_at;
};

class AnnotationPassTables;

// The conversion passes (HarnelAnnotationPasses.h) over a set whose positions are known already.
void RunAnnotationPasses(CECGAnnotationSet& set, AnnotationPositions& positions, std::uint32_t sampleRate,
                         std::uint16_t resolution, const AnnotationPassTables& tables);

} // namespace ZEVO::Harnel
