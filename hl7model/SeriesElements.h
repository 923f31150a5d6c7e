#pragma once

// The waveform part of an annotated ECG. Below the root: "component" / "series" ("derivation" /
// "derivedSeries", "component" / "sequenceSet" / "component" / "sequence", "subjectOf" /
// "annotationSet" / "component" / "annotation" / "component" / "annotation" ...), and the regions
// of interest ("support" / "supportingROI") of a series or an annotation.

#include "hl7model/CAct.h"
#include "hl7model/CActRelationship.h"
#include "hl7model/CAny.h"
#include "hl7model/CCode.h"
#include "hl7model/CID.h"
#include "hl7model/CQuantity.h"
#include "hl7model/CQuantityInterval.h"
#include "hl7model/CText.h"
#include "hl7model/EntityElements.h"
#include "hl7model/TessarkElement.h"
#include "hl7model/TessarkString.h"
#include "hl7model/TrialElements.h"

// "boundary" in CBoundaryComponent.
#define TESSARK_CBoundary(SINGLE, MULTI, VALUE, FIXED, ORDER)                                     \
    SINGLE(CCode, code, MANDATORY | VOCAB(6) | CLOSED)                                            \
    SINGLE(CAny, value, NONE)                                                                     \
    FIXED(classCode = "OBS") FIXED(moodCode = "EVN")
class CBoundary : public CAct {
    TESSARK_ELEMENT(CBoundary, CAct)
};

// Repeated "component" in CROI.
#define TESSARK_CBoundaryComponent(SINGLE, MULTI, VALUE, FIXED, ORDER)                            \
    SINGLE(CBoundary, boundary, NONE)                                                             \
    FIXED(typeCode = "COMP") FIXED(contextControlCode = none) FIXED(contextConductionInd = none)
class CBoundaryComponent : public CActRelationship {
    TESSARK_ELEMENT(CBoundaryComponent, CActRelationship)
};

// "supportingROI" in CROISupport.
#define TESSARK_CROI(SINGLE, MULTI, VALUE, FIXED, ORDER)                                          \
    SINGLE(CCode, code, MANDATORY | VOCAB(4) | CLOSED)                                            \
    MULTI(CBoundaryComponent, component, NONE)                                                    \
    FIXED(classCode = "ROIBND") FIXED(moodCode = "EVN")
class CROI : public CAct {
    TESSARK_ELEMENT(CROI, CAct)
};

// "support" in CSeries and CFdaAnnotation.
#define TESSARK_CROISupport(SINGLE, MULTI, VALUE, FIXED, ORDER)                                   \
    SINGLE(CROI, supportingROI, NONE)                                                             \
    FIXED(typeCode = "SPRT") FIXED(contextControlCode = none) FIXED(contextConductionInd = none)
class CROISupport : public CActRelationship {
    TESSARK_ELEMENT(CROISupport, CActRelationship)
};

class CFdaAnnotationComponentNested;

// "annotation" in CFdaAnnotationComponent and CFdaAnnotationComponentNested; nests. The coded
// form of its value is bound to the annotation type domain as well.
#define TESSARK_CFdaAnnotation(SINGLE, MULTI, VALUE, FIXED, ORDER)                                \
    SINGLE(CCode, code, MANDATORY | VOCAB(8))                                                     \
    SINGLE(CText, text, NONE)                                                                     \
    SINGLE(CAny, value, NONE)                                                                     \
    SINGLE(CROISupport, support, NONE)                                                            \
    MULTI(CFdaAnnotationComponentNested, component, NONE)                                         \
    FIXED(classCode = "OBS") FIXED(moodCode = "EVN")                                              \
    FIXED(value.code.SetVocabulary(8))
class CFdaAnnotation : public CAct {
    TESSARK_ELEMENT(CFdaAnnotation, CAct)
};

// Repeated "component" in CFdaAnnotation: a nested annotation with its sequence number, which is
// written as the attribute "sequenceNumber".
#define TESSARK_CFdaAnnotationComponentNested(SINGLE, MULTI, VALUE, FIXED, ORDER)                 \
    SINGLE(CFdaAnnotation, annotation, NONE)                                                      \
    VALUE(TessarkString, sequenceNumber)                                                          \
    FIXED(typeCode = "COMP") FIXED(contextControlCode = "OP") FIXED(contextConductionInd = "true")
class CFdaAnnotationComponentNested : public CActRelationship {
    TESSARK_ELEMENT(CFdaAnnotationComponentNested, CActRelationship)
protected:
    // The three relationship codes, then "sequenceNumber".
    void GetAttributes(CTagAttributeList& attributes) override;
    int GetAttributesNum() override;
};

// Repeated "component" in CFdaAnnotationSet: a top-level annotation.
#define TESSARK_CFdaAnnotationComponent(SINGLE, MULTI, VALUE, FIXED, ORDER)                       \
    SINGLE(CFdaAnnotation, annotation, NONE)                                                      \
    FIXED(typeCode = "COMP") FIXED(contextControlCode = none) FIXED(contextConductionInd = none)
class CFdaAnnotationComponent : public CActRelationship {
    TESSARK_ELEMENT(CFdaAnnotationComponent, CActRelationship)
};

// "annotationSet" in CSubjectOf. A method code reached through GetChildFromMultiStruct is bound
// to the observation method domain and left open.
#define TESSARK_CFdaAnnotationSet(SINGLE, MULTI, VALUE, FIXED, ORDER)                             \
    SINGLE(CCode, code, VOCAB(8) | OPEN)                                                          \
    SINGLE(CQuantity, activityTime, TS)                                                           \
    MULTI(CCode, methodCode, VOCAB(14) | OPEN)                                                    \
    MULTI(CControlVariableActRelation, controlVariable, NONE)                                     \
    MULTI(CAssignedAuthor, author, NONE)                                                          \
    MULTI(CFdaAnnotationComponent, component, NONE)                                               \
    FIXED(classCode = "OBS") FIXED(moodCode = "EVN")
class CFdaAnnotationSet : public CAct {
    TESSARK_ELEMENT(CFdaAnnotationSet, CAct)
};

// Repeated "subjectOf" in CSeries.
#define TESSARK_CSubjectOf(SINGLE, MULTI, VALUE, FIXED, ORDER)                                    \
    SINGLE(CFdaAnnotationSet, annotationSet, NONE)                                                \
    FIXED(typeCode = "SUBJ") FIXED(contextControlCode = none) FIXED(contextConductionInd = none)
class CSubjectOf : public CActRelationship {
    TESSARK_ELEMENT(CSubjectOf, CActRelationship)
};

// "sequence" in CSequenceComponent: the time axis or one lead.
#define TESSARK_CSequence(SINGLE, MULTI, VALUE, FIXED, ORDER)                                     \
    SINGLE(CCode, code, MANDATORY | VOCAB(6) | CLOSED)                                            \
    SINGLE(CAny, value, MANDATORY)                                                                \
    MULTI(CControlVariableActRelation, controlVariable, NONE)                                     \
    FIXED(classCode = "OBS") FIXED(moodCode = "EVN")
class CSequence : public CAct {
    TESSARK_ELEMENT(CSequence, CAct)
};

// Repeated "component" in CSequenceSet.
#define TESSARK_CSequenceComponent(SINGLE, MULTI, VALUE, FIXED, ORDER)                            \
    SINGLE(CSequence, sequence, NONE)                                                             \
    FIXED(typeCode = "COMP") FIXED(contextControlCode = none) FIXED(contextConductionInd = "true")
class CSequenceComponent : public CActRelationship {
    TESSARK_ELEMENT(CSequenceComponent, CActRelationship)
};

// "sequenceSet" in CSequenceSetComponent; has no single child.
#define TESSARK_CSequenceSet(SINGLE, MULTI, VALUE, FIXED, ORDER)                                  \
    MULTI(CControlVariableActRelation, controlVariable, NONE)                                     \
    MULTI(CSequenceComponent, component, NONE)                                                    \
    FIXED(classCode = "OBSCOR") FIXED(moodCode = "EVN")
class CSequenceSet : public CAct {
    TESSARK_ELEMENT(CSequenceSet, CAct)
};

// Repeated "component" in CSeries.
#define TESSARK_CSequenceSetComponent(SINGLE, MULTI, VALUE, FIXED, ORDER)                         \
    SINGLE(CSequenceSet, sequenceSet, NONE)                                                       \
    FIXED(typeCode = "COMP") FIXED(contextControlCode = none) FIXED(contextConductionInd = "true")
class CSequenceSetComponent : public CActRelationship {
    TESSARK_ELEMENT(CSequenceSetComponent, CActRelationship)
};

class CDerivation;

// "series" in CSeriesComponent, "derivedSeries" in CDerivation. The series id is the one id of
// the element classes with id type 2.
#define TESSARK_CSeries(SINGLE, MULTI, VALUE, FIXED, ORDER)                                       \
    SINGLE(CID, id, ID_TYPE(2))                                                                   \
    SINGLE(CCode, code, MANDATORY | VOCAB(5) | CLOSED)                                            \
    SINGLE(CQuantityInterval, effectiveTime, MANDATORY | IVL_TS)                                  \
    SINGLE(CAuthor, author, NONE)                                                                 \
    SINGLE(CROISupport, support, NONE)                                                            \
    MULTI(CSecondaryPerformer, secondaryPerformer, NONE)                                          \
    MULTI(CControlVariableActRelation, controlVariable, NONE)                                     \
    MULTI(CSequenceSetComponent, component, NONE)                                                 \
    MULTI(CSubjectOf, subjectOf, NONE)                                                            \
    MULTI(CDerivation, derivation, NONE)                                                          \
    FIXED(classCode = "OBSSER") FIXED(moodCode = "EVN")
class CSeries : public CAct {
    TESSARK_ELEMENT(CSeries, CAct)
};

// Repeated "derivation" in CSeries: the representative beats of the series.
#define TESSARK_CDerivation(SINGLE, MULTI, VALUE, FIXED, ORDER)                                   \
    SINGLE(CSeries, derivedSeries, NONE)                                                          \
    FIXED(typeCode = "DRIV") FIXED(contextControlCode = "OP") FIXED(contextConductionInd = "true")
class CDerivation : public CActRelationship {
    TESSARK_ELEMENT(CDerivation, CActRelationship)
};

// Repeated "component" in CAnnotatedECG: one rhythm series.
#define TESSARK_CSeriesComponent(SINGLE, MULTI, VALUE, FIXED, ORDER)                              \
    SINGLE(CSeries, series, NONE)                                                                 \
    FIXED(typeCode = "COMP") FIXED(contextControlCode = none) FIXED(contextConductionInd = "true")
class CSeriesComponent : public CActRelationship {
    TESSARK_ELEMENT(CSeriesComponent, CActRelationship)
};
