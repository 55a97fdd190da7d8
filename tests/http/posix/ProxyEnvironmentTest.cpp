#include "http/HTTPGet.h"
#include "support/HTTPTestServer.h"
#include "support/LoopbackPorts.h"
#include "support/ProxiedFeeds.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace {

const char* const kProxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                       "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                       "no_proxy",    "NO_PROXY",   "XDG_CONFIG_HOME"};

// Downloads with the proxy variables a test sets, and a configuration folder of its own,
// whatever the environment the suite runs in; the destructor puts the old values back.
class ProxyEnvironment : public ::testing::Test
{
protected:
    ProxyEnvironment()
    {
        for (const char* name : kProxyVariables) {
            if (const char* value = std::getenv(name))
                m_saved[name] = value;
            else
                m_saved[name] = std::nullopt;
            unsetenv(name);
        }
        setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
    }
    ~ProxyEnvironment() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

    static void Set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

    // Stores the Proxy setting, as a user writes it beside LocalPort.
    void SetProxySetting(const std::string& value)
    {
        const auto key = m_config.Path() / "vorlenta.software" / "QUILLBOX";
        std::filesystem::create_directories(key);
        m_config.Write("vorlenta.software/QUILLBOX/Proxy", value + "\n");
    }

    static std::string ProxyUrl(const CHTTPTestServer& proxy)
    {
        return "http://127.0.0.1:" + std::to_string(proxy.Port());
    }

private:
    CTempFolder m_config;
    std::map<std::string, std::optional<std::string>> m_saved;
};

const char* const kFeed = CProxiedFeeds::kFeed;

} // namespace

TEST_F(ProxyEnvironment, TheVariablesChooseTheRouteAsCurlReadsThem)
{
    CProxiedFeeds feeds;
    ASSERT_TRUE(feeds.IsRunning());
    const std::string absolute = feeds.ProxyRequest(false);
    const std::string tunnel = feeds.ProxyRequest(true);
    const struct
    {
        const char* variable;
        const char* noProxy;
        bool secure;
        std::string proxyRequest; // how the request line at the proxy starts; empty: straight
    } cases[] = {
        {"http_proxy", "", false, absolute},
        {"HTTP_PROXY", "", false, ""}, // never in capitals
        {"all_proxy", "", false, absolute},
        {"https_proxy", "", true, tunnel},
        {"HTTPS_PROXY", "", true, tunnel},
        {"ALL_PROXY", "", true, tunnel},
        {"http_proxy", "", true, ""}, // for http alone
        {"https_proxy", "", false, ""},
        {"http_proxy", "127.0.0.1", false, ""},
        {"https_proxy", "localhost, 127.0.0.0/8", true, ""},
        {"https_proxy", "*", true, ""},
        {"https_proxy", "other.test", true, tunnel},
    };
    for (const auto& test : cases) {
        const std::string label = std::string(test.variable) + " no_proxy=" + test.noProxy +
                                  (test.secure ? " https" : " http");
        Set(test.variable, ProxyUrl(feeds.Proxy()));
        Set("no_proxy", test.noProxy);
        const std::size_t before = feeds.Proxy().Requests().size();
        DownloadTrace trace;
        EXPECT_EQ(
            DownloadFeed(feeds.Server(test.secure).Url("/feed.xml"), nullptr, nullptr, &trace),
            kFeed)
            << label;
        feeds.ExpectRoute(before, test.proxyRequest, trace.route, test.variable, label);
        unsetenv(test.variable);
    }
    feeds.ExpectPlainRequestsAtTheServers();
}

TEST_F(ProxyEnvironment, CredentialsGoToTheProxyAndItsRefusalIsNamed)
{
    CSecureTestServer secure;
    CHTTPTestServer plain;
    CHTTPTestServer proxy(CHTTPTestServer::ForwardProxy());
    ASSERT_TRUE(secure.IsRunning() && plain.IsRunning() && proxy.IsRunning());
    secure.Serve("/feed.xml", CHTTPTestServer::OkResponse(kFeed));
    plain.Serve("/feed.xml", CHTTPTestServer::OkResponse(kFeed));
    const std::string credentials =
        "http://u%40corp:s%3Acret@127.0.0.1:" + std::to_string(proxy.Port());
    Set("https_proxy", credentials);
    Set("http_proxy", credentials);
    EXPECT_EQ(DownloadFeed(secure.Url("/feed.xml")), kFeed);
    EXPECT_EQ(DownloadFeed(plain.Url("/feed.xml")), kFeed);
    const std::vector<std::string> requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const std::string& request : requests)
        EXPECT_NE(request.find("\r\nProxy-Authorization: Basic dUBjb3JwOnM6Y3JldA==\r\n"),
                  std::string::npos)
            << request;
    // Inside a tunnel they would reach the server: they are not sent there.
    ASSERT_EQ(secure.Requests().size(), 1u);
    EXPECT_EQ(secure.Requests()[0].find("Proxy-Authorization"), std::string::npos);

    const std::string challenge = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                  "Proxy-Authenticate: Basic realm=\"corp\"\r\n\r\n";
    proxy.Serve("127.0.0.1:" + std::to_string(secure.Port()), challenge);
    proxy.Serve(plain.Url("/feed.xml"), challenge);
    Set("https_proxy", ProxyUrl(proxy));
    Set("http_proxy", ProxyUrl(proxy));
    for (const std::string& url : {secure.Url("/feed.xml"), plain.Url("/feed.xml")}) {
        try {
            DownloadFeed(url);
            ADD_FAILURE() << url;
        } catch (const CHTTPGet::exception& error) {
            EXPECT_STREQ(error.what(), "the proxy asks for a password (Basic)") << url;
        }
    }
}

TEST_F(ProxyEnvironment, TheProxySettingWinsOverTheEnvironment)
{
    CHTTPTestServer plain;
    CHTTPTestServer proxy(CHTTPTestServer::ForwardProxy());
    ASSERT_TRUE(plain.IsRunning() && proxy.IsRunning());
    plain.Serve("/feed.xml", CHTTPTestServer::OkResponse(kFeed));
    // The environment names a proxy that refuses every connection.
    Set("http_proxy", "http://127.0.0.1:" + std::to_string(shelltest::FreePort()));
    try {
        DownloadFeed(plain.Url("/feed.xml"));
        ADD_FAILURE() << "the proxy of the environment was not used";
    } catch (const CHTTPGet::exception& error) {
        EXPECT_STREQ(error.what(), "cannot connect to the proxy: connection refused");
    }

    SetProxySetting("none");
    EXPECT_EQ(DownloadFeed(plain.Url("/feed.xml")), kFeed);

    SetProxySetting(ProxyUrl(proxy));
    DownloadTrace trace;
    EXPECT_EQ(DownloadFeed(plain.Url("/feed.xml"), nullptr, nullptr, &trace), kFeed);
    EXPECT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(trace.route,
              "via proxy 127.0.0.1:" + std::to_string(proxy.Port()) + ", from the Proxy setting");
}
