// Where the program keeps its files: XDG folders and the executable's own.
#include "KnownFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

QString StandardFolder(QStandardPaths::StandardLocation aLocation)
{
    QString dir = QStandardPaths::writableLocation(aLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return QDir::cleanPath(dir);
}

} // namespace

QString ExecutableFilePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without an application object (early start, command-line tools) the kernel knows.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ExecutableBaseName() { return QFileInfo(ExecutableFilePath()).completeBaseName(); }

QString SharedDocumentsFolder() { return StandardFolder(QStandardPaths::DocumentsLocation); }

QString RoamingAppDataFolder() { return StandardFolder(QStandardPaths::GenericDataLocation); }

QString LocalAppDataFolder() { return StandardFolder(QStandardPaths::GenericCacheLocation); }

QString ProgramCacheFolder() { return LocalAppDataFolder() + QStringLiteral("/Corlith/") + ExecutableBaseName(); }

QString UserConfigFolder() { return StandardFolder(QStandardPaths::GenericConfigLocation); }

QString InstalledDataFolderOf(const QString& aExecutableFolder)
{
    // Found relative to the program, so that a prefix moved elsewhere is still an installed one.
    const QFileInfo data(aExecutableFolder + QStringLiteral("/../share/pelundo"));
    return data.isDir() ? data.canonicalFilePath() : QString();
}

QString InstalledDataFolder()
{
    static const QString folder = InstalledDataFolderOf(QFileInfo(ExecutableFilePath()).absolutePath());
    return folder;
}

bool ExecutableFolderWritable()
{
    // A uniquely named probe, removed at once: no file of the user's is touched.
    static const bool writable = [] {
        if (!InstalledDataFolder().isEmpty())
            return false;
        QTemporaryFile probe(QFileInfo(ExecutableFilePath()).absolutePath() + QStringLiteral("/.pelundo-probe-XXXXXX"));
        return probe.open();
    }();
    return writable;
}

QString UserAppRootFolder()
{
    const QString dir = RoamingAppDataFolder() + QLatin1Char('/') + ExecutableBaseName() + QLatin1Char('/');
    QDir().mkpath(dir);
    return dir;
}
