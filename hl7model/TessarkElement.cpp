/*
 * Copies the flags of a member table onto the member, the overload being chosen by the member's
 * static type. The data-type overloads apply the common flags first and then their own; a field at
 * -1 or false changes nothing.
 */
#include "hl7model/TessarkElement.h"

#include "hl7model/CCode.h"
#include "hl7model/CID.h"
#include "hl7model/CQuantityInterval.h"

void ApplyMemberFlags(CTag& member, const TessarkMemberFlags& flags)
{
    if (flags.mandatory)
        member.SetMandatory(true);
    if (flags.hl7Type >= 0)
        member.SetHL7TYpe(static_cast<unsigned>(flags.hl7Type));
}

void ApplyMemberFlags(CID& member, const TessarkMemberFlags& flags)
{
    // The cast selects the CTag overload; without it this function would call itself endlessly.
    ApplyMemberFlags(static_cast<CTag&>(member), flags);
    if (flags.idType >= 0)
        member.SetIdType(static_cast<unsigned>(flags.idType));
}

void ApplyMemberFlags(CCode& member, const TessarkMemberFlags& flags)
{
    ApplyMemberFlags(static_cast<CTag&>(member), flags);
    if (flags.vocabulary >= 0)
        member.SetVocabulary(static_cast<unsigned>(flags.vocabulary));
    if (flags.extensible >= 0)
        member.SetExtensible(flags.extensible != 0);
    if (flags.textOnly)
        member.SetCanHaveOnlyText(true);
}

void ApplyMemberFlags(CQuantityInterval& member, const TessarkMemberFlags& flags)
{
    ApplyMemberFlags(static_cast<CTag&>(member), flags);
    // Only IVL_TS is passed on to the bounds; another type is set on the interval alone.
    if (flags.hl7Type == CTag::TypeIVL_TS) {
        member.low.SetHL7TYpe(CTag::TypeTS);
        member.center.SetHL7TYpe(CTag::TypeTS);
        member.high.SetHL7TYpe(CTag::TypeTS);
    }
}
