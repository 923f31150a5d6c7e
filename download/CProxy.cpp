#include "download/CProxy.h"

namespace ZEVO::Download {

CProxy::CProxy(const std::string& host, unsigned int port)
    : m_host(host)
    , m_port(port)
    , m_text(host + ":" + std::to_string(port))
{
}

void CProxy::operator=(const CProxy& other)
{
    m_host = other.m_host;
    m_port = other.m_port;
    m_text = other.m_text;
}

bool CProxy::operator==(const CProxy& other) const
{
    return m_host == other.m_host && m_port == other.m_port;
}

} // namespace ZEVO::Download
