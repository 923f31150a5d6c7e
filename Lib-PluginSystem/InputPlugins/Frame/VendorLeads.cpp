/*
 * Finds a lead by its name's position in a table, with fallbacks for other names.
 */
#include "Lib-PluginSystem/InputPlugins/Frame/VendorLeads.h"

namespace ZEVO::InputPlugins {

CLeadID VendorLead(const std::string& name)
{
    using namespace LeadSpecification;
    static const char* const Names[] = {"I", "II", "III", "aVR", "aVL", "aVF",
                                        "V1", "V2", "V3", "V4", "V5", "V6"};
    // Names must keep the enumeration's order: "aVF" at index 5 becomes I + 5.
    for (int i = 0; i < 12; ++i)
        if (name == Names[i])
            return CLeadID(static_cast<LEAD_SPECIFICATION>(I + i), name);
    if (name.empty())
        return CLeadID(C1, name);
    return CLeadID(CUSTOM_LEAD, name);
}

} // namespace ZEVO::InputPlugins
