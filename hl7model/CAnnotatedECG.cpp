#include "hl7model/CAnnotatedECG.h"

#include "hl7model/TessarkElementDefine_p.h"

TESSARK_DEFINE_ELEMENT(CAnnotatedECG, CAct)

void CAnnotatedECG::GetAttributes(CTagAttributeList& attributes)
{
    attributes.emplace_back("xmlns", xmlns);
    attributes.emplace_back("xmlns:voc", xmlns_voc);
    attributes.emplace_back("xmlns:xsi", xmlns_xsi);
    attributes.emplace_back("xsi:schemaLocation", xsi_schemaLocation);
    attributes.emplace_back("type", type);
    CAct::GetAttributes(attributes);
}

int CAnnotatedECG::GetAttributesNum()
{
    return 5 + CAct::GetAttributesNum();
}
