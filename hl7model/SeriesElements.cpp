/*
 * Generates the out-of-class definitions of the waveform elements from the tables in the header,
 * one macro line per class. Only CFdaAnnotationComponentNested has handwritten code here, because
 * its sequenceNumber is a plain VALUE member that has to be reported as an attribute after the
 * codes of its base.
 */
#include "hl7model/SeriesElements.h"

#include "hl7model/TessarkElementDefine_p.h"

TESSARK_DEFINE_ELEMENT(CBoundary, CAct)
TESSARK_DEFINE_ELEMENT(CBoundaryComponent, CActRelationship)
TESSARK_DEFINE_ELEMENT(CROI, CAct)
TESSARK_DEFINE_ELEMENT(CROISupport, CActRelationship)
TESSARK_DEFINE_ELEMENT(CFdaAnnotation, CAct)
TESSARK_DEFINE_ELEMENT(CFdaAnnotationComponentNested, CActRelationship)
TESSARK_DEFINE_ELEMENT(CFdaAnnotationComponent, CActRelationship)
TESSARK_DEFINE_ELEMENT(CFdaAnnotationSet, CAct)
TESSARK_DEFINE_ELEMENT(CSubjectOf, CActRelationship)
TESSARK_DEFINE_ELEMENT(CSequence, CAct)
TESSARK_DEFINE_ELEMENT(CSequenceComponent, CActRelationship)
TESSARK_DEFINE_ELEMENT(CSequenceSet, CAct)
TESSARK_DEFINE_ELEMENT(CSequenceSetComponent, CActRelationship)
TESSARK_DEFINE_ELEMENT(CSeries, CAct)
TESSARK_DEFINE_ELEMENT(CDerivation, CActRelationship)
TESSARK_DEFINE_ELEMENT(CSeriesComponent, CActRelationship)

void CFdaAnnotationComponentNested::GetAttributes(CTagAttributeList& attributes)
{
    CActRelationship::GetAttributes(attributes);
    attributes.emplace_back("sequenceNumber", sequenceNumber);
}

int CFdaAnnotationComponentNested::GetAttributesNum()
{
    // One more for the entry that GetAttributes appends; the two change together.
    return CActRelationship::GetAttributesNum() + 1;
}
