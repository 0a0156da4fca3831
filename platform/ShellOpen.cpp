#include "ShellOpen.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

bool DesktopOpen(const QString& aTarget)
{
    const QUrl url = QUrl(aTarget, QUrl::StrictMode);
    // Only an address with a scheme is taken as one; anything else names a file.
    const bool isAddress = url.isValid() && url.scheme().size() > 1;
    return QDesktopServices::openUrl(isAddress ? url : QUrl::fromLocalFile(QFileInfo(aTarget).absoluteFilePath()));
}

TShellOpenHook& ShellOpenHook()
{
    static TShellOpenHook hook = DesktopOpen;
    return hook;
}

bool PlatformShellOpen(const QString& aTarget)
{
    const TShellOpenHook& hook = ShellOpenHook();
    return hook ? hook(aTarget) : false;
}
