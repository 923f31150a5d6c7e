/*
 * Finds an element's xsi:type attribute, transcodes its value and strips the prefix.
 */
#include "hl7model/XsiType.h"

#include "hl7model/TranscodeXMLText.h"

#include <xercesc/util/XMLString.hpp>

namespace {

const XMLCh XsiNamespace[] = u"http://www.w3.org/2001/XMLSchema-instance";
const XMLCh XsiTypeLocal[] = u"type";
const XMLCh XsiTypeQName[] = u"xsi:type";

// The xsi:type attribute's value; null when absent.
const XMLCh* TypeAttribute(const xercesc::Attributes& attrs)
{
    const XMLSize_t count = attrs.getLength();
    for (XMLSize_t i = 0; i < count; ++i)
        if (xercesc::XMLString::equals(attrs.getLocalName(i), XsiTypeLocal) &&
            xercesc::XMLString::equals(attrs.getURI(i), XsiNamespace))
            return attrs.getValue(i);
    // Runs after the full namespace pass, so a match by namespace wins even over an earlier
    // attribute merely written xsi:type.
    for (XMLSize_t i = 0; i < count; ++i)
        if (xercesc::XMLString::equals(attrs.getQName(i), XsiTypeQName))
            return attrs.getValue(i);
    return nullptr;
}

} // namespace

bool ReadXsiType(const xercesc::Attributes& attrs, std::string& type)
{
    type.clear();
    const XMLCh* value = TypeAttribute(attrs);
    if (!value)
        return false;
    // Appends, so the result depends on type having been cleared above.
    AppendTranscodedXMLText(type, value, xercesc::XMLString::stringLen(value));
    // The last colon counts: "a:b:PQ" becomes "PQ", and "hl7:" leaves an empty type while the
    // result is still true.
    if (const auto colon = type.rfind(':'); colon != std::string::npos)
        type.erase(0, colon + 1);
    return true;
}
