#include "http/HTTPGet.h"
#include "support/HTTPTestServer.h"
#include "support/LoopbackPorts.h"
#include "support/TempFolder.h"
#include "support/TestCertificates.h"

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

CHTTPTestServer::Options ProxyOptions()
{
    CHTTPTestServer::Options options;
    options.proxy = true;
    return options;
}

struct SecureServer : CHTTPTestServer
{
    SecureServer()
        : CHTTPTestServer(TestCertificateFile("server.pem"), TestCertificateFile("server.key"))
    {}
};

const char kFeed[] = "<rss version=\"2.0\"><channel><item><title>a</title></item></channel></rss>";

} // namespace

TEST_F(ProxyEnvironment, TheVariablesChooseTheRouteAsCurlReadsThem)
{
    CHTTPTestServer plain;
    SecureServer secure;
    CHTTPTestServer proxy(ProxyOptions());
    ASSERT_TRUE(plain.IsRunning() && secure.IsRunning() && proxy.IsRunning());
    plain.Serve("/feed.xml", CHTTPTestServer::OkResponse(kFeed));
    secure.Serve("/feed.xml", CHTTPTestServer::OkResponse(kFeed));
    const std::string plainTarget = "127.0.0.1:" + std::to_string(plain.Port());
    const std::string secureTarget = "127.0.0.1:" + std::to_string(secure.Port());
    const struct
    {
        const char* variable;
        const char* noProxy;
        bool secure;
        std::string proxyRequest; // how the request line at the proxy starts; empty: straight
    } cases[] = {
        {"http_proxy", "", false, "GET http://" + plainTarget + "/feed.xml HTTP/1."},
        {"HTTP_PROXY", "", false, ""}, // never in capitals
        {"all_proxy", "", false, "GET http://" + plainTarget + "/feed.xml HTTP/1."},
        {"https_proxy", "", true, "CONNECT " + secureTarget + " HTTP/1.1\r\n"},
        {"HTTPS_PROXY", "", true, "CONNECT " + secureTarget + " HTTP/1.1\r\n"},
        {"ALL_PROXY", "", true, "CONNECT " + secureTarget + " HTTP/1.1\r\n"},
        {"http_proxy", "", true, ""}, // for http alone
        {"https_proxy", "", false, ""},
        {"http_proxy", "127.0.0.1", false, ""},
        {"https_proxy", "localhost, 127.0.0.0/8", true, ""},
        {"https_proxy", "*", true, ""},
        {"https_proxy", "other.test", true, "CONNECT " + secureTarget + " HTTP/1.1\r\n"},
    };
    for (const auto& test : cases) {
        const std::string label = std::string(test.variable) + " no_proxy=" + test.noProxy +
                                  (test.secure ? " https" : " http");
        Set(test.variable, ProxyUrl(proxy));
        Set("no_proxy", test.noProxy);
        const std::size_t before = proxy.Requests().size();
        DownloadTrace trace;
        EXPECT_EQ(
            DownloadFeed((test.secure ? secure : plain).Url("/feed.xml"), nullptr, nullptr, &trace),
            kFeed)
            << label;
        const std::vector<std::string> requests = proxy.Requests();
        if (test.proxyRequest.empty()) {
            EXPECT_EQ(requests.size(), before) << label;
            EXPECT_EQ(trace.route, "") << label;
        } else {
            ASSERT_EQ(requests.size(), before + 1) << label;
            EXPECT_EQ(requests.back().compare(0, test.proxyRequest.size(), test.proxyRequest), 0)
                << label << ":\n"
                << requests.back();
            EXPECT_EQ(trace.route, "via proxy 127.0.0.1:" + std::to_string(proxy.Port()) +
                                       ", from " + test.variable)
                << label;
        }
        unsetenv(test.variable);
    }
    // Through the tunnel the server saw an ordinary request.
    for (const std::string& request : secure.Requests())
        EXPECT_EQ(request.compare(0, 14, "GET /feed.xml "), 0) << request;
    for (const std::string& request : plain.Requests())
        EXPECT_EQ(request.compare(0, 14, "GET /feed.xml "), 0) << request;
}

TEST_F(ProxyEnvironment, CredentialsGoToTheProxyAndItsRefusalIsNamed)
{
    SecureServer secure;
    CHTTPTestServer plain;
    CHTTPTestServer proxy(ProxyOptions());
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
    CHTTPTestServer proxy(ProxyOptions());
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
