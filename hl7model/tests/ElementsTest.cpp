/*
 * Tests the concrete element classes in two ways. A table gives the expected attributes and child
 * names of a class, and two parameterised tests run over it: one compares a new element with its
 * row, the other walks a new and a cleaned element side by side. The plain tests after it cover
 * what the table cannot show: naming, assignment, flags and the containers of repeated children,
 * which start empty and grow through GetOrGrow or the GetAChild of a CTagChilds view. The helpers
 * AttributeList and ChildNames turn an element into the strings that are compared.
 */
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CTagChilds.h"
#include "hl7model/CTagElement.h"
#include "hl7model/tests/TreeTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One row of the table. The factory is stored as a std::function returning the base type, so rows
// for unrelated classes fit into one array.
struct ClassCase {
    const char* className;
    // A new element; cleaned: one whose own Clean has run after construction.
    std::function<std::unique_ptr<CTag>(bool cleaned)> make;
    const char* attributes; // as AttributeList gives them after construction
    const char* childs;     // child names in output order
};

// Builds the factory for T. Clean is called on the concrete type, and the pointer is converted to
// CTag on return, so the element is later deleted through its base class, which requires a virtual
// destructor there.
template <class T>
std::function<std::unique_ptr<CTag>(bool)> Make()
{
    return [](bool cleaned) {
        auto tag = std::make_unique<T>();
        if (cleaned)
            tag->Clean();
        return tag;
    };
}

// Names, flags and attributes of the two trees, element by element.
void ExpectSameTree(CTag& a, CTag& b, const std::string& path)
{
    EXPECT_EQ(a.GetTagName().str(), b.GetTagName().str()) << path;
    EXPECT_EQ(a.GetFlags(), b.GetFlags()) << path;
    EXPECT_EQ(AttributeList(a), AttributeList(b)) << path;
    const std::vector<CTag*> childsA = CTagChilds(&a).GetChildsInOutputOrder();
    const std::vector<CTag*> childsB = CTagChilds(&b).GetChildsInOutputOrder();
    // ASSERT leaves only the current call, so the loop below cannot index past the shorter list,
    // while the callers higher up go on with the remaining siblings. The path grows by a child
    // name per level, giving for example "CSeries/id" in a failure message.
    ASSERT_EQ(childsA.size(), childsB.size()) << path;
    for (std::size_t i = 0; i < childsA.size(); ++i)
        ExpectSameTree(*childsA[i], *childsB[i], path + "/" + childsA[i]->GetTagName().str());
}

// The fixture holds no state; it only carries the table row to the test.
class ElementClass : public ::testing::TestWithParam<ClassCase> {};

// GoogleTest prints a parameter with this operator, so failures show the class name and not the
// raw bytes of the struct. It has to stay in the namespace of ClassCase to be found by
// argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const ClassCase& c)
{
    return out << c.className;
}

} // namespace

// Every class: its fixed codes and its children, by name and order, as the tables give them.
TEST_P(ElementClass, HasItsFixedCodesAndChildren)
{
    const ClassCase& c = GetParam();
    std::unique_ptr<CTag> tag = c.make(false);
    // CAnnotatedECG is the one class in the table that names itself. The others are nameless when
    // built alone, since their name comes from the place they take in a parent.
    EXPECT_EQ(std::string(c.className) == "CAnnotatedECG" ? "AnnotatedECG" : "", tag->GetTagName().str());
    EXPECT_EQ(c.attributes, AttributeList(*tag));
    EXPECT_EQ(c.childs, ChildNames(*tag));
    // Fixed codes do not count as content: the element is empty although its classCode or typeCode
    // is set. The XML output depends on this, as it leaves out elements without data.
    EXPECT_TRUE(tag->empty());
}

// A new element is as its Clean leaves it, all through its tree: construction takes a shorter
// way there.
TEST_P(ElementClass, IsNewAsItsCleanLeavesIt)
{
    const ClassCase& c = GetParam();
    // Both temporaries live until the whole call has ended, so the references handed to the
    // comparison stay valid.
    ExpectSameTree(*c.make(false), *c.make(true), c.className);
}

// Attributes are given as name=value separated by spaces, in the order in which they are reported;
// one without a value ends at the equals sign, as in "contextControlCode=". Child names are
// separated by commas. Containers of repeated children are missing here because they are empty in
// a new element: CTimepointEvent does not show reasonCode, and CSequenceSet shows nothing at all.
// A new element class needs its own row to be covered by the two tests above.
const ClassCase classCases[] = {
        ClassCase{"CClinicalTrialProtocol", Make<CClinicalTrialProtocol>(), "classCode=CLNTRL moodCode=DEF", "id,title"},
        ClassCase{"CClinicalTrialProtocolComponentOf", Make<CClinicalTrialProtocolComponentOf>(),
                  "typeCode=COMP contextControlCode= contextConductionInd=true", "clinicalTrialProtocol"},
        ClassCase{"CTreatmentGroupAssignment", Make<CTreatmentGroupAssignment>(), "classCode=SBADM moodCode=DEF", "code"},
        ClassCase{"CTreatmentGroupAssignmentDefinition", Make<CTreatmentGroupAssignmentDefinition>(),
                  "typeCode=INST contextControlCode=OP contextConductionInd=false", "treatmentGroupAssignment"},
        ClassCase{"CReferenceEvent", Make<CReferenceEvent>(), "classCode=ACT moodCode=DEF", "code"},
        ClassCase{"CReferenceEventComponent", Make<CReferenceEventComponent>(),
                  "typeCode=COMP contextControlCode= contextConductionInd=true", "referenceEvent"},
        ClassCase{"CProtocolTimePointEvent", Make<CProtocolTimePointEvent>(), "classCode=CTTEVENT moodCode=DEF", "code,component"},
        ClassCase{"CProtocolTimePointEventComponentOf", Make<CProtocolTimePointEventComponentOf>(),
                  "typeCode=COMP contextControlCode= contextConductionInd=true", "pauseQuantity,protocolTimepointEvent"},
        ClassCase{"CRelativeTimePointEvent", Make<CRelativeTimePointEvent>(), "classCode=OBS moodCode=DEF", "code,componentOf"},
        ClassCase{"CRelativeTimePointDefinition", Make<CRelativeTimePointDefinition>(),
                  "typeCode=INST contextControlCode=AP contextConductionInd=false", "relativeTimepoint"},
        ClassCase{"CTimepointEventComponentOf", Make<CTimepointEventComponentOf>(),
                  "typeCode=COMP contextControlCode= contextConductionInd=true", "timepointEvent"},
        ClassCase{"CTimepointEvent", Make<CTimepointEvent>(), "classCode=CTTEVENT moodCode=EVN",
                  "code,effectiveTime,performer,componentOf"},
        ClassCase{"CSubjectAssignmentComponentOf", Make<CSubjectAssignmentComponentOf>(),
                  "typeCode=COMP contextControlCode= contextConductionInd=true", "subjectAssignment"},
        ClassCase{"CSubjectAssignment", Make<CSubjectAssignment>(), "classCode=CLNTRL moodCode=EVN", "subject,definition,componentOf"},
        ClassCase{"CClinicalTrialComponentOf", Make<CClinicalTrialComponentOf>(),
                  "typeCode=COMP contextControlCode= contextConductionInd=true", "clinicalTrial"},
        ClassCase{"CClinicalTrial", Make<CClinicalTrial>(), "classCode=CLNTRL moodCode=EVN", "id,title,activityTime,componentOf,author"},
        ClassCase{"CControlVariable", Make<CControlVariable>(), "classCode=OBS moodCode=EVN", "code,value"},
        ClassCase{"CControlVariableComponent", Make<CControlVariableComponent>(),
                  "typeCode=COMP contextControlCode= contextConductionInd=", "controlVariable"},
        ClassCase{"CControlVariableActRelation", Make<CControlVariableActRelation>(),
                  "typeCode=CTRLV contextControlCode= contextConductionInd=", "controlVariable"},
        ClassCase{"CRelatedObservationControlVariable", Make<CRelatedObservationControlVariable>(),
                  "typeCode=CTRLV contextControlCode=AP contextConductionInd=true", "relatedObservation"},
        ClassCase{"CRelatedObservation", Make<CRelatedObservation>(), "classCode=OBS moodCode=EVN", "code,text,value,author"},
        ClassCase{"CPertainsTo", Make<CPertainsTo>(), "typeCode=PERT contextControlCode=OP contextConductionInd=true",
                  "subjectFindingComment"},
        ClassCase{"CFindingComment", Make<CFindingComment>(), "classCode=OBS moodCode=EVN", "code,text,value,author"},
        ClassCase{"CSeriesComponent", Make<CSeriesComponent>(), "typeCode=COMP contextControlCode= contextConductionInd=true", "series"},
        ClassCase{"CDerivation", Make<CDerivation>(), "typeCode=DRIV contextControlCode=OP contextConductionInd=true", "derivedSeries"},
        ClassCase{"CSeries", Make<CSeries>(), "classCode=OBSSER moodCode=EVN", "id,code,effectiveTime,author,support"},
        ClassCase{"CSequenceSetComponent", Make<CSequenceSetComponent>(),
                  "typeCode=COMP contextControlCode= contextConductionInd=true", "sequenceSet"},
        ClassCase{"CSequenceSet", Make<CSequenceSet>(), "classCode=OBSCOR moodCode=EVN", ""},
        ClassCase{"CSequenceComponent", Make<CSequenceComponent>(), "typeCode=COMP contextControlCode= contextConductionInd=true", "sequence"},
        ClassCase{"CSequence", Make<CSequence>(), "classCode=OBS moodCode=EVN", "code,value"},
        ClassCase{"CSubjectOf", Make<CSubjectOf>(), "typeCode=SUBJ contextControlCode= contextConductionInd=", "annotationSet"},
        ClassCase{"CFdaAnnotationSet", Make<CFdaAnnotationSet>(), "classCode=OBS moodCode=EVN", "code,activityTime"},
        ClassCase{"CFdaAnnotationComponent", Make<CFdaAnnotationComponent>(),
                  "typeCode=COMP contextControlCode= contextConductionInd=", "annotation"},
        ClassCase{"CFdaAnnotationComponentNested", Make<CFdaAnnotationComponentNested>(),
                  "typeCode=COMP contextControlCode=OP contextConductionInd=true sequenceNumber=", "annotation"},
        ClassCase{"CFdaAnnotation", Make<CFdaAnnotation>(), "classCode=OBS moodCode=EVN", "code,text,value,support"},
        ClassCase{"CROISupport", Make<CROISupport>(), "typeCode=SPRT contextControlCode= contextConductionInd=", "supportingROI"},
        ClassCase{"CROI", Make<CROI>(), "classCode=ROIBND moodCode=EVN", "code"},
        ClassCase{"CBoundaryComponent", Make<CBoundaryComponent>(), "typeCode=COMP contextControlCode= contextConductionInd=", "boundary"},
        ClassCase{"CBoundary", Make<CBoundary>(), "classCode=OBS moodCode=EVN", "code,value"},
        ClassCase{"CPerson", Make<CPerson>(), "classCode=PSN determinerCode=INSTANCE",
                  "name,administrativeGenderCode,birthTime,raceCode"},
        ClassCase{"COrganization", Make<COrganization>(), "classCode=ORG determinerCode=INSTANCE", "id,name"},
        ClassCase{"COrganizationEx", Make<COrganizationEx>(), "classCode=ORG determinerCode=INSTANCE", "id,name,identification"},
        ClassCase{"CLocation", Make<CLocation>(), "classCode=PLC determinerCode=INSTANCE", "name,addr"},
        ClassCase{"CDevice", Make<CDevice>(), "classCode=DEV determinerCode=INSTANCE", "code,manufacturerModelName,softwareName"},
        ClassCase{"CDeviceEx", Make<CDeviceEx>(), "classCode=DEV determinerCode=INSTANCE",
                  "code,manufacturerModelName,softwareName,playedManufacturedDevice"},
        ClassCase{"CClinicalTrialSponsor", Make<CClinicalTrialSponsor>(), "classCode=CRSPNSR", "sponsorOrganization"},
        ClassCase{"CSite", Make<CSite>(), "classCode=SDLOC", "id,location"},
        ClassCase{"CTrialInvestigator", Make<CTrialInvestigator>(), "classCode=CRINV", "id,investigatorPerson"},
        ClassCase{"CTrialSubject", Make<CTrialSubject>(), "classCode=RESBJ", "id,code,subjectDemographicPerson"},
        ClassCase{"CPerfomer", Make<CPerfomer>(), "classCode=ASSIGNED", "id,assignedPerson"},
        ClassCase{"CSeriesAuthor", Make<CSeriesAuthor>(), "classCode=MANU", "id,manufacturedSeriesDevice,manufacturerOrganization"},
        ClassCase{"CManufacturedDevice", Make<CManufacturedDevice>(), "classCode=MANU", "manufacturerOrganization"},
        ClassCase{"CIdentifiedEntity", Make<CIdentifiedEntity>(), "classCode=IDENT", "id"},
        ClassCase{"CAssignedAuthorType", Make<CAssignedAuthorType>(), "classCode=", "assignedPerson,assignedDevice"},
        ClassCase{"CAssignedEntity", Make<CAssignedEntity>(), "classCode=ASSIGNED",
                  "id,assignedAuthorType,representedAuthoringOrganization"},
        ClassCase{"CClinicalTrialAuthor", Make<CClinicalTrialAuthor>(), "typeCode=AUT contextControlCode=AP", "clinicalTrialSponsor"},
        ClassCase{"CClinicalLocation", Make<CClinicalLocation>(), "typeCode=LOC contextControlCode=AP", "trialSite"},
        ClassCase{"CClinicalResponsibleParty", Make<CClinicalResponsibleParty>(), "typeCode=RESP contextControlCode=AP",
                  "trialInvestigator"},
        ClassCase{"CSubject", Make<CSubject>(), "typeCode=SBJ contextControlCode=OP", "trialSubject"},
        ClassCase{"CTimePointEventPerformer", Make<CTimePointEventPerformer>(), "typeCode=PRF contextControlCode=OP",
                  "studyEventPerformer"},
        ClassCase{"CAuthor", Make<CAuthor>(), "typeCode=AUT contextControlCode=OP", "seriesAuthor"},
        ClassCase{"CSecondaryPerformer", Make<CSecondaryPerformer>(), "typeCode=SPRF contextControlCode=OP",
                  "functionCode,time,seriesPerformer"},
        ClassCase{"CAnnotatedECGLocation", Make<CAnnotatedECGLocation>(), "typeCode=LOC contextControlCode=OP", "testingSite"},
        ClassCase{"CAssignedAuthor", Make<CAssignedAuthor>(), "typeCode=AUT contextControlCode=OP", "assignedEntity"},
        ClassCase{"CAnnotatedECG", Make<CAnnotatedECG>(),
                  "xmlns=urn:hl7-org:v3 xmlns:voc=urn:hl7-org:v3/voc xmlns:xsi=http://www.w3.org/2001/XMLSchema-instance "
                  "xsi:schemaLocation=urn:hl7-org:v3 files\\PORI_MT020001.xsd type=Observation classCode=OBS moodCode=EVN",
                  "id,code,text,effectiveTime,confidentialityCode,reasonCode,componentOf,definition,location"},
};

// The class name becomes the test name, so it must be unique in the table and consist of
// characters allowed in an identifier.
INSTANTIATE_TEST_SUITE_P(
    Tables, ElementClass, ::testing::ValuesIn(classCases),
    [](const ::testing::TestParamInfo<ClassCase>& info) { return std::string(info.param.className); });

// The plain tests share the suite name but not the fixture. The parameterised ones are listed
// under Tables/ElementClass, which matters when filtering a run.
TEST(ElementClass, NameConstructorNamesTheElementAndCleanNamesTheMembers)
{
    CRelativeTimePointDefinition definition("definition");
    EXPECT_EQ("definition", definition.GetTagName().str());
    EXPECT_EQ("relativeTimepoint", definition.relativeTimepoint.GetTagName().str());
    // The names reach down the tree: componentOf lies two levels below the definition, and its own
    // children are already named.
    EXPECT_EQ("pauseQuantity,protocolTimepointEvent", ChildNames(definition.relativeTimepoint.componentOf));

    CClinicalTrialProtocol protocol;
    EXPECT_TRUE(protocol.id.IsMandatory());
    EXPECT_EQ(1u, protocol.id.GetIdType());

    CProtocolTimePointEventComponentOf componentOf;
    CTagChilds view(&componentOf);
    EXPECT_EQ(2, view.GetNumberOfChilds());
    // The view hands out the addresses of the members, not copies, so whatever is changed through
    // it changes the element.
    EXPECT_EQ(&componentOf.pauseQuantity, view.GetSingleChilds()[0]);
    EXPECT_EQ(&componentOf.protocolTimepointEvent, view.GetSingleChilds()[1]);
}

TEST(ElementClass, AssignmentCopiesContentButNeverNames)
{
    CTreatmentGroupAssignmentDefinition source("source");
    source.treatmentGroupAssignment.code.code = "PLACEBO";
    CTreatmentGroupAssignmentDefinition target("definition");
    // The source is named "source" and the target "definition". Only content such as the PLACEBO
    // code moves across, at both levels of the tree.
    target = source;
    EXPECT_EQ("definition", target.GetTagName().str());
    EXPECT_EQ("PLACEBO", target.treatmentGroupAssignment.code.code.str());
    EXPECT_EQ("treatmentGroupAssignment", target.treatmentGroupAssignment.GetTagName().str());
    EXPECT_EQ("typeCode=INST contextControlCode=OP contextConductionInd=false", AttributeList(target));

    const CReferenceEventComponent named("component");
    // The copy loses its own name, but its member is named again, because that name belongs to the
    // class and not to the object copied from.
    const CReferenceEventComponent copy(named);
    EXPECT_TRUE(copy.GetTagName().empty());
    EXPECT_EQ("referenceEvent", copy.referenceEvent.GetTagName().str());

    CSeries rhythm("series");
    rhythm.code.code = "RHYTHM";
    CDerivation derivation;
    // A CSeries called "series" is assigned to a member called "derivedSeries", which takes the
    // content and would be written under the wrong tag if it took the name too.
    derivation.derivedSeries = rhythm;
    EXPECT_EQ("derivedSeries", derivation.derivedSeries.GetTagName().str());
    EXPECT_EQ("RHYTHM", derivation.derivedSeries.code.code.str());
}

TEST(ElementClass, CleanRestoresNamesCodesAndFlags)
{
    CTrialSubject subject;
    // The next lines disturb one thing of each kind: content, a flag, a fixed code, a member's
    // name and content one level deeper. A single Clean on the outermost element has to put all of
    // them right.
    subject.id.extension = "SUBJ-1";
    subject.id.SetMandatory(false);
    subject.classCode = "CHANGED";
    subject.subjectDemographicPerson.SetTagName("renamed");
    subject.subjectDemographicPerson.name = "Doe";
    subject.Clean();
    EXPECT_TRUE(subject.id.extension.empty());
    EXPECT_TRUE(subject.id.IsMandatory());
    EXPECT_EQ("RESBJ", subject.classCode.str());
    EXPECT_EQ("subjectDemographicPerson", subject.subjectDemographicPerson.GetTagName().str());
    EXPECT_EQ("", subject.subjectDemographicPerson.name.GetName());
    EXPECT_EQ(11u, subject.code.GetVocabulary());
    EXPECT_TRUE(subject.code.IsExtensible());

    // The person is reached through the subject that was cleaned, so these checks show that flags
    // of nested members are in place after Clean of the parent.
    const CPerson& person = subject.subjectDemographicPerson;
    EXPECT_EQ(2u, person.administrativeGenderCode.GetVocabulary());
    EXPECT_FALSE(person.administrativeGenderCode.IsExtensible());
    EXPECT_EQ(3u, person.raceCode.GetVocabulary());
    EXPECT_FALSE(person.raceCode.IsExtensible());
    EXPECT_EQ(CTag::TypeTS, person.birthTime.GetHL7Type());
}

TEST(ElementClass, TimeIntervalsAreMarkedAsTimes)
{
    CTimepointEvent event;
    CClinicalTrial trial;
    CSeries series;
    for (CQuantityInterval* interval : {&event.effectiveTime, &trial.activityTime, &series.effectiveTime}) {
        // The first pass checks the marks left by construction. It then overwrites the marks of
        // the interval and its low limit with the PQ types and cleans, so the second pass sees TS
        // again only if Clean restores them.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(CTag::TypeIVL_TS, interval->GetHL7Type());
            EXPECT_EQ(CTag::TypeTS, interval->low.GetHL7Type()) << pass;
            EXPECT_EQ(CTag::TypeTS, interval->center.GetHL7Type());
            EXPECT_EQ(CTag::TypeTS, interval->high.GetHL7Type());
            interval->low.SetHL7TYpe(CTag::TypePQ);
            interval->SetHL7TYpe(CTag::TypeIVL_PQ);
            event.Clean();
            trial.Clean();
            series.Clean();
        }
    }
    EXPECT_TRUE(series.effectiveTime.IsMandatory());
    EXPECT_EQ(2u, series.id.GetIdType());
    CSecondaryPerformer performer;
    // Not all intervals are times by class: the time of a secondary performer is marked IVL_PQ
    // when new, in spite of its name.
    EXPECT_EQ(CTag::TypeIVL_PQ, performer.time.GetHL7Type());
}

TEST(ElementClass, TimepointEventWritesReasonCodesBetweenTimeAndPerformer)
{
    CTimepointEvent event;
    CTagChilds view(&event);
    // The four are the single children; the container for reasonCode adds nothing to this count
    // while it is empty.
    EXPECT_EQ(4, view.GetActualNumberOfChilds());
    const CMultiStructBase* reasons = view.GetContainers().at(0);
    // Index -1 asks for a new element at the end. The cast is unchecked and holds only because
    // this container stores CCode elements.
    CCode* first = static_cast<CCode*>(view.GetAChild("reasonCode", -1));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("reasonCode", first->GetTagName().str());
    EXPECT_EQ(1u, reasons->GetCount());
    // An index far past the end appends one element, not five.
    CCode* second = static_cast<CCode*>(view.GetAChild("reasonCode", 5));
    EXPECT_EQ(&event.reasonCode[1], second);
    EXPECT_EQ(2u, event.reasonCode.GetCount());
    EXPECT_EQ("code,effectiveTime,reasonCode,reasonCode,performer,componentOf", ChildNames(event));

    // The pointer was fetched before the second element was added. Writing through it now, and
    // finding BASELINE in the XML, relies on the container leaving existing elements where they
    // are when it grows.
    first->code = "BASELINE";
    event.performer.studyEventPerformer.id.extension = "NURSE-7";
    // Elements without data are left out: the second reasonCode, code, effectiveTime and
    // componentOf do not appear, while performer does because of the id two levels down. The event
    // was built without a name, so the lambda sets one just before writing.
    EXPECT_EQ("<timepointEvent classCode=\"CTTEVENT\" moodCode=\"EVN\">\n"
              "\t<reasonCode code=\"BASELINE\"/>\n"
              "\t<performer typeCode=\"PRF\" contextControlCode=\"OP\">\n"
              "\t\t<studyEventPerformer classCode=\"ASSIGNED\">\n"
              "\t\t\t<id extension=\"NURSE-7\"/>\n"
              "\t\t</studyEventPerformer>\n"
              "\t</performer>\n"
              "</timepointEvent>\n",
              [&] {
                  event.SetTagName("timepointEvent");
                  return CTagElement(&event).XML();
              }());
}

TEST(ElementClass, RepeatedChildrenAreNamedAndEmptiedByClean)
{
    CClinicalTrial trial;
    CTagChilds view(&trial);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(nullptr, view.GetAChild("location", -1));
    // This reference points into the container and must not be used after the Clean below, which
    // removes the elements.
    CClinicalLocation& location = trial.location[2];
    EXPECT_EQ("location", location.GetTagName().str());
    EXPECT_EQ("trialSite", location.trialSite.GetTagName().str());
    EXPECT_TRUE(location.trialSite.id.IsMandatory());
    EXPECT_FALSE(CAnnotatedECGLocation().testingSite.id.IsMandatory());
    // Child names are matched with their letter case; an unknown name gives a null pointer and no
    // new element.
    EXPECT_EQ(nullptr, view.GetAChild("LOCATION", -1));

    trial.Clean();
    EXPECT_EQ(0u, trial.location.GetCount());
    // Emptying the container keeps the element name, which it needs to name the elements that are
    // added later.
    EXPECT_EQ("location", trial.location.GetElementName().str());

    CControlVariable variable;
    EXPECT_EQ(9u, variable.code.GetVocabulary());
    EXPECT_FALSE(variable.code.IsExtensible());
    EXPECT_TRUE(variable.code.IsMandatory());
    // A control variable holds components, and a component holds a control variable again. The
    // container must therefore start empty, or construction would never end; each level comes into
    // being when GetOrGrow asks for it.
    CControlVariableComponent* nested = variable.component.GetOrGrow(0);
    EXPECT_EQ("component", nested->GetTagName().str());
    EXPECT_EQ("controlVariable", nested->controlVariable.GetTagName().str());
}

TEST(ElementClass, AuthorOfAnObservationHasNoContextControlCode)
{
    CRelatedObservation observation;
    // The table shows OP for a CAssignedAuthor built alone, but here the code is blank. The
    // authors of CRelatedObservation and CFindingComment differ in this from those that
    // CFdaAnnotationSet adds to its container, which keep OP.
    EXPECT_EQ("typeCode=AUT contextControlCode=", AttributeList(observation.author));
    EXPECT_EQ("assignedEntity", observation.author.assignedEntity.GetTagName().str());
    CFindingComment comment;
    EXPECT_EQ("typeCode=AUT contextControlCode=", AttributeList(comment.author));

    CFdaAnnotationSet set;
    EXPECT_EQ("typeCode=AUT contextControlCode=OP", AttributeList(*set.author.GetOrGrow(0)));

    CAssignedAuthor author;
    // The chain runs four members deep to show that names are set all the way down. The reference
    // stays valid as long as author exists.
    const CManufacturedDevice& played = author.assignedEntity.assignedAuthorType.assignedDevice.playedManufacturedDevice;
    EXPECT_EQ("manufacturerOrganization", played.manufacturerOrganization.GetTagName().str());
    EXPECT_TRUE(author.assignedEntity.assignedAuthorType.classCode.empty());
}

TEST(ElementClass, SeriesContainersAreNamedAndServed)
{
    CSeries series("series");
    EXPECT_EQ("series", series.GetTagName().str());
    CTagChilds view(&series);
    // Ten is made up of five single children and five containers, which are counted here even when
    // they are empty. The first container is at index 5, after the single children.
    ASSERT_EQ(10, view.GetNumberOfChilds());
    EXPECT_EQ("secondaryPerformer", view.GetName(5));
    EXPECT_EQ("derivation", view.GetName(9));
    auto* set = static_cast<CSequenceSetComponent*>(view.GetAChild("component", -1));
    ASSERT_NE(nullptr, set);
    EXPECT_EQ("component", set->GetTagName().str());
    EXPECT_EQ("sequenceSet", set->sequenceSet.GetTagName().str());
    // A sequence set has no single children; what it holds is repeated and comes from a container.
    EXPECT_EQ(0, CTagChilds(&set->sequenceSet).GetSingleChilds().size());

    // GetOrGrow fills up to the index, so asking for 1 creates two elements, unlike GetAChild,
    // which adds one. Together with the component added through the view, all five containers hold
    // something before Clean.
    series.subjectOf.GetOrGrow(1);
    series.derivation.GetOrGrow(0);
    series.secondaryPerformer.GetOrGrow(0);
    series.controlVariable.GetOrGrow(0);
    series.Clean();
    // The containers store different element types, so they are compared through their common
    // base. Both lists must be in the same order, as the loop pairs them by index.
    const std::vector<const CMultiStructBase*> containers{&series.secondaryPerformer, &series.controlVariable,
                                                          &series.component, &series.subjectOf, &series.derivation};
    const std::vector<std::string> names{"secondaryPerformer", "controlVariable", "component", "subjectOf", "derivation"};
    for (std::size_t i = 0; i < containers.size(); ++i) {
        EXPECT_EQ(0u, containers[i]->GetCount());
        EXPECT_EQ(names[i], containers[i]->GetElementName().str());
    }
}

TEST(ElementClass, MethodCodesGetTheirDomainWhenReached)
{
    CFdaAnnotationSet set;
    EXPECT_EQ(8u, set.code.GetVocabulary());
    EXPECT_TRUE(set.code.IsExtensible());
    EXPECT_EQ(CTag::TypeTS, set.activityTime.GetHL7Type());
    EXPECT_EQ("methodCode", set.methodCode.GetElementName().str());
    EXPECT_EQ("component", set.component.GetElementName().str());

    // This creates elements 0 and 1 directly and changes only the second, whose flag is not looked
    // at again.
    set.methodCode.GetOrGrow(1)->SetExtensible(false);
    EXPECT_EQ(0u, set.methodCode[0].GetVocabulary()); // direct growth sets no domain
    CTagChilds view(&set);
    // Fetching an element through the view sets its domain to 14, the number that
    // MapPublicVocabulary turns into "ObservationMethod", and makes it extensible. This happens
    // for an element that already exists, not just for a new one, so code that grows the container
    // directly has to go through the view before it relies on the domain.
    CTag* first = view.GetAChild("methodCode", 0);
    EXPECT_EQ(&set.methodCode[0], first);
    EXPECT_EQ(14u, set.methodCode[0].GetVocabulary());
    EXPECT_TRUE(set.methodCode[0].IsExtensible());
    // Two elements exist by now, so the appended one gets index 2.
    CTag* third = view.GetAChild("methodCode", -1);
    EXPECT_EQ(&set.methodCode[2], third);
    EXPECT_EQ("methodCode", third->GetTagName().str());
    EXPECT_EQ(3u, set.methodCode.GetCount());
}

TEST(ElementClass, NestedAnnotationsCarryASequenceNumber)
{
    CFdaAnnotation annotation;
    EXPECT_EQ(8u, annotation.code.GetVocabulary());
    EXPECT_TRUE(annotation.code.IsExtensible());
    EXPECT_EQ(8u, annotation.value.code.GetVocabulary());
    // As with control variables, an annotation contains components that contain annotations, so
    // the nested one is created on demand.
    CFdaAnnotationComponentNested* nested = annotation.component.GetOrGrow(0);
    nested->sequenceNumber = "3";
    nested->annotation.code.code = "MDC_ECG_WAVC_PWAVE";
    EXPECT_EQ("typeCode=COMP contextControlCode=OP contextConductionInd=true sequenceNumber=3", AttributeList(*nested));

    CFdaAnnotation copy;
    copy = annotation;
    EXPECT_EQ("3", copy.component[0].sequenceNumber.str());
    // Assignment copies the nested elements themselves. Cleaning the copy empties its
    // sequenceNumber, while the original still reads 3, which would fail if both shared one
    // element.
    copy.component[0].Clean();
    EXPECT_TRUE(copy.component[0].sequenceNumber.empty());
    EXPECT_EQ("3", annotation.component[0].sequenceNumber.str());
}

TEST(ElementClass, DeviceWritesItsIdsFirst)
{
    CDevice device;
    CTagChilds view(&device);
    CTag* id = view.GetAChild("id", -1);
    ASSERT_NE(nullptr, id);
    EXPECT_EQ("id", id->GetTagName().str());
    view.GetAChild("id", -1);
    // The ids come from a container, yet they are written before the single children. The order of
    // output thus differs from a plain listing of single children followed by containers.
    EXPECT_EQ("id,id,code,manufacturerModelName,softwareName", ChildNames(device));
    EXPECT_EQ(12u, device.code.GetVocabulary());
    EXPECT_TRUE(device.manufacturerModelName.CanHaveOnlyText());
    EXPECT_TRUE(device.softwareName.CanHaveOnlyText());

    CDeviceEx ex;
    ex.id.GetOrGrow(1);
    // The derived class keeps the order of its base and adds its own child at the end.
    EXPECT_EQ("id,id,code,manufacturerModelName,softwareName,playedManufacturedDevice", ChildNames(ex));
    ex.id[0].root = "1.2.3";
    ex.softwareName = "v2";
    ex.playedManufacturedDevice.manufacturerOrganization.name = "Maker";

    CDeviceEx copy;
    // Assignment has to cover the base part with its id container as well as the member added by
    // CDeviceEx. Content is checked in both, and the names and fixed codes of the target must be
    // intact afterwards.
    copy = ex;
    EXPECT_EQ(2u, copy.id.GetCount());
    EXPECT_EQ("1.2.3", copy.id[0].root.str());
    EXPECT_EQ("v2", copy.softwareName.text);
    EXPECT_EQ("Maker", copy.playedManufacturedDevice.manufacturerOrganization.name.text.str());
    EXPECT_EQ("playedManufacturedDevice", copy.playedManufacturedDevice.GetTagName().str());
    EXPECT_EQ("id", copy.id[1].GetTagName().str());
    EXPECT_EQ("classCode=DEV determinerCode=INSTANCE", AttributeList(copy));
}
