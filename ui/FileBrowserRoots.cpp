/*
 * Lists the root entries of the file browser on this platform. Their order is: the file-system
 * root first, then the mounted volumes in sorted order, then the labelled standard folders. A
 * labelled folder is dropped when its path is empty, and several labels may share one path.
 * RootLabelText turns a label into the text that is shown.
 */
#include "FileBrowserRoots.h"

#include "DialogFront.h"
#include "KnownFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>

namespace {

QString Standard(QStandardPaths::StandardLocation aKind) { return QStandardPaths::writableLocation(aKind); }

// Volumes on real devices; pseudo file systems (proc, tmpfs, overlays) have none.
QStringList MountedVolumes()
{
    QStringList volumes;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // Invalid or unready volumes are skipped, and so is "/", which PlatformBrowserRoots adds
        // itself.
        if (!volume.isValid() || !volume.isReady() || root == QLatin1String("/"))
            continue;
        // Only volumes backed by a "/dev/" device are kept, and boot and snap mounts are left out.
        if (!volume.device().startsWith("/dev/") || root.startsWith(QLatin1String("/boot")) ||
            root.startsWith(QLatin1String("/snap/")))
            continue;
        volumes << root;
    }
    // Sorted so that the order does not depend on the mount table, then deduplicated for a root
    // mounted twice.
    std::sort(volumes.begin(), volumes.end());
    volumes.removeDuplicates();
    return volumes;
}

} // namespace

QString DefaultBrowserRootLabel() { return QStringLiteral("Shared Document"); }

QString RootLabelText(const QString& aLabel)
{
    // Paths (volumes and "/") are shown as they are and never translated.
    if (aLabel.startsWith(QLatin1Char('/')))
        return aLabel;
    // The key is "Root" plus the label without blanks, with the label itself as the fallback:
    // "Shared Camera" looks up "RootSharedCamera".
    return UiText(QStringLiteral("Root") + QString(aLabel).remove(QLatin1Char(' ')), aLabel);
}

QList<TBrowserRoot> PlatformBrowserRoots()
{
    QList<TBrowserRoot> roots;
    // The file-system root is always the first row, labelled by its own path.
    roots.append({QStringLiteral("/"), QStringLiteral("/")});
    for (const QString& volume : MountedVolumes())
        roots.append({volume, volume});

    const QString pictures = Standard(QStandardPaths::PicturesLocation);
    const QString music = Standard(QStandardPaths::MusicLocation);
    const QString downloads = Standard(QStandardPaths::DownloadLocation);
    const QString movies = Standard(QStandardPaths::MoviesLocation);
    // Ringtone and alarm folders have no counterpart on desktop Linux: an empty path drops the row.
    const TBrowserRoot labelled[] = {
        {DefaultBrowserRootLabel(), SharedDocumentsFolder()},
        {QStringLiteral("Shared Camera"), pictures},
        {QStringLiteral("Shared Picture"), pictures},
        {QStringLiteral("Shared Music"), music},
        {QStringLiteral("Shared Download"), downloads},
        {QStringLiteral("Shared Ringtones"), QString()},
        {QStringLiteral("Shared Movies"), movies},
        {QStringLiteral("Shared Alarms"), QString()},
        {QStringLiteral("Temp"), QDir::tempPath()},
        {QStringLiteral("Home"), QDir::homePath()},
        {QStringLiteral("Document"), Standard(QStandardPaths::DocumentsLocation)},
        {QStringLiteral("Library"), QCoreApplication::applicationDirPath()},
        {QStringLiteral("Cache"), LocalAppDataFolder()},
        {QStringLiteral("Public"), Standard(QStandardPaths::PublicShareLocation)},
        {QStringLiteral("Pictures"), pictures},
        {QStringLiteral("Camera"), pictures},
        {QStringLiteral("Music"), music},
        {QStringLiteral("Movies"), movies},
        {QStringLiteral("Alarm"), QString()},
        {QStringLiteral("Downloads"), downloads},
    };
    // Rows keep the order of the table; rows with an empty path, and any folder the standard
    // locations do not give, are left out.
    for (const TBrowserRoot& root : labelled)
        if (!root.Path.isEmpty())
            roots.append(root);
    return roots;
}
