#pragma once

#include "core/Registry.h"

#include <string>

namespace ZEVO::Core {

// Reads the values of one registry key. The key
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings
// is answered from the proxy environment (http_proxy, https_proxy or
// HTTPS_PROXY, no_proxy or NO_PROXY) while the registry holds no such key:
//   ProxyEnable   REG_DWORD 1 when a proxy is set, else 0
//   ProxyServer   REG_SZ    "http=host:port;https=host:port" (the proxies set;
//                           no user name or password; port 1080 when none is given)
//   ProxyOverride REG_SZ    the no_proxy entries joined with ";"
class CKeyReader
{
public:
    // maxLength is kept for the callers' sake: values of every length are answered.
    CKeyReader(RegistryRoot root, const std::string& subKey, int maxLength = 1024);
    virtual ~CKeyReader() = default;

    bool KeyExists() const;

    // The value's data (text for REG_SZ, four bytes for REG_DWORD) and its
    // type. Reads the registry at each call. Throws std::runtime_error
    // "Registry key <key> does not exist" or "Registry value <name> does not
    // exist in <key>".
    std::string QueryValue(const std::string& name, unsigned long& type) const;

private:
    std::string m_key;
};

} // namespace ZEVO::Core
