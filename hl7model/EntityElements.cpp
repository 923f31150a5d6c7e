/*
 * Defines the element classes of the header, each with the same base as there, and builds by hand
 * the child order of the two device classes. CDevice fills the caller's array with its ids and
 * three fixed children, and CDeviceEx calls it and adds one more pointer behind them.
 */
#include "hl7model/EntityElements.h"

#include "hl7model/TessarkElementDefine_p.h"

TESSARK_DEFINE_ELEMENT(CPerson, CEntity)
TESSARK_DEFINE_ELEMENT(COrganization, CEntity)
TESSARK_DEFINE_ELEMENT(CIdentifiedEntity, CRole)
TESSARK_DEFINE_ELEMENT(COrganizationEx, COrganization)
TESSARK_DEFINE_ELEMENT(CLocation, CEntity)
TESSARK_DEFINE_ELEMENT(CManufacturedDevice, CRole)
TESSARK_DEFINE_ELEMENT(CDevice, CEntity)
TESSARK_DEFINE_ELEMENT(CDeviceEx, CDevice)
TESSARK_DEFINE_ELEMENT(CClinicalTrialSponsor, CRole)
TESSARK_DEFINE_ELEMENT(CSite, CRole)
TESSARK_DEFINE_ELEMENT(CTrialInvestigator, CRole)
TESSARK_DEFINE_ELEMENT(CTrialSubject, CRole)
TESSARK_DEFINE_ELEMENT(CPerfomer, CRole)
TESSARK_DEFINE_ELEMENT(CSeriesAuthor, CRole)
TESSARK_DEFINE_ELEMENT(CAssignedAuthorType, CRole)
TESSARK_DEFINE_ELEMENT(CAssignedEntity, CRole)
TESSARK_DEFINE_ELEMENT(CClinicalTrialAuthor, CParticipation)
TESSARK_DEFINE_ELEMENT(CClinicalLocation, CParticipation)
TESSARK_DEFINE_ELEMENT(CClinicalResponsibleParty, CParticipation)
TESSARK_DEFINE_ELEMENT(CSubject, CParticipation)
TESSARK_DEFINE_ELEMENT(CTimePointEventPerformer, CParticipation)
TESSARK_DEFINE_ELEMENT(CAuthor, CParticipation)
TESSARK_DEFINE_ELEMENT(CSecondaryPerformer, CParticipation)
TESSARK_DEFINE_ELEMENT(CAnnotatedECGLocation, CParticipation)
TESSARK_DEFINE_ELEMENT(CAssignedAuthor, CParticipation)

bool CDevice::GetChildsInSpecialOrder(CTag** childs)
{
    // A null array writes nothing and still answers true, so the answer alone can be asked for.
    if (!childs)
        return true;
    // The array needs room for the id count plus three; nothing here checks its size.
    const unsigned ids = id.GetCount();
    for (unsigned i = 0; i < ids; ++i)
        *childs++ = GetChildFromMultiStruct(&id, static_cast<int>(i));
    *childs++ = &code;
    *childs++ = &manufacturerModelName;
    *childs = &softwareName;
    return true;
}

bool CDeviceEx::GetChildsInSpecialOrder(CTag** childs)
{
    if (!childs)
        return true;
    CDevice::GetChildsInSpecialOrder(childs);
    // With 2 ids the base fills slots 0 to 4; 4 single children (three inherited, one own) give 4
    // + 2 - 1 = 5, the next slot.
    childs[static_cast<unsigned>(GetSingleChildsNum()) + id.GetCount() - 1] = &playedManufacturedDevice;
    return true;
}
