#pragma once

#include "core/CPropertyMap.h"

#include <functional>
#include <string>
#include <vector>

namespace ZEVO::Download {

// Fetches one URL into one local file through the transfer program curl,
// started as a child process (an argument vector, never a shell) and waited
// for on the caller's thread. The user's proxy settings reach the child
// through its environment only; credentials reach it through a private
// configuration file, never through its command line. One call starts one
// child; two downloads must not run at the same time on one object.
class CDownload
{
public:
    // (done, total, user pointer): progress lines of the transfer program.
    using ProgressCallback = std::function<void(unsigned long, unsigned long, void*)>;

    CDownload();
    CDownload(const CDownload&) = default;
    CDownload& operator=(const CDownload&) = default;
    ~CDownload() = default;

    void SetCurlPath(const std::string& path);
    void SetURLFile(const std::string& url);
    void SetLocalFile(const std::string& path);
    // Seconds the whole transfer may take.
    void SetTimeout(int seconds);
    void SetUser(const std::string& user);
    void SetPass(const std::string& password);
    // host:port
    void SetProxyNamePort(const std::string& proxy);
    void SetProxyUser(const std::string& user);
    void SetProxyPass(const std::string& password);
    void SetCallback(ProgressCallback callback, void* user);

    // Non-empty arguments (and a time-out other than -1) replace the stored
    // settings. Answers -1 when the transfer program is missing or unreadable,
    // -2 without a local file name, -3 without a URL or with one whose typed
    // password would end its host early (UrlHasUnencodedDelimiters), -4 when
    // the child cannot be started, otherwise the transfer program's exit code
    // (0: success).
    int DownloadFile(const std::string& remote, const std::string& local, int timeout = -1);

    const std::string& GetLastError() const { return m_lastError; }
    // The message of the last exit code, or "Curl returned the following code: <n>".
    std::string GetCurlError() const;
    unsigned int GetMaxErrorIndex() const { return static_cast<unsigned int>(m_errorMessages.size()); }

private:
    Core::CPropertyMap m_properties;
    std::string m_lastError;
    unsigned long m_lastExitCode = 0;
    void* m_user = nullptr;
    std::vector<std::string> m_errorMessages;
    ProgressCallback m_callback;
};

} // namespace ZEVO::Download
