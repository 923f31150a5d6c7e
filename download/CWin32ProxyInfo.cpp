#include "download/CWin32ProxyInfo.h"

#include "core/CKeyReader.h"

#include <boost/format.hpp>
#include <boost/lexical_cast.hpp>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace ZEVO::Download {

namespace {

const char* const INTERNET_SETTINGS = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The pieces of text between any of the separators; empty pieces are dropped.
std::vector<std::string> SplitDroppingEmpty(const std::string& text, const char* separators)
{
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    while (start <= text.size()) {
        const auto end = text.find_first_of(separators, start);
        const std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty())
            pieces.push_back(piece);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return pieces;
}

std::string PieceOrEmpty(const std::vector<std::string>& pieces, std::size_t index)
{
    return index < pieces.size() ? pieces[index] : std::string();
}

// Throws boost::bad_lexical_cast (a std::bad_cast) for text that is no number.
unsigned int ToPort(const std::string& text)
{
    return boost::lexical_cast<unsigned int>(text);
}

} // namespace

CWin32ProxyInfo::CWin32ProxyInfo()
    : m_supportedProtocols{"http", "https", "ftp", "gopher", "socks"}
{
    const Core::CKeyReader key(Core::HKEY_CURRENT_USER, INTERNET_SETTINGS, 1024);
    unsigned long type = 0;
    try {
        const std::string enable = key.QueryValue("ProxyEnable", type);
        m_enabled = !enable.empty() && enable[0] == 1;
    } catch (const std::exception&) {
        m_enabled = false;
    }
    if (!m_enabled)
        return;

    std::string server;
    try {
        server = key.QueryValue("ProxyServer", type);
        m_overrideText = key.QueryValue("ProxyOverride", type);
    } catch (const std::exception&) {
        // Enabled, but without a complete setting: no proxy at all.
        m_overrideText.clear();
        return;
    }
    for (const auto& entry : SplitDroppingEmpty(m_overrideText, ";"))
        m_overrideList.push_back(entry);
    for (const auto& entry : SplitDroppingEmpty(server, ";"))
        m_serverEntries.push_back(entry);
    try {
        ReadServerEntries();
    } catch (const boost::bad_lexical_cast& error) {
        throw std::runtime_error(error.what());
    }
}

void CWin32ProxyInfo::ReadServerEntries()
{
    for (const auto& entry : m_serverEntries) {
        const auto pieces = SplitDroppingEmpty(entry, "=:");
        if (entry.find('=') == std::string::npos) {
            // host:port serves every protocol that has no proxy of its own yet.
            const std::string host = PieceOrEmpty(pieces, 0);
            if (host.empty()) {
                m_enabled = false;
                return;
            }
            const unsigned int port = ToPort(PieceOrEmpty(pieces, 1));
            for (const auto& protocol : {"http", "https", "ftp", "gopher", "socks"})
                m_proxies.emplace(protocol, CProxy(host, port));
            return;
        }
        const std::string protocol = PieceOrEmpty(pieces, 0);
        if (protocol.empty())
            throw std::runtime_error("Empty protocol name");
        const std::string host = PieceOrEmpty(pieces, 1);
        if (host.empty())
            throw std::runtime_error("Empty proxy hostname");
        const unsigned int port = ToPort(PieceOrEmpty(pieces, 2));
        // The first entry of a protocol wins.
        m_proxies.emplace(protocol, CProxy(host, port));
    }
}

const CProxy& CWin32ProxyInfo::GetProxy(const std::string& protocol) const
{
    if (std::find(m_supportedProtocols.begin(), m_supportedProtocols.end(), protocol) == m_supportedProtocols.end())
        throw std::runtime_error(
            (boost::format("Protocol %s not supported! Supported protocols are: http, https, ftp, gopher, socks.") %
             protocol)
                .str());
    const auto found = m_proxies.find(protocol);
    if (found == m_proxies.end())
        throw std::runtime_error((boost::format("Proxy not defined for protocol %s.") % protocol).str());
    return found->second;
}

} // namespace ZEVO::Download
