// The HTTP client against a local server: statuses, redirects, limits, time-outs.
#include "HttpClient.h"
#include "QtTestPrint.h"
#include "TestHttpServer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// All tests in the suite share one started server. SetUp adds two files to the served folder, one
// of them with a space in its name.
class HttpClientTest : public TLocalServerTest {
protected:
    void SetUp() override
    {
        TLocalServerTest::SetUp();
        // The base SetUp skips the test when the server cannot start; returning here writes
        // nothing for a test that will not run.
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

    // A 404 counts as a completed request, so the status is set, yet IsOk is false; completing a
    // request and succeeding are kept apart.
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
    // One and three redirects are followed. On the fourth, the client stops and returns the last
    // 302 answer with an empty body, for HEAD and GET alike.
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
    // The ua route answers with the user agent it received, which must equal the client's
    // constant. IsOk on cookie/set is the test's check that cookies survive redirects.
    EXPECT_EQ(client.Get(Server.Url("ua")).Body, QByteArray(THttpClient::kUserAgent));
    EXPECT_TRUE(client.Get(Server.Url("cookie/set")).IsOk());
}

TEST_F(HttpClientTest, GivesUpOnAServerThatNeverAnswers)
{
    THttpClient client(Quick);
    // With one-second limits, the hang route ends both requests as timed out and not completed,
    // with status 0.
    for (const THttpResult& r : {client.Head(Server.Url("hang/info.ini")), client.Get(Server.Url("hang/info.ini"))}) {
        EXPECT_TRUE(r.TimedOut);
        EXPECT_FALSE(r.Completed());
        EXPECT_EQ(r.Status, 0);
    }
}

TEST_F(HttpClientTest, BodiesStopAtTheCallersLimit)
{
    Server.WriteFile("two-thousand.bin", QByteArray(2000, 'x'));
    THttpClient client(Quick);
    // An announced length over the limit, and an endless body without one.
    for (const QString& path : {QString("two-thousand.bin"), QString("endless/info.ini")}) {
        SCOPED_TRACE(path.toStdString());
        // The limit is 1000 bytes. The 2000-byte file announces its length and the endless route
        // sends none; both end TooLarge with no body kept.
        const THttpResult r = client.Get(Server.Url(path), 1000);
        EXPECT_TRUE(r.TooLarge);
        EXPECT_FALSE(r.Completed());
        EXPECT_TRUE(r.Body.isEmpty());
        int64_t handed = 0;
        // The callback adds each chunk to handed and returns true once any byte has arrived, so
        // only the limit stops the stream. At most 1000 bytes reach it.
        const THttpResult streamed = client.GetTo(
            Server.Url(path), [&handed](const char*, size_t aSize) { return (handed += int64_t(aSize)) > 0; }, 1000);
        EXPECT_TRUE(streamed.TooLarge);
        EXPECT_LE(handed, 1000);
    }
    // A limit equal to the body's size, 2000, lets the whole body through.
    EXPECT_EQ(client.Get(Server.Url("two-thousand.bin"), 2000).Body.size(), 2000);
}

TEST_F(HttpClientTest, TheAbortFlagStopsARequestLongBeforeItsTimeOut)
{
    std::atomic_bool abort{false};
    // Each time-out is 20 seconds. The flag raised after 200 ms must end the HEAD well under 10
    // seconds, which shows the flag stopped it and not a time-out.
    THttpClient client(THttpTimeouts{20000, 20000, 20000}, &abort);
    std::thread raise([&abort] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        abort = true;
    });
    QElapsedTimer clock;
    clock.start();
    const THttpResult r = client.Head(Server.Url("hang/info.ini"));
    // The thread is joined before the checks, so it never outlives abort.
    raise.join();
    EXPECT_TRUE(r.Aborted);
    EXPECT_FALSE(r.Completed());
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST(HttpClient, RefusesOtherSchemesAndReportsUnreachableServers)
{
    THttpClient client(THttpTimeouts{1000, 1000, 1000});
    // A file address, an ftp address, text that is no address and a port where nothing listens all
    // end with no status and no body.
    for (const QString& url : {QString("file:///etc/hostname"), QString("ftp://127.0.0.1/x"), QString("no address"),
                               QString("http://127.0.0.1:%1/x").arg(UnusedLocalPort())}) {
        SCOPED_TRACE(url.toStdString());
        const THttpResult r = client.Get(url);
        EXPECT_FALSE(r.Completed());
        EXPECT_EQ(r.Status, 0);
        EXPECT_TRUE(r.Body.isEmpty());
    }
}
