#pragma once

#include "core/CLogHandlerFactory.h"

#include <string>

namespace ZEVO::Logging {

// Writes each record as five lines to the debug sink (ZEVO::Core::OutputDebugText).
class CDebuggerLogHandler : public CLogHandler
{
public:
    using Factory = CSimpleLogHandlerFactory<CDebuggerLogHandler>;

    CDebuggerLogHandler(const int& level, const std::string& name);
    CDebuggerLogHandler(const int& level, const std::string& name, ZEVO::Core::CPropertyMap* properties);

    void Publish(CLogRecord& record) override;

private:
    std::string m_name;
};

} // namespace ZEVO::Logging
