/*
 * Supplies the definitions for the element classes of the header, one macro line per class with
 * the same base as in its declaration, and the child order of CTimepointEvent.
 */
#include "hl7model/TrialElements.h"

#include "hl7model/TessarkElementDefine_p.h"

TESSARK_DEFINE_ELEMENT(CClinicalTrial, CAct)
TESSARK_DEFINE_ELEMENT(CClinicalTrialComponentOf, CActRelationship)
TESSARK_DEFINE_ELEMENT(CSubjectAssignment, CAct)
TESSARK_DEFINE_ELEMENT(CSubjectAssignmentComponentOf, CActRelationship)
TESSARK_DEFINE_ELEMENT(CTimepointEvent, CAct)
TESSARK_DEFINE_ELEMENT(CTimepointEventComponentOf, CActRelationship)
TESSARK_DEFINE_ELEMENT(CControlVariable, CAct)
TESSARK_DEFINE_ELEMENT(CControlVariableComponent, CActRelationship)
TESSARK_DEFINE_ELEMENT(CControlVariableActRelation, CActRelationship)
TESSARK_DEFINE_ELEMENT(CRelatedObservation, CAct)
TESSARK_DEFINE_ELEMENT(CRelatedObservationControlVariable, CActRelationship)
TESSARK_DEFINE_ELEMENT(CFindingComment, CAct)
TESSARK_DEFINE_ELEMENT(CPertainsTo, CActRelationship)

bool CTimepointEvent::GetChildsInSpecialOrder(CTag** childs)
{
    // A null array gets the same answer with nothing written, so the result alone can be asked
    // for.
    if (!childs)
        return true;
    *childs++ = &code;
    *childs++ = &effectiveTime;
    // The array needs room for four entries plus the reason codes: two reasons make six.
    const unsigned reasons = reasonCode.GetCount();
    for (unsigned i = 0; i < reasons; ++i)
        *childs++ = GetChildFromMultiStruct(&reasonCode, static_cast<int>(i));
    *childs++ = &performer;
    *childs = &componentOf;
    return true;
}
