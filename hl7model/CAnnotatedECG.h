#pragma once

#include "hl7model/CAct.h"
#include "hl7model/CCode.h"
#include "hl7model/CID.h"
#include "hl7model/CQuantityInterval.h"
#include "hl7model/CText.h"
#include "hl7model/EntityElements.h"
#include "hl7model/ProtocolElements.h"
#include "hl7model/SeriesElements.h"
#include "hl7model/TessarkElement.h"
#include "hl7model/TessarkString.h"
#include "hl7model/TrialElements.h"

#include <string>

// The root "AnnotatedECG" of an HL7 v3 annotated-ECG document, with its namespace declarations
// (attributes), its single children, its related observations ("controlVariable"), finding
// comments ("pertainsTo") and rhythm series ("component"). It owns its whole tree by value.
// The two header comments are written in one comment block ahead of the root element.
// After Clean it is a valid empty document: empty() answers true.
#define TESSARK_CAnnotatedECG(SINGLE, MULTI, VALUE, FIXED, ORDER)                                 \
    VALUE(TessarkString, xmlns)                                                                   \
    VALUE(TessarkString, xmlns_voc)                                                               \
    VALUE(TessarkString, xmlns_xsi)                                                               \
    VALUE(TessarkString, xsi_schemaLocation)                                                      \
    VALUE(TessarkString, type)                                                                    \
    SINGLE(CID, id, MANDATORY | ID_TYPE(2))                                                       \
    SINGLE(CCode, code, MANDATORY | VOCAB(1) | CLOSED)                                            \
    SINGLE(CText, text, NONE)                                                                     \
    SINGLE(CQuantityInterval, effectiveTime, MANDATORY | IVL_TS)                                  \
    SINGLE(CCode, confidentialityCode, NONE)                                                      \
    SINGLE(CCode, reasonCode, NONE)                                                               \
    SINGLE(CTimepointEventComponentOf, componentOf, NONE)                                         \
    SINGLE(CRelativeTimePointDefinition, definition, NONE)                                        \
    SINGLE(CAnnotatedECGLocation, location, NONE)                                                 \
    MULTI(CRelatedObservationControlVariable, controlVariable, NONE)                              \
    MULTI(CPertainsTo, pertainsTo, NONE)                                                          \
    MULTI(CSeriesComponent, component, NONE)                                                      \
    VALUE(std::string, headerComment1)                                                            \
    VALUE(std::string, headerComment2)                                                            \
    FIXED(SetTagName("AnnotatedECG"))                                                             \
    FIXED(xmlns = "urn:hl7-org:v3")                                                               \
    FIXED(xmlns_voc = "urn:hl7-org:v3/voc")                                                       \
    FIXED(xmlns_xsi = "http://www.w3.org/2001/XMLSchema-instance")                                \
    FIXED(xsi_schemaLocation = "urn:hl7-org:v3 files\\PORI_MT020001.xsd")                         \
    FIXED(type = "Observation")                                                                   \
    FIXED(classCode = "OBS") FIXED(moodCode = "EVN")
class CAnnotatedECG : public CAct {
    TESSARK_ELEMENT(CAnnotatedECG, CAct)
protected:
    // xmlns, xmlns:voc, xmlns:xsi, xsi:schemaLocation, type, classCode, moodCode.
    void GetAttributes(CTagAttributeList& attributes) override;
    int GetAttributesNum() override;
};
