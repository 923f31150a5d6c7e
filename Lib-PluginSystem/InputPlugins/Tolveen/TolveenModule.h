#pragma once

#include "ecgmodel/CLeadID.h"

#include <string>

namespace ZEVO::Tolveen {

// The INI file applied to every document's header: Tolveen.ini in the folder of the module that
// holds this code (Tolveen.so, or a test program), unless another folder is set.
std::string GetTolveenIniPath();
// Points the reader at another folder; an empty text goes back to the module's own.
void SetTolveenFolder(const std::string& folder);

// Source label of the reader's records.
inline constexpr const char* TolveenReaderSource = ".\\TolveenReader";

// The lead of a CHANNEL or TYPICAL_CYCLE_CHANNEL NAME: I to V6 by their exact names; any other
// name is a custom lead labelled with it, so leads such as the Holter channels "1", "2", "3" stay
// apart; an empty name is the lead C1.
CLeadID TolveenLead(const std::string& name);

} // namespace ZEVO::Tolveen
