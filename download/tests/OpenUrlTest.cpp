#include "download/OpenUrl.h"

#include "download/CDownload.h"
#include "download/tests/DownloadTestFixture.h"

#include "core/CChildProcess.h"
#include "ecgmodel/CECGDocument.h"
#include "Lib-PluginSystem/CDocumentPool.h"
#include "Lib-PluginSystem/CKernel.h"

#include "download/DownloadText.h"

#include <filesystem>
#include <regex>

using ZEVO::Download::CDownload;

namespace {

// The host and port of a URL as a person reads them: after the scheme and its slashes (from the
// start where there is no scheme) up to the first "/", "?" or "#", after the last "@" there.
std::string HostAsRead(const std::string& url)
{
    static const std::regex authority(R"(^(?:[A-Za-z][A-Za-z0-9+.\-]*:/+)?([^/?#]*))");
    std::smatch match;
    if (!std::regex_search(url, match, authority))
        return {};
    const std::string text = match[1];
    const auto at = text.rfind('@');
    return at == std::string::npos ? text : text.substr(at + 1);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The real transfer program against an HTTP server on 127.0.0.1 that the
// test starts: it serves a folder holding a copy of the public HL7 example,
// answers at most 24 requests and stops by itself after two minutes at the
// latest (and at the end of the test).
class OpenUrlFromLoopback : public DownloadEnvironment
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(m_served);
        std::filesystem::copy_file(m_example, m_served + "/example.xml");
        m_server.Start();
        // The server prints its port once it listens.
        for (int i = 0; i < 600 && m_server.StandardOutput().find('\n') == std::string::npos; ++i)
            ASSERT_FALSE(m_server.Wait(100)) << "the test server ended: " << m_server.StandardError();
        ASSERT_NE(m_server.StandardOutput().find('\n'), std::string::npos) << "the test server did not start";
        m_base = "http://127.0.0.1:" + m_server.StandardOutput().substr(0, m_server.StandardOutput().find('\n'));
    }

    std::string m_example = std::string(SHARED_TEST_DATA_DIR) + "/hl7-example-aecg.xml";
    std::string m_served = m_folder.File("served");
    ZEVO::Core::CChildProcess m_server{{PYTHON3, std::string(TEST_DATA_DIR) + "/serve_folder.py", m_served, "24", "120"}};
    std::string m_base;
};

} // namespace

TEST_F(OpenUrlFromLoopback, DownloadsIntoATemporaryFileThatOpensInThePool)
{
    CDownload download;
    std::vector<std::string> temporaryFiles;
    std::string path;
    std::string error;
    ASSERT_TRUE(ZEVO::Download::FetchUrlToTemporaryFile(download, m_base + "/example.xml", 30, temporaryFiles, path,
                                                        error))
        << error;
    ASSERT_EQ(temporaryFiles, std::vector<std::string>{path});
    const std::filesystem::path file(path);
    EXPECT_EQ(file.parent_path(), m_folder.Path());
    EXPECT_EQ(file.filename().string().substr(0, 3), "ZEV");
    EXPECT_EQ(file.extension(), ".tmp");
    EXPECT_EQ((std::filesystem::status(file).permissions() & std::filesystem::perms::all),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadAll(path), ReadAll(m_example));

    // What the shell does next: empty the pool and open the file like Open ECG.
    auto* kernel = ZEVO::PluginSystem::CKernel::Instance();
    kernel->LoadPlugins(std::string(RUN_PLUGIN_DIR) + "/Harnel.so", ".so", false);
    auto* pool = ZEVO::PluginSystem::CDocumentPool::Instance();
    pool->CloseAllDocuments(true);
    ZEVO::CECGDocument* document = pool->GetLoadedDocument(path, true);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(pool->GetDocumentCount(false), 1u);
    ASSERT_EQ(document->size(), 1u);
    EXPECT_EQ(document->front()->size(), 12u);
    EXPECT_EQ(document->front()->GetSampleRate(), 500u);
    pool->CloseAllDocuments(true);

    ZEVO::Download::DeleteTemporaryFiles(temporaryFiles);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(OpenUrlFromLoopback, KeepsTheTemporaryFileListedWhenTheDownloadFails)
{
    const std::string missing = m_base + "/missing.xml";
    const std::pair<std::string, int> cases[] = {
        {missing, 22},
        // Only http, https, ftp and ftps are fetched.
        {"file://" + m_served + "/example.xml", 1},
        {"dict://127.0.0.1/", 1},
    };
    std::vector<std::string> temporaryFiles;
    for (const auto& [url, code] : cases) {
        SCOPED_TRACE(url);
        CDownload download;
        std::string path;
        std::string error;
        EXPECT_FALSE(ZEVO::Download::FetchUrlToTemporaryFile(download, url, 30, temporaryFiles, path, error));
        EXPECT_EQ(path, "");
        EXPECT_EQ(error, download.GetLastError());
        EXPECT_NE(error.find("--url \"" + url + "\""), std::string::npos) << error;
        EXPECT_EQ(download.DownloadFile("", ""), code);
    }
    ASSERT_EQ(temporaryFiles.size(), 3u);
    for (const auto& file : temporaryFiles) {
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(std::filesystem::file_size(file), 0u) << "nothing of a refused URL lands in " << file;
    }
    ZEVO::Download::DeleteTemporaryFiles(temporaryFiles);
    for (const auto& file : temporaryFiles)
        EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(OpenUrlFromLoopback, TransferProgramGetsCredentialsThatNoFailureTextShows)
{
    CDownload download;
    download.SetUser("anna");
    download.SetPass("Pa55 \"word\\");
    ASSERT_EQ(download.DownloadFile("http://bob:UrlSecret@" + m_base.substr(7) + "/missing.xml",
                                    m_folder.File("out.xml"), 30),
              22);
    const std::string& error = download.GetLastError();
    // The verbose output shows that the transfer program read the user from its options file.
    EXPECT_NE(error.find("Server auth using Basic with user 'anna'"), std::string::npos) << error;
    EXPECT_NE(error.find("-u \"anna:********\""), std::string::npos) << error;
    // "anna:Pa55 \"word\\" in Base64, and the URL's own password.
    for (const char* secret : {"Pa55", "YW5uYTpQYTU1ICJ3b3JkXA", "UrlSecret", "Authorization"})
        EXPECT_EQ(error.find(secret), std::string::npos) << secret << " in " << error;
}

TEST_F(OpenUrlFromLoopback, FollowsRedirectsOnlyWithinTheAllowedSchemes)
{
    CDownload download;
    const std::string moved = m_folder.File("moved.xml");
    ASSERT_EQ(download.DownloadFile(m_base + "/redirect?to=/example.xml", moved, 30), 0) << download.GetLastError();
    EXPECT_EQ(ReadAll(moved), ReadAll(m_example)) << "the file, not the redirect's own answer";

    // A server may not send the transfer to a local file.
    const std::string refused = m_folder.File("refused.xml");
    EXPECT_EQ(download.DownloadFile(m_base + "/redirect?to=file://" + m_example, refused, 30), 1);
    EXPECT_TRUE(!std::filesystem::exists(refused) || std::filesystem::file_size(refused) == 0);
}

TEST(OpenUrl, ReportsATemporaryFolderThatCannotTakeTheFile)
{
    // A folder in which no file can be made, whoever runs the test.
    CScopedEnv tmp("TMPDIR", "/proc/self");
    CDownload download;
    std::vector<std::string> temporaryFiles;
    std::string path;
    std::string error;
    EXPECT_FALSE(ZEVO::Download::FetchUrlToTemporaryFile(download, "http://127.0.0.1:9/x", 1, temporaryFiles, path,
                                                         error));
    EXPECT_EQ(error.substr(0, 46), "Cannot create a temporary file in /proc/self: ");
    EXPECT_GT(error.size(), 46u);
    EXPECT_TRUE(temporaryFiles.empty());
}

// Passwords typed as they are, with "@", ":" or blanks in them, or "#", "?" and "/" percent-encoded:
// the transfer program reads the URL the user meant, and the server is asked for the file after the
// host.
TEST_F(OpenUrlFromLoopback, PasswordsHoldingUrlDelimitersReachTheServersFile)
{
    const std::string host = m_base.substr(7);
    for (const char* password : {"a@b:c d", "@", "p%23w%3Fx%2Fy"}) {
        SCOPED_TRACE(password);
        CDownload download;
        const std::string out = m_folder.File("out.xml");
        std::filesystem::remove(out);
        EXPECT_EQ(download.DownloadFile("http://anna:" + std::string(password) + "@" + host + "/example.xml", out, 30),
                  0)
            << download.GetLastError();
        EXPECT_EQ(ReadAll(out), ReadAll(m_example));
    }
}

// A path holding ":" and "@" is fetched from the host the URL names (here through the loopback
// server as the HTTP proxy, which prints the host it is asked for), and a failure shows the URL as
// typed.
TEST_F(OpenUrlFromLoopback, PathHoldingColonAndAtIsFetchedFromTheHostTyped)
{
    const std::string path = "/ecg/08:00@127.0.0.1:9/f.xml";
    std::filesystem::create_directories(m_served + "/ecg/08:00@127.0.0.1:9");
    std::filesystem::copy_file(m_example, m_served + path);
    SetInternetSettings(true, m_base.substr(7).c_str(), "");
    CDownload download;
    const std::string out = m_folder.File("out.xml");
    ASSERT_EQ(download.DownloadFile("http://files.example.org" + path, out, 30), 0) << download.GetLastError();
    EXPECT_EQ(ReadAll(out), ReadAll(m_example));
    const std::string missing = "http://files.example.org:8080/users/bob@example.org/rec.xml";
    EXPECT_EQ(download.DownloadFile(missing, out, 30), 22);
    EXPECT_NE(download.GetLastError().find("--url \"" + missing + "\""), std::string::npos) << download.GetLastError();
    const std::string expected = "host files.example.org\nhost files.example.org:8080\n";
    const std::string& output = m_server.StandardOutput();
    for (int i = 0; i < 50 && output.size() < output.find('\n') + 1 + expected.size(); ++i)
        m_server.Wait(100);
    EXPECT_EQ(output.substr(output.find('\n') + 1), expected);
}

// A server redirects the transfer and the next request fails: the URL the transfer program names
// for that request, spelt its own way, shows the password masked.
TEST_F(OpenUrlFromLoopback, FailureAfterARedirectShowsNoPasswordOfTheUrl)
{
    const std::string host = m_base.substr(7);
    const std::pair<const char*, const char*> cases[] = {
        {"Zq9pw", "Zq9pw"},
        // Percent-encoded by the transfer program, in small letters.
        {"Zq9:p@w d", "Zq9%3ap%40w%20d"},
    };
    for (const auto& [password, spelt] : cases) {
        SCOPED_TRACE(password);
        CDownload download;
        EXPECT_EQ(download.DownloadFile("http://anna:" + std::string(password) + "@" + host + "/redirect?to=/g.xml",
                                        m_folder.File("out.xml"), 30),
                  22);
        const std::string& error = download.GetLastError();
        EXPECT_NE(error.find("Issue another request to this URL: 'http://anna:********@" + host + "/g.xml'"),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find("The requested URL returned error: 404"), std::string::npos) << error;
        for (const std::string& secret : {std::string(password), std::string(spelt), std::string("Zq9")})
            EXPECT_EQ(error.find(secret), std::string::npos) << secret << " in\n" << error;
    }
}

// The host a URL shows with is the host the real transfer program asks for, and the user name and
// password it sends are those typed: the loopback server is its HTTP proxy and prints both for each
// request. User names and passwords hold the URL's delimiters typed as they are or percent-encoded;
// hosts are names, addresses and an IPv6 literal, with a port or none. A URL whose typed password
// would end its host early is refused before any transfer, with the text that says how to write it.
TEST_F(OpenUrlFromLoopback, FetchesFromTheHostTheUrlShows)
{
    const struct
    {
        const char* url;
        const char* host; // as the transfer program asks for it; null where the URL is refused
        const char* user; // the user name and password it sends, null for none
    } cases[] = {
        {"http://127.0.0.1/f.xml", "127.0.0.1", nullptr},
        {"http://anna:%23Zq9s@127.0.0.1/f.xml", "127.0.0.1", "anna:#Zq9s"},
        {"http://an%40na:p%3FZq9%2Fx@127.0.0.1/f.xml", "127.0.0.1", "an@na:p?Zq9/x"},
        {"http://anna:@Zq9@127.0.0.1/f.xml", "127.0.0.1", "anna:@Zq9"},
        {"http://an@na:Zq9@127.0.0.1/f.xml", "127.0.0.1", "an@na:Zq9"},
        {"http://anna::Zq9:x@[::1]:8080/f.xml", "[::1]:8080", "anna::Zq9:x"},
        {"http://anna:Zq9@ward3.example:8080/f.xml", "ward3.example:8080", "anna:Zq9"},
        {"http://anna: Zq9 x @127.0.0.1/f.xml", "127.0.0.1", "anna: Zq9 x "},
        {"anna:Zq9@127.0.0.1/r?u=http://x", "127.0.0.1", "anna:Zq9"},
        {"http://anna@127.0.0.1/f.xml", "127.0.0.1", "anna:"},
        {"http://anna:8080/x@127.0.0.1/f.xml", "anna:8080", nullptr},
        {"http://[::1]:8080/a@b.xml", "[::1]:8080", nullptr},
        {"http://anna:#secret@127.0.0.1/f.xml", nullptr, nullptr},
        {"http://anna:p?Zq9@127.0.0.1/f.xml", nullptr, nullptr},
        {"http://anna:p/Zq9@[::1]:8080/f.xml", nullptr, nullptr},
        {"http://anna:2024#Zq9@127.0.0.1/f.xml", nullptr, nullptr},
        {"anna:Zq9#1@127.0.0.1/f.xml", nullptr, nullptr},
    };
    std::string asked;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CDownload download;
        download.SetProxyNamePort(m_base.substr(std::string("http://").size()));
        const int result = download.DownloadFile(c.url, m_folder.File("out.xml"), 30);
        const std::string& error = download.GetLastError();
        if (!c.host) {
            EXPECT_EQ(result, -3);
            EXPECT_EQ(error, std::string("Invalid value for input file name!\n") +
                                 ZEVO::Download::UNENCODED_DELIMITERS_TEXT);
            continue;
        }
        // The proxy has no such file.
        EXPECT_EQ(result, 22) << error;
        asked += "host " + std::string(c.host) + "\n" + (c.user ? "user " + std::string(c.user) + "\n" : "");
        const auto from = error.find("--url \"");
        ASSERT_NE(from, std::string::npos) << error;
        const std::string shown = error.substr(from + 7, error.find('"', from + 7) - from - 7);
        EXPECT_EQ(HostAsRead(shown), c.host) << shown;
        EXPECT_EQ(error.find("Zq9"), std::string::npos) << error;
    }
    const std::string& output = m_server.StandardOutput();
    const std::size_t start = output.find('\n') + 1;
    for (int i = 0; i < 50 && output.size() < start + asked.size(); ++i)
        m_server.Wait(100);
    EXPECT_EQ(output.substr(start), asked);
}
