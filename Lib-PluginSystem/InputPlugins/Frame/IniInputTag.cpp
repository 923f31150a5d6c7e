/*
 * Binds the INI functions to a CTag tree by wrapping it in an IniTarget; the CTag overloads then
 * pass on to the general ones.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/IniInput.h"

#include "hl7model/CTag.h"

namespace ZEVO::InputPlugins {

IniTarget TagTarget(CTag* target)
{
    IniTarget result;
    // Both functions capture the bare pointer, so the tree must outlive the returned target. With
    // a null tree, set does nothing and get answers the empty text.
    result.set = [target](const std::string& path, const std::string& value) {
        if (target)
            target->SetTag(path.c_str(), value.c_str());
    };
    result.get = [target](const std::string& path) {
        std::string value;
        if (target)
            target->GetTag(path.c_str(), &value, nullptr);
        return value;
    };
    return result;
}

void ApplyFixedAndSwitchInput(const char* iniPath, CTag* target)
{
    // TagTarget's result selects the IniTarget overload, so this does not call itself.
    ApplyFixedAndSwitchInput(iniPath, TagTarget(target));
}

void ApplySpecialInput(const char* iniPath, const Core::CXmlDomNode& root, CTag* target)
{
    ApplySpecialInput(iniPath, root, TagTarget(target));
}

void ApplyIniInput(const char* iniPath, const char* sourceFile, CTag* target, bool hl7Namespace)
{
    ApplyIniInput(iniPath, sourceFile, TagTarget(target), hl7Namespace);
}

} // namespace ZEVO::InputPlugins
