#include "download/CDownload.h"

#include "download/DownloadText.h"
#include "download/tests/DownloadTestFixture.h"
#include "download/tests/UrlPasswordCases.h"

#include <filesystem>

using ZEVO::Download::CDownload;

namespace {

const std::vector<std::string> FIXED_SWITCHES{"-q", "-v", "-#", "--retry", "3", "-g", "-f", "--disable-epsv"};
const std::string URL = "http://example.org/ecg.xml";
const char* const NO_FTP_PROXY = "Problem detecting proxy setting from IE!\nProxy not defined for protocol ftp.";
// The switches that keep the transfer to the allowed schemes, redirects included.
const std::vector<std::string> PROTOCOL_OPTIONS{"--proto", "=http,https,ftp,ftps", "-L", "--proto-redir", "=http,https,ftp,ftps"};

std::vector<std::string> Concat(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// What the fake transfer program saw.
struct Record
{
    std::vector<std::string> arguments; // the -K file's path replaced by "<options>"
    std::map<std::string, std::string> environment;
    std::string optionsHeader; // "--options <mode>--" or empty
    std::string options;
};

class DownloadWithFakeCurl : public DownloadEnvironment
{
protected:
    CDownload NewDownload() const
    {
        CDownload download;
        download.SetCurlPath(FAKE_CURL);
        return download;
    }

    std::string Local() const { return m_folder.File("ecg.xml"); }

    bool Recorded() const { return std::filesystem::exists(m_recordPath); }

    Record ReadRecord() const
    {
        Record record;
        std::ifstream in(m_recordPath, std::ios::binary);
        std::string line;
        while (std::getline(in, line) && line != "--environment--")
            record.arguments.push_back(line);
        for (std::size_t i = 1; i < record.arguments.size(); ++i)
            if (record.arguments[i - 1] == "-K")
                record.arguments[i] = "<options>";
        for (int i = 0; i < 4 && std::getline(in, line); ++i)
            record.environment[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        std::getline(in, record.optionsHeader);
        std::stringstream rest;
        rest << in.rdbuf();
        record.options = rest.str();
        return record;
    }

    // Files the download left in the temporary folder besides the record.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
            if (entry.is_regular_file() && entry.path() != m_recordPath)
                names.push_back(entry.path().filename().string());
        return names;
    }

    std::string m_recordPath = m_folder.File("record.txt");
    CScopedEnv m_record{"FAKE_CURL_RECORD", m_recordPath};
};

} // namespace

TEST_F(DownloadWithFakeCurl, PassesTheSettingsAsOneArgumentEachAndSecretsOnlyInAPrivateFile)
{
    const std::string local = Local();
    const std::vector<std::string> target = Concat(Concat({"-o", local}, PROTOCOL_OPTIONS), {"--url", URL});
    struct Case
    {
        const char* name;
        std::function<void(CDownload&)> setup;
        std::string remote;
        int timeout;
        std::vector<std::string> expected;
        std::string options;
    } cases[] = {
        {"plain", [](CDownload&) {}, URL, -1, Concat(FIXED_SWITCHES, target), ""},
        {"time-out and proxy", [](CDownload& d) { d.SetProxyNamePort("proxy.intra:3128"); }, URL, 60,
         Concat(Concat(FIXED_SWITCHES, {"--max-time", "60", "-x", "proxy.intra:3128"}), target), ""},
        {"credentials",
         [](CDownload& d) {
             d.SetUser("anna");
             d.SetPass("s3cr\"et\\ x");
             d.SetProxyUser("px");
             d.SetProxyPass("pp");
         },
         URL, -1, Concat(Concat({"-q", "-K", "<options>"}, {FIXED_SWITCHES.begin() + 1, FIXED_SWITCHES.end()}), target),
         "proxy-user = \"px:pp\"\nuser = \"anna:s3cr\\\"et\\\\ x\"\n"},
        {"user without password", [](CDownload& d) { d.SetUser("anna"); }, URL, -1, Concat(FIXED_SWITCHES, target),
         ""},
        {"settings of earlier calls",
         [local](CDownload& d) {
             d.SetURLFile(URL);
             d.SetLocalFile(local);
             d.SetTimeout(5);
         },
         "", -1, Concat(Concat(FIXED_SWITCHES, {"--max-time", "5"}), target), ""},
        {"URL that looks like an option", [](CDownload&) {}, "-K/etc/passwd", -1,
         Concat(FIXED_SWITCHES, Concat(Concat({"-o", local}, PROTOCOL_OPTIONS), {"--url", "-K/etc/passwd"})), ""},
        {"password in the URL", [](CDownload&) {}, "ftp://anna:pw@ftp.example.org/ecg.xml", -1,
         Concat(Concat({"-q", "-K", "<options>"}, {FIXED_SWITCHES.begin() + 1, FIXED_SWITCHES.end()}),
                Concat({"-o", local}, PROTOCOL_OPTIONS)),
         "url = \"ftp://anna:pw@ftp.example.org/ecg.xml\"\n"},
        {"password holding URL delimiters", [](CDownload&) {}, "http://anna:p@w:x y@example.org/ecg.xml", -1,
         Concat(Concat({"-q", "-K", "<options>"}, {FIXED_SWITCHES.begin() + 1, FIXED_SWITCHES.end()}),
                Concat({"-o", local}, PROTOCOL_OPTIONS)),
         "url = \"http://anna:p%40w%3Ax%20y@example.org/ecg.xml\"\n"},
        // "#", "/" and "?" of a password written percent-encoded: as typed, and not on the command
        // line.
        {"password with encoded delimiters", [](CDownload&) {}, "http://anna:p%23w%2Fx%3Fy@example.org/ecg.xml", -1,
         Concat(Concat({"-q", "-K", "<options>"}, {FIXED_SWITCHES.begin() + 1, FIXED_SWITCHES.end()}),
                Concat({"-o", local}, PROTOCOL_OPTIONS)),
         "url = \"http://anna:p%23w%2Fx%3Fy@example.org/ecg.xml\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(m_recordPath);
        CDownload download = NewDownload();
        c.setup(download);
        ASSERT_EQ(download.DownloadFile(c.remote, c.remote.empty() ? "" : local, c.timeout), 0);
        const Record record = ReadRecord();
        EXPECT_EQ(record.arguments, c.expected);
        EXPECT_EQ(record.options, c.options);
        EXPECT_EQ(record.optionsHeader, c.options.empty() ? "" : "--options 600--");
        EXPECT_TRUE(Leftovers().empty()) << "the options file outlived the download";
    }
}

TEST_F(DownloadWithFakeCurl, ReportsFailuresBeforeAnyChildStarts)
{
    const std::string notExecutable = m_folder.File("curl-text");
    std::ofstream(notExecutable) << "not a program";
    struct Case
    {
        const char* name;
        std::string program;
        std::string remote;
        std::string local;
        int result;
        std::string error; // the start of the last-error text
    } cases[] = {
        {"no program", "/no/such/curl", URL, Local(), -1,
         "curl.exe file not found or the user has no permission to open it!\r\n\"/no/such/curl\""},
        {"neither URL nor local file", FAKE_CURL, "", "", -2,
         "Invalid value for output file name!\nProperty local is not available"},
        {"no URL", FAKE_CURL, "", Local(), -3, "Invalid value for input file name!\nProperty remote is not available"},
        {"program that cannot run", notExecutable, URL, Local(), -4, "Cannot start " + notExecutable + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDownload download;
        download.SetCurlPath(c.program);
        EXPECT_EQ(download.DownloadFile(c.remote, c.local), c.result);
        EXPECT_EQ(download.GetLastError().substr(0, c.error.size()), c.error);
        EXPECT_FALSE(Recorded());
        // No child ran: the exit code of construction stays.
        EXPECT_EQ(download.GetCurlError(), "All fine. Proceed as usual.");
    }
}

TEST_F(DownloadWithFakeCurl, ExplainsEachExitCodeThroughTheTable)
{
    CDownload download = NewDownload();
    EXPECT_EQ(download.GetMaxErrorIndex(), 64u);
    EXPECT_EQ(download.GetCurlError(), "All fine. Proceed as usual.");
    const std::pair<int, std::string> cases[] = {
        {22, "HTTP page not retrieved. The requested url was not found or returned another error with the HTTP error "
             "code being 400 or above. This return code only appears if -f/--fail is used."},
        {33, "HTTP range error. The range \"command\" didn't work."},
        {50, "*******NOT USED**********"},
        {63, "Maximum file size exceeded."},
        {64, "Curl returned the following code: 64"},
        {255, "Curl returned the following code: 255"},
    };
    for (const auto& [code, message] : cases) {
        CScopedEnv exit("FAKE_CURL_EXIT", std::to_string(code));
        EXPECT_EQ(download.DownloadFile(URL, Local()), code);
        EXPECT_EQ(download.GetCurlError(), message) << code;
    }
    // A download that fails before its child starts keeps the last child's code.
    download.SetCurlPath("/no/such/curl");
    EXPECT_EQ(download.DownloadFile(URL, Local()), -1);
    EXPECT_EQ(download.GetCurlError(), "Curl returned the following code: 255");
}

TEST_F(DownloadWithFakeCurl, FailureTextHoldsCommandLineUnparsedOutputAndErrorOutput)
{
    CScopedEnv exit("FAKE_CURL_EXIT", "7");
    CScopedEnv out("FAKE_CURL_STDOUT", "-----START-----\r1/2\rtail");
    CScopedEnv err("FAKE_CURL_STDERR", "curl: (7) Failed to connect\n");
    CDownload download = NewDownload();
    download.SetProxyNamePort("proxy.intra:3128");
    ASSERT_EQ(download.DownloadFile("http://example.org/a \"b\"\\", "/tmp/dir with space\\", 30), 7);
    EXPECT_EQ(download.GetLastError(),
              std::string("\"") + FAKE_CURL +
                  "\" -q -v -# --retry 3 -g -f --disable-epsv --max-time 30 -x \"proxy.intra:3128\""
                  " -o \"/tmp/dir with space\\\\\" --proto =http,https,ftp,ftps -L --proto-redir =http,https,ftp,ftps"
                  " --url \"http://example.org/a \\\"b\\\"\\\\\"\r\n\r\ntail\r\n\r\ncurl: (7) Failed to connect\n");
}

TEST_F(DownloadWithFakeCurl, KeepsEveryCredentialOutOfTheFailureText)
{
    CScopedEnv exit("FAKE_CURL_EXIT", "22");
    CScopedEnv err("FAKE_CURL_STDERR",
                   "* Connected\r\n> GET /ecg.xml HTTP/1.1\r\n> Authorization: Basic YW5uYTpQYTU1d29yZA==\r\n"
                   "> proxy-authorization: Basic cHg6UHIweHlQYXNz\r\n> PASS Pa55word\r\n< HTTP/1.1 404 Not Found\r\n"
                   "curl: (22) The requested URL returned error: 404 for http://bob:UrlSecret@example.org/e.xml\n");
    CDownload download = NewDownload();
    download.SetUser("anna");
    download.SetPass("Pa55word");
    download.SetProxyUser("px");
    download.SetProxyPass("Pr0xyPass");
    ASSERT_EQ(download.DownloadFile("http://bob:UrlSecret@example.org/e.xml", Local()), 22);

    const std::string& error = download.GetLastError();
    for (const char* shown : {"-U \"px:********\" -u \"anna:********\"", "--url \"http://bob:********@example.org/e.xml\"",
                              "> GET /ecg.xml HTTP/1.1\r\n< HTTP/1.1 404 Not Found\r\n",
                              "404 for http://bob:********@example.org/e.xml"})
        EXPECT_NE(error.find(shown), std::string::npos) << shown;
    for (const char* secret : {"Pa55word", "Pr0xyPass", "UrlSecret", "YW5uYTpQYTU1d29yZA", "cHg6UHIweHlQYXNz"}) {
        EXPECT_EQ(error.find(secret), std::string::npos) << secret;
        for (const auto& argument : ReadRecord().arguments)
            EXPECT_EQ(argument.find(secret), std::string::npos) << secret;
    }
}

// A URL's password reaches the transfer program only through the private options file, and the
// failure text (the command line and what the program said, naming the URL as typed or as it was
// given) shows it masked; a URL whose typed password would end its host early starts no transfer
// and its failure text shows nothing of it.
TEST_F(DownloadWithFakeCurl, KeepsATypedUrlPasswordOffTheCommandLineAndOutOfTheFailureText)
{
    CScopedEnv exit("FAKE_CURL_EXIT", "22");
    for (const UrlPasswordCase& c : URL_PASSWORD_CASES) {
        SCOPED_TRACE(c.url);
        std::filesystem::remove(m_recordPath);
        if (!c.transfer) {
            CDownload download = NewDownload();
            ASSERT_EQ(download.DownloadFile(c.url, Local()), -3);
            EXPECT_EQ(download.GetLastError(), std::string("Invalid value for input file name!\n") +
                                                   ZEVO::Download::UNENCODED_DELIMITERS_TEXT);
            EXPECT_FALSE(Recorded());
            EXPECT_TRUE(Leftovers().empty());
            continue;
        }
        CScopedEnv err("FAKE_CURL_STDERR", std::string("curl: (22) The requested URL returned error: 404 for ") +
                                               c.url + "\n* Closing connection to " + c.transfer + "\n");
        CDownload download = NewDownload();
        ASSERT_EQ(download.DownloadFile(c.url, Local()), 22);

        const Record record = ReadRecord();
        EXPECT_EQ(record.arguments,
                  Concat(Concat({"-q", "-K", "<options>"}, {FIXED_SWITCHES.begin() + 1, FIXED_SWITCHES.end()}),
                         Concat({"-o", Local()}, PROTOCOL_OPTIONS)));
        EXPECT_EQ(record.optionsHeader, "--options 600--");
        EXPECT_EQ(record.options, std::string("url = \"") + c.transfer + "\"\n");
        EXPECT_TRUE(Leftovers().empty()) << "the options file outlived the download";

        const std::string& error = download.GetLastError();
        EXPECT_EQ(error.find(c.secret), std::string::npos) << error;
        for (const std::string& shown : {"--url \"" + std::string(c.masked) + "\"",
                                         "404 for " + std::string(c.masked) + "\n",
                                         "connection to " + std::string(c.masked) + "\n"})
            EXPECT_NE(error.find(shown), std::string::npos) << shown << "\nin\n" << error;
    }
    // A URL without a password goes on the command line as typed and shows as typed.
    for (const char* url : URLS_WITHOUT_PASSWORD) {
        SCOPED_TRACE(url);
        std::filesystem::remove(m_recordPath);
        CScopedEnv err("FAKE_CURL_STDERR", std::string("curl: (22) The requested URL returned error: 404 for ") + url);
        CDownload download = NewDownload();
        ASSERT_EQ(download.DownloadFile(url, Local()), 22);
        EXPECT_EQ(ReadRecord().arguments,
                  Concat(Concat(FIXED_SWITCHES, Concat({"-o", Local()}, PROTOCOL_OPTIONS)), {"--url", url}));
        EXPECT_NE(download.GetLastError().find("--url \"" + std::string(url) + "\"\r\n\r\n\r\n\r\ncurl: (22) The "
                                               "requested URL returned error: 404 for " + url),
                  std::string::npos)
            << download.GetLastError();
    }
}

// Whatever the transfer program writes that names a URL with user information (the URL of a
// redirect, its own spelling of the URL, a server's Location) shows with the password masked.
TEST_F(DownloadWithFakeCurl, MasksThePasswordOfEveryUrlTheTransferProgramWrites)
{
    CScopedEnv exit("FAKE_CURL_EXIT", "22");
    const struct
    {
        const char* url;
        const char* written;
        const char* shown;
    } cases[] = {
        {"http://anna:Zq9pw@127.0.0.1:18933/r.xml",
         "* Issue another request to this URL: 'http://anna:Zq9pw@127.0.0.1:18933/g.xml'\r\n"
         "< Location: ftp://bob:Zq9other@[::1]:21/x?a=b@c\r\n* Issue another request to this URL: "
         "'http://an%3ana:Zq9%3ap%40w@127.0.0.1:18933/g.xml'\n",
         "* Issue another request to this URL: 'http://anna:********@127.0.0.1:18933/g.xml'\r\n"
         "< Location: ftp://bob:********@[::1]:21/x?a=b@c\r\n* Issue another request to this URL: "
         "'http://an%3ana:********@127.0.0.1:18933/g.xml'\n"},
        // A password written with a quote, where the URL ends its line.
        {"http://anna@127.0.0.1/r.xml", "Location: https://anna:Zq9'p@example.org\nhttps://x@y:Zq9@z",
         "Location: https://anna:********@example.org\nhttps://x@y:********@z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CScopedEnv err("FAKE_CURL_STDERR", c.written);
        CDownload download = NewDownload();
        ASSERT_EQ(download.DownloadFile(c.url, Local()), 22);
        const std::string& error = download.GetLastError();
        EXPECT_EQ(error.substr(error.size() - std::string(c.shown).size()), c.shown);
        EXPECT_EQ(error.find("Zq9"), std::string::npos) << error;
    }
}

TEST_F(DownloadWithFakeCurl, SetsTheUsersProxiesForTheChildOnly)
{
    SetInternetSettings(true, "proxy.intra:3128", "localhost;*.intra;;<local>");
    CDownload download = NewDownload();
    ASSERT_EQ(download.DownloadFile(URL, Local()), 0);
    EXPECT_EQ(download.GetLastError(), "");
    const std::map<std::string, std::string> expected{{"FTP_PROXY", "proxy.intra:3128"},
                                                      {"HTTPS_PROXY", "proxy.intra:3128"},
                                                      {"NO_PROXY", "localhost,*.intra,<local>"},
                                                      {"http_proxy", "proxy.intra:3128"}};
    EXPECT_EQ(ReadRecord().environment, expected);
    for (const char* name : {"FTP_PROXY", "http_proxy", "HTTPS_PROXY", "NO_PROXY"})
        EXPECT_EQ(std::getenv(name), nullptr) << name;
}

TEST_F(DownloadWithFakeCurl, DownloadsWithoutProxiesWhenTheSettingIsIncompleteOrBroken)
{
    const std::map<std::string, std::string> none{
        {"FTP_PROXY", "(unset)"}, {"HTTPS_PROXY", "(unset)"}, {"NO_PROXY", "(unset)"}, {"http_proxy", "(unset)"}};
    const std::pair<const char*, std::string> cases[] = {
        {"http=a:1", NO_FTP_PROXY},
        {"http=", "Problem detecting proxy setting from IE!\nEmpty proxy hostname"},
        {"http=:80", "Problem detecting proxy setting from IE!\n"
                     "bad lexical cast: source type value could not be interpreted as target"},
    };
    for (const auto& [server, error] : cases) {
        SCOPED_TRACE(server);
        SetInternetSettings(true, server, "x");
        CDownload download = NewDownload();
        EXPECT_EQ(download.DownloadFile(URL, Local()), 0);
        EXPECT_EQ(download.GetLastError(), error);
        EXPECT_EQ(ReadRecord().environment, none);
    }
}

TEST_F(DownloadWithFakeCurl, ReportsProgressLinesBetweenStartAndEnd)
{
    CScopedEnv out("FAKE_CURL_STDOUT", "-----START-----\r\n12/100\r\n100/100\r\n-----END-----\r\n5/5\r\n");
    std::vector<std::pair<unsigned long, unsigned long>> calls;
    int user = 0;
    CDownload download = NewDownload();
    download.SetCallback(
        [&](unsigned long done, unsigned long total, void* pointer) {
            EXPECT_EQ(pointer, &user);
            calls.emplace_back(done, total);
        },
        &user);
    ASSERT_EQ(download.DownloadFile(URL, Local()), 0);
    const std::vector<std::pair<unsigned long, unsigned long>> expected{{12, 100}, {100, 100}};
    EXPECT_EQ(calls, expected);
}

TEST_F(DownloadWithFakeCurl, ReportsTheTransferProgramsOwnProgressBar)
{
    CScopedEnv err("FAKE_CURL_STDERR", "* Trying 127.0.0.1:80...\n< X-Note: 50%\r\n\r"
                                       "                                            0.0%\r"
                                       "#######                                    20.4%\r"
                                       "##############                             42.5%\r"
                                       "##############                             42.9%\r"
                                       "########################################## 100.0%\n");
    std::vector<std::pair<unsigned long, unsigned long>> calls;
    CDownload download = NewDownload();
    download.SetCallback([&](unsigned long done, unsigned long total, void*) { calls.emplace_back(done, total); },
                         nullptr);
    ASSERT_EQ(download.DownloadFile(URL, Local()), 0);
    const std::vector<std::pair<unsigned long, unsigned long>> expected{{0, 100}, {20, 100}, {42, 100}, {100, 100}};
    EXPECT_EQ(calls, expected);
}

TEST_F(DownloadWithFakeCurl, FinishesWhileTheChildFloodsItsErrorOutput)
{
    CScopedEnv flood("FAKE_CURL_FLOOD", std::to_string(16 << 20));
    CScopedEnv out("FAKE_CURL_STDOUT", "-----START-----\r1/1\r-----END-----\r");
    CDownload download = NewDownload();
    EXPECT_EQ(download.DownloadFile(URL, Local()), 0);
}

TEST(DownloadText, MasksThePasswordUpToTheLastAtBeforeTheHost)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ftp://anna:pw@ftp.example.org/ecg.xml", "ftp://anna:********@ftp.example.org/ecg.xml"},
        // Passwords typed as they are, with the URL's own delimiters in them.
        {"http://anna:p#w/x?y@example.org/ecg.xml", "http://anna:********@example.org/ecg.xml"},
        {"http://anna:p@ss@example.org/a@b?c=d@e", "http://anna:********@example.org/a@b?c=d@e"},
        {"https://anna:@example.org/", "https://anna:********@example.org/"},
        // No password: a user alone, or an "@" only after the host.
        {"http://anna@example.org/ecg.xml", "http://anna@example.org/ecg.xml"},
        {"http://example.org/a@b?c=d", "http://example.org/a@b?c=d"},
        {"http://example.org/ecg.xml", "http://example.org/ecg.xml"},
    };
    for (const auto& [url, masked] : cases) {
        EXPECT_EQ(ZEVO::Download::MaskUrlPassword(url), masked);
        EXPECT_EQ(ZEVO::Download::UrlHasPassword(url) || ZEVO::Download::UrlHasUnencodedDelimiters(url),
                  std::string(url) != masked)
            << url;
    }
}

// What is kept of a URL (never its password) and what the transfer program reads (the user
// information percent-encoded where it holds the URL's delimiters; a "%" typed stays).
TEST(DownloadText, KeepsNoPasswordAndEncodesTheTypedUserInformation)
{
    struct Case
    {
        const char* url;
        const char* kept;
        const char* encoded;
    } cases[] = {
        {"ftp://anna:pw@ftp.example.org/ecg.xml", "ftp://anna@ftp.example.org/ecg.xml",
         "ftp://anna:pw@ftp.example.org/ecg.xml"},
        // "#", "?" and "/" typed into a password end the authority.
        {"http://anna:p#w/x?y@example.org/ecg.xml", "", "http://anna:p#w/x?y@example.org/ecg.xml"},
        {"http://anna:p%23w%2Fx%3Fy@example.org/ecg.xml", "http://anna@example.org/ecg.xml",
         "http://anna:p%23w%2Fx%3Fy@example.org/ecg.xml"},
        {"http://an na:p@ss:w@example.org/a@b?c=d@e", "http://an na@example.org/a@b?c=d@e",
         "http://an%20na:p%40ss%3Aw@example.org/a@b?c=d@e"},
        {"http://anna:p%23w@example.org/", "http://anna@example.org/", "http://anna:p%23w@example.org/"},
        {"https://anna:@example.org/", "https://anna@example.org/", "https://anna:@example.org/"},
        {"http://anna@example.org/ecg.xml", "http://anna@example.org/ecg.xml", "http://anna@example.org/ecg.xml"},
        {"http://example.org/a@b?c=d", "http://example.org/a@b?c=d", "http://example.org/a@b?c=d"},
        {"http://[::1]:8080/f.xml", "http://[::1]:8080/f.xml", "http://[::1]:8080/f.xml"},
        {"http://anna:pw@[::1]:8080/f@x", "http://anna@[::1]:8080/f@x", "http://anna:pw@[::1]:8080/f@x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZEVO::Download::WithoutUrlPassword(c.url), c.kept);
        EXPECT_EQ(ZEVO::Download::UrlForTransfer(c.url), c.encoded);
    }
    for (const char* url : URLS_WITHOUT_PASSWORD) {
        EXPECT_FALSE(ZEVO::Download::UrlHasPassword(url)) << url;
        EXPECT_EQ(ZEVO::Download::MaskUrlPassword(url), url);
        EXPECT_EQ(ZEVO::Download::WithoutUrlPassword(url), url);
        EXPECT_EQ(ZEVO::Download::UrlForTransfer(url), url);
    }
    for (const UrlPasswordCase& c : URL_PASSWORD_CASES) {
        EXPECT_EQ(ZEVO::Download::UrlHasPassword(c.url), c.transfer != nullptr) << c.url;
        EXPECT_EQ(ZEVO::Download::UrlHasUnencodedDelimiters(c.url), c.transfer == nullptr) << c.url;
        EXPECT_EQ(ZEVO::Download::MaskUrlPassword(c.url), c.masked);
        EXPECT_EQ(ZEVO::Download::WithoutUrlPassword(c.url), c.kept);
        if (c.transfer) {
            EXPECT_EQ(ZEVO::Download::UrlForTransfer(c.url), c.transfer);
        }
    }
}

TEST_F(DownloadWithFakeCurl, NamesAMissingProxyOnlyWhenProxiesAreSwitchedOn)
{
    CScopedEnv exit("FAKE_CURL_EXIT", "7");
    const std::pair<bool, bool> cases[] = {{false, false}, {true, true}};
    for (const auto& [enabled, named] : cases) {
        SCOPED_TRACE(enabled);
        SetInternetSettings(enabled, "http=a:1", "");
        CDownload download = NewDownload();
        ASSERT_EQ(download.DownloadFile(URL, Local()), 7);
        EXPECT_EQ(download.GetLastError().rfind(NO_FTP_PROXY, 0) == 0, named) << download.GetLastError();
    }
}
