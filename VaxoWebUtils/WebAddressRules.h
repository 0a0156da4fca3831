#pragma once
// How the update manager reads addresses and names the files it keeps locally.
#include <QString>

// The text after the address's last "/".
QString UrlFileName(const QString& aUrl);
// Scheme, "//" and host (with port) of an address, without its path.
QString UrlSiteRoot(const QString& aUrl);
// An address the checks try at all: it holds a "." and a "/".
bool LooksLikeUrl(const QString& aUrl);
// Only http and https addresses with a host are opened in the browser.
bool IsWebAddress(const QString& aUrl);
// A name taken from an address, made safe to put in a folder: no separators, no "..",
// nothing but letters, digits and "._-+", at most 120 characters (the end of a longer
// one, so the extension stays); "download" when nothing is left.
QString SafeLocalFileName(const QString& aName);
// The name with its extension (from the last ".") replaced by aNewExt, or aNewExt appended.
QString ChangeFileExt(const QString& aName, const QString& aNewExt);
