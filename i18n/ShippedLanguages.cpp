/*
 * Copies the language files shipped with the program into the user's folder. ShippedLanguageFolder
 * picks where they ship, and CopyShippedLanguages lists that folder's *.lang and *.Default files
 * and hands each stale or missing one to CopyOne. CopyOne writes each file through a QSaveFile, so
 * the old copy is replaced only once the new one is complete.
 */
#include "ShippedLanguages.h"

#include "KnownFolders.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Language files are a few kilobytes; anything far larger is not one of ours.
constexpr qint64 kMaxLanguageFileBytes = 16 << 20;

QString CopyOne(const QFileInfo& aSource, const QString& aTarget)
{
    if (aSource.size() > kMaxLanguageFileBytes)
        return QStringLiteral("%1: larger than a language file can be").arg(aSource.filePath());
    QFile in(aSource.filePath());
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(aSource.filePath(), in.errorString());
    // Reads at most one byte past the limit, so a file that grew after the size check is still
    // bounded.
    const QByteArray data = in.read(kMaxLanguageFileBytes + 1);
    // The old copy may be read-only (English.Default): the rename replaces it, a folder permission.
    QSaveFile out(aTarget);
    const QString why = OpenToReplace(out);
    if (!why.isEmpty())
        return QStringLiteral("%1: %2").arg(aTarget, why);
    if (!WriteWhole(out, data.constData(), data.size()) || !out.commit())
        return QStringLiteral("%1: %2").arg(aTarget, out.errorString());
    const bool isDefault = aSource.suffix().compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0;
    // A .Default copy becomes read-only for everyone; a .lang copy stays writable by its owner.
    QFile::setPermissions(aTarget, isDefault ? QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther
                                             : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return {};
}

} // namespace

QString ShippedLanguageFolder()
{
    const QString data = InstalledDataFolder();
    if (!data.isEmpty())
        return data + QStringLiteral("/Languages");
    // With no installed data folder, the folder beside the executable is used.
    return QFileInfo(ExecutableFilePath()).absolutePath() + QStringLiteral("/Languages");
}

QStringList CopyShippedLanguages(const QString& aShippedFolder, const QString& aUserFolder)
{
    QStringList failed;
    const QDir shipped(aShippedFolder);
    // A shipped folder that resolves to the user folder itself has nothing to copy.
    if (!shipped.exists() || QFileInfo(aShippedFolder).canonicalFilePath() == QFileInfo(aUserFolder).canonicalFilePath())
        return failed;
    QDir().mkpath(aUserFolder);
    const QFileInfoList files =
        shipped.entryInfoList({QStringLiteral("*.lang"), QStringLiteral("*.Default")}, QDir::Files | QDir::Readable);
    for (const QFileInfo& file : files) {
        const QFileInfo target(QDir(aUserFolder).filePath(file.fileName()));
        // A copy as new as the shipped file or newer, such as one the user edited, is kept.
        if (target.exists() && target.lastModified() >= file.lastModified())
            continue;
        const QString why = CopyOne(file, target.filePath());
        if (!why.isEmpty())
            failed << why;
    }
    return failed;
}
