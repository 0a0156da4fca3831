#include "HttpClient.h"

#include <QUrl>
#include <curl/curl.h>
#include <mutex>

const char* const THttpClient::kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";

namespace {

void EnsureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t AppendBody(char* aData, size_t aSize, size_t aCount, void* aUser)
{
    auto* body = static_cast<QByteArray*>(aUser);
    const size_t bytes = aSize * aCount;
    if (int64_t(body->size()) + int64_t(bytes) > THttpClient::kMaxBodyBytes)
        return 0; // stops the transfer with a write error
    body->append(aData, qsizetype(bytes));
    return bytes;
}

} // namespace

THttpClient::THttpClient(const THttpTimeouts& aTimeouts) : FTimeouts(aTimeouts)
{
    EnsureCurlInitialised();
    CURL* curl = curl_easy_init();
    FCurl = curl;
    if (!curl)
        return;
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // cookie engine on, in memory only
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(kMaxRedirects));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); // time-outs without SIGALRM
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kMaxBodyBytes));
}

THttpClient::~THttpClient()
{
    if (FCurl)
        curl_easy_cleanup(static_cast<CURL*>(FCurl));
}

THttpResult THttpClient::Head(const QString& aUrl) { return Perform(aUrl, true); }

THttpResult THttpClient::Get(const QString& aUrl) { return Perform(aUrl, false); }

THttpResult THttpClient::Perform(const QString& aUrl, bool aHeadOnly)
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

    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, encoded.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOBODY, aHeadOnly ? 1L : 0L);
    if (!aHeadOnly)
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(FTimeouts.ConnectMSec));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(aHeadOnly ? FTimeouts.HeadMSec : FTimeouts.GetMSec));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.Body);

    const CURLcode code = curl_easy_perform(curl);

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
        result.ErrorText = QString::fromLocal8Bit(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        result.TimedOut = code == CURLE_OPERATION_TIMEDOUT;
        result.Body.clear(); // a partial body is no body
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    return result;
}
