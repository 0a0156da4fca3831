/*
 * Implements the program-wide helpers for timing, paths, versions, platform name and shell
 * opening. Most delegate to the platform functions from the included headers or to Qt's
 * application and system info. WaitMSec is the only loop: it keeps the event queue moving while it
 * waits.
 */
#include "MscUtility.h"

#include "KnownFolders.h"
#include "ShellOpen.h"
#include "TickCount.h"
#include "VersionInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>
#include <algorithm>

uint32_t GetTickCountMSec() { return PlatformTickCount(); }

void SplitMSec(uint32_t aMSec, uint32_t& aHours, uint32_t& aMinutes, uint32_t& aSeconds, uint32_t& aMilliSec)
{
    aHours = aMSec / 3600000u;
    // Example: 3723004 ms gives 1 hour, 2 minutes, 3 seconds and 4 ms.
    aMinutes = aMSec / 60000u % 60u;
    aSeconds = aMSec / 1000u % 60u;
    aMilliSec = aMSec % 1000u;
}

void WaitMSec(uint32_t aMSec)
{
    const uint32_t start = GetTickCountMSec();
    while (true) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        // Unsigned subtraction still gives the right elapsed time when the tick counter wraps past
        // 2^32 during the wait.
        const uint32_t elapsed = GetTickCountMSec() - start;
        if (elapsed >= aMSec)
            return;
        // Sleeps at most 30 ms, or only the time left, so events keep flowing and the wait
        // overshoots little.
        QThread::msleep(std::min<uint32_t>(30u, aMSec - elapsed));
    }
}

QString GetAppParamStr(int aIndex)
{
    if (aIndex == 0)
        return ExecutableFilePath();
    const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    // Negative or too large indexes give an empty string; without a QCoreApplication there are no
    // arguments at all.
    return aIndex > 0 && aIndex < args.size() ? args[aIndex] : QString();
}

QString GetAppIniFileName()
{
    const QFileInfo exe(ExecutableFilePath());
    // The extension is replaced; a name without one gets ".ini" added.
    const QString name = exe.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Requiring dot > 0 keeps a name that only starts with a dot whole: "tool.exe" gives
    // "tool.ini", ".app" gives ".app.ini".
    const QString iniName = (dot > 0 ? name.left(dot) : name) + QStringLiteral(".ini");
    const QString folder = ExecutableFolderWritable() ? exe.absolutePath() + QLatin1Char('/') : UserAppRootFolder();
    return folder + iniName;
}

QString GetSharedDocumentsDir() { return SharedDocumentsFolder() + QLatin1Char('/'); }

QString GetAppVersionText()
{
    const TFileVersion v = ProgramVersion();
    return QString::asprintf("%d.%d.%d.%d", v.Major, v.Minor, v.Release, v.Build);
}

QString GetPlatformName()
{
    const QString bits = QSysInfo::WordSize == 64 ? QStringLiteral("64") : QStringLiteral("32");
#if defined(Q_OS_WIN)
    return QStringLiteral("Win") + bits;
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux") + bits;
#elif defined(Q_OS_MACOS)
    return QStringLiteral("OSX") + bits;
#else
    return QSysInfo::kernelType() + bits;
#endif
}

bool ShellOpen(const QString& aTarget) { return PlatformShellOpen(aTarget); }
