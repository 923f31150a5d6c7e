#include "core/CKeyReader.h"

#include "core/RegistryFile_p.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace ZEVO::Core {

namespace {

const char* const INTERNET_SETTINGS = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::string FirstSetVariable(std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const char* value = std::getenv(name); value && *value)
            return value;
    return std::string();
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "scheme://user:password@host:port/path" or "host:port" -> "host:port";
// empty when no host is given.
std::string ProxyHostAndPort(const std::string& url)
{
    std::string rest = Trim(url);
    if (const auto scheme = rest.find("://"); scheme != std::string::npos)
        rest.erase(0, scheme + 3);
    rest = rest.substr(0, rest.find('/'));
    if (const auto at = rest.rfind('@'); at != std::string::npos)
        rest.erase(0, at + 1);
    const auto colon = rest.rfind(':');
    const std::string host = rest.substr(0, colon);
    std::string port = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
    if (host.empty())
        return std::string();
    // The transfer program's own default proxy port.
    if (port.empty())
        port = "1080";
    return host + ":" + port;
}

RegistryFile::Values InternetSettingsFromEnvironment()
{
    std::string server;
    const std::pair<const char*, std::string> proxies[] = {
        {"http", ProxyHostAndPort(FirstSetVariable({"http_proxy"}))},
        {"https", ProxyHostAndPort(FirstSetVariable({"https_proxy", "HTTPS_PROXY"}))},
    };
    for (const auto& [protocol, proxy] : proxies) {
        if (proxy.empty())
            continue;
        server += (server.empty() ? "" : ";") + std::string(protocol) + "=" + proxy;
    }
    std::string override;
    std::string noProxy = FirstSetVariable({"no_proxy", "NO_PROXY"});
    size_t start = 0;
    while (start <= noProxy.size()) {
        const auto comma = noProxy.find(',', start);
        const std::string entry = Trim(noProxy.substr(start, comma - start));
        if (!entry.empty())
            override += (override.empty() ? "" : ";") + entry;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    const std::string enabled(server.empty() ? std::string(4, '\0') : std::string("\x01\0\0\0", 4));
    RegistryFile::Values values;
    values["ProxyEnable"] = {REG_DWORD, enabled};
    values["ProxyServer"] = {REG_SZ, server};
    values["ProxyOverride"] = {REG_SZ, override};
    return values;
}

std::optional<RegistryFile::Values> FindKey(const std::string& key)
{
    RegistryFile::Keys keys = RegistryFile::Load();
    if (auto found = keys.find(key); found != keys.end())
        return found->second;
    if (!RegistryFile::NoCaseLess()(key, INTERNET_SETTINGS) && !RegistryFile::NoCaseLess()(INTERNET_SETTINGS, key))
        return InternetSettingsFromEnvironment();
    return std::nullopt;
}

} // namespace

CKeyReader::CKeyReader(RegistryRoot root, const std::string& subKey, int)
    : m_key(RegistryFile::KeyName(root, subKey))
{
}

bool CKeyReader::KeyExists() const
{
    return FindKey(m_key).has_value();
}

std::string CKeyReader::QueryValue(const std::string& name, unsigned long& type) const
{
    const auto values = FindKey(m_key);
    if (!values)
        throw std::runtime_error("Registry key " + m_key + " does not exist");
    const auto found = values->find(name);
    if (found == values->end())
        throw std::runtime_error("Registry value " + name + " does not exist in " + m_key);
    type = found->second.type;
    std::string data = found->second.data;
    if (type == REG_SZ || type == REG_EXPAND_SZ)
        data = data.substr(0, data.find('\0'));
    return data;
}

} // namespace ZEVO::Core
