#pragma once

#include <string>

// What the system's own settings say about proxies, in the system's notation: on Linux the
// environment variables that curl reads, on Windows the user's proxy settings (WinHTTP's,
// with automatic detection and proxy scripts). http/ProxyRoute reads the notation. Any
// thread; nothing here throws.
namespace platform {

enum class ProxyNotation
{
    URL,         // one proxy URL ("http://user:password@host:port/", "host:port"); curl's
                 // no_proxy list
    WindowsList, // a Windows proxy list ("http=a:1;https=b:2", "a:8080"); a Windows bypass
                 // list ("<local>;*.example.com")
};

struct SystemProxy
{
    std::string proxy;  // empty: no proxy
    std::string bypass; // the hosts reached without it
    std::string origin; // where the setting came from, for people ("https_proxy")
    ProxyNotation notation = ProxyNotation::URL;
};

// The settings for a request of `url` (to `host`, over TLS when `secure`). On Windows a
// proxy script is run at most once per host within a minute and waited for at most 5
// seconds; without a script the manual settings hold.
SystemProxy SystemProxyFor(const std::string& url, const std::string& host, bool secure);

} // namespace platform
