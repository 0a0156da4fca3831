#pragma once
// A small synchronous HTTP client: one libcurl easy handle per object, so a client
// made for one operation keeps its cookies and connection across that operation's
// requests. Only http and https are spoken, also after a redirect; redirects are
// followed up to 3; an HTTP error status is returned, never raised. A body is kept in
// memory or handed to a sink, never beyond the size the caller allows; a request
// stops early when the caller's abort flag is raised (from any thread).
#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

// Limits of one request, in milliseconds (0 means none).
struct THttpTimeouts {
    int32_t ConnectMSec = 3000; // reaching the server
    int32_t HeadMSec = 4000;    // a whole HEAD request
    int32_t GetMSec = 10000;    // a whole GET request
};

struct THttpResult {
    int32_t Status = 0;     // the last status received; 0 when none arrived
    QString ContentType;    // as sent by the server, parameters included
    QByteArray Body;        // GET into memory only
    QString ErrorText;      // empty when the transfer itself completed
    bool TimedOut = false;  // the transfer gave up at one of its time-outs
    bool TooLarge = false;  // the body was longer than allowed
    bool Aborted = false;   // the abort flag stopped it
    int32_t RedirectCount = 0;

    bool Completed() const { return ErrorText.isEmpty(); }
    bool IsOk() const { return Completed() && Status == 200; }
};

// Takes the next piece of a body; false stops the transfer.
using THttpBodySink = std::function<bool(const char* aData, size_t aSize)>;

class THttpClient {
public:
    static constexpr int kMaxRedirects = 3;
    // The most a body kept in memory may hold unless the caller allows less.
    static constexpr int64_t kMaxBodyBytes = int64_t(64) << 20;
    static const char* const kUserAgent;

    explicit THttpClient(const THttpTimeouts& aTimeouts = {}, const std::atomic_bool* aAbort = nullptr);
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    const THttpTimeouts& Timeouts() const { return FTimeouts; }
    void SetTimeouts(const THttpTimeouts& aTimeouts) { FTimeouts = aTimeouts; }

    THttpResult Head(const QString& aUrl);
    // The body in Body; a longer one than aMaxBytes fails with TooLarge and no body.
    THttpResult Get(const QString& aUrl, int64_t aMaxBytes = kMaxBodyBytes);
    // The body handed to aSink piece by piece, at most aMaxBytes in all.
    THttpResult GetTo(const QString& aUrl, const THttpBodySink& aSink, int64_t aMaxBytes);

private:
    struct TTransfer;
    THttpResult Perform(const QString& aUrl, bool aHeadOnly, const THttpBodySink& aSink, int64_t aMaxBytes);

    void* FCurl = nullptr;
    THttpTimeouts FTimeouts;
    const std::atomic_bool* FAbort = nullptr;
};
