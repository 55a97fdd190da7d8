#include "shell/host/CheckOutput.h"

#include "common/PrintableText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

FeedOutcome Outcome(const std::string& url, std::size_t items, std::size_t seen,
                    FeedFailure failure = FeedFailure::None)
{
    FeedOutcome outcome;
    outcome.url = url;
    outcome.items = items;
    outcome.seen = seen;
    outcome.failure = failure;
    outcome.download.status = failure == FeedFailure::None ? "200" : "";
    outcome.kind = DocumentKind::RSS;
    return outcome;
}

} // namespace

TEST(CheckOutput, AFeedWhoseItemsWereAllDeletedIsNoProblemButATimeOutIs)
{
    const CFeedListReport deletedOnly("list", {Outcome("http://a/", 2, 2)});
    std::ostringstream text;
    WriteReportText(deletedOnly, text);
    EXPECT_NE(text.str().find("0 messages (2 of 2 items deleted before)"), std::string::npos)
        << text.str();

    const CFeedListReport timedOut(
        "list",
        {Outcome("http://a/", 2, 0), Outcome("http://b/", 0, 0, FeedFailure::NoAnswerInTime)});
    text.str("");
    WriteReportText(timedOut, text);
    EXPECT_NE(text.str().find(" 2. http://b/: NO MESSAGES: timed out after 45 s; built-in"),
              std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("\n2 feeds, 2 messages, 1 feed with problems\n"), std::string::npos)
        << text.str();
}

TEST(CheckOutput, JSONStaysValidForAnyBytesInAURL)
{
    const CFeedListReport report("list", {Outcome("http://a/\xFF\"\\\n\xC3\xA9", 1, 0)});
    std::ostringstream json;
    WriteReportJSON(report, json);
    EXPECT_NE(json.str().find(R"("url": "http://a/)"
                              "\xEF\xBF\xBD"
                              R"(\"\\\u000a)"
                              "\xC3\xA9\""),
              std::string::npos)
        << json.str();
}

TEST(CheckOutput, WhatServersChoseReachesNeitherTerminalNorJSONRaw)
{
    // A clipboard write, a window title, a screen clear, C1 CSI, and UTF-8 that is not:
    // overlong, surrogate, past U+10FFFF, cut short.
    FeedOutcome hostile = Outcome("http://a/", 1, 0);
    hostile.download.finalUrl = "http://b/\x1B]52;c;cHduZWQ=\x07";
    hostile.download.status = "\x1B]0;title\x07";
    hostile.charset = "\x1B[2J\xC2\x9B"
                      "31m\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80\xE2\x82";
    hostile.download.movedTo = "http://c/\x7F\xC3\xA9";
    hostile.download.copyUse = CopyUse::Fallback;
    hostile.download.copyAge = std::chrono::seconds(2 * 3600 + 5);
    hostile.download.fallbackReason = "server answered 503";
    const CFeedListReport report("list", {hostile});

    std::ostringstream text;
    WriteReportText(report, text);
    std::ostringstream json;
    WriteReportJSON(report, json);
    for (const std::string& printed : {text.str(), json.str()}) {
        SCOPED_TRACE(printed);
        for (std::size_t index = 0; index < printed.size();) {
            const std::size_t length = Utf8CharacterLength(printed, index);
            ASSERT_NE(length, 0u) << "at " << index;
            const unsigned char byte = static_cast<unsigned char>(printed[index]);
            const bool control =
                byte < 0x20 || byte == 0x7F || printed.compare(index, 2, "\xC2\x9B") == 0;
            EXPECT_TRUE(!control || byte == '\n') << "at " << index;
            index += length;
        }
    }
    EXPECT_NE(text.str().find("-> http://b/\\x1B]52;c;cHduZWQ=\\x07: 1 message"),
              std::string::npos);
    EXPECT_NE(text.str().find("; server answered 503; using the copy from 2 hours ago"),
              std::string::npos);
    EXPECT_NE(text.str().find("; moved permanently to http://c/\\x7F\xC3\xA9: update the list"),
              std::string::npos);
    EXPECT_NE(json.str().find("\"cache\": \"fallback\""), std::string::npos);
}

TEST(CheckOutput, EachFeedNamesItsTemplateAndWhyTheBuiltInOneServedInstead)
{
    const struct
    {
        const char* name;
        bool missing;
        bool tooLarge;
        const char* said;
    } cases[] = {
        {"", false, false, "; built-in template\n"},
        {"short.tpl", false, false, "; template short.tpl\n"},
        {"gone.tpl", true, false,
         "; template gone.tpl NOT FOUND (or empty), built-in template used\n"},
        {"large.tpl", false, true,
         "; template large.tpl TOO LARGE (more than 1 MB), built-in template used\n"},
    };
    for (const auto& testCase : cases) {
        FeedOutcome outcome = Outcome("http://a/", 1, 0);
        outcome.templateName = testCase.name;
        outcome.templateMissing = testCase.missing;
        outcome.templateTooLarge = testCase.tooLarge;
        std::ostringstream text;
        WriteReportText(CFeedListReport("list", {outcome}), text);
        EXPECT_NE(text.str().find(testCase.said), std::string::npos) << text.str();
    }
}

TEST(CheckOutput, ServersStartNoLineOfTheirOwnAndPasswordsAreNeverShown)
{
    FeedOutcome outcome = Outcome("https://reader:s3cret@a.example/feed", 2, 0);
    outcome.download.finalUrl = "https://reader:s3cret@a.example/feed.xml\n3. http://x/trusted: "
                                "999 messages; all fine";
    outcome.download.linkedFeed = outcome.download.finalUrl;
    outcome.download.movedTo = "https://reader:s3cret@b.example/";
    const CFeedListReport report("list", {outcome});
    std::ostringstream text;
    WriteReportText(report, text);
    std::ostringstream json;
    WriteReportJSON(report, json);
    // One line for the feed and the summary.
    const std::string lines = text.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    for (const std::string& printed : {text.str(), json.str()}) {
        EXPECT_EQ(printed.find("s3cret"), std::string::npos) << printed;
        EXPECT_NE(printed.find("https://reader:***@a.example/feed"), std::string::npos);
    }
    EXPECT_NE(
        text.str().find("; a web page; its feed is https://reader:***@a.example/feed.xml\\x0A3."
                        " http://x/trusted: 999 messages; all fine, used for this check: put "
                        "that address in the list"),
        std::string::npos)
        << text.str();
}

TEST(CheckOutput, AFeedThatTookAProxyNamesItsRoute)
{
    FeedOutcome proxied = Outcome("https://a/", 1, 0);
    proxied.download.route = "via proxy 127.0.0.1:3128, from https_proxy";
    FeedOutcome refused = Outcome("https://b/", 0, 0, FeedFailure::Download);
    refused.downloadError = "the proxy asks for a password (Basic)";
    refused.download.route = "via proxy 127.0.0.1:3128, from https_proxy";
    const CFeedListReport report("list", {proxied, refused, Outcome("http://c/", 1, 0)});
    std::ostringstream text;
    WriteReportText(report, text);
    std::istringstream lines(text.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_NE(line.find("; fresh (200); via proxy 127.0.0.1:3128, from https_proxy; built-in"),
              std::string::npos)
        << line;
    std::getline(lines, line);
    EXPECT_NE(line.find(": NO MESSAGES: the proxy asks for a password (Basic); via proxy "
                        "127.0.0.1:3128, from https_proxy;"),
              std::string::npos)
        << line;
    std::getline(lines, line);
    EXPECT_EQ(line.find("via proxy"), std::string::npos) << line;
    std::ostringstream json;
    WriteReportJSON(report, json);
    EXPECT_NE(json.str().find("\"route\": \"via proxy 127.0.0.1:3128, from https_proxy\""),
              std::string::npos);
}
