/*
 * Exercises a set of ECG annotations kept as a tree: adding under a parent, walking in pre-order,
 * querying, removing whole subtrees and copying. Most tests start from a five-node sample whose
 * nodes carry one-letter names in their text, and compare orders as strings such as "A,B,C,D,E".
 * Adding and finding give plain pointers into the tree, while list queries give answers that keep
 * their annotations alive. A plain pointer is therefore good just as long as the set or such a
 * list still holds its node.
 */
#include "ecgmodel/CECGAnnotationSet.h"

#include "hl7model/SeriesElements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

using namespace ZEVO;
namespace AT = ZEVO::AnnotationType;
namespace AM = ZEVO::AnnotationMode;

namespace {

// The separator is chosen before the new name is appended, so the first name gets none and an
// empty list gives "".
std::string Labels(const CECGAnnotationSet::AnnotationList& list)
{
    std::string out;
    for (const auto& a : list)
        out += (out.empty() ? "" : ",") + a->m_text;
    return out;
}

// The string shows the order but not the nesting, which is why the tests also ask for parents and
// children.
std::string SetPreOrder(const CECGAnnotationSet& set)
{
    std::string out;
    for (auto it = set.begin(); it != set.end(); ++it)
        out += (out.empty() ? "" : ",") + (*it)->m_text;
    return out;
}

// Gives each annotation a name in its text so orders read plainly.
CECGAnnotation* Named(CECGAnnotation* annotation, const char* name)
{
    // Returning the same pointer lets the call wrap AddAnnotation inside a member initialiser.
    annotation->m_text = name;
    return annotation;
}

// A(B(C), D), E with A a QT tangent container, B and D tangent points, C an R Max, E a QT.
struct SampleSet
{
    // Must stay the first member: members are initialised in order of declaration, and the
    // pointers below are made by calls on this set. In the same way a must precede b and d, and b
    // must precede c.
    CECGAnnotationSet set;
    CECGAnnotation* a = Named(set.AddAnnotation(AT::QT_TANGENT), "A");
    CECGAnnotation* b = Named(set.AddAnnotation(AT::TANGENT_Q_ONSET, a), "B");
    CECGAnnotation* c = Named(set.AddAnnotation(AT::R_MAX, b), "C");
    CECGAnnotation* d = Named(set.AddAnnotation(AM::TANGENT, "Slope", a), "D");
    CECGAnnotation* e = Named(set.AddAnnotation(CAnnotationID(AT::QT)), "E");
};

} // namespace

TEST(CECGAnnotationSet, AddsInOrderUnderAnyParent)
{
    SampleSet s;
    EXPECT_EQ(SetPreOrder(s.set), "A,B,C,D,E");
    EXPECT_EQ(Labels(s.set.GetChildren(s.a)), "B,D");
    EXPECT_EQ(Labels(s.set.GetChildren(s.b)), "C");
    EXPECT_EQ(s.set.GetChildren(s.e).size(), 0u);
    EXPECT_EQ(s.set.GetParent(s.c), s.b);
    EXPECT_EQ(s.set.GetParent(s.d), s.a);
    EXPECT_EQ(s.set.GetParent(s.a), nullptr);
    EXPECT_EQ(s.d->m_id.m_code, AT::CUSTOM);
    EXPECT_EQ(s.d->m_id.m_label, "Slope");
}

TEST(CECGAnnotationSet, ForeignParentAddsAtTopLevel)
{
    SampleSet s;
    CECGAnnotationSet other;
    // A parent from another set is no error: the new annotation goes to the top level, after E.
    CECGAnnotation* foreign = other.AddAnnotation(AT::R_MAX);
    Named(s.set.AddAnnotation(AT::T_MAX, foreign), "F");
    EXPECT_EQ(SetPreOrder(s.set), "A,B,C,D,E,F");
    EXPECT_EQ(s.set.GetParent(s.set.FindAnnotation(AT::T_MAX)), nullptr);
    // Asked about a node it does not hold, the set answers with an empty list and a null parent
    // instead of throwing.
    EXPECT_EQ(s.set.GetChildren(foreign).size(), 0u);
    EXPECT_EQ(s.set.GetParent(foreign), nullptr);
}

TEST(CECGAnnotationSet, RefusedIdentityLeavesSetUnchanged)
{
    SampleSet s;
    // Three identities are refused: CUSTOM without a label, a mode with an empty label, and the
    // number 99 forced into the type.
    EXPECT_THROW(s.set.AddAnnotation(AT::CUSTOM, s.a), std::runtime_error);
    EXPECT_THROW(s.set.AddAnnotation(AM::NUMERIC, "", s.a), std::runtime_error);
    EXPECT_THROW(s.set.AddAnnotation(static_cast<AT::ANNOTATION_TYPE>(99)), std::runtime_error);
    EXPECT_EQ(s.set.size(), 5u);
}

TEST(CECGAnnotationSet, QueriesWalkInPreOrder)
{
    SampleSet s;
    EXPECT_EQ(Labels(s.set.GetAnnotationsByMode(AM::TANGENT)), "B,D");
    EXPECT_EQ(Labels(s.set.GetAnnotationsByMode(AM::MARKERS, s.a)), "C");
    EXPECT_EQ(Labels(s.set.GetAnnotationsByMode(AM::CONTAINER, s.a)), ""); // the parent is not below itself
    // m_results matches the latest answer: empty after the query above, D after the next one.
    EXPECT_EQ(Labels(s.set.m_results), "");
    EXPECT_EQ(Labels(s.set.GetAnnotationsById(CAnnotationID(AM::TANGENT, "Slope"))), "D");
    EXPECT_EQ(Labels(s.set.m_results), "D");
    // Labels match by exact case, and the mode has to agree as well as the label.
    EXPECT_EQ(s.set.GetAnnotationsById(CAnnotationID(AM::TANGENT, "slope")).size(), 0u);
    EXPECT_EQ(s.set.GetAnnotationsById(CAnnotationID(AM::NUMERIC, "Slope")).size(), 0u);

    EXPECT_EQ(s.set.FindAnnotation(AT::R_MAX), s.c);
    // A search covers what lies below the given parent: C is found from B but not from E, and A is
    // not found from itself.
    EXPECT_EQ(s.set.FindAnnotation(AT::R_MAX, s.b), s.c);
    EXPECT_EQ(s.set.FindAnnotation(AT::R_MAX, s.e), nullptr);
    EXPECT_EQ(s.set.FindAnnotation(AT::QT_TANGENT, s.a), nullptr);

    // E and the later G share type and group, and E wins because it comes first in the walk. Group
    // 1, where new annotations start, has no QT left once both have moved to 3.
    s.e->m_group = 3;
    CECGAnnotation* later = Named(s.set.AddAnnotation(AT::QT), "G");
    later->m_group = 3;
    EXPECT_EQ(s.set.GetAnnotationByGroup(CAnnotationID(AT::QT), 3), s.e);
    EXPECT_EQ(s.set.GetAnnotationByGroup(CAnnotationID(AT::QT), 1), nullptr);
}

TEST(CECGAnnotationSet, QueryAnswersAreCopies)
{
    SampleSet s;
    const auto tangents = s.set.GetAnnotationsByMode(AM::TANGENT);
    s.set.RemoveAnnotation(s.a);
    EXPECT_EQ(Labels(tangents), "B,D"); // kept alive by the answer
    EXPECT_EQ(SetPreOrder(s.set), "E");
}

TEST(CECGAnnotationSet, RemoveTakesSubtreeAndNullEmpties)
{
    SampleSet s;
    s.set.RemoveAnnotation(s.b);
    EXPECT_EQ(SetPreOrder(s.set), "A,D,E");
    CECGAnnotationSet other;
    s.set.RemoveAnnotation(other.AddAnnotation(AT::QT));
    EXPECT_EQ(SetPreOrder(s.set), "A,D,E");
    // Null stands for the whole tree, whereas a foreign pointer is ignored. Passing on the null of
    // a failed FindAnnotation would therefore empty the set.
    s.set.RemoveAnnotation(nullptr);
    EXPECT_TRUE(s.set.empty());
}

TEST(CECGAnnotationSet, CursorWalksAndErases)
{
    SampleSet s;
    EXPECT_FALSE(s.set.is_valid(s.set.m_cursor));
    // The loop has no step of its own because erase already returns the next node. Erasing B takes
    // C along and hands on D, another tangent; one more step at that point would jump over D and
    // leave it in the set.
    for (s.set.m_cursor = s.set.begin(); s.set.m_cursor != s.set.end();) {
        if ((*s.set.m_cursor)->m_id.m_mode == AM::TANGENT)
            s.set.m_cursor = s.set.erase(s.set.m_cursor);
        else
            ++s.set.m_cursor;
    }
    EXPECT_EQ(SetPreOrder(s.set), "A,E");
}

TEST(CECGAnnotationSet, CopyOwnsItsElementAndAnnotations)
{
    SampleSet s;
    // Gives the source a cursor on a node, so that the check on the copy's cursor means something.
    s.set.m_cursor = s.set.begin();
    const CECGAnnotationSet copy(s.set);
    EXPECT_TRUE(copy.m_ownsAnnotationSet);
    EXPECT_NE(copy.m_annotationSet, s.set.m_annotationSet);
    EXPECT_EQ(SetPreOrder(copy), "A,B,C,D,E");
    EXPECT_FALSE(copy.is_valid(copy.m_cursor));

    // Moving the copy's annotations (a resampled working copy) leaves the source's alone.
    CECGAnnotation* copiedC = copy.FindAnnotation(AT::R_MAX);
    ASSERT_NE(copiedC, nullptr);
    EXPECT_NE(copiedC, s.c);
    // New coordinates are NaN, so a source that still reads NaN after this write proves that the
    // node was copied and not shared.
    copiedC->x1 = 250.0f;
    EXPECT_TRUE(std::isnan(s.c->x1));
    EXPECT_EQ(copy.GetParent(copiedC)->m_text, "B");
}
