#pragma once

#include "ecgmodel/CLeadID.h"

#include <string>

namespace ZEVO::InputPlugins {

// The lead of a vendor file's lead name: I, II, III, aVR, aVL, aVF and V1 to V6 by their exact
// names (letter case counts); any other name is a custom lead labelled with it, so that unknown
// leads (Holter channels "1", "2", "3", a lower-case "v4") stay apart; an empty name is the lead C1.
CLeadID VendorLead(const std::string& name);

} // namespace ZEVO::InputPlugins
