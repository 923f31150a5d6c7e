#pragma once

#include "ecgmodel/CAnnotationID.h"
#include "ecgmodel/CECGAnnotation.h"
#include "ecgmodel/tree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CFdaAnnotationSet;

namespace ZEVO {

// The annotations of one annotation set of an ECG, as an ordered tree: a container
// annotation (such as "QT (tangent)") holds its construction points as children. Top-level
// annotations and the children of a node stay in the order they were added. The set hands
// out plain pointers that live as long as the set. The tree's own operations (pre-order
// walk, sibling and child walks, erase) are used directly.
class CECGAnnotationSet : public tree<std::shared_ptr<CECGAnnotation>>
{
public:
    using AnnotationList = std::vector<std::shared_ptr<CECGAnnotation>>;

    // Binds the set to `annotationSet`, which stays its owner's; null makes the set create
    // and own one named "annotationSet".
    explicit CECGAnnotationSet(CFdaAnnotationSet* annotationSet = nullptr);

    // An independent copy: its own HL7 element with the source's content and its own
    // annotations, copied in the source's shape. The cursor is not copied.
    CECGAnnotationSet(const CECGAnnotationSet& other);
    CECGAnnotationSet& operator=(const CECGAnnotationSet&) = delete;

    virtual ~CECGAnnotationSet();

    // Adds an annotation of the code's identity as the last child of parent, or as the
    // last top-level annotation when parent is null or not in this set. The identity's
    // std::runtime_error (code 52 or unknown) leaves the set unchanged.
    CECGAnnotation* AddAnnotation(AnnotationType::ANNOTATION_TYPE code, const CECGAnnotation* parent = nullptr);
    // The same with a custom identity (code 52) of that kind and label.
    CECGAnnotation* AddAnnotation(AnnotationMode::ANNOTATION_MODE mode, const std::string& label,
                                  const CECGAnnotation* parent = nullptr);
    CECGAnnotation* AddAnnotation(const CAnnotationID& id, const CECGAnnotation* parent = nullptr);

    // The annotations of that kind below parent (parent itself not included), or in the
    // whole set when parent is null, in pre-order. Also left in m_results.
    AnnotationList GetAnnotationsByMode(AnnotationMode::ANNOTATION_MODE mode, const CECGAnnotation* parent = nullptr);
    // The same for the annotations that match id (CAnnotationID::Matches).
    AnnotationList GetAnnotationsById(const CAnnotationID& id, const CECGAnnotation* parent = nullptr);
    // The first annotation in pre-order that matches id and carries that group, or null.
    CECGAnnotation* GetAnnotationByGroup(const CAnnotationID& id, std::int32_t group) const;
    // The first annotation of that code in pre-order (below parent when given), or null.
    CECGAnnotation* FindAnnotation(AnnotationType::ANNOTATION_TYPE code, const CECGAnnotation* parent = nullptr) const;

    // The direct children in order; empty when there are none or annotation is not in the set.
    AnnotationList GetChildren(const CECGAnnotation* annotation) const;
    // Null for a top-level annotation or one that is not in the set.
    CECGAnnotation* GetParent(const CECGAnnotation* annotation) const;

    // Removes the annotation with its subtree; null empties the set. An annotation that is
    // not in the set changes nothing.
    void RemoveAnnotation(const CECGAnnotation* annotation);

    pre_order_iterator m_cursor; // for walking and erasing; the null position at first
    CFdaAnnotationSet* m_annotationSet;
    bool m_ownsAnnotationSet;
    AnnotationList m_results; // the last query's answer; users may fill it themselves

private:
    // The position of annotation in the tree, or end() when it is not in the set.
    pre_order_iterator Locate(const CECGAnnotation* annotation) const;

    // The pre-order range below parent, or the whole set for null; empty when parent is not
    // in the set.
    std::pair<pre_order_iterator, pre_order_iterator> RangeBelow(const CECGAnnotation* parent) const;

    template <class Keep>
    AnnotationList Collect(const CECGAnnotation* parent, Keep keep);
};

} // namespace ZEVO
