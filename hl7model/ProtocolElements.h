/*
 * Declares three separate chains in which relationships and acts alternate: each relationship
 * holds one act, and an act may hold the next relationship. Every act here gives a classCode and
 * the moodCode "DEF". The relationships follow two patterns: "COMP" goes with no
 * contextControlCode and contextConductionInd "true", "INST" with a contextControlCode and
 * "false". Each chain is defined from its innermost class outwards, because a list can only name
 * classes already defined.
 */
#pragma once

// The clinical-trial protocol, the treatment group of the subject and the planned time point of
// the recording. Below the root: "definition" / "relativeTimepoint" ("code", "componentOf" /
// ("pauseQuantity", "protocolTimepointEvent" ("code", "component" / "referenceEvent" ("code")))).

#include "hl7model/CAct.h"
#include "hl7model/CActRelationship.h"
#include "hl7model/CCode.h"
#include "hl7model/CID.h"
#include "hl7model/CQuantity.h"
#include "hl7model/CText.h"
#include "hl7model/TessarkElement.h"

// "clinicalTrialProtocol" in CClinicalTrialProtocolComponentOf.
#define TESSARK_CClinicalTrialProtocol(SINGLE, MULTI, VALUE, FIXED, ORDER)                        \
    SINGLE(CID, id, MANDATORY | ID_TYPE(1))                                                       \
    SINGLE(CText, title, NONE)                                                                    \
    FIXED(classCode = "CLNTRL") FIXED(moodCode = "DEF")
// The id is mandatory while the title carries no flag, so a protocol can be given by its id alone.
class CClinicalTrialProtocol : public CAct {
    TESSARK_ELEMENT(CClinicalTrialProtocol, CAct)
};

// "componentOf" in CClinicalTrial.
#define TESSARK_CClinicalTrialProtocolComponentOf(SINGLE, MULTI, VALUE, FIXED, ORDER)             \
    SINGLE(CClinicalTrialProtocol, clinicalTrialProtocol, NONE)                                   \
    FIXED(typeCode = "COMP") FIXED(contextControlCode = none) FIXED(contextConductionInd = "true")
// Clears contextControlCode with none instead of giving a code, as the other two "COMP"
// relationships here do.
class CClinicalTrialProtocolComponentOf : public CActRelationship {
    TESSARK_ELEMENT(CClinicalTrialProtocolComponentOf, CActRelationship)
};

// "treatmentGroupAssignment" in CTreatmentGroupAssignmentDefinition.
#define TESSARK_CTreatmentGroupAssignment(SINGLE, MULTI, VALUE, FIXED, ORDER)                     \
    SINGLE(CCode, code, MANDATORY)                                                                \
    FIXED(classCode = "SBADM") FIXED(moodCode = "DEF")
// The code is mandatory, but the list ties it to no vocabulary, unlike the code of CTrialSubject.
class CTreatmentGroupAssignment : public CAct {
    TESSARK_ELEMENT(CTreatmentGroupAssignment, CAct)
};

// "definition" in CSubjectAssignment.
#define TESSARK_CTreatmentGroupAssignmentDefinition(SINGLE, MULTI, VALUE, FIXED, ORDER)           \
    SINGLE(CTreatmentGroupAssignment, treatmentGroupAssignment, NONE)                             \
    FIXED(typeCode = "INST") FIXED(contextControlCode = "OP") FIXED(contextConductionInd = "false")
// Differs from CRelativeTimePointDefinition, the other "INST" relationship, in its
// contextControlCode: "OP" here, "AP" there.
class CTreatmentGroupAssignmentDefinition : public CActRelationship {
    TESSARK_ELEMENT(CTreatmentGroupAssignmentDefinition, CActRelationship)
};

// "referenceEvent" in CReferenceEventComponent.
#define TESSARK_CReferenceEvent(SINGLE, MULTI, VALUE, FIXED, ORDER)                               \
    SINGLE(CCode, code, MANDATORY)                                                                \
    FIXED(classCode = "ACT") FIXED(moodCode = "DEF")
// The innermost act of the time point chain; it has a code and no further relationship.
class CReferenceEvent : public CAct {
    TESSARK_ELEMENT(CReferenceEvent, CAct)
};

// "component" in CProtocolTimePointEvent.
#define TESSARK_CReferenceEventComponent(SINGLE, MULTI, VALUE, FIXED, ORDER)                      \
    SINGLE(CReferenceEvent, referenceEvent, NONE)                                                 \
    FIXED(typeCode = "COMP") FIXED(contextControlCode = none) FIXED(contextConductionInd = "true")
// Leads from an event down to its part, whereas the componentOf classes lead from a part up to its
// whole; the typeCode is "COMP" both ways.
class CReferenceEventComponent : public CActRelationship {
    TESSARK_ELEMENT(CReferenceEventComponent, CActRelationship)
};

// "protocolTimepointEvent" in CProtocolTimePointEventComponentOf.
#define TESSARK_CProtocolTimePointEvent(SINGLE, MULTI, VALUE, FIXED, ORDER)                       \
    SINGLE(CCode, code, MANDATORY)                                                                \
    SINGLE(CReferenceEventComponent, component, NONE)                                             \
    FIXED(classCode = "CTTEVENT") FIXED(moodCode = "DEF")
// Its code is mandatory but component is not flagged, so the chain may end here without a
// reference event.
class CProtocolTimePointEvent : public CAct {
    TESSARK_ELEMENT(CProtocolTimePointEvent, CAct)
};

// "componentOf" in CRelativeTimePointEvent.
#define TESSARK_CProtocolTimePointEventComponentOf(SINGLE, MULTI, VALUE, FIXED, ORDER)            \
    SINGLE(CQuantity, pauseQuantity, NONE)                                                        \
    SINGLE(CProtocolTimePointEvent, protocolTimepointEvent, NONE)                                 \
    FIXED(typeCode = "COMP") FIXED(contextControlCode = none) FIXED(contextConductionInd = "true")
// The pause belongs to the link between the two events, not to either of them. It has no TS flag,
// unlike birthTime in CPerson, which uses the same class.
class CProtocolTimePointEventComponentOf : public CActRelationship {
    TESSARK_ELEMENT(CProtocolTimePointEventComponentOf, CActRelationship)
};

// "relativeTimepoint" in CRelativeTimePointDefinition.
#define TESSARK_CRelativeTimePointEvent(SINGLE, MULTI, VALUE, FIXED, ORDER)                       \
    SINGLE(CCode, code, MANDATORY)                                                                \
    SINGLE(CProtocolTimePointEventComponentOf, componentOf, NONE)                                 \
    FIXED(classCode = "OBS") FIXED(moodCode = "DEF")
// The first of three mandatory codes on this chain; the others are at
// componentOf.protocolTimepointEvent.code and, below that, component.referenceEvent.code.
class CRelativeTimePointEvent : public CAct {
    TESSARK_ELEMENT(CRelativeTimePointEvent, CAct)
};

// "definition" in CAnnotatedECG.
#define TESSARK_CRelativeTimePointDefinition(SINGLE, MULTI, VALUE, FIXED, ORDER)                  \
    SINGLE(CRelativeTimePointEvent, relativeTimepoint, NONE)                                      \
    FIXED(typeCode = "INST") FIXED(contextControlCode = "AP") FIXED(contextConductionInd = "false")
// Entry to the longest chain: three relationships and three acts, ending in CReferenceEvent.
class CRelativeTimePointDefinition : public CActRelationship {
    TESSARK_ELEMENT(CRelativeTimePointDefinition, CActRelationship)
};
