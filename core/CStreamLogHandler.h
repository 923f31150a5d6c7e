#pragma once

#include "core/CLogHandlerFactory.h"

#include <ostream>
#include <string>

namespace ZEVO::Logging {

// Writes each record's text form to standard output (a name holding "out" or
// "OUT") or standard error (else a name holding "err" or "ERR"), unflushed.
class CStreamLogHandler : public CLogHandler
{
public:
    using Factory = CSimpleLogHandlerFactory<CStreamLogHandler>;

    // Throws LogCreationError "Output stream <name> is not valid" for any other name.
    CStreamLogHandler(const int& level, const std::string& name);
    CStreamLogHandler(const int& level, const std::string& name, ZEVO::Core::CPropertyMap* properties);

    void Publish(CLogRecord& record) override;

    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
    std::ostream* m_stream = nullptr;
};

} // namespace ZEVO::Logging
