// The HTTP client over one libcurl easy handle.
#include "HttpClient.h"

#include <QUrl>
#include <curl/curl.h>
#include <memory>
#include <mutex>

// Each request on the handle sends this browser string, set once in the constructor.
const char* const THttpClient::kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";

namespace {

// libcurl's global setup runs once per process, however many clients or threads are created.
void EnsureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

// What the callbacks of one request share.
struct THttpClient::TTransfer {
    // Points to the caller's sink, or to Perform's ignoring sink when there is none, so Write
    // never needs a null check.
    const THttpBodySink* Sink = nullptr;
    // Zero for HEAD, so any body byte counts as too large.
    int64_t MaxBytes = 0;
    int64_t Received = 0;
    // Set only by Write, so Perform can tell an over-long body from a sink that refused a piece,
    // though both end as a write error.
    bool TooLarge = false;
    const std::atomic_bool* Abort = nullptr;

    // The limit is checked before the piece reaches the sink, so the sink never holds more than
    // MaxBytes. With MaxBytes 100 and 80 received, a 30-byte piece makes 110, which is refused
    // whole.
    static size_t Write(char* aData, size_t aSize, size_t aCount, void* aUser)
    {
        auto* self = static_cast<TTransfer*>(aUser);
        const size_t bytes = aSize * aCount;
        if (self->Received + int64_t(bytes) > self->MaxBytes) {
            self->TooLarge = true;
            return 0; // a short count stops the transfer with a write error
        }
        self->Received += int64_t(bytes);
        return (*self->Sink)(aData, bytes) ? bytes : 0;
    }

    // A non-zero return ends the transfer with CURLE_ABORTED_BY_CALLBACK. This is only called when
    // the handle has an abort flag, because otherwise progress is switched off.
    static int Progress(void* aUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        const auto* self = static_cast<TTransfer*>(aUser);
        return self->Abort && self->Abort->load() ? 1 : 0;
    }
};

// A failed curl_easy_init leaves FCurl null. Each later request then fails with "HTTP client
// unavailable" instead of crashing.
THttpClient::THttpClient(const THttpTimeouts& aTimeouts, const std::atomic_bool* aAbort)
    : FTimeouts(aTimeouts), FAbort(aAbort)
{
    EnsureCurlInitialised();
    CURL* curl = curl_easy_init();
    FCurl = curl;
    if (!curl)
        return;
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    // The empty file name turns on the in-memory cookie engine, so cookies carry over between
    // requests on this handle.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // cookie engine on, in memory only
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(kMaxRedirects));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // time-outs without SIGALRM
}

THttpClient::~THttpClient()
{
    if (FCurl)
        curl_easy_cleanup(static_cast<CURL*>(FCurl));
}

THttpResult THttpClient::Head(const QString& aUrl) { return Perform(aUrl, true, {}, 0); }

THttpResult THttpClient::Get(const QString& aUrl, int64_t aMaxBytes)
{
    // The body is gathered locally and moved into the result only when the transfer completed.
    QByteArray body;
    THttpResult result = Perform(
        aUrl, false,
        [&body](const char* aData, size_t aSize) {
            body.append(aData, qsizetype(aSize));
            return true;
        },
        aMaxBytes);
    if (result.Completed())
        result.Body = std::move(body); // a partial body is no body
    return result;
}

THttpResult THttpClient::GetTo(const QString& aUrl, const THttpBodySink& aSink, int64_t aMaxBytes)
{
    return Perform(aUrl, false, aSink, aMaxBytes);
}

// The handle is reused, so every per-request option is set again here. Otherwise a value from the
// previous request, such as NOBODY, would still apply.
THttpResult THttpClient::Perform(const QString& aUrl, bool aHeadOnly, const THttpBodySink& aSink, int64_t aMaxBytes)
{
    THttpResult result;
    auto* curl = static_cast<CURL*>(FCurl);
    if (!curl) {
        result.ErrorText = QStringLiteral("HTTP client unavailable");
        return result;
    }
    // Spaces and other characters not allowed in an address are percent-encoded.
    const QUrl url(aUrl.trimmed(), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty()) {
        result.ErrorText = QStringLiteral("Invalid address: %1").arg(aUrl);
        return result;
    }
    const QByteArray encoded = url.toEncoded();

    const THttpBodySink ignore = [](const char*, size_t) { return true; };
    TTransfer transfer{aSink ? &aSink : &ignore, aHeadOnly ? 0 : aMaxBytes, 0, false, FAbort};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, encoded.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOBODY, aHeadOnly ? 1L : 0L);
    // After a HEAD, clearing NOBODY alone does not restore the GET method, so HTTPGET sets it
    // explicitly.
    if (!aHeadOnly)
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(FTimeouts.ConnectMSec));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(aHeadOnly ? FTimeouts.HeadMSec : FTimeouts.GetMSec));
    // A body announced as too long is refused before it comes.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(aHeadOnly ? 0 : aMaxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TTransfer::Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress callbacks run only when there is an abort flag to poll.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, FAbort ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TTransfer::Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = curl_easy_perform(curl);

    // Status, redirects and content type are read even after a failure, so a failed result can
    // still carry, for example, a 404 status.
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result.Status = int32_t(status);
    long redirects = 0;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &redirects);
    result.RedirectCount = int32_t(redirects);
    const char* contentType = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        result.ContentType = QString::fromLatin1(contentType);
    if (code != CURLE_OK) {
        // Either our own byte count or libcurl's announced-size check can mark the body too large.
        result.TooLarge = transfer.TooLarge || code == CURLE_FILESIZE_EXCEEDED;
        result.Aborted = code == CURLE_ABORTED_BY_CALLBACK;
        result.TimedOut = code == CURLE_OPERATION_TIMEDOUT;
        result.ErrorText = result.TooLarge
                               ? QStringLiteral("The answer is longer than %1 bytes").arg(aMaxBytes)
                               : QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    }
    // errorBuffer and transfer live on this stack frame, so the handle must not keep pointers to
    // them after the return.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
    return result;
}
