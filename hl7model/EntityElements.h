/*
 * Declares one class per element, each described by the list macro just before it. In a list,
 * SINGLE names a child held once and MULTI a repeated one, FIXED presets a code or adjusts a
 * child, and ORDER gives a write order that differs from the list. The classes nest: each
 * participation here holds one role, a role can hold entities or a further role, and an entity can
 * hold a role in turn, as COrganizationEx and CDeviceEx do. Children are objects, not pointers, so
 * a class has to be defined before the class whose list names it.
 */
#pragma once

// Who and what takes part in the acts: entities (persons, organizations, places, devices), the
// roles they play and the participations that connect a role to an act.

#include "hl7model/CCode.h"
#include "hl7model/CEntity.h"
#include "hl7model/CID.h"
#include "hl7model/CParticipation.h"
#include "hl7model/CPersonNameText.h"
#include "hl7model/CQuantity.h"
#include "hl7model/CQuantityInterval.h"
#include "hl7model/CRole.h"
#include "hl7model/CText.h"
#include "hl7model/TessarkElement.h"

// ---- Entities ----

// "investigatorPerson", "subjectDemographicPerson", "assignedPerson".
#define TESSARK_CPerson(SINGLE, MULTI, VALUE, FIXED, ORDER)                                       \
    SINGLE(CPersonNameText, name, NONE)                                                           \
    SINGLE(CCode, administrativeGenderCode, VOCAB(2) | CLOSED)                                    \
    SINGLE(CQuantity, birthTime, TS)                                                              \
    SINGLE(CCode, raceCode, VOCAB(3) | CLOSED)                                                    \
    FIXED(classCode = "PSN") FIXED(determinerCode = "INSTANCE")
// Shared by CTrialInvestigator, CTrialSubject, CPerfomer and CAssignedAuthorType, so a child added
// or a flag changed here affects all four. Both codes are CLOSED, unlike the OPEN code of
// CTrialSubject.
class CPerson : public CEntity {
    TESSARK_ELEMENT(CPerson, CEntity)
};

// "sponsorOrganization", "manufacturerOrganization".
#define TESSARK_COrganization(SINGLE, MULTI, VALUE, FIXED, ORDER)                                 \
    SINGLE(CID, id, ID_TYPE(1))                                                                   \
    SINGLE(CText, name, NONE)                                                                     \
    FIXED(classCode = "ORG") FIXED(determinerCode = "INSTANCE")
// Serves sponsors and manufacturers directly and is the base of COrganizationEx, so a new child
// here also turns up in the authoring organization.
class COrganization : public CEntity {
    TESSARK_ELEMENT(COrganization, CEntity)
};

// "identification" in COrganizationEx.
#define TESSARK_CIdentifiedEntity(SINGLE, MULTI, VALUE, FIXED, ORDER)                             \
    SINGLE(CID, id, ID_TYPE(1))                                                                   \
    FIXED(classCode = "IDENT")
// A role held by an entity: COrganizationEx has this id in addition to the one it inherits from
// COrganization, and the two are separate values.
class CIdentifiedEntity : public CRole {
    TESSARK_ELEMENT(CIdentifiedEntity, CRole)
};

// "representedAuthoringOrganization" in CAssignedEntity: an organization with its identification.
#define TESSARK_COrganizationEx(SINGLE, MULTI, VALUE, FIXED, ORDER)                               \
    SINGLE(CIdentifiedEntity, identification, NONE)
// The list names only what is added. The id and name members come from COrganization, and so does
// the place where classCode and determinerCode are given.
class COrganizationEx : public COrganization {
    TESSARK_ELEMENT(COrganizationEx, COrganization)
};

// "location" in CSite.
#define TESSARK_CLocation(SINGLE, MULTI, VALUE, FIXED, ORDER)                                     \
    SINGLE(CText, name, NONE)                                                                     \
    SINGLE(CText, addr, NONE)                                                                     \
    FIXED(classCode = "PLC") FIXED(determinerCode = "INSTANCE")
// Has no id of its own; the place is identified by the id of the CSite that holds it.
class CLocation : public CEntity {
    TESSARK_ELEMENT(CLocation, CEntity)
};

// "playedManufacturedDevice" in CDeviceEx.
#define TESSARK_CManufacturedDevice(SINGLE, MULTI, VALUE, FIXED, ORDER)                           \
    SINGLE(COrganization, manufacturerOrganization, NONE)                                         \
    FIXED(classCode = "MANU")
// Links a device to its maker: from CDeviceEx the organization is reached as
// playedManufacturedDevice.manufacturerOrganization.
class CManufacturedDevice : public CRole {
    TESSARK_ELEMENT(CManufacturedDevice, CRole)
};

// "manufacturedSeriesDevice" in CSeriesAuthor. Its ids are written first.
#define TESSARK_CDevice(SINGLE, MULTI, VALUE, FIXED, ORDER)                                       \
    MULTI(CID, id, NONE)                                                                          \
    SINGLE(CCode, code, VOCAB(12) | OPEN)                                                         \
    SINGLE(CCode, manufacturerModelName, TEXT_ONLY)                                               \
    SINGLE(CCode, softwareName, TEXT_ONLY)                                                        \
    FIXED(classCode = "DEV") FIXED(determinerCode = "INSTANCE")
// The number of ids is known only at run time, so the order comes from the override below and not
// from an ORDER list. A child added to the list must be added to that override too; otherwise it
// is missing from the array, and the slot that CDeviceEx computes from the child counts no longer
// follows the last one filled.
class CDevice : public CEntity {
    TESSARK_ELEMENT(CDevice, CEntity)
protected:
    // The ids, then code, model name and software name.
    bool GetChildsInSpecialOrder(CTag** childs) override;
};

// "assignedDevice" in CAssignedAuthorType: a device with the device role it plays.
#define TESSARK_CDeviceEx(SINGLE, MULTI, VALUE, FIXED, ORDER)                                     \
    SINGLE(CManufacturedDevice, playedManufacturedDevice, NONE)
// Inherits the ids and the three codes and adds one single child. Its override relies on CDevice
// filling the front of the array without gaps, and a second child added here would need a slot of
// its own there.
class CDeviceEx : public CDevice {
    TESSARK_ELEMENT(CDeviceEx, CDevice)
protected:
    // As CDevice, then the played manufactured device last.
    bool GetChildsInSpecialOrder(CTag** childs) override;
};

// ---- Roles ----

// "clinicalTrialSponsor" in CClinicalTrialAuthor.
#define TESSARK_CClinicalTrialSponsor(SINGLE, MULTI, VALUE, FIXED, ORDER)                         \
    SINGLE(COrganization, sponsorOrganization, NONE)                                              \
    FIXED(classCode = "CRSPNSR")
// Carries no id itself; a sponsor is identified through the id of its organization.
class CClinicalTrialSponsor : public CRole {
    TESSARK_ELEMENT(CClinicalTrialSponsor, CRole)
};

// "trialSite" in CClinicalLocation, "testingSite" in CAnnotatedECGLocation.
#define TESSARK_CSite(SINGLE, MULTI, VALUE, FIXED, ORDER)                                         \
    SINGLE(CID, id, ID_TYPE(1))                                                                   \
    SINGLE(CLocation, location, NONE)                                                             \
    FIXED(classCode = "SDLOC")
// The id is left without MANDATORY because the class has two uses with different rules:
// CClinicalLocation makes it mandatory for its own site, while CAnnotatedECGLocation does not.
// Setting the flag in this list would bind both.
class CSite : public CRole {
    TESSARK_ELEMENT(CSite, CRole)
};

// "trialInvestigator" in CClinicalResponsibleParty.
#define TESSARK_CTrialInvestigator(SINGLE, MULTI, VALUE, FIXED, ORDER)                            \
    SINGLE(CID, id, MANDATORY | ID_TYPE(1))                                                       \
    SINGLE(CPerson, investigatorPerson, NONE)                                                     \
    FIXED(classCode = "CRINV")
// Only the id is flagged as mandatory; the person is not, so an investigator can be given by id
// alone.
class CTrialInvestigator : public CRole {
    TESSARK_ELEMENT(CTrialInvestigator, CRole)
};

// "trialSubject" in CSubject.
#define TESSARK_CTrialSubject(SINGLE, MULTI, VALUE, FIXED, ORDER)                                 \
    SINGLE(CID, id, MANDATORY | ID_TYPE(1))                                                       \
    SINGLE(CCode, code, VOCAB(11) | OPEN)                                                         \
    SINGLE(CPerson, subjectDemographicPerson, NONE)                                               \
    FIXED(classCode = "RESBJ")
// The id is mandatory through this list, so the participation that holds the subject does not have
// to set it, as CClinicalLocation must for its site.
class CTrialSubject : public CRole {
    TESSARK_ELEMENT(CTrialSubject, CRole)
};

// "studyEventPerformer" in CTimePointEventPerformer, "seriesPerformer" in CSecondaryPerformer.
#define TESSARK_CPerfomer(SINGLE, MULTI, VALUE, FIXED, ORDER)                                     \
    SINGLE(CID, id, ID_TYPE(1))                                                                   \
    SINGLE(CPerson, assignedPerson, NONE)                                                         \
    FIXED(classCode = "ASSIGNED")
// One class under two element names: the name comes from the member in the holding participation.
// Unlike the id of CTrialInvestigator, this one is not mandatory.
class CPerfomer : public CRole {
    TESSARK_ELEMENT(CPerfomer, CRole)
};

// "seriesAuthor" in CAuthor.
#define TESSARK_CSeriesAuthor(SINGLE, MULTI, VALUE, FIXED, ORDER)                                 \
    SINGLE(CID, id, ID_TYPE(1))                                                                   \
    SINGLE(CDevice, manufacturedSeriesDevice, NONE)                                               \
    SINGLE(COrganization, manufacturerOrganization, NONE)                                         \
    FIXED(classCode = "MANU")
// The device is a plain CDevice, without playedManufacturedDevice, so its maker stands beside it
// as manufacturerOrganization and not inside it as in CDeviceEx.
class CSeriesAuthor : public CRole {
    TESSARK_ELEMENT(CSeriesAuthor, CRole)
};

// "assignedAuthorType" in CAssignedEntity: groups the person and the device; no classCode.
#define TESSARK_CAssignedAuthorType(SINGLE, MULTI, VALUE, FIXED, ORDER)                           \
    SINGLE(CPerson, assignedPerson, NONE)                                                         \
    SINGLE(CDeviceEx, assignedDevice, NONE)                                                       \
    FIXED(classCode = none)
// Setting classCode to none keeps this grouping element apart from the other roles here, which all
// give a code. Person and device are independent children; nothing in the list makes one exclude
// the other.
class CAssignedAuthorType : public CRole {
    TESSARK_ELEMENT(CAssignedAuthorType, CRole)
};

// "assignedEntity" in CAssignedAuthor. Writes the author type before the organization.
#define TESSARK_CAssignedEntity(SINGLE, MULTI, VALUE, FIXED, ORDER)                               \
    SINGLE(CID, id, ID_TYPE(1))                                                                   \
    SINGLE(COrganizationEx, representedAuthoringOrganization, NONE)                               \
    SINGLE(CAssignedAuthorType, assignedAuthorType, NONE)                                         \
    ORDER(&id, &assignedAuthorType, &representedAuthoringOrganization)                            \
    FIXED(classCode = "ASSIGNED")
// The list order is id, organization, author type, while ORDER gives id, author type,
// organization. ORDER repeats all three children, so a child added to the list needs its place
// there as well.
class CAssignedEntity : public CRole {
    TESSARK_ELEMENT(CAssignedEntity, CRole)
};

// ---- Participations ----

// "author" in CClinicalTrial.
#define TESSARK_CClinicalTrialAuthor(SINGLE, MULTI, VALUE, FIXED, ORDER)                          \
    SINGLE(CClinicalTrialSponsor, clinicalTrialSponsor, NONE)                                     \
    FIXED(typeCode = "AUT") FIXED(contextControlCode = "AP")
// The three participations held by CClinicalTrial use "AP" (in HL7, additive and propagating); the
// others below use "OP" (overriding and propagating). Keep the difference when copying a list.
class CClinicalTrialAuthor : public CParticipation {
    TESSARK_ELEMENT(CClinicalTrialAuthor, CParticipation)
};

// Repeated "location" in CClinicalTrial; the trial site's id is mandatory here.
#define TESSARK_CClinicalLocation(SINGLE, MULTI, VALUE, FIXED, ORDER)                             \
    SINGLE(CSite, trialSite, NONE)                                                                \
    FIXED(typeCode = "LOC") FIXED(contextControlCode = "AP")                                      \
    FIXED(trialSite.id.SetMandatory(true))
// The last FIXED is a call on a child's member instead of an assignment. It changes the id of this
// object's own trialSite only, so other CSite objects keep an optional id.
class CClinicalLocation : public CParticipation {
    TESSARK_ELEMENT(CClinicalLocation, CParticipation)
};

// Repeated "responsibleParty" in CClinicalTrial.
#define TESSARK_CClinicalResponsibleParty(SINGLE, MULTI, VALUE, FIXED, ORDER)                     \
    SINGLE(CTrialInvestigator, trialInvestigator, NONE)                                           \
    FIXED(typeCode = "RESP") FIXED(contextControlCode = "AP")
// Holds a single investigator; several investigators take several of these participations, each
// with its own typeCode and contextControlCode.
class CClinicalResponsibleParty : public CParticipation {
    TESSARK_ELEMENT(CClinicalResponsibleParty, CParticipation)
};

// "subject" in CSubjectAssignment.
#define TESSARK_CSubject(SINGLE, MULTI, VALUE, FIXED, ORDER)                                      \
    SINGLE(CTrialSubject, trialSubject, NONE)                                                     \
    FIXED(typeCode = "SBJ") FIXED(contextControlCode = "OP")
// Leads to the person's data as trialSubject.subjectDemographicPerson, while the mandatory id sits
// one level higher, on the role.
class CSubject : public CParticipation {
    TESSARK_ELEMENT(CSubject, CParticipation)
};

// "performer" in CTimepointEvent.
#define TESSARK_CTimePointEventPerformer(SINGLE, MULTI, VALUE, FIXED, ORDER)                      \
    SINGLE(CPerfomer, studyEventPerformer, NONE)                                                  \
    FIXED(typeCode = "PRF") FIXED(contextControlCode = "OP")
// Uses the same role class as CSecondaryPerformer but has neither a function code nor a time.
class CTimePointEventPerformer : public CParticipation {
    TESSARK_ELEMENT(CTimePointEventPerformer, CParticipation)
};

// "author" in CSeries.
#define TESSARK_CAuthor(SINGLE, MULTI, VALUE, FIXED, ORDER)                                       \
    SINGLE(CSeriesAuthor, seriesAuthor, NONE)                                                     \
    FIXED(typeCode = "AUT") FIXED(contextControlCode = "OP")
// Names the recording device and its maker through CSeriesAuthor. CAssignedAuthor has the same two
// fixed codes but leads to a person or a device through CAssignedEntity, so the two are not
// interchangeable.
class CAuthor : public CParticipation {
    TESSARK_ELEMENT(CAuthor, CParticipation)
};

// Repeated "secondaryPerformer" in CSeries. Writes the time before the performer.
#define TESSARK_CSecondaryPerformer(SINGLE, MULTI, VALUE, FIXED, ORDER)                           \
    SINGLE(CCode, functionCode, VOCAB(13) | OPEN)                                                 \
    SINGLE(CPerfomer, seriesPerformer, NONE)                                                      \
    SINGLE(CQuantityInterval, time, NONE)                                                         \
    ORDER(&functionCode, &time, &seriesPerformer)                                                 \
    FIXED(typeCode = "SPRF") FIXED(contextControlCode = "OP")
// ORDER swaps the last two children of the list: declared as functionCode, seriesPerformer, time,
// they are written as functionCode, time, seriesPerformer. As in CAssignedEntity, the list and
// ORDER must be kept in step.
class CSecondaryPerformer : public CParticipation {
    TESSARK_ELEMENT(CSecondaryPerformer, CParticipation)
};

// "location" in CAnnotatedECG.
#define TESSARK_CAnnotatedECGLocation(SINGLE, MULTI, VALUE, FIXED, ORDER)                         \
    SINGLE(CSite, testingSite, NONE)                                                              \
    FIXED(typeCode = "LOC") FIXED(contextControlCode = "OP")
// Same typeCode and role class as CClinicalLocation, but with "OP" and without the SetMandatory
// call, so a testing site may lack its id.
class CAnnotatedECGLocation : public CParticipation {
    TESSARK_ELEMENT(CAnnotatedECGLocation, CParticipation)
};

// "author" in CRelatedObservation and CFindingComment (which empty its contextControlCode),
// repeated "author" in CFdaAnnotationSet.
#define TESSARK_CAssignedAuthor(SINGLE, MULTI, VALUE, FIXED, ORDER)                               \
    SINGLE(CAssignedEntity, assignedEntity, NONE)                                                 \
    FIXED(typeCode = "AUT") FIXED(contextControlCode = "OP")
// Top of the deepest chain here: assignedEntity, assignedAuthorType, assignedDevice,
// playedManufacturedDevice, manufacturerOrganization. The "OP" given here is only a starting
// value, which a holder can empty for its own object.
class CAssignedAuthor : public CParticipation {
    TESSARK_ELEMENT(CAssignedAuthor, CParticipation)
};
