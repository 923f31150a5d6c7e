#pragma once

#include <string>

namespace ZEVO::Download {

// One proxy server: host and port, and the "host:port" text handed to the
// transfer program.
class CProxy
{
public:
    CProxy(const std::string& host, unsigned int port);
    CProxy(const CProxy& other) = default;
    ~CProxy() = default;
    void operator=(const CProxy& other);

    const std::string& Host() const { return m_host; }
    unsigned int Port() const { return m_port; }
    operator const std::string&() const { return m_text; }
    // Equal host and port; the text follows from both.
    bool operator==(const CProxy& other) const;

private:
    std::string m_host;
    unsigned int m_port;
    std::string m_text;
};

} // namespace ZEVO::Download
