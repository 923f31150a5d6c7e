#pragma once

#include "core/CObject.h"
#include "lib-mostrel/CModule.h"

namespace ZEVO::Framework {

// A plain module delivered by a module library (CCommunicationManager::LoadDllModule).
class CDllModule : public ZEVO::Core::CObject, public CModule
{
public:
    explicit CDllModule(const char* name);
    ~CDllModule() override;
};

} // namespace ZEVO::Framework
