#pragma once

#include "download/CProxy.h"

#include <list>
#include <map>
#include <string>

namespace ZEVO::Download {

// The current user's Internet proxy settings (the registry key
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings,
// which the registry layer answers from http_proxy, https_proxy and no_proxy
// when the registry file holds no such key), read once by the constructor.
class CWin32ProxyInfo
{
public:
    // Throws std::runtime_error "Empty protocol name", "Empty proxy hostname" or
    // the conversion error's text for a malformed ProxyServer entry. Values that
    // cannot be read leave the object without a proxy.
    CWin32ProxyInfo();
    CWin32ProxyInfo(const CWin32ProxyInfo&) = default;
    CWin32ProxyInfo& operator=(const CWin32ProxyInfo&) = default;
    ~CWin32ProxyInfo() = default;

    bool IsProxyEnabled() const { return m_enabled; }
    // The ProxyOverride value as read, and its ";"-separated entries.
    const std::string& GetProxyOverrideString() const { return m_overrideText; }
    const std::list<std::string>& GetProxyOverrideList() const { return m_overrideList; }

    // The proxy of one of "http", "https", "ftp", "gopher", "socks" (exact
    // letter case). Throws std::runtime_error "Protocol %s not supported! ..."
    // or "Proxy not defined for protocol %s.".
    const CProxy& GetProxy(const std::string& protocol) const;

private:
    void ReadServerEntries();

    std::list<std::string> m_overrideList;
    std::string m_overrideText;
    std::list<std::string> m_serverEntries;
    std::map<std::string, CProxy> m_proxies;
    std::list<std::string> m_supportedProtocols;
    bool m_enabled = false;
};

} // namespace ZEVO::Download
