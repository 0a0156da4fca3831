#pragma once
// A small synchronous HTTP client: one libcurl easy handle per object, so a client
// made for one operation keeps its cookies and connection across that operation's
// requests. Only http and https are spoken, also after a redirect; redirects are
// followed up to 3; an HTTP error status is returned, never raised.
#include <QByteArray>
#include <QString>
#include <cstdint>

// Limits of one request, in milliseconds (0 means none).
struct THttpTimeouts {
    int32_t ConnectMSec = 3000; // reaching the server
    int32_t HeadMSec = 4000;    // a whole HEAD request
    int32_t GetMSec = 10000;    // a whole GET request
};

struct THttpResult {
    int32_t Status = 0;     // the last status received; 0 when none arrived
    QString ContentType;    // as sent by the server, parameters included
    QByteArray Body;        // GET only
    QString ErrorText;      // empty when the transfer itself completed
    bool TimedOut = false;  // the transfer gave up at one of its time-outs
    int32_t RedirectCount = 0;

    bool Completed() const { return ErrorText.isEmpty(); }
    bool IsOk() const { return Completed() && Status == 200; }
};

class THttpClient {
public:
    static constexpr int kMaxRedirects = 3;
    static constexpr int64_t kMaxBodyBytes = int64_t(1) << 30;
    static const char* const kUserAgent;

    explicit THttpClient(const THttpTimeouts& aTimeouts = {});
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    const THttpTimeouts& Timeouts() const { return FTimeouts; }
    void SetTimeouts(const THttpTimeouts& aTimeouts) { FTimeouts = aTimeouts; }

    THttpResult Head(const QString& aUrl);
    THttpResult Get(const QString& aUrl);

private:
    THttpResult Perform(const QString& aUrl, bool aHeadOnly);

    void* FCurl = nullptr;
    THttpTimeouts FTimeouts;
};
