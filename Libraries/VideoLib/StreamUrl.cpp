// Stream addresses told apart from file names, and shown without their passwords.
#include "StreamUrl.h"

#include <QStringList>

namespace {

const char* const kSchemes[] = {"rtsp", "rtsps", "http", "https", "udp", "rtmp", "rtmps", "tcp", "srt"};

// Query keys cameras carry secrets in (…?user=admin&password=…).
bool IsSecretKey(const QString& aKey)
{
    static const QStringList keys = {QStringLiteral("password"), QStringLiteral("passwd"), QStringLiteral("pwd"),
                                     QStringLiteral("pass"),     QStringLiteral("token"),  QStringLiteral("auth"),
                                     QStringLiteral("key"),      QStringLiteral("secret"), QStringLiteral("signature")};
    return keys.contains(aKey.toLower());
}

} // namespace

bool IsStreamUrl(const QString& aText)
{
    const qsizetype colon = aText.indexOf(QLatin1String("://"));
    if (colon <= 0)
        return false;
    const QString scheme = aText.left(colon).toLower();
    for (const char* s : kSchemes)
        if (scheme == QLatin1String(s))
            return true;
    return false;
}

QString RedactUrl(const QString& aUrl)
{
    const qsizetype start = aUrl.indexOf(QLatin1String("://"));
    if (start <= 0)
        return aUrl;
    const qsizetype authorityFrom = start + 3;
    qsizetype authorityTo = aUrl.size();
    for (const QChar c : {QChar(u'/'), QChar(u'?'), QChar(u'#')}) {
        const qsizetype at = aUrl.indexOf(c, authorityFrom);
        if (at >= 0 && at < authorityTo)
            authorityTo = at;
    }
    QString out = aUrl.left(authorityFrom);
    const QString authority = aUrl.mid(authorityFrom, authorityTo - authorityFrom);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        const qsizetype colon = userInfo.indexOf(u':');
        out += (colon >= 0 ? userInfo.left(colon) + QStringLiteral(":***") : userInfo) + authority.mid(at);
    } else {
        out += authority;
    }
    QString rest = aUrl.mid(authorityTo);
    const qsizetype query = rest.indexOf(u'?');
    if (query < 0)
        return out + rest;
    const qsizetype hash = rest.indexOf(u'#', query);
    const QString fragment = hash >= 0 ? rest.mid(hash) : QString();
    QStringList pairs = rest.mid(query + 1, (hash >= 0 ? hash : rest.size()) - query - 1).split(u'&');
    for (QString& pair : pairs) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq > 0 && IsSecretKey(pair.left(eq)))
            pair = pair.left(eq) + QStringLiteral("=***");
    }
    return out + rest.left(query + 1) + pairs.join(u'&') + fragment;
}
