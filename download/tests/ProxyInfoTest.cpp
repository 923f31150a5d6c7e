#include "download/CWin32ProxyInfo.h"

#include "download/tests/DownloadTestFixture.h"

#include <list>

using ZEVO::Download::CProxy;
using ZEVO::Download::CWin32ProxyInfo;

namespace {

const char* const PROTOCOLS[] = {"http", "https", "ftp", "gopher", "socks"};

// Each protocol's proxy text, or the lookup's error text.
std::vector<std::string> Answers(const CWin32ProxyInfo& info)
{
    std::vector<std::string> answers;
    for (const char* protocol : PROTOCOLS)
        answers.push_back(ErrorOf([&] { answers.push_back(info.GetProxy(protocol)); }));
    std::erase(answers, std::string("no error"));
    return answers;
}

std::string NotDefined(const char* protocol)
{
    return std::string("Proxy not defined for protocol ") + protocol + ".";
}

using ProxySettings = DownloadEnvironment;

} // namespace

TEST_F(ProxySettings, AnswersEachProtocolFromTheRegistry)
{
    struct Case
    {
        const char* name;
        bool enabled;
        const char* server;
        const char* override; // null: no ProxyOverride value
        bool enabledAfter;
        std::vector<std::string> answers; // http, https, ftp, gopher, socks
        std::list<std::string> overrides;
    } cases[] = {
        {"disabled", false, "a:1", "x", false,
         {NotDefined("http"), NotDefined("https"), NotDefined("ftp"), NotDefined("gopher"), NotDefined("socks")}, {}},
        {"one proxy for all", true, "proxy.intra:3128", "localhost;;*.intra", true,
         {"proxy.intra:3128", "proxy.intra:3128", "proxy.intra:3128", "proxy.intra:3128", "proxy.intra:3128"},
         {"localhost", "*.intra"}},
        {"one protocol, then one for the rest", true, "http=a:1;b:2", "", true, {"a:1", "b:2", "b:2", "b:2", "b:2"}, {}},
        {"the first entry of a protocol wins", true, "ftp=a:1;;ftp=b:2;https=c:3", "", true,
         {NotDefined("http"), "c:3", "a:1", NotDefined("gopher"), NotDefined("socks")}, {}},
        {"no ProxyOverride value", true, "http=a:1", nullptr, true,
         {NotDefined("http"), NotDefined("https"), NotDefined("ftp"), NotDefined("gopher"), NotDefined("socks")}, {}},
        {"a server entry without host", true, ":;b:2", "", false,
         {NotDefined("http"), NotDefined("https"), NotDefined("ftp"), NotDefined("gopher"), NotDefined("socks")}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ZEVO::Core::CKeyWriter key(ZEVO::Core::HKEY_CURRENT_USER,
                                       "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
            key.DeleteValue("ProxyOverride");
        }
        SetInternetSettings(c.enabled, c.server, c.override);
        const CWin32ProxyInfo info;
        EXPECT_EQ(info.IsProxyEnabled(), c.enabledAfter);
        EXPECT_EQ(Answers(info), c.answers);
        EXPECT_EQ(info.GetProxyOverrideList(), c.overrides);
        EXPECT_EQ(info.GetProxyOverrideString(), c.override && c.enabled ? c.override : "");
    }
}

TEST_F(ProxySettings, RefusesMalformedEntriesAndUnknownProtocols)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http=", "Empty proxy hostname"},
        // The empty piece is dropped: 80 becomes the host and the port is missing.
        {"http=:80", "bad lexical cast: source type value could not be interpreted as target"},
        {"http=a:eighty", "bad lexical cast: source type value could not be interpreted as target"},
        {"a", "bad lexical cast: source type value could not be interpreted as target"},
    };
    for (const auto& [server, error] : cases) {
        SetInternetSettings(true, server, "");
        EXPECT_EQ(ErrorOf([] { CWin32ProxyInfo info; }), error) << server;
    }

    SetInternetSettings(true, "a:1", "");
    const CWin32ProxyInfo info;
    EXPECT_EQ(ErrorOf([&] { info.GetProxy("HTTP"); }),
              "Protocol HTTP not supported! Supported protocols are: http, https, ftp, gopher, socks.");
    EXPECT_EQ(ErrorOf([&] { info.GetProxy("ftps"); }),
              "Protocol ftps not supported! Supported protocols are: http, https, ftp, gopher, socks.");
}

TEST_F(ProxySettings, TakesTheProxyEnvironmentWhenTheRegistryHoldsNoSetting)
{
    CScopedEnv http("http_proxy", "http://user:pw@proxy.env:3128/");
    CScopedEnv https("https_proxy", "proxy.env:8443");
    CScopedEnv noProxy("no_proxy", "localhost, .intra");
    const CWin32ProxyInfo info;
    EXPECT_TRUE(info.IsProxyEnabled());
    const std::vector<std::string> answers{"proxy.env:3128", "proxy.env:8443", NotDefined("ftp"), NotDefined("gopher"),
                                           NotDefined("socks")};
    EXPECT_EQ(Answers(info), answers);
    EXPECT_EQ(info.GetProxyOverrideString(), "localhost;.intra");
    EXPECT_EQ(info.GetProxy("http").Host(), "proxy.env");
    EXPECT_EQ(info.GetProxy("http").Port(), 3128u);
}

TEST(Proxy, EqualsByHostAndPort)
{
    CProxy proxy("a", 1);
    EXPECT_EQ(static_cast<const std::string&>(proxy), "a:1");
    EXPECT_TRUE(proxy == CProxy("a", 1));
    EXPECT_FALSE(proxy == CProxy("a", 2));
    EXPECT_FALSE(proxy == CProxy("b", 1));
    proxy = CProxy("b", 65535);
    EXPECT_EQ(static_cast<const std::string&>(proxy), "b:65535");
}
