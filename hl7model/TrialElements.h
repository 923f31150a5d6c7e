/*
 * Declares element classes of two alternating kinds: acts derived from CAct, which hold the data,
 * and relationships derived from CActRelationship, which each wrap one act. The list macro named
 * TESSARK_ plus the class name gives the children and fixed attributes of a class, and the entry
 * names serve as member names, as GetChildsInSpecialOrder shows with code and performer. A SINGLE
 * child is a member object and needs a complete type, so the classes run from the innermost
 * element outwards. A new class needs its list, its declaration here and a TESSARK_DEFINE_ELEMENT
 * line with the same base in TrialElements.cpp.
 */
#pragma once

// The study context of a recording and the observations the root carries beside its series.
// Below the root: "componentOf" / "timepointEvent" / "componentOf" / "subjectAssignment" /
// "componentOf" / "clinicalTrial"; the root's "controlVariable" related observations and
// "pertainsTo" finding comments; the control variables of series, sequence sets, sequences and
// annotation sets.

#include "hl7model/CAct.h"
#include "hl7model/CActRelationship.h"
#include "hl7model/CAny.h"
#include "hl7model/CCode.h"
#include "hl7model/CID.h"
#include "hl7model/CQuantityInterval.h"
#include "hl7model/CText.h"
#include "hl7model/EntityElements.h"
#include "hl7model/ProtocolElements.h"
#include "hl7model/TessarkElement.h"

// "clinicalTrial" in CClinicalTrialComponentOf.
#define TESSARK_CClinicalTrial(SINGLE, MULTI, VALUE, FIXED, ORDER)                                \
    SINGLE(CID, id, MANDATORY | ID_TYPE(1))                                                       \
    SINGLE(CText, title, NONE)                                                                    \
    SINGLE(CQuantityInterval, activityTime, IVL_TS)                                               \
    SINGLE(CClinicalTrialProtocolComponentOf, componentOf, NONE)                                  \
    SINGLE(CClinicalTrialAuthor, author, NONE)                                                    \
    MULTI(CClinicalLocation, location, NONE)                                                      \
    MULTI(CClinicalResponsibleParty, responsibleParty, NONE)                                      \
    FIXED(classCode = "CLNTRL") FIXED(moodCode = "EVN")
// Only id is marked MANDATORY here. Locations and responsible parties may repeat, while title,
// time, protocol link and author exist once.
class CClinicalTrial : public CAct {
    TESSARK_ELEMENT(CClinicalTrial, CAct)
};

// "componentOf" in CSubjectAssignment.
#define TESSARK_CClinicalTrialComponentOf(SINGLE, MULTI, VALUE, FIXED, ORDER)                     \
    SINGLE(CClinicalTrial, clinicalTrial, NONE)                                                   \
    FIXED(typeCode = "COMP") FIXED(contextControlCode = none) FIXED(contextConductionInd = "true")
// Holds the trial itself as a member, so CClinicalTrial has to be defined above.
class CClinicalTrialComponentOf : public CActRelationship {
    TESSARK_ELEMENT(CClinicalTrialComponentOf, CActRelationship)
};

// "subjectAssignment" in CSubjectAssignmentComponentOf.
#define TESSARK_CSubjectAssignment(SINGLE, MULTI, VALUE, FIXED, ORDER)                            \
    SINGLE(CSubject, subject, NONE)                                                               \
    SINGLE(CTreatmentGroupAssignmentDefinition, definition, NONE)                                 \
    SINGLE(CClinicalTrialComponentOf, componentOf, NONE)                                          \
    FIXED(classCode = "CLNTRL") FIXED(moodCode = "EVN")
// Carries the same fixed classCode and moodCode as CClinicalTrial, so these attributes cannot tell
// the two apart; the element name does.
class CSubjectAssignment : public CAct {
    TESSARK_ELEMENT(CSubjectAssignment, CAct)
};

// "componentOf" in CTimepointEvent.
#define TESSARK_CSubjectAssignmentComponentOf(SINGLE, MULTI, VALUE, FIXED, ORDER)                 \
    SINGLE(CSubjectAssignment, subjectAssignment, NONE)                                           \
    FIXED(typeCode = "COMP") FIXED(contextControlCode = none) FIXED(contextConductionInd = "true")
// The three componentOf links of this chain fix the same attributes and differ only in the act
// they wrap, which is why each has a class of its own.
class CSubjectAssignmentComponentOf : public CActRelationship {
    TESSARK_ELEMENT(CSubjectAssignmentComponentOf, CActRelationship)
};

// "timepointEvent" in CTimepointEventComponentOf: the visit. Its reason codes are written between
// the time and the performer.
#define TESSARK_CTimepointEvent(SINGLE, MULTI, VALUE, FIXED, ORDER)                               \
    SINGLE(CCode, code, NONE)                                                                     \
    SINGLE(CQuantityInterval, effectiveTime, IVL_TS)                                              \
    SINGLE(CTimePointEventPerformer, performer, NONE)                                             \
    SINGLE(CSubjectAssignmentComponentOf, componentOf, NONE)                                      \
    MULTI(CCode, reasonCode, NONE)                                                                \
    FIXED(classCode = "CTTEVENT") FIXED(moodCode = "EVN")
// The list names reasonCode last, after componentOf, so list order alone would misplace it; the
// override below puts it before performer. The override names its children one by one, so a child
// added to the list must be added there too.
class CTimepointEvent : public CAct {
    TESSARK_ELEMENT(CTimepointEvent, CAct)
protected:
    // code, effectiveTime, every reasonCode, performer, componentOf.
    bool GetChildsInSpecialOrder(CTag** childs) override;
};

// "componentOf" in CAnnotatedECG.
#define TESSARK_CTimepointEventComponentOf(SINGLE, MULTI, VALUE, FIXED, ORDER)                    \
    SINGLE(CTimepointEvent, timepointEvent, NONE)                                                 \
    FIXED(typeCode = "COMP") FIXED(contextControlCode = none) FIXED(contextConductionInd = "true")
// Comes last in the chain because one object of it contains all the inner links as members, down
// to the clinical trial. A recording therefore has room for one visit, one subject assignment and
// one trial.
class CTimepointEventComponentOf : public CActRelationship {
    TESSARK_ELEMENT(CTimepointEventComponentOf, CActRelationship)
};

// CControlVariable and its component contain each other, so one of them must be named before it is
// defined. The cycle is possible because the component is a MULTI child; SINGLE members in both
// directions would give a type of infinite size.
class CControlVariableComponent;

// "controlVariable" in CControlVariableComponent and CControlVariableActRelation; nests.
#define TESSARK_CControlVariable(SINGLE, MULTI, VALUE, FIXED, ORDER)                              \
    SINGLE(CCode, code, MANDATORY | VOCAB(9) | CLOSED)                                            \
    SINGLE(CAny, value, NONE)                                                                     \
    MULTI(CControlVariableComponent, component, NONE)                                             \
    FIXED(classCode = "OBS") FIXED(moodCode = "EVN")
// A variable can carry a value of its own, nested variables, or both. With two components it has
// two further CControlVariable objects below it, each with its own code and value, and these may
// nest again.
class CControlVariable : public CAct {
    TESSARK_ELEMENT(CControlVariable, CAct)
};

// Repeated "component" in CControlVariable.
#define TESSARK_CControlVariableComponent(SINGLE, MULTI, VALUE, FIXED, ORDER)                     \
    SINGLE(CControlVariable, controlVariable, NONE)                                               \
    FIXED(typeCode = "COMP") FIXED(contextControlCode = none) FIXED(contextConductionInd = none)
// Closes the cycle: it holds a full CControlVariable as a member, so it can only be defined after
// that class. Unlike the componentOf links above, it fixes contextConductionInd to none.
class CControlVariableComponent : public CActRelationship {
    TESSARK_ELEMENT(CControlVariableComponent, CActRelationship)
};

// Repeated "controlVariable" in CSeries, CSequenceSet, CSequence and CFdaAnnotationSet.
#define TESSARK_CControlVariableActRelation(SINGLE, MULTI, VALUE, FIXED, ORDER)                   \
    SINGLE(CControlVariable, controlVariable, NONE)                                               \
    FIXED(typeCode = "CTRLV") FIXED(contextControlCode = none) FIXED(contextConductionInd = none)
// Wraps the same act as CControlVariableComponent but with typeCode "CTRLV" instead of "COMP":
// this class attaches a variable to its owner, the other one nests a variable in another variable.
class CControlVariableActRelation : public CActRelationship {
    TESSARK_ELEMENT(CControlVariableActRelation, CActRelationship)
};

// "relatedObservation" in CRelatedObservationControlVariable.
#define TESSARK_CRelatedObservation(SINGLE, MULTI, VALUE, FIXED, ORDER)                           \
    SINGLE(CCode, code, NONE)                                                                     \
    SINGLE(CText, text, NONE)                                                                     \
    SINGLE(CAny, value, NONE)                                                                     \
    SINGLE(CAssignedAuthor, author, NONE)                                                         \
    FIXED(classCode = "OBS") FIXED(moodCode = "EVN")                                              \
    FIXED(author.contextControlCode = none)
// The last FIXED entry has a dotted name: it applies to the author child and not to the
// observation itself, so it depends on the member names of CAssignedAuthor. CFindingComment does
// the same.
class CRelatedObservation : public CAct {
    TESSARK_ELEMENT(CRelatedObservation, CAct)
};

// Repeated "controlVariable" in CAnnotatedECG.
#define TESSARK_CRelatedObservationControlVariable(SINGLE, MULTI, VALUE, FIXED, ORDER)            \
    SINGLE(CRelatedObservation, relatedObservation, NONE)                                         \
    FIXED(typeCode = "CTRLV") FIXED(contextControlCode = "AP") FIXED(contextConductionInd = "true")
// Shares the element name "controlVariable" and the typeCode "CTRLV" with
// CControlVariableActRelation, but wraps a relatedObservation and fixes both context attributes to
// text. The parent decides which class applies: this one belongs to the root only.
class CRelatedObservationControlVariable : public CActRelationship {
    TESSARK_ELEMENT(CRelatedObservationControlVariable, CActRelationship)
};

// "subjectFindingComment" in CPertainsTo.
#define TESSARK_CFindingComment(SINGLE, MULTI, VALUE, FIXED, ORDER)                               \
    SINGLE(CCode, code, NONE)                                                                     \
    SINGLE(CText, text, NONE)                                                                     \
    SINGLE(CText, value, NONE)                                                                    \
    SINGLE(CAssignedAuthor, author, NONE)                                                         \
    FIXED(classCode = "OBS") FIXED(moodCode = "EVN")                                              \
    FIXED(author.contextControlCode = none)
// Differs from CRelatedObservation in its value, which is always a CText here and a CAny there;
// code, text, author and fixed attributes agree.
class CFindingComment : public CAct {
    TESSARK_ELEMENT(CFindingComment, CAct)
};

// Repeated "pertainsTo" in CAnnotatedECG.
#define TESSARK_CPertainsTo(SINGLE, MULTI, VALUE, FIXED, ORDER)                                   \
    SINGLE(CFindingComment, subjectFindingComment, NONE)                                          \
    FIXED(typeCode = "PERT") FIXED(contextControlCode = "OP") FIXED(contextConductionInd = "true")
// Fixes contextControlCode to "OP", where the root's other observation link,
// CRelatedObservationControlVariable, has "AP"; the two are not interchangeable.
class CPertainsTo : public CActRelationship {
    TESSARK_ELEMENT(CPertainsTo, CActRelationship)
};
