#pragma once

#include "core/CObject.h"

#include <cstddef>
#include <vector>

namespace ZEVO::Framework {

class CCommandModule;

// A module library's container of several command modules. The derived class's constructor
// adds its command modules; null entries are skipped by the main window. It does not own them.
class CMultiCommandModule : public ZEVO::Core::CObject
{
public:
    CMultiCommandModule();
    ~CMultiCommandModule() override;

    void Add(CCommandModule* module) { m_modules.push_back(module); }
    std::size_t GetSize() const { return m_modules.size(); }
    CCommandModule* GetAt(std::size_t index) const { return m_modules.at(index); }

private:
    std::vector<CCommandModule*> m_modules;
};

} // namespace ZEVO::Framework
