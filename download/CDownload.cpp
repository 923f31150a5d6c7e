#include "download/CDownload.h"

#include "download/CWin32ProxyInfo.h"
#include "download/DownloadText.h"

#include "core/CChildProcess.h"
#include "core/DebugTrace.h"
#include "core/FileSystem.h"
#include "core/Folders.h"
#include "core/TempFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace ZEVO::Download {

namespace {

// The exit codes of the transfer program, indexed by the code.
const char* const EXIT_CODE_MESSAGES[] = {
    "All fine. Proceed as usual.",
    "Unsupported protocol. This build of curl has no support for this protocol.",
    "Failed to initialize.",
    "URL malformat. The syntax was not correct.",
    "URL user malformatted. The user-part of the URL syntax was not correct.",
    "Couldn't resolve proxy. The given proxy host could not be resolved.",
    "Couldn't resolve host. The given remote host was not resolved.",
    "Failed to connect to host.",
    "FTP weird server reply. The server sent data curl couldn't parse.",
    "FTP access denied. The server denied login or denied access to the particular resource or directory you "
    "wanted to reach. Most often you tried to change to a directory that doesn't exist on the server.",
    "FTP user/password incorrect. Either one or both were not accepted by the server.",
    "FTP weird PASS reply. Curl couldn't parse the reply sent to the PASS request.",
    "FTP weird USER reply. Curl couldn't parse the reply sent to the USER request.",
    "FTP weird PASV reply, Curl couldn't parse the reply sent to the PASV request.",
    "FTP weird 227 format. Curl couldn't parse the 227-line the server sent.",
    "FTP can't get host. Couldn't resolve the host IP we got in the 227-line.",
    "FTP can't reconnect. Couldn't connect to the host we got in the 227-line.",
    "FTP couldn't set binary. Couldn't change transfer method to binary.",
    "Partial file. Only a part of the file was transferred.",
    "FTP couldn't download/access the given file, the RETR (or similar) command failed.",
    "FTP write error. The transfer was reported bad by the server.",
    "FTP quote error. A quote command returned error from the server.",
    "HTTP page not retrieved. The requested url was not found or returned another error with the HTTP error code "
    "being 400 or above. This return code only appears if -f/--fail is used.",
    "Write error. Curl couldn't write data to a local filesystem or similar.",
    "Malformed user. User name badly specified.",
    "FTP couldn't STOR file. The server denied the STOR operation, used for FTP uploading.",
    "Read error. Various reading problems.",
    "Out of memory. A memory allocation request failed.",
    "Operation timeout. The specified time-out period was reached according to the conditions.",
    "FTP couldn't set ASCII. The server returned an unknown reply.",
    "FTP PORT failed. The PORT command failed. Not all FTP servers support the PORT command, try doing a transfer "
    "using PASV instead!",
    "FTP couldn't use REST. The REST command failed. This command is used for resumed FTP transfers.",
    "FTP couldn't use SIZE. The SIZE command failed. The command is an extension to the original FTP spec RFC 959.",
    "HTTP range error. The range \"command\" didn't work.",
    "HTTP post error. Internal post-request generation error.",
    "SSL connect error. The SSL handshaking failed.",
    "FTP bad download resume. Couldn't continue an earlier aborted download.",
    "FILE couldn't read file. Failed to open the file. Permissions?",
    "LDAP cannot bind. LDAP bind operation failed.",
    "LDAP search failed.",
    "Library not found. The LDAP library was not found.",
    "Function not found. A required LDAP function was not found.",
    "Aborted by callback. An application told curl to abort the operation.",
    "Internal error. A function was called with a bad parameter.",
    "Internal error. A function was called in a bad order.",
    "Interface error. A specified outgoing interface could not be used.",
    "Bad password entered. An error was signaled when the password was entered.",
    "Too many redirects. When following redirects, curl hit the maximum amount.",
    "Unknown TELNET option specified.",
    "Malformed telnet option.",
    "*******NOT USED**********",
    "The remote peer's SSL certificate wasn't ok.",
    "The server didn't reply anything, which here is considered an error.",
    "SSL crypto engine not found.",
    "Cannot set SSL crypto engine as default.",
    "Failed sending network data.",
    "Failure in receiving network data.",
    "Share is in use (internal error).",
    "Problem with the local certificate.",
    "Couldn't use specified SSL cipher.",
    "Problem with the CA cert (path? permission?).",
    "Unrecognized transfer encoding.",
    "Invalid LDAP URL.",
    "Maximum file size exceeded.",
};

// The schemes the transfer program may fetch, also where a server redirects it: never file://
// or any other.
const char* const ALLOWED_PROTOCOLS = "=http,https,ftp,ftps";

// Debian's transfer program, used when none lies beside this library.
const char* const SYSTEM_CURL = "/usr/bin/curl";

std::string DefaultCurlPath()
{
    std::string folder;
    try {
        Core::GetModuleDirOfAddress(reinterpret_cast<const void*>(&DefaultCurlPath), folder);
    } catch (const std::exception&) {
        return SYSTEM_CURL;
    }
    const std::string beside = folder + "/curl";
    std::error_code error;
    return std::filesystem::exists(beside, error) ? beside : std::string(SYSTEM_CURL);
}

// A setting that is missing or of another type counts as not set.
template <typename T>
bool Lookup(const Core::CPropertyMap& properties, const char* name, T& value, std::string* failure = nullptr)
{
    try {
        value = properties.GetProperty<T>(name);
        return true;
    } catch (const std::runtime_error& error) {
        if (failure)
            *failure = error.what();
        return false;
    }
}

// A private file (mode 0600) of the transfer program's options that must not
// show in a process list; removed again when the download ends.
class CSecretOptions
{
public:
    CSecretOptions() = default;
    CSecretOptions(const CSecretOptions&) = delete;
    CSecretOptions& operator=(const CSecretOptions&) = delete;
    ~CSecretOptions()
    {
        if (!m_path.empty())
            std::remove(m_path.c_str());
    }

    void Add(const std::string& option, const std::string& value) { m_lines += option + " = " + QuoteConfigValue(value) + "\n"; }
    bool Empty() const { return m_lines.empty(); }

    // Writes the file and answers its path. Throws std::runtime_error.
    const std::string& Write()
    {
        m_path = Core::CreateTempFile("ZEVcurl", ".cfg");
        std::ofstream file(m_path, std::ios::binary | std::ios::trunc);
        file << m_lines;
        file.close();
        if (!file)
            throw std::runtime_error("Cannot write the transfer options to " + m_path);
        return m_path;
    }

private:
    std::string m_lines;
    std::string m_path;
};

} // namespace

CDownload::CDownload()
    : m_errorMessages(std::begin(EXIT_CODE_MESSAGES), std::end(EXIT_CODE_MESSAGES))
{
}

void CDownload::SetCurlPath(const std::string& path) { m_properties.SetProperty("curl", path); }
void CDownload::SetURLFile(const std::string& url) { m_properties.SetProperty("remote", url); }
void CDownload::SetLocalFile(const std::string& path) { m_properties.SetProperty("local", path); }
void CDownload::SetTimeout(int seconds) { m_properties.SetProperty("timeout", seconds); }
void CDownload::SetUser(const std::string& user) { m_properties.SetProperty("username", user); }
void CDownload::SetPass(const std::string& password) { m_properties.SetProperty("password", password); }
void CDownload::SetProxyNamePort(const std::string& proxy) { m_properties.SetProperty("proxyname", proxy); }
void CDownload::SetProxyUser(const std::string& user) { m_properties.SetProperty("proxyuser", user); }
void CDownload::SetProxyPass(const std::string& password) { m_properties.SetProperty("proxypass", password); }

void CDownload::SetCallback(ProgressCallback callback, void* user)
{
    m_callback = std::move(callback);
    m_user = user;
}

std::string CDownload::GetCurlError() const
{
    if (m_lastExitCode < m_errorMessages.size())
        return m_errorMessages[m_lastExitCode];
    return "Curl returned the following code: " + std::to_string(m_lastExitCode);
}

int CDownload::DownloadFile(const std::string& remote, const std::string& local, int timeout)
{
    if (!remote.empty())
        SetURLFile(remote);
    if (!local.empty())
        SetLocalFile(local);
    if (timeout != -1)
        SetTimeout(timeout);

    std::string program;
    if (!Lookup(m_properties, "curl", program))
        program = DefaultCurlPath();
    // A bare name means the file in the current folder, as checked here, not one found in PATH.
    if (program.find('/') == std::string::npos)
        program = "./" + program;
    if (!ZEVO::Core::IsReadableFile(program)) {
        m_lastError = "curl.exe file not found or the user has no permission to open it!\r\n\"" + program + "\"";
        return -1;
    }

    std::vector<std::string> arguments{program, "-q", "-v", "-#", "--retry", "3", "-g", "-f", "--disable-epsv"};
    CCommandLineText shown(program);
    shown.AddSwitches("-q -v -# --retry 3 -g -f --disable-epsv");
    int seconds = 0;
    if (Lookup(m_properties, "timeout", seconds)) {
        arguments.insert(arguments.end(), {"--max-time", std::to_string(seconds)});
        shown.AddSwitches("--max-time " + std::to_string(seconds));
    }

    // Proxies for the child's environment; a broken setting costs only the proxies. Without
    // proxies switched on, none is looked for and none is missing.
    std::vector<std::pair<std::string, std::string>> environment;
    try {
        const CWin32ProxyInfo proxies;
        if (proxies.IsProxyEnabled()) {
            for (const auto& [protocol, variable] : {std::pair{"ftp", "FTP_PROXY"}, std::pair{"http", "http_proxy"},
                                                     std::pair{"https", "HTTPS_PROXY"}}) {
                const std::string& proxy = proxies.GetProxy(protocol);
                environment.emplace_back(variable, proxy);
            }
            if (!proxies.GetProxyOverrideString().empty())
                environment.emplace_back("NO_PROXY", NoProxyList(proxies.GetProxyOverrideString()));
        }
    } catch (const std::exception& error) {
        m_lastError = std::string("Problem detecting proxy setting from IE!\n") + error.what();
    }

    std::string proxyName;
    if (Lookup(m_properties, "proxyname", proxyName)) {
        arguments.insert(arguments.end(), {"-x", proxyName});
        shown.AddValue("-x", proxyName);
    }
    CSecretOptions secrets;
    std::string user;
    std::string password;
    if (Lookup(m_properties, "proxyuser", user) && Lookup(m_properties, "proxypass", password)) {
        secrets.Add("proxy-user", user + ":" + password);
        shown.AddValue("-U", user + ":" + PASSWORD_MASK);
    }
    if (Lookup(m_properties, "username", user) && Lookup(m_properties, "password", password)) {
        secrets.Add("user", user + ":" + password);
        shown.AddValue("-u", user + ":" + PASSWORD_MASK);
    }

    std::string localFile;
    std::string failure;
    if (!Lookup(m_properties, "local", localFile, &failure)) {
        m_lastError = "Invalid value for output file name!\n" + failure;
        return -2;
    }
    std::string url;
    if (!Lookup(m_properties, "remote", url, &failure)) {
        m_lastError = "Invalid value for input file name!\n" + failure;
        return -3;
    }
    // Shown, kept and fetched, a URL names one host: one whose typed password would end its host
    // early is not fetched from another host than the one meant.
    if (UrlHasUnencodedDelimiters(url)) {
        m_lastError = std::string("Invalid value for input file name!\n") + UNENCODED_DELIMITERS_TEXT;
        return -3;
    }
    // A redirect is followed (an answer of 3xx is never the file), within the allowed schemes.
    arguments.insert(arguments.end(),
                     {"-o", localFile, "--proto", ALLOWED_PROTOCOLS, "-L", "--proto-redir", ALLOWED_PROTOCOLS});
    shown.AddValue("-o", localFile);
    shown.AddSwitches(std::string("--proto ") + ALLOWED_PROTOCOLS + " -L --proto-redir " + ALLOWED_PROTOCOLS);
    // "--url" keeps a URL that begins with "-" from being read as an option; a
    // URL that carries a password goes through the private file instead.
    if (UrlHasPassword(url))
        secrets.Add("url", UrlForTransfer(url));
    else
        arguments.insert(arguments.end(), {"--url", url});
    shown.AddValue("--url", MaskUrlPassword(url));
    const std::string commandLine = shown.Text();
    Core::OutputDebugText(commandLine + "\n");

    try {
        if (!secrets.Empty()) {
            const std::string& path = secrets.Write();
            // After "-q", which must stay first.
            arguments.insert(arguments.begin() + 2, {"-K", path});
        }
        Core::CChildProcess child(arguments);
        for (const auto& [name, value] : environment)
            child.SetEnvironmentVariable(name, value);
        try {
            child.Start();
        } catch (const std::exception& error) {
            m_lastError = std::string(error.what()) + "\r\n" + commandLine;
            return -4;
        }

        CProgressParser progress(m_callback, m_user);
        std::size_t outputRead = 0;
        std::size_t errorRead = 0;
        for (bool ended = false; !ended;) {
            // Both pipes are drained inside Wait; the parsing follows what has arrived.
            ended = child.Wait(100);
            const std::string& output = child.StandardOutput();
            progress.ParseOutput(output.data() + outputRead, output.size() - outputRead);
            outputRead = output.size();
            const std::string& error = child.StandardError();
            progress.ParseProgressBar(error.data() + errorRead, error.size() - errorRead);
            errorRead = error.size();
        }

        m_lastExitCode = static_cast<unsigned long>(child.ExitCode());
        if (m_lastExitCode != 0) {
            m_lastError += commandLine + "\r\n\r\n" + WithoutCredentials(progress.Unparsed(), url) + "\r\n\r\n" +
                           WithoutCredentials(child.StandardError(), url);
        }
        return static_cast<int>(m_lastExitCode);
    } catch (const std::exception& error) {
        m_lastError = std::string(error.what()) + "\r\n" + commandLine;
        return -4;
    }
}

} // namespace ZEVO::Download
