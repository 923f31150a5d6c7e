/*
 * Checks the annotated ECG document tree: its fresh state, access to children by name, copying,
 * cleaning and writing as XML. The tests fill the tree through its typed members and growing
 * containers, then look at it through CTagChilds, CTagElement or the members again. Two rules get
 * most of the weight: elements keep their addresses while containers grow, and very deep nesting
 * must not use up the call stack.
 */
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CTagChilds.h"
#include "hl7model/CTagElement.h"
#include "hl7model/tests/TreeTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

TEST(CAnnotatedECG, FreshRootIsAnEmptyDocument)
{
    CAnnotatedECG aecg;
    EXPECT_EQ("AnnotatedECG", aecg.GetTagName().str());
    EXPECT_EQ("AnnotatedECG", CAnnotatedECG("x").GetTagName().str());
    EXPECT_TRUE(aecg.empty());
    // An element without content writes no text at all, not even an empty tag.
    EXPECT_EQ("", CTagElement(&aecg).XML());
    EXPECT_TRUE(aecg.id.IsMandatory());
    EXPECT_EQ(2u, aecg.id.GetIdType());
    EXPECT_EQ(1u, aecg.code.GetVocabulary());
    EXPECT_FALSE(aecg.code.IsExtensible());
    EXPECT_EQ(CTag::TypeIVL_TS, aecg.effectiveTime.GetHL7Type());
    EXPECT_EQ(CTag::TypeTS, aecg.effectiveTime.high.GetHL7Type());
    EXPECT_EQ("controlVariable", aecg.controlVariable.GetElementName().str());
    EXPECT_EQ("pertainsTo", aecg.pertainsTo.GetElementName().str());
    EXPECT_EQ("component", aecg.component.GetElementName().str());
}

// Looks up children by name through the generic view, where index -1 appends an element to a
// container and hands it back.
TEST(CAnnotatedECG, ServesItsThreeContainers)
{
    CAnnotatedECG aecg;
    CTagChilds view(&aecg);
    ASSERT_EQ(12, view.GetNumberOfChilds());
    CTag* pertains = view.GetAChild("pertainsTo", -1);
    ASSERT_NE(nullptr, pertains);
    EXPECT_EQ(&aecg.pertainsTo[0], pertains);
    EXPECT_EQ("pertainsTo", pertains->GetTagName().str());
    EXPECT_EQ(1u, aecg.pertainsTo.GetCount());
    EXPECT_EQ(nullptr, view.GetAChild("nothing", -1));
    // An index below -1 is refused before anything is added, as the count of 0 on the next line
    // confirms.
    EXPECT_THROW(view.GetAChild("component", -2), std::out_of_range);
    EXPECT_EQ(0u, aecg.component.GetCount());
    // The 12 children count each container once. Nine plain children plus the single pertainsTo
    // element give 10, since empty containers add nothing to the actual number.
    EXPECT_EQ(10, view.GetActualNumberOfChilds());
}

TEST(CAnnotatedECG, AssigningTwoSeriesOverFiveLeavesTwo)
{
    CAnnotatedECG five;
    for (unsigned i = 0; i < 5; ++i)
        five.component.GetOrGrow(i)->series.id.extension = "old" + std::to_string(i);
    CAnnotatedECG two;
    // Growing to index 1 creates elements 0 and 1, so element 0 stays blank and can show whether
    // assignment really overwrites "old0".
    two.component.GetOrGrow(1)->series.id.extension = "new1";
    two.headerComment1 = "first";
    two.headerComment2 = "second";
    two.id.root = "root";

    five = two;
    EXPECT_EQ(2u, five.component.GetCount());
    EXPECT_EQ(2u, five.component.size());
    // Element 0 must take over the blank value of its source; an assignment that skipped empty
    // fields would leave "old0" here.
    EXPECT_EQ("", five.component[0].series.id.extension.str());
    EXPECT_EQ("new1", five.component[1].series.id.extension.str());
    // Assigned elements still need their own tag names, because the name decides what is written
    // to the file.
    for (const CSeriesComponent& component : five.component) {
        EXPECT_EQ("component", component.GetTagName().str());
        EXPECT_EQ("series", component.series.GetTagName().str());
    }
    EXPECT_EQ("first", five.headerComment1);
    EXPECT_EQ("second", five.headerComment2);
    EXPECT_EQ("root", five.id.root.str());
    EXPECT_EQ("AnnotatedECG", five.GetTagName().str());

    const CAnnotatedECG copy(two);
    EXPECT_EQ("second", copy.headerComment2);
    EXPECT_EQ("AnnotatedECG", copy.GetTagName().str());
    EXPECT_EQ(2u, copy.component.GetCount());

    five.Clean();
    EXPECT_EQ("", five.headerComment1);
    EXPECT_EQ(0u, five.component.GetCount());
    EXPECT_TRUE(five.empty());
}

TEST(CAnnotatedECG, CleanRestoresChangedNamespaceAndCodes)
{
    CAnnotatedECG aecg;
    aecg.xmlns = "urn:other";
    // A cleared attribute has to come back as well, not just those holding another value.
    aecg.type.clear();
    aecg.classCode = "ACT";
    aecg.SetTagName("Other");
    aecg.code.SetExtensible(true);
    aecg.Clean();
    EXPECT_EQ("xmlns=urn:hl7-org:v3 xmlns:voc=urn:hl7-org:v3/voc xmlns:xsi=http://www.w3.org/2001/XMLSchema-instance "
              "xsi:schemaLocation=urn:hl7-org:v3 files\\PORI_MT020001.xsd type=Observation classCode=OBS moodCode=EVN",
              AttributeList(aecg));
    EXPECT_EQ("AnnotatedECG", aecg.GetTagName().str());
    EXPECT_FALSE(aecg.code.IsExtensible());
}

// The document model keeps plain pointers to series, annotation sets and medians while a reader
// keeps appending; every one must stay valid.
TEST(CAnnotatedECG, PointersStayValidWhileContainersGrow)
{
    // The four pointers are taken while each container holds one element, so all later growth
    // happens behind them.
    CAnnotatedECG aecg;
    CSeries* series = &aecg.component.GetOrGrow(0)->series;
    CFdaAnnotationSet* set = &series->subjectOf.GetOrGrow(0)->annotationSet;
    CSeries* median = &series->derivation.GetOrGrow(0)->derivedSeries;
    CFdaAnnotation* annotation = &set->component.GetOrGrow(0)->annotation;
    series->code.code = "RHYTHM";
    set->code.code = "MDC_ECG_ANNOTATION_SET";
    median->code.code = "REPRESENTATIVE_BEAT";
    annotation->code.code = "MDC_ECG_WAVC_QRSWAVE";

    CTagChilds root(&aecg);
    // Each round appends one element to each of the four containers, which ends at 1 + 300 = 301.
    // A container that moved its elements when it ran out of room would leave the pointers
    // dangling.
    for (int i = 0; i < 300; ++i) {
        root.GetAChild("component", -1);
        CTagChilds(series).GetAChild("subjectOf", -1);
        series->derivation.GetOrGrow(series->derivation.GetCount());
        // The new annotations get another code, so a mix-up of elements would show as "X" where
        // the QRS code is expected.
        set->component.GetOrGrow(set->component.GetCount())->annotation.code.code = "X";
    }
    EXPECT_EQ("RHYTHM", series->code.code.str());
    EXPECT_EQ("MDC_ECG_ANNOTATION_SET", set->code.code.str());
    EXPECT_EQ("REPRESENTATIVE_BEAT", median->code.code.str());
    EXPECT_EQ("MDC_ECG_WAVC_QRSWAVE", annotation->code.code.str());
    // Comparing addresses proves that the pointers still lead to the elements in the tree, and not
    // to old copies with the same text.
    EXPECT_EQ(series, &aecg.component[0].series);
    EXPECT_EQ(set, &aecg.component[0].series.subjectOf[0].annotationSet);
    EXPECT_EQ(301u, aecg.component.GetCount());
    EXPECT_EQ(301u, set->component.GetCount());
}

// Writing and the emptiness test walk the tree without recursion, so deeply nested annotations
// cost no stack per level.
TEST(CAnnotatedECG, DeeplyNestedAnnotationsAreWrittenWithoutRecursion)
{
    constexpr int depth = 1000;
    CFdaAnnotationSet set("annotationSet");
    CFdaAnnotation* annotation = &set.component.GetOrGrow(0)->annotation;
    // Starts at 1 because the first annotation already exists, which makes exactly depth nested
    // annotations.
    for (int level = 1; level < depth; ++level)
        annotation = &annotation->component.GetOrGrow(0)->annotation;
    // A thousand levels without a single value still count as empty, so the test has to reach the
    // innermost one to find out.
    EXPECT_TRUE(set.empty());
    EXPECT_EQ("", CTagElement(&set).XML());

    annotation->code.code = "MDC_ECG_WAVC_TWAVE";
    EXPECT_FALSE(set.empty());
    const std::string xml = CTagElement(&set).XML();
    // The set takes 2 lines, each level 4 (component and annotation, opened and closed) and the
    // code 1: 2 + 4 * 1000 + 1 = 4003.
    EXPECT_EQ(static_cast<std::size_t>(2 + 4 * depth + 1), static_cast<std::size_t>(std::count(xml.begin(), xml.end(), '\n')));
    // Each level indents by two tabs, so the innermost annotation stands at 2000 tabs and its code
    // at 2001.
    const std::string innermost = std::string(2 * depth + 1, '\t') + "<code code=\"MDC_ECG_WAVC_TWAVE\"/>\n";
    EXPECT_NE(std::string::npos, xml.find(innermost));
}

// A tree nested as deep as a hostile file can make it is copied, emptied and destroyed without
// recursing through its nested containers.
TEST(CAnnotatedECG, DeepTreesAreCopiedEmptiedAndDestroyedWithoutRecursion)
{
    // At this depth even a small stack frame per level would overflow a stack of usual size, so a
    // recursive copy or destructor would crash the test.
    constexpr int depth = 150000;
    auto set = std::make_unique<CFdaAnnotationSet>("annotationSet");
    CFdaAnnotation* annotation = &set->component.GetOrGrow(0)->annotation;
    for (int level = 1; level < depth; ++level)
        annotation = &annotation->component.GetOrGrow(0)->annotation;
    annotation->code.code = "MDC_ECG_WAVC_TWAVE";

    auto copy = std::make_unique<CFdaAnnotationSet>("annotationSet");
    *copy = *set;
    // The source is destroyed before the copy is read, so anything the two still shared would show
    // up in the walk below.
    set.reset();
    const CFdaAnnotation* innermost = &copy->component[0].annotation;
    for (int level = 1; level < depth; ++level) {
        // Stops the test before the next line could index into an empty container.
        ASSERT_EQ(1u, innermost->component.GetCount());
        innermost = &innermost->component[0].annotation;
    }
    EXPECT_EQ("MDC_ECG_WAVC_TWAVE", innermost->code.code.str());
    EXPECT_FALSE(copy->empty());

    CFdaAnnotationSet second("annotationSet");
    second = *copy;
    // Cleaning one tree must leave its copy alone, and both are destroyed at full or emptied depth
    // when the test ends.
    copy->Clean();
    EXPECT_TRUE(copy->empty());
    EXPECT_FALSE(second.empty());
}
