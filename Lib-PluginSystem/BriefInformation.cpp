/*
 * Copies header texts and attributes from an annotated ECG tree into a flat map and writes such a
 * map back. Both collectors go through Collect and differ only in whether element types are added.
 * WriteBriefValues passes the map's keys to SetTag unchanged, so the key format joins the two
 * directions.
 */
#include "Lib-PluginSystem/BriefInformation.h"

#include "Lib-PluginSystem/BriefXPaths.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CTagAttributes.h"
#include "hl7model/CTagElement.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace ZEVO::PluginSystem {

namespace {

// An attribute name as the tree knows them: letters, digits and "_", "-", ".", ":".
bool IsAttributeName(const std::string& name)
{
    // The empty check is needed because all_of is true for an empty range. The cast keeps isalnum
    // defined for bytes above 127 where char is signed.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':';
           });
}

// The step of the type of an element, where it has one.
constexpr std::string_view kTypeStep = "/@xsi:type";

BriefValues Collect(CAnnotatedECG& annotatedECG, bool keepEmptyAttributeValues, bool withTypes)
{
    BriefValues values;
    for (const std::string& path : GetBriefXPaths()) {
        CTag* element = nullptr;
        if (!annotatedECG.GetTag(path, &element) || !element)
            continue;
        const std::string text = CTagElement(element).Get_Text_Value();
        if (!text.empty())
            values.emplace(path, text);
        const CTagAttributes attributes(element);
        for (int i = 0; i < attributes.GetAttributesNum(); ++i) {
            const std::string value = attributes.GetValue(i);
            if (value.empty() && !keepEmptyAttributeValues)
                continue;
            values.emplace(path + "/@" + attributes.GetName(i), value);
        }
        // Where the loop above has already stored this key, emplace leaves that value in place.
        if (withTypes && !attributes.Get_XSITYPE_Value().empty())
            values.emplace(std::string(path).append(kTypeStep), attributes.Get_XSITYPE_Value());
    }
    return values;
}

} // namespace

BriefValues CollectBriefValues(CAnnotatedECG& annotatedECG, bool keepEmptyAttributeValues)
{
    return Collect(annotatedECG, keepEmptyAttributeValues, false);
}

BriefValues CollectBriefHeader(CAnnotatedECG& annotatedECG, bool keepEmptyAttributeValues)
{
    return Collect(annotatedECG, keepEmptyAttributeValues, true);
}

void WriteBriefValues(CAnnotatedECG& annotatedECG, const BriefValues& values)
{
    // The type of a value of the ANY kind decides which attributes and text it has.
    for (const bool types : {true, false})
        for (const auto& [key, value] : values)
            if (key.ends_with(kTypeStep) == types)
                annotatedECG.SetTag(key.c_str(), value.c_str());
}

bool IsBriefKey(const std::string& key)
{
    const auto& paths = GetBriefXPaths();
    if (std::find(paths.begin(), paths.end(), key) != paths.end())
        return true;
    // For "/AnnotatedECG/id/@root" the split is at 16, giving the path "/AnnotatedECG/id" and the
    // name "root". A key that ends in "/@" gives an empty name and is refused.
    const auto at = key.rfind("/@");
    if (at == std::string::npos)
        return false;
    return IsAttributeName(key.substr(at + 2)) &&
           std::find(paths.begin(), paths.end(), key.substr(0, at)) != paths.end();
}

} // namespace ZEVO::PluginSystem
