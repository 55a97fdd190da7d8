#include "http/URL.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

struct ParsedURL
{
    const char* url;
    const char* host;
    unsigned port;
    const char* path;
    bool secure;
};

} // namespace

TEST(URL, ParseHTTPURLSplitsHostPortAndPath)
{
    const ParsedURL cases[] = {
        {"http://10.0.0.5:81/a/b?x=1#f", "10.0.0.5", 81, "/a/b?x=1", false},
        {"http://example.com?q=1#top", "example.com", 80, "/?q=1", false},
        {"http://example.com#top/x", "example.com", 80, "/", false},
        {"example.com/a//b", "example.com", 80, "/a//b", false},
        {"https://user:pa%3Ass@example.com:8443/feed", "example.com", 8443, "/feed", true},
        {"http://a@b@example.com/x@y", "example.com", 80, "/x@y", false},
        {"10.0.0.5/feed", "10.0.0.5", 80, "/feed", false},
        {"http://example.com", "example.com", 80, "/", false},
        {" h t\ttp://exa mple.com/fe\r\ned ", "example.com", 80, "/feed", false},
        {"http://example.com:0/", "example.com", 80, "/", false},
        {"http://example.com:/", "example.com", 80, "/", false},
        {"http://example.com:abc/", "example.com", 80, "/", false},
        {"http://example.com:81x/", "example.com", 81, "/", false},
        {"http://example.com:65617/", "example.com", 81, "/", false},
        {"http://example.com:99999999999999999999/", "example.com", 65535, "/", false},
        {"http://example.com:1:2/", "example.com", 1, "/", false},
        {"ftp://example.com/x", "example.com", 80, "/x", false},
        {"https://example.com/feed", "example.com", 443, "/feed", true},
        {"HTTPS://example.com:8443", "example.com", 8443, "/", true},
        {"https://example.com:0/", "example.com", 443, "/", true},
        {"http://[::1]:8080/feed", "::1", 8080, "/feed", false},
        {"https://[2001:db8::7]/feed", "2001:db8::7", 443, "/feed", true},
        {"http://[::ffff:10.0.0.1]", "::ffff:10.0.0.1", 80, "/", false},
        {"http://[::1]:/", "::1", 80, "/", false},
    };
    for (const ParsedURL& expected : cases) {
        SCOPED_TRACE(expected.url);
        const HTTPURL url = ParseHTTPURL(expected.url);
        EXPECT_EQ(url.host, expected.host);
        EXPECT_EQ(url.port, expected.port);
        EXPECT_EQ(url.path, expected.path);
        EXPECT_EQ(url.secure, expected.secure);
    }
}

TEST(URL, CredentialsArePercentDecodedAndNeverShown)
{
    const HTTPURL url = ParseHTTPURL("https://us%20er:p%40ss:w%zz@example.com/feed");
    EXPECT_TRUE(url.hasCredentials);
    EXPECT_EQ(url.user, "us er");
    EXPECT_EQ(url.password, "p@ss:w%zz");
    EXPECT_FALSE(ParseHTTPURL("https://example.com/a@b").hasCredentials);

    const std::pair<const char*, const char*> shown[] = {
        {"https://user:secret@example.com/feed", "https://user:***@example.com/feed"},
        {"http://user@example.com/", "http://user@example.com/"},
        {"http://example.com/a:b@c", "http://example.com/a:b@c"},
        {"http://u:p@q@example.com:81?x", "http://u:***@example.com:81?x"},
        {"example.com/feed", "example.com/feed"},
        // Blanks, which ParseHTTPURL drops, hide no password.
        {"http:/ /user:secret@example.com/feed", "http:/ /user:***@example.com/feed"},
        {"http://us er:sec ret@example.com/ a", "http://us er:***@example.com/ a"},
        {"http://exa mple.com/feed", "http://exa mple.com/feed"},
    };
    for (const auto& [url, expected] : shown)
        EXPECT_EQ(WithoutPassword(url), expected);
}

TEST(URL, LocationsAreResolvedAgainstTheRedirectedURL)
{
    const std::string base = "https://example.com:8443/feeds/news.xml?x=1";
    EXPECT_EQ(ResolveLocation(base, "http://other.example/a"), "http://other.example/a");
    EXPECT_EQ(ResolveLocation(base, "//cdn.example/b"), "https://cdn.example/b");
    EXPECT_EQ(ResolveLocation(base, "/rss"), "https://example.com:8443/rss");
    EXPECT_EQ(ResolveLocation(base, "all.xml"), "https://example.com:8443/feeds/all.xml");
    EXPECT_EQ(ResolveLocation(base, "../top/./x.xml?y#z"),
              "https://example.com:8443/top/x.xml?y#z");
    EXPECT_EQ(ResolveLocation(base, "?page=2"), "https://example.com:8443/feeds/news.xml?page=2");
    EXPECT_EQ(ResolveLocation("example.com", "feed"), "example.com/feed");
    EXPECT_EQ(ResolveLocation(base, ""), "");
    // Blanks count nowhere, as in any other URL.
    EXPECT_EQ(ResolveLocation(base, "ht tp://other.example/a"), "http://other.example/a");
    EXPECT_EQ(ResolveLocation(base, "/ /cdn.example/b"), "https://cdn.example/b");
}

TEST(URL, ReferencesOfDocumentsAreResolvedAgainstTheirBase)
{
    const struct
    {
        const char* base;
        const char* reference;
        const char* resolved;
    } cases[] = {
        // An empty reference names the document itself, without its fragment.
        {"http://example.com/feed.xml?x=1#top", "", "http://example.com/feed.xml?x=1"},
        {"http://example.com/a/feed.xml", "#entry", "http://example.com/a/feed.xml#entry"},
        {"http://example.com/a/feed.xml", "b/item.html", "http://example.com/a/b/item.html"},
        {"http://example.com/a/feed.xml", "../item.html", "http://example.com/item.html"},
        {"http://example.com/a/", "https://other.example/x", "https://other.example/x"},
    };
    for (const auto& expected : cases)
        EXPECT_EQ(ResolveReference(expected.base, expected.reference), expected.resolved)
            << expected.base << " + " << expected.reference;
}

TEST(URL, HostAndPortBracketsIPv6Literals)
{
    EXPECT_EQ(HostAndPort(ParseHTTPURL("https://[::1]/feed")), "[::1]:443");
    EXPECT_EQ(HostAndPort(ParseHTTPURL("http://example.com:81/")), "example.com:81");
}
