/*
 * Keeps annotations as an ordered tree of shared pointers beside the HL7 annotation set element
 * they belong to. Callers pass plain annotation pointers, which Locate turns into tree positions
 * by address; adding, removing and reading relatives all start from such a position. Queries walk
 * the pre-order range that RangeBelow works out. Those returning a list by kind or identity go
 * through Collect, which also leaves the answer in m_results, while the single-result lookups stop
 * at the first match and leave m_results alone.
 */
#include "ecgmodel/CECGAnnotationSet.h"

#include "hl7model/SeriesElements.h"

namespace ZEVO {

CECGAnnotationSet::CECGAnnotationSet(CFdaAnnotationSet* annotationSet)
    : m_annotationSet(annotationSet)
    , m_ownsAnnotationSet(annotationSet == nullptr)
{
    if (m_ownsAnnotationSet)
        m_annotationSet = new CFdaAnnotationSet("annotationSet");
}

CECGAnnotationSet::CECGAnnotationSet(const CECGAnnotationSet& other)
    : tree(other)
    , m_annotationSet(new CFdaAnnotationSet("annotationSet"))
    , m_ownsAnnotationSet(true)
{
    m_annotationSet->Clean();
    *m_annotationSet = *other.m_annotationSet;
    // A copy that shared its annotations would let a change to the copy (a resampled
    // working copy, say) move the source's annotations too.
    for (pre_order_iterator it = begin(); it != end(); ++it) {
        // The tree copy duplicated only the shared pointers, so each node gets a new annotation
        // here while the nodes, and with them the shape, stay as they are.
        if (*it)
            *it = std::make_shared<CECGAnnotation>(**it);
    }
}

CECGAnnotationSet::~CECGAnnotationSet()
{
    // An element passed in by the caller is left alone; only one created by a constructor here is
    // deleted.
    if (m_ownsAnnotationSet)
        delete m_annotationSet;
}

CECGAnnotation* CECGAnnotationSet::AddAnnotation(AnnotationType::ANNOTATION_TYPE code, const CECGAnnotation* parent)
{
    return AddAnnotation(CAnnotationID(code), parent);
}

CECGAnnotation* CECGAnnotationSet::AddAnnotation(AnnotationMode::ANNOTATION_MODE mode, const std::string& label,
                                                 const CECGAnnotation* parent)
{
    return AddAnnotation(CAnnotationID(mode, label), parent);
}

CECGAnnotation* CECGAnnotationSet::AddAnnotation(const CAnnotationID& id, const CECGAnnotation* parent)
{
    auto annotation = std::make_shared<CECGAnnotation>(id);
    // A parent from another set is not found and gives end(), so the annotation goes to the top
    // level just as for a null parent.
    const pre_order_iterator at = parent != nullptr ? Locate(parent) : end();
    if (at != end())
        append_child(at, annotation);
    else
        insert(end(), annotation);
    return annotation.get();
}

CECGAnnotationSet::pre_order_iterator CECGAnnotationSet::Locate(const CECGAnnotation* annotation) const
{
    pre_order_iterator it = begin();
    // Only addresses are compared, so the annotation passed in is not dereferenced. The walk is
    // linear in the size of the set.
    while (it != end() && it->get() != annotation)
        ++it;
    return it;
}

std::pair<CECGAnnotationSet::pre_order_iterator, CECGAnnotationSet::pre_order_iterator>
CECGAnnotationSet::RangeBelow(const CECGAnnotation* parent) const
{
    if (parent == nullptr)
        return {begin(), end()};
    pre_order_iterator first = Locate(parent);
    if (first == end())
        return {end(), end()};
    pre_order_iterator stop = first;
    // Skipping the children makes the next step land on the node after the whole subtree. With
    // top-level A (children B, C) and D, the parent A gives first = B and stop = D. For the leaf B
    // both become C, an empty range.
    stop.skip_children();
    ++stop;
    ++first;
    return {first, stop};
}

template <class Keep>
CECGAnnotationSet::AnnotationList CECGAnnotationSet::Collect(const CECGAnnotation* parent, Keep keep)
{
    m_results.clear();
    const auto [first, stop] = RangeBelow(parent);
    for (pre_order_iterator it = first; it != stop; ++it) {
        if (*it && keep(**it))
            m_results.push_back(*it);
    }
    // The caller gets its own list, which the next query does not overwrite. Its shared pointers
    // keep an annotation alive even after it is removed from the tree.
    return m_results;
}

CECGAnnotationSet::AnnotationList CECGAnnotationSet::GetAnnotationsByMode(AnnotationMode::ANNOTATION_MODE mode,
                                                                          const CECGAnnotation* parent)
{
    return Collect(parent, [mode](const CECGAnnotation& a) { return a.m_id.m_mode == mode; });
}

CECGAnnotationSet::AnnotationList CECGAnnotationSet::GetAnnotationsById(const CAnnotationID& id,
                                                                        const CECGAnnotation* parent)
{
    return Collect(parent, [&id](const CECGAnnotation& a) { return a.m_id.Matches(id); });
}

CECGAnnotation* CECGAnnotationSet::GetAnnotationByGroup(const CAnnotationID& id, std::int32_t group) const
{
    for (pre_order_iterator it = begin(); it != end(); ++it) {
        if (*it && (*it)->m_group == group && (*it)->m_id.Matches(id))
            return it->get();
    }
    return nullptr;
}

CECGAnnotation* CECGAnnotationSet::FindAnnotation(AnnotationType::ANNOTATION_TYPE code,
                                                  const CECGAnnotation* parent) const
{
    auto [it, stop] = RangeBelow(parent);
    for (; it != stop; ++it) {
        if (*it && (*it)->m_id.m_code == code)
            return it->get();
    }
    return nullptr;
}

CECGAnnotationSet::AnnotationList CECGAnnotationSet::GetChildren(const CECGAnnotation* annotation) const
{
    AnnotationList children;
    const pre_order_iterator at = Locate(annotation);
    // Null is tested separately because Locate(nullptr) would match a node that holds an empty
    // pointer.
    if (annotation == nullptr || at == end())
        return children;
    for (sibling_iterator c = begin(at); c != end(at); ++c)
        children.push_back(*c);
    return children;
}

CECGAnnotation* CECGAnnotationSet::GetParent(const CECGAnnotation* annotation) const
{
    const pre_order_iterator at = Locate(annotation);
    if (annotation == nullptr || at == end())
        return nullptr;
    // A top-level node has no parent position, so the result must be checked before it is
    // dereferenced.
    const pre_order_iterator up = parent(at);
    return is_valid(up) ? up->get() : nullptr;
}

void CECGAnnotationSet::RemoveAnnotation(const CECGAnnotation* annotation)
{
    if (annotation == nullptr) {
        clear();
        return;
    }
    const pre_order_iterator at = Locate(annotation);
    if (at != end())
        erase(at);
}

} // namespace ZEVO
