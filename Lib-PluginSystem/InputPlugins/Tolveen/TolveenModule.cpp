#include "Lib-PluginSystem/InputPlugins/Tolveen/TolveenModule.h"

#include "core/Folders.h"

namespace ZEVO::Tolveen {

namespace {
std::string g_folder;
}

std::string GetTolveenIniPath()
{
    std::string folder = g_folder;
    if (folder.empty())
        Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&GetTolveenIniPath), folder);
    return folder + "/Tolveen.ini";
}

void SetTolveenFolder(const std::string& folder)
{
    g_folder = folder;
}

CLeadID TolveenLead(const std::string& name)
{
    using namespace LeadSpecification;
    static const char* const Names[] = {"I", "II", "III", "aVR", "aVL", "aVF",
                                        "V1", "V2", "V3", "V4", "V5", "V6"};
    for (int i = 0; i < 12; ++i)
        if (name == Names[i])
            return CLeadID(static_cast<LEAD_SPECIFICATION>(I + i), name);
    if (name.empty())
        return CLeadID(C1, name);
    return CLeadID(CUSTOM_LEAD, name);
}

} // namespace ZEVO::Tolveen
