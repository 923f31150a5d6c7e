#include "Lib-PluginSystem/BriefInformation.h"

#include "Lib-PluginSystem/BriefXPaths.h"
#include "hl7model/CAnnotatedECG.h"
#include "hl7model/CTagAttributes.h"
#include "hl7model/CTagElement.h"

#include <algorithm>
#include <cctype>

namespace ZEVO::PluginSystem {

namespace {

// An attribute name as the tree knows them: letters, digits and "_", "-", ".", ":".
bool IsAttributeName(const std::string& name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':';
           });
}

} // namespace

BriefValues CollectBriefValues(CAnnotatedECG& annotatedECG, bool keepEmptyAttributeValues)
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
    }
    return values;
}

void WriteBriefValues(CAnnotatedECG& annotatedECG, const BriefValues& values)
{
    for (const auto& [key, value] : values)
        annotatedECG.SetTag(key.c_str(), value.c_str());
}

bool IsBriefKey(const std::string& key)
{
    const auto& paths = GetBriefXPaths();
    if (std::find(paths.begin(), paths.end(), key) != paths.end())
        return true;
    const auto at = key.rfind("/@");
    if (at == std::string::npos)
        return false;
    return IsAttributeName(key.substr(at + 2)) &&
           std::find(paths.begin(), paths.end(), key.substr(0, at)) != paths.end();
}

} // namespace ZEVO::PluginSystem
