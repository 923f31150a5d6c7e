#pragma once

#include "lib-mostrel/CCommand.h"
#include "lib-mostrel/CModule.h"

namespace ZEVO::Framework {

// A module that contributes one command. A module library's object reaches the framework
// through its CCommand base (its CObject part).
class CCommandModule : public CModule, public CCommand
{
public:
    explicit CCommandModule(const char* name);
    CCommandModule(const CCommandModule&) = default;
    CCommandModule& operator=(const CCommandModule&) = default;
    ~CCommandModule() override;

    // Both bases have one; the module's bus name and the command's name are the same text,
    // but the module name is cut to CModule::MaxNameLength.
    using CModule::Name;
};

} // namespace ZEVO::Framework
