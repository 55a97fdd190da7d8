#include "http/ProxyRoute.h"

#include <gtest/gtest.h>

namespace {

platform::SystemProxy Environment(const std::string& proxy, const std::string& noProxy = "",
                                  const std::string& origin = "https_proxy")
{
    platform::SystemProxy system;
    system.proxy = proxy;
    system.bypass = noProxy;
    system.origin = origin;
    return system;
}

platform::SystemProxy Windows(const std::string& list, const std::string& bypass = "")
{
    platform::SystemProxy system = Environment(list, bypass, "the system's proxy settings");
    system.notation = platform::ProxyNotation::WindowsList;
    return system;
}

} // namespace

TEST(ProxyRoute, NoProxyListsExemptHostsAsCurlDoes)
{
    const struct
    {
        const char* list;
        const char* host;
        bool exempt;
    } cases[] = {
        {"example.org", "example.org", true},
        {"example.org", "feeds.example.org", true},
        {".example.org", "feeds.example.org", true},
        {".example.org", "example.org", true},
        {"example.org", "badexample.org", false},
        {"example.org", "example.org.evil", false},
        {"EXAMPLE.org", "Feeds.Example.ORG", true},
        {"example.org", "example.org.", true},
        {"a.test, example.org ,b.test", "example.org", true},
        {"a.test b.test", "b.test", true},
        {"*", "anything.test", true},
        {"*.example.org", "feeds.example.org", false}, // curl knows no wildcards but "*"
        {"", "example.org", false},
        {",,", "example.org", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"127.0.0.1", "127.0.0.10", false},
        {"0.1", "127.0.0.1", false}, // an address is no name with parts to match under
        {"10.0.0.0/8", "10.20.30.40", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"192.168.1.0/24", "192.168.1.255", true},
        {"192.168.1.0/24", "192.168.2.1", false},
        {"10.0.0.0/8", "ten.example", false},
        {"0.0.0.0/0", "203.0.113.9", true},
        {"10.0.0.0/33", "10.0.0.1", false},
        {"10.0.0.0/x", "10.0.0.1", false},
        {"::1", "::1", true},
        {"::1", "[::1]", true},
        {"[::1]", "::1", true},
        {"fd00::/8", "fd12::1", true},
        {"fd00::/8", "fe80::1", false},
        {"fd00::/8", "10.0.0.1", false},
        {"localhost", "localhost", true},
    };
    for (const auto& test : cases)
        EXPECT_EQ(IsExemptFromProxy(test.list, test.host), test.exempt)
            << test.list << " for " << test.host;
}

TEST(ProxyRoute, WindowsListsNameTheProxyOfEachScheme)
{
    const struct
    {
        const char* list;
        bool secure;
        const char* proxy;
    } cases[] = {
        {"http=a:1;https=b:2", false, "a:1"},
        {"http=a:1;https=b:2", true, "b:2"},
        {"HTTPS=b:2", true, "b:2"},
        {"http=a:1", true, ""},
        {"a:8080", false, "a:8080"},
        {"a:8080", true, "a:8080"},
        {"a:8080; b:9090", true, "a:8080"},
        {"ftp=f:21;socks=s:1080;c:3128", true, "c:3128"},
        {"https=http://b:2", true, "http://b:2"},
        {"", false, ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(WindowsProxyFor(test.list, test.secure), test.proxy)
            << test.list << (test.secure ? " for https" : " for http");
}

TEST(ProxyRoute, WindowsBypassListsMatchLocalNamesAndWildcards)
{
    const struct
    {
        const char* list;
        const char* host;
        bool bypassed;
    } cases[] = {
        {"<local>", "intranet", true},
        {"<local>", "intranet.corp", false},
        {"<local>", "::1", false},
        {"*.corp.example", "feeds.corp.example", true},
        {"*.corp.example", "corp.example", false},
        {"corp.example", "feeds.corp.example", false},
        {"10.*", "10.1.2.3", true},
        {"10.*", "110.1.2.3", false},
        {"<local>;*.corp.example", "a.corp.example", true},
        {"a.test, b.test", "b.test", true},
        {"http://*.corp.example", "x.corp.example", true},
        {"*", "anything.example", true},
        {"", "anything.example", false},
        {"*feeds*", "my-feeds.example", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbYd", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(IsBypassedOnWindows(test.list, test.host), test.bypassed)
            << test.list << " for " << test.host;
}

TEST(ProxyRoute, TheSettingWinsAndTheSystemDecidesOtherwise)
{
    const HTTPURL secure = ParseHTTPURL("https://feeds.example.org/rss");
    const HTTPURL plain = ParseHTTPURL("http://feeds.example.org/rss");
    const struct
    {
        const HTTPURL& url;
        const char* setting;
        platform::SystemProxy system;
        const char* route; // RouteText, empty for straight
        const char* credentials;
    } cases[] = {
        {secure, "", Environment(""), "", ""},
        {secure, "", Environment("http://proxy.test:3128"),
         "via proxy proxy.test:3128, from https_proxy", ""},
        {secure, "", Environment("proxy.test"), "via proxy proxy.test:1080, from https_proxy", ""},
        {secure, "", Environment("http://u%40corp:p%3Ass@proxy.test:8080/"),
         "via proxy proxy.test:8080, from https_proxy", "u@corp:p:ss"},
        {secure, "", Environment("http://[::1]:3128"), "via proxy [::1]:3128, from https_proxy",
         ""},
        {secure, "", Environment("http://proxy.test:3128", "localhost,.example.org"), "", ""},
        {secure, "none", Environment("http://proxy.test:3128"), "", ""},
        {secure, "NONE", Environment("http://proxy.test:3128"), "", ""},
        {secure, "http://own.test:8000", Environment("http://proxy.test:3128"),
         "via proxy own.test:8000, from the Proxy setting", ""},
        {secure, "", Windows("http=a.test:1;https=b.test:2"),
         "via proxy b.test:2, from the system's proxy settings", ""},
        {plain, "", Windows("http=a.test:1;https=b.test:2"),
         "via proxy a.test:1, from the system's proxy settings", ""},
        {plain, "", Windows("a.test"), "via proxy a.test:80, from the system's proxy settings", ""},
        {plain, "", Windows("https=b.test:2"), "", ""},
        {plain, "", Windows("a.test:8080", "*.example.org"), "", ""},
    };
    for (const auto& test : cases) {
        const ProxyRoute route = ChooseRoute(test.url, test.setting, test.system);
        EXPECT_EQ(RouteText(route), test.route) << test.setting << " " << test.system.proxy;
        EXPECT_EQ(route.credentials, test.credentials) << test.system.proxy;
        EXPECT_EQ(route.unusable, nullptr) << test.system.proxy;
    }
}

TEST(ProxyRoute, AProxyOfAnotherKindIsNotUsedInSilence)
{
    const HTTPURL url = ParseHTTPURL("https://feeds.example.org/rss");
    for (const char* proxy : {"socks5://proxy.test:1080", "https://proxy.test:443", "http://"}) {
        const ProxyRoute route = ChooseRoute(url, "", Environment(proxy));
        EXPECT_NE(route.unusable, nullptr) << proxy;
    }
}

TEST(ProxyRoute, AProxyThatAsksForAPasswordSaysWhichKind)
{
    ProxyRoute proxy;
    proxy.host = "proxy.test";
    proxy.port = 3128;
    const struct
    {
        const char* headers;
        const char* refusal; // null: the server's answer
    } cases[] = {
        {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
         "realm=\"x\"\r\n\r\n",
         "the proxy asks for a password (Basic)"},
        {"HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM\r\n\r\n",
         "the proxy asks for a password (NTLM)"},
        {"HTTP/1.1 407 Auth\r\nProxy-Authenticate: Negotiate, NTLM\r\n\r\n",
         "the proxy asks for a password (Negotiate)"},
        {"HTTP/1.1 407 Auth\r\n\r\n",
         "the proxy asks for a password (of a kind QUILLBOX does not know)"},
        {"HTTP/1.1 403 Forbidden\r\n\r\n", nullptr},
        {"HTTP/1.1 200 OK\r\n\r\n", nullptr},
    };
    for (const auto& test : cases) {
        const char* refusal = ProxyRefusal(test.headers, proxy);
        EXPECT_STREQ(refusal == nullptr ? "" : refusal, test.refusal == nullptr ? "" : test.refusal)
            << test.headers;
    }
    // Straight to the server, a 407 is the server's own answer.
    EXPECT_EQ(ProxyRefusal(cases[0].headers, ProxyRoute()), nullptr);
    proxy.credentials = "user:secret";
    EXPECT_STREQ(ProxyRefusal(cases[0].headers, proxy),
                 "the proxy did not take the user name and password");
    EXPECT_EQ(ProxyAuthorization(proxy), "Basic dXNlcjpzZWNyZXQ=");
}
