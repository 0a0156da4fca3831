#include "HttpClient.h"
#include "QtTestPrint.h"
#include "TestHttpServer.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class HttpClientTest : public TLocalServerTest {
protected:
    void SetUp() override
    {
        TLocalServerTest::SetUp();
        if (IsSkipped())
            return;
        Server.WriteFile("info.ini", "[Section]\nKey=Value\n");
        Server.WriteFile("with space.txt", "spaced");
    }
    // Short limits so the silent-server case ends quickly.
    THttpTimeouts Quick{1000, 1000, 1000};
};

} // namespace

TEST_F(HttpClientTest, HeadAndGetReturnStatusAndBodyWithoutRaising)
{
    THttpClient client;
    const THttpResult head = client.Head(Server.Url("info.ini"));
    EXPECT_TRUE(head.IsOk());
    EXPECT_TRUE(head.Body.isEmpty());
    const THttpResult get = client.Get(Server.Url("info.ini"));
    EXPECT_TRUE(get.IsOk());
    EXPECT_EQ(get.Body, QByteArray("[Section]\nKey=Value\n"));

    const THttpResult missing = client.Get(Server.Url("missing.ini"));
    EXPECT_TRUE(missing.Completed());
    EXPECT_EQ(missing.Status, 404);
    EXPECT_FALSE(missing.IsOk());

    // Characters not allowed in an address are encoded, not refused.
    EXPECT_EQ(client.Get(Server.Url("with space.txt")).Body, QByteArray("spaced"));
}

TEST_F(HttpClientTest, FollowsThreeRedirectsButNotAFourth)
{
    struct TCase {
        int Redirects;
        bool Ok;
    };
    for (const TCase c : {TCase{1, true}, TCase{3, true}, TCase{4, false}}) {
        SCOPED_TRACE(c.Redirects);
        THttpClient client;
        const QString url = Server.Url(QString("redirect/%1/info.ini").arg(c.Redirects));
        EXPECT_EQ(client.Head(url).IsOk(), c.Ok);
        const THttpResult get = client.Get(url);
        EXPECT_EQ(get.IsOk(), c.Ok);
        EXPECT_EQ(get.Body.isEmpty(), !c.Ok);
        if (!c.Ok) {
            EXPECT_EQ(get.Status, 302);
        }
    }
}

TEST_F(HttpClientTest, SendsTheUserAgentAndKeepsCookiesAcrossRedirects)
{
    THttpClient client;
    EXPECT_EQ(client.Get(Server.Url("ua")).Body, QByteArray(THttpClient::kUserAgent));
    EXPECT_TRUE(client.Get(Server.Url("cookie/set")).IsOk());
}

TEST_F(HttpClientTest, GivesUpOnAServerThatNeverAnswers)
{
    THttpClient client(Quick);
    for (const THttpResult& r : {client.Head(Server.Url("hang/info.ini")), client.Get(Server.Url("hang/info.ini"))}) {
        EXPECT_TRUE(r.TimedOut);
        EXPECT_FALSE(r.Completed());
        EXPECT_EQ(r.Status, 0);
    }
}

TEST(HttpClient, RefusesOtherSchemesAndReportsUnreachableServers)
{
    THttpClient client(THttpTimeouts{1000, 1000, 1000});
    for (const QString& url : {QString("file:///etc/hostname"), QString("ftp://127.0.0.1/x"), QString("no address"),
                               QString("http://127.0.0.1:%1/x").arg(UnusedLocalPort())}) {
        SCOPED_TRACE(url.toStdString());
        const THttpResult r = client.Get(url);
        EXPECT_FALSE(r.Completed());
        EXPECT_EQ(r.Status, 0);
        EXPECT_TRUE(r.Body.isEmpty());
    }
}
