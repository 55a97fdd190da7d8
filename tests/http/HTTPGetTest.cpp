#include "http/HTTPGet.h"

#include "http/ByteBudget.h"
#include "http/CancelSignal.h"
#include "support/Compression.h"
#include "support/HTTPTestServer.h"
#include "support/LoopbackPorts.h"
#include "support/ScriptedResolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// What every request says after its Host line.
const std::string kRequestHeaders =
    "User-Agent: QUILLBOX.vorlenta\r\n"
    "Accept: application/rss+xml, application/atom+xml, application/rdf+xml, "
    "application/xml;q=0.9, text/xml;q=0.9, */*;q=0.8\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "Connection: close\r\n"
    "\r\n";

// Runs DownloadFeed and returns the exception text, or "" when it succeeded.
std::string DownloadError(const std::string& url, CCancelSignal* cancel = nullptr)
{
    try {
        DownloadFeed(url, cancel);
    } catch (const CHTTPGet::exception& error) {
        return error.what();
    }
    return "";
}

// A feed small enough to read at a glance, for the compressed downloads.
const std::string kCompressedFeed =
    "<rss version=\"2.0\"><channel><title>News</title></channel></rss>\n";

} // namespace

TEST(HTTPGet, SendsTheExactRequestAndSplitsTheResponse)
{
    CHTTPTestServer server;
    ASSERT_TRUE(server.IsRunning());
    const std::string body = std::string("<rss>a\0b</rss>", 14) + std::string(50000, 'z');
    server.Serve("/a/b?x=1", CHTTPTestServer::OkResponse(body));

    CHTTPGet client;
    client.Get(server.Url("/a/b?x=1#f"));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0], "GET /a/b?x=1 HTTP/1.1\r\n"
                                    "Host: 127.0.0.1:" +
                                        std::to_string(server.Port()) + "\r\n" + kRequestHeaders);
    EXPECT_EQ(client.GetHeaders(), "HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml\r\n\r\n");
    EXPECT_EQ(client.GetBody(), body); // a NUL byte loses nothing after it
}

TEST(HTTPGet, AResponseWithoutAnEmptyLineIsAllHeaders)
{
    CHTTPTestServer server;
    server.Serve("/", "HTTP/1.0 200 OK\r\nServer: x\r\n<rss/>");
    CHTTPGet client;
    client.Get(server.Url("/"));
    EXPECT_EQ(client.GetHeaders(), "HTTP/1.0 200 OK\r\nServer: x\r\n<rss/>");
    EXPECT_EQ(client.GetBody(), "");
}

TEST(HTTPGet, RedirectionsAreFollowedAndErrorPagesAreDocuments)
{
    CHTTPTestServer server;
    server.Serve("/301", CHTTPTestServer::RedirectResponse(301, server.Url("/302")));
    server.Serve("/302", "HTTP/1.1 302 Found\r\nlocation: " + server.Url("/307") + "\r\n\r\n");
    server.Serve("/307", "HTTP/1.1 307 Temporary Redirect\r\nLOCATION: " + server.Url("/feed") +
                             "\r\nLocation: " + server.Url("/wrong") + "\r\n\r\nignored");
    server.Serve("/feed", CHTTPTestServer::OkResponse("final"));
    server.Serve("/500", "HTTP/1.0 500 Internal Server Error\r\n\r\nbroken");
    EXPECT_EQ(DownloadFeed(server.Url("/301")), "final");
    EXPECT_EQ(server.Requests().size(), 4u);
    EXPECT_EQ(DownloadFeed(server.Url("/missing")), "not found");
    EXPECT_EQ(DownloadFeed(server.Url("/500")), "broken");
}

TEST(HTTPGet, ARedirectionChainEndsAfterTheTenthRequest)
{
    CHTTPTestServer server;
    for (int hop = 1; hop <= 11; ++hop) {
        server.Serve("/" + std::to_string(hop), "HTTP/1.0 302 Found\r\nLocation: /" +
                                                    std::to_string(hop + 1) + "\r\n\r\nhop " +
                                                    std::to_string(hop));
    }
    DownloadTrace trace;
    EXPECT_EQ(DownloadFeed(server.Url("/1"), nullptr, nullptr, &trace), "hop 10");
    EXPECT_EQ(server.Requests().size(), 10u);
    EXPECT_EQ(trace.failure, DownloadFailure::RedirectedTooOften);
    EXPECT_STREQ(DownloadFailureText(trace.failure), "redirected more than 10 times");
    // A chain that ends at the bound leaves no failure from its redirections.
    server.Serve("/12", "HTTP/1.0 200 OK\r\n\r\nhop 12");
    EXPECT_EQ(DownloadFeed(server.Url("/3"), nullptr, nullptr, &trace), "hop 12");
    EXPECT_EQ(trace.failure, DownloadFailure::None);
}

TEST(HTTPGet, ARedirectionWithoutALocationFailsWithoutAskingTheResolver)
{
    CHTTPTestServer server;
    server.Serve("/", "HTTP/1.0 302 Found\r\n\r\n");
    EXPECT_EQ(DownloadError(server.Url("/")), "cannot resolve server name");
}

TEST(HTTPGet, FailuresRaiseTheirTexts)
{
    EXPECT_EQ(DownloadError("http://no-such-host.invalid/feed"), "cannot resolve server name");

    // A bound socket that does not listen refuses connections, and keeps its port taken.
    const platform::SocketHandle closed = platform::CreateTcpSocket();
    ASSERT_TRUE(platform::BindLoopback(closed, 0));
    EXPECT_EQ(DownloadError("http://127.0.0.1:" + std::to_string(platform::LocalPort(closed))),
              "cannot connect: connection refused");
    platform::CloseSocket(closed);
}

TEST(HTTPGet, EveryAddressOfANameIsTriedInTheResolversOrder)
{
    CHTTPTestServer server;
    CHTTPTestServer ipv6(CHTTPTestServer::Options{true, false});
    ASSERT_TRUE(server.IsRunning());
    server.Serve("/feed", CHTTPTestServer::OkResponse("<rss/>"));
    ipv6.Serve("/feed", CHTTPTestServer::OkResponse("<rss version=\"6\"/>"));
    const std::uint16_t refusing = static_cast<std::uint16_t>(shelltest::FreePort());
    const auto literal = &CScriptedResolver::Literal;
    const struct
    {
        const char* name;
        std::vector<platform::NetworkAddress> addresses;
        bool needsIPv6;
        const char* body; // empty: the download fails
    } cases[] = {
        {"the first address refuses",
         {literal("127.0.0.1", refusing), literal("127.0.0.1", server.Port())},
         false,
         "<rss/>"},
        {"only an IPv6 address", {literal("::1", ipv6.Port())}, true, "<rss version=\"6\"/>"},
        {"IPv6 refuses, IPv4 answers",
         {literal("::1", refusing), literal("127.0.0.1", server.Port())},
         true,
         "<rss/>"},
        {"every address refuses",
         {literal("127.0.0.1", refusing), literal("127.0.0.1", refusing)},
         false,
         ""},
    };
    for (const auto& test : cases) {
        if (test.needsIPv6 && !ipv6.IsRunning()) {
            std::printf("[  SKIPPED ] %s: this machine has no IPv6 loopback\n", test.name);
            continue;
        }
        const CScriptedResolver resolver("feeds.test", test.addresses);
        CHTTPGet client;
        client.SetResolver(resolver);
        try {
            client.Get("http://feeds.test:" + std::to_string(server.Port()) + "/feed");
            EXPECT_EQ(client.GetBody(), test.body) << test.name;
        } catch (const CHTTPGet::exception& error) {
            EXPECT_STREQ("", test.body) << test.name;
            EXPECT_STREQ(error.what(), "cannot connect: connection refused") << test.name;
        }
    }
    // The request names the host of the URL, whichever address served it.
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_NE(server.Requests()[0].find("\r\nHost: feeds.test"), std::string::npos);
}

TEST(HTTPGet, AnIPv6LiteralInBracketsIsReached)
{
    CHTTPTestServer server(CHTTPTestServer::Options{true, false});
    if (!server.IsRunning())
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    server.Serve("/feed", CHTTPTestServer::OkResponse("<rss/>"));
    EXPECT_EQ(server.Url("/feed"), "http://[::1]:" + std::to_string(server.Port()) + "/feed");
    EXPECT_EQ(DownloadFeed(server.Url("/feed")), "<rss/>");
}

TEST(HTTPGet, ResponsesTakeTheirMemoryFromTheBudgetAndAFailedOneGivesItBack)
{
    CHTTPTestServer server;
    server.Serve("/big", CHTTPTestServer::OkResponse(std::string(40000, 'x')));
    server.Serve("/small", CHTTPTestServer::OkResponse("<rss/>"));
    // Room for the buffer of one big response, not of two.
    CByteBudget budget(100000);
    CHTTPGet client(nullptr, &budget);
    client.Get(server.Url("/big"));
    // The body stays in the buffer the response was received into.
    const std::size_t big = client.GetBody().capacity();
    EXPECT_GE(big, client.GetHeaders().size() + client.GetBody().size());
    try {
        client.Get(server.Url("/big"));
        ADD_FAILURE() << "a response past the budget was accepted";
    } catch (const CHTTPGet::exception& error) {
        EXPECT_STREQ(error.what(), "over the download limit of one login");
    }
    client.Get(server.Url("/small"));
    const std::size_t small = client.GetBody().capacity();
    EXPECT_EQ(client.TakeBody(), "<rss/>");
    EXPECT_EQ(client.GetBody(), "");
    // Exactly the buffers of the two whole responses were taken.
    EXPECT_TRUE(budget.Take(100000 - big - small));
    EXPECT_FALSE(budget.Take(1));

    // A response that a larger budget cannot cover fails with that budget's reason.
    CByteBudget allLogins(20000, nullptr, "over the memory limit of all logins");
    CByteBudget login(100000, &allLogins);
    CHTTPGet limited(nullptr, &login);
    try {
        limited.Get(server.Url("/big"));
        ADD_FAILURE() << "a response past the larger budget was accepted";
    } catch (const CHTTPGet::exception& error) {
        EXPECT_STREQ(error.what(), "over the memory limit of all logins");
    }
    EXPECT_EQ(allLogins.Left(), 20000u);
    EXPECT_EQ(login.Left(), 100000u);
}

TEST(HTTPGet, AnAnnouncedLengthSizesTheBufferAndEndsTheBody)
{
    const std::string large(40000, 'x');
    const struct
    {
        const char* what;
        std::string length; // the Content-Length line's value; empty for none
        std::string sent;
        std::string body;
        bool exact; // whether the buffer is exactly the announced body
    } cases[] = {
        {"announced", "40000", large, large, true},
        {"announced with a blank", " 40000 ", large, large, true},
        {"none", "", large, large, false},
        {"more than announced", "6", "<rss/>trailing", "<rss/>", true},
        {"nothing", "0", "", "", true},
        {"not a number", "4x", large, large, false},
    };
    CHTTPTestServer server;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        server.Serve("/feed", "HTTP/1.0 200 OK\r\n" +
                                  (test.length.empty() ? std::string()
                                                       : "Content-Length:" + test.length + "\r\n") +
                                  "\r\n" + test.sent);
        CByteBudget budget(1000000);
        CHTTPGet client(nullptr, &budget);
        client.Get(server.Url("/feed"));
        EXPECT_EQ(client.GetBody(), test.body);
        if (test.exact && test.body.size() > 16384)
            EXPECT_EQ(1000000 - budget.Left(), test.body.size());
        else
            EXPECT_GE(1000000 - budget.Left(), test.body.size());
    }
}

TEST(HTTPGet, CancellingStopsADownloadThatWaitsForAnAnswer)
{
    CHTTPTestServer server;
    CHTTPTestServer::Response silent;
    silent.neverAnswer = true;
    server.Serve("/silent", silent);
    CCancelSignal cancel;
    std::thread canceller([&] {
        while (server.Requests().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel.Cancel();
    });
    EXPECT_EQ(DownloadError(server.Url("/silent"), &cancel), "download cancelled");
    canceller.join();
    EXPECT_TRUE(server.WaitUntilNoConnectionIsOpen(10000));
    // Once cancelled, no further connection is opened.
    EXPECT_EQ(DownloadError(server.Url("/silent"), &cancel), "download cancelled");
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HTTPGetOverTLS, FetchesOverTLSByAddressAndByName)
{
    CSecureTestServer server;
    ASSERT_TRUE(server.IsRunning());
    server.Serve("/feed.xml", CHTTPTestServer::OkResponse(std::string(100000, 'r')));
    EXPECT_EQ(DownloadFeed(server.Url("/feed.xml")), std::string(100000, 'r'));
    EXPECT_EQ(DownloadFeed(server.Url("/feed.xml", "localhost")), std::string(100000, 'r'));
    ASSERT_EQ(server.Requests().size(), 2u);
    // Inside the TLS stream the request is the same as in the clear.
    EXPECT_EQ(server.Requests()[1], "GET /feed.xml HTTP/1.1\r\nHost: localhost:" +
                                        std::to_string(server.Port()) + "\r\n" + kRequestHeaders);
}

TEST(HTTPGetOverTLS, RedirectionsCrossBetweenHTTPAndHTTPS)
{
    CSecureTestServer secure;
    CHTTPTestServer plain;
    plain.Serve("/start", CHTTPTestServer::RedirectResponse(301, secure.Url("/middle")));
    secure.Serve("/middle", CHTTPTestServer::RedirectResponse(302, plain.Url("/end")));
    plain.Serve("/end", CHTTPTestServer::OkResponse("<rss/>"));
    EXPECT_EQ(DownloadFeed(plain.Url("/start")), "<rss/>");
    EXPECT_EQ(secure.Requests().size(), 1u);
    EXPECT_EQ(plain.Requests().size(), 2u);
}

TEST(HTTPGetOverTLS, CertificatesThatDoNotProveTheHostFail)
{
    CSecureTestServer untrusted("untrusted");
    untrusted.Serve("/", CHTTPTestServer::OkResponse("secret"));
    EXPECT_EQ(DownloadError(untrusted.Url("/")), "certificate not trusted");
    EXPECT_EQ(DownloadError(untrusted.Url("/", "localhost")), "certificate not trusted");

    CSecureTestServer wrongHost("wrong-host");
    wrongHost.Serve("/", CHTTPTestServer::OkResponse("secret"));
    EXPECT_EQ(DownloadError(wrongHost.Url("/", "localhost")),
              "certificate not valid for this host");
    EXPECT_EQ(DownloadError(wrongHost.Url("/")), "certificate not valid for this host");

    // Nothing was requested from a server that failed verification.
    EXPECT_TRUE(untrusted.Requests().empty());
    EXPECT_TRUE(wrongHost.Requests().empty());
}

TEST(HTTPGetOverTLS, AnEndlessResponseFailsInTheClearAndOverTLS)
{
    CHTTPTestServer plain;
    CSecureTestServer secure;
    CHTTPTestServer::Response endless;
    endless.bytes = CHTTPTestServer::OkResponse("<rss>");
    endless.endless = true;
    for (CHTTPTestServer* server : {&plain, static_cast<CHTTPTestServer*>(&secure)}) {
        server->Serve("/endless", endless);
        EXPECT_EQ(DownloadError(server->Url("/endless")), "response too large");
        // The server goes on writing into the connection the client closed, and lives: the
        // writes fail without a signal.
        EXPECT_TRUE(server->WaitUntilNoConnectionIsOpen(10000));
    }
}

TEST(HTTPGet, EveryShapeOfAnswerEndsWhereItSays)
{
    const std::string headerBomb = "HTTP/1.1 200 OK\r\n" + [] {
        std::string lines;
        for (int line = 0; line < 300; ++line)
            lines += "X-Line: " + std::to_string(line) + "\r\n";
        return lines;
    }() + "\r\n<rss/>";
    const struct
    {
        const char* what;
        std::string bytes;
        bool keepOpen;
        const char* body;  // when it succeeds
        const char* error; // when it fails
        DownloadFailure failure;
    } shapes[] = {
        {"chunked, kept open",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
         "chunked\r\n\r\n5\r\n<rss>\r\n6;x=1\r\n</rss>\r\n0\r\n\r\n",
         true, "<rss></rss>", nullptr, DownloadFailure::None},
        {"chunked with LF lines, sixteen digits and a trailer",
         "HTTP/1.1 200 OK\nTransfer-Encoding: gzip, Chunked\n\n0000000000000003\nabc\n0\nX-T: "
         "1\n\n",
         true, "abc", nullptr, DownloadFailure::None},
        {"chunked without its last chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", false, nullptr,
         "answer cut off", DownloadFailure::CutOff},
        {"chunked, cut inside a chunk",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc", false, nullptr,
         "answer cut off", DownloadFailure::CutOff},
        {"a chunk size of seventeen digits",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
         "chunked\r\n\r\n00000000000000003\r\nabc\r\n0\r\n\r\n",
         false, nullptr, "malformed chunked answer", DownloadFailure::Other},
        {"a chunk size that is no number",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", false,
         nullptr, "malformed chunked answer", DownloadFailure::Other},
        {"Content-Length, kept open", "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n<rss/>", true,
         "<rss/>", nullptr, DownloadFailure::None},
        {"Content-Length before more bytes", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef",
         false, "abc", nullptr, DownloadFailure::None},
        {"Content-Length of nothing, kept open", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
         true, "", nullptr, DownloadFailure::None},
        {"Content-Length past the bytes", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false,
         nullptr, "answer cut off", DownloadFailure::CutOff},
        {"Content-Length past the bound", "HTTP/1.1 200 OK\r\nContent-Length: 99999999\r\n\r\n",
         true, nullptr, "response too large", DownloadFailure::TooLarge},
        {"304 kept open", "HTTP/1.1 304 Not Modified\r\nETag: \"a\"\r\n\r\n", true, "", nullptr,
         DownloadFailure::None},
        {"LF lines to the close", "HTTP/1.0 200 OK\nServer: x\n\nbody", false, "body", nullptr,
         DownloadFailure::None},
        {"an interim answer first",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true, "ok",
         nullptr, DownloadFailure::None},
        {"300 header lines", headerBomb, false, nullptr, "headers too large",
         DownloadFailure::HeadersTooLarge},
        {"a header line of 70,000 bytes",
         "HTTP/1.1 200 OK\r\nX-Big: " + std::string(70000, 'b') + "\r\n\r\n<rss/>", false, nullptr,
         "headers too large", DownloadFailure::HeadersTooLarge},
        {"header lines without end", "HTTP/1.1 200 OK\r\n" + std::string(100000, 'h'), false,
         nullptr, "headers too large", DownloadFailure::HeadersTooLarge},
        {"no HTTP", "<rss/>\r\n\r\n", false, nullptr, "not an HTTP answer",
         DownloadFailure::NotHTTP},
        {"nothing", "", false, nullptr, "no answer", DownloadFailure::NoAnswer},
    };
    CHTTPTestServer server;
    ASSERT_TRUE(server.IsRunning());
    int path = 0;
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        CHTTPTestServer::Response response;
        response.bytes = shape.bytes;
        response.keepOpen = shape.keepOpen;
        const std::string name = "/" + std::to_string(++path);
        server.Serve(name, response);
        DownloadTrace trace;
        try {
            const std::string body = DownloadFeed(server.Url(name), nullptr, nullptr, &trace);
            EXPECT_EQ(shape.error, nullptr);
            EXPECT_EQ(body, shape.body == nullptr ? "" : shape.body);
        } catch (const CHTTPGet::exception& error) {
            EXPECT_STREQ(error.what(), shape.error);
            EXPECT_EQ(error.Failure(), shape.failure);
        }
        EXPECT_EQ(trace.failure, shape.failure);
    }
}

TEST(HTTPGet, ACompressedChunkedBodyIsDecodedTwice)
{
    const std::string text = "<rss>" + std::string(100000, 'x') + "</rss>";
    const std::string compressed = Compressed(text);
    std::string chunks;
    for (std::size_t at = 0; at < compressed.size(); at += 1000) {
        const std::string part = compressed.substr(at, 1000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx", part.size());
        chunks += std::string(size) + "\r\n" + part + "\r\n";
    }
    CHTTPTestServer server;
    CHTTPTestServer::Response response;
    response.bytes =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n" + chunks +
        "0\r\n\r\n";
    response.keepOpen = true;
    server.Serve("/feed", response);
    EXPECT_EQ(DownloadFeed(server.Url("/feed")), text);
}

TEST(HTTPGet, CredentialsGoToTheirServerAloneAndOnlyWhenAsked)
{
    CHTTPTestServer server;
    const std::string challenge =
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"Members\"\r\n\r\nno";
    server.Serve("/private", challenge);
    server.ServeAuthorized("/private", BasicAuthorization("us er", "p@ss"),
                           CHTTPTestServer::OkResponse("<rss/>"));
    const std::string url =
        "http://us%20er:p%40ss@127.0.0.1:" + std::to_string(server.Port()) + "/private";
    DownloadTrace trace;
    EXPECT_EQ(DownloadFeed(url, nullptr, nullptr, &trace), "<rss/>");
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // In the clear, the password goes only once a 401 asks for it.
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
    EXPECT_NE(requests[1].find("\r\nAuthorization: Basic dXMgZXI6cEBzcw==\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(trace.finalUrl, url);

    // Another host name after a redirection gets none, and its 401 is final.
    server.Serve("/away",
                 CHTTPTestServer::RedirectResponse(302, server.Url("/private", "localhost")));
    DownloadFeed("http://u:p@127.0.0.1:" + std::to_string(server.Port()) + "/away", nullptr,
                 nullptr, &trace);
    EXPECT_EQ(trace.status, "401");
    EXPECT_EQ(trace.refusal, "needs a user name and password (realm Members)");
    requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].find("Authorization"), std::string::npos);

    // A challenge of another scheme is not answered with a password.
    server.Serve("/digest", "HTTP/1.1 401 No\r\nWWW-Authenticate: Digest realm=\"x\"\r\n\r\n");
    DownloadFeed("http://u:p@127.0.0.1:" + std::to_string(server.Port()) + "/digest", nullptr,
                 nullptr, &trace);
    EXPECT_EQ(server.Requests().size(), 5u);
    EXPECT_EQ(trace.refusal, "needs a user name and password (realm x)");
}

TEST(HTTPGet, RefusalsAreWordedAndBotWallsRecognised)
{
    const struct
    {
        std::string bytes;
        const char* refusal;
    } answers[] = {
        {"HTTP/1.1 403 Forbidden\r\ncf-mitigated: challenge\r\n\r\n",
         "refused by the site's bot protection (Cloudflare)"},
        {"HTTP/1.1 503 Busy\r\nServer: cloudflare\r\nContent-Type: text/html\r\n\r\n<p>wait",
         "refused by the site's bot protection (Cloudflare)"},
        {"HTTP/1.1 429 Slow\r\nServer: cloudflare\r\n\r\n<!DOCTYPE html><p>wait",
         "refused by the site's bot protection (Cloudflare)"},
        {"HTTP/1.1 403 Forbidden\r\nServer: cloudflare\r\n\r\nno", "server answered 403"},
        {"HTTP/1.1 404 Not Found\r\ncf-mitigated: challenge\r\n\r\n", "server answered 404"},
        {"HTTP/1.1 401 Who\r\n\r\n", "needs a user name and password"},
        {"HTTP/1.1 200 OK\r\n\r\n<rss/>", ""},
    };
    CHTTPTestServer server;
    for (const auto& answer : answers) {
        server.Serve("/feed", answer.bytes);
        DownloadTrace trace;
        DownloadFeed(server.Url("/feed"), nullptr, nullptr, &trace);
        EXPECT_EQ(trace.refusal, answer.refusal) << answer.bytes;
    }
}

TEST(HTTPGet, AWebPageStandsForTheFeedItLinksTo)
{
    CHTTPTestServer server;
    server.Serve("/blog/", CHTTPTestServer::RedirectResponse(301, "/blog/home"));
    server.Serve("/blog/home",
                 "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><head>"
                 "<link rel=\"alternate stylesheet\" type=\"application/rss+xml\" href=\"/no\">"
                 "<link rel=alternate type=application/atom+xml href=\"atom.xml?a=1&amp;b=2\">"
                 "</head></html>");
    server.Serve("/blog/atom.xml?a=1&b=2", CHTTPTestServer::OkResponse("<feed/>"));
    DownloadTrace trace;
    EXPECT_EQ(DownloadFeed(server.Url("/blog/"), nullptr, nullptr, &trace), "<feed/>");
    EXPECT_EQ(trace.linkedFeed, server.Url("/blog/atom.xml?a=1&b=2"));
    EXPECT_EQ(trace.finalUrl, trace.linkedFeed);
    EXPECT_EQ(trace.status, "200");
    EXPECT_EQ(trace.movedTo, server.Url("/blog/home"));

    // One step only: a page that links to a page is what the download gives.
    server.Serve("/a", "HTTP/1.1 200 OK\r\n\r\n<!doctype html><link rel=feed "
                       "type=application/rss+xml href=/b>");
    server.Serve("/b", "HTTP/1.1 200 OK\r\n\r\n<!doctype html><link rel=feed "
                       "type=application/rss+xml href=/a>");
    EXPECT_EQ(DownloadFeed(server.Url("/a"), nullptr, nullptr, &trace).substr(0, 15),
              "<!doctype html>");
    EXPECT_EQ(trace.linkedFeed, server.Url("/b"));
    EXPECT_EQ(server.Requests().size(), 5u);
}

TEST(HTTPGetOverTLS, CredentialsGoAtOnceOverTLSAndFollowTheHostToIt)
{
    CSecureTestServer server;
    server.Serve("/feed.xml", CHTTPTestServer::OkResponse("<rss/>"));
    EXPECT_EQ(DownloadFeed("https://a:b@localhost:" + std::to_string(server.Port()) + "/feed.xml"),
              "<rss/>");
    // From http to https on the same host, as servers move their feeds.
    CHTTPTestServer plain;
    plain.Serve("/feed.xml", CHTTPTestServer::RedirectResponse(301, server.Url("/feed.xml")));
    EXPECT_EQ(DownloadFeed("http://a:b@127.0.0.1:" + std::to_string(plain.Port()) + "/feed.xml"),
              "<rss/>");
    EXPECT_EQ(plain.Requests()[0].find("Authorization"), std::string::npos);
    ASSERT_EQ(server.Requests().size(), 2u);
    for (const std::string& request : server.Requests())
        EXPECT_NE(request.find("\r\nAuthorization: Basic YTpi\r\n"), std::string::npos);
}

TEST(DownloadFeed, OffersCompressionAndSkipsRedirectionBodies)
{
    CHTTPTestServer server;
    ASSERT_TRUE(server.IsRunning());
    server.Serve("/feed",
                 "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + Compressed(kCompressedFeed));
    // A redirection whose body would not fit the budget: it is never read.
    server.Serve("/fat", "HTTP/1.0 301 Moved\r\nLocation: /feed\r\n\r\n" +
                             std::string(4 * 1024 * 1024, 'f'));
    CByteBudget budget(1024 * 1024);
    DownloadTrace trace;
    EXPECT_EQ(DownloadFeed(server.Url("/fat"), nullptr, &budget, &trace), kCompressedFeed);
    EXPECT_EQ(trace.movedTo, server.Url("/feed"));
    EXPECT_EQ(trace.encodedBytes, Compressed(kCompressedFeed).size());
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_NE(server.Requests()[1].find("\r\nAccept-Encoding: gzip, deflate\r\n"),
              std::string::npos);
}
