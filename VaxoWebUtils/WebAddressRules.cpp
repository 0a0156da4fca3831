// Addresses and the local names made from them.
#include "WebAddressRules.h"

#include <QUrl>

// With no "/" lastIndexOf gives -1, so the whole text comes back.
QString UrlFileName(const QString& aUrl) { return aUrl.mid(aUrl.lastIndexOf(u'/') + 1); }

QString UrlSiteRoot(const QString& aUrl)
{
    const qsizetype hostStart = aUrl.indexOf(QStringLiteral("//"));
    if (hostStart < 0)
        return aUrl;
    const qsizetype pathStart = aUrl.indexOf(u'/', hostStart + 2);
    return pathStart < 0 ? aUrl : aUrl.left(pathStart);
}

bool LooksLikeUrl(const QString& aUrl) { return aUrl.contains(u'.') && aUrl.contains(u'/'); }

bool IsWebAddress(const QString& aUrl)
{
    // StrictMode makes bad characters fail isValid instead of being corrected.
    const QUrl url(aUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QString SafeLocalFileName(const QString& aName)
{
    QString name;
    name.reserve(aName.size());
    for (const QChar c : aName) {
        const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                          c == u'.' || c == u'_' || c == u'-' || c == u'+';
        name += safe ? c : u'_';
    }
    // Dots are merged before leading dots go, so ".." cannot survive; "../a..b" becomes ".._a..b",
    // then "._a.b", then "_a.b".
    while (name.contains(QStringLiteral("..")))
        name.replace(QStringLiteral(".."), QStringLiteral("."));
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    // Kept well inside the file system's limit on a name, extension included.
    constexpr qsizetype kMaxChars = 120;
    // Keeping the right end keeps the extension; the cut can leave a leading dot, hence the second
    // strip.
    if (name.size() > kMaxChars)
        name = name.right(kMaxChars);
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("download") : name;
}

QString ChangeFileExt(const QString& aName, const QString& aNewExt)
{
    const qsizetype dot = aName.lastIndexOf(u'.');
    const qsizetype slash = qMax(aName.lastIndexOf(u'/'), aName.lastIndexOf(u'\\'));
    // Only a dot after the last separator counts: "dir.v/file" becomes "dir.v/file.ini".
    return (dot > slash ? aName.left(dot) : aName) + aNewExt;
}
