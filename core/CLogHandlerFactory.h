#pragma once

#include "core/CLogHandler.h"

#include <memory>
#include <string>

namespace ZEVO::Logging {

// Creates one kind of handler by name, so that a host can configure logging
// from settings. Errors of the handler's construction pass on.
class CLogHandlerFactory
{
public:
    virtual ~CLogHandlerFactory() = default;
    virtual std::unique_ptr<CLogHandler> Create(const int& level, const std::string& name,
                                                ZEVO::Core::CPropertyMap* properties) = 0;
    virtual std::unique_ptr<CLogHandler> Create(const int& level, const std::string& name) = 0;
};

// The usual factory: constructs HANDLER with (level, name[, properties]).
template <typename HANDLER>
class CSimpleLogHandlerFactory : public CLogHandlerFactory
{
public:
    std::unique_ptr<CLogHandler> Create(const int& level, const std::string& name,
                                        ZEVO::Core::CPropertyMap* properties) override
    {
        return std::make_unique<HANDLER>(level, name, properties);
    }
    std::unique_ptr<CLogHandler> Create(const int& level, const std::string& name) override
    {
        return std::make_unique<HANDLER>(level, name);
    }
};

} // namespace ZEVO::Logging
