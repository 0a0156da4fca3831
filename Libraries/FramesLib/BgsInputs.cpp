// The frame files named on the command line: files, folders in natural order, and what is refused.
#include "BgsInputs.h"

#include "CrsFileManage.h"
#include "FileKind.h"
#include "VideoFiles.h"
#include "NaturalOrder.h"
#include "PhotoHeif.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <dirent.h>
#include <memory>

namespace {

// The raw name with every byte that is no printable ASCII written as \xNN.
QString Escaped(const QByteArray& aRaw)
{
    QString out;
    for (const char c : aRaw) {
        const auto b = static_cast<uint8_t>(c);
        out += b >= 0x20 && b < 0x7F ? QString(QLatin1Char(c)) : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// Whether a file with this suffix (lower case, with the dot) is a frame file: an image's, or a
// video's that this FFmpeg reads. Only a name that is no image's asks the video module.
bool IsFrameSuffix(const QString& aSuffix, const QStringList& aImageExtensions)
{
    return aImageExtensions.contains(aSuffix) || IsVideoSuffix(aSuffix);
}

QString SuffixOf(const QString& aFile) { return QLatin1Char('.') + QFileInfo(aFile).suffix().toLower(); }

// Frame files in aFolder whose names do not survive the trip through text (not valid UTF-8):
// listing them by name would silently lose them.
QStringList UnnamableImageFiles(const QString& aFolder, const QStringList& aImageExtensions)
{
    QStringList out;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(QFile::encodeName(aFolder).constData()), closedir);
    if (!dir)
        return out;
    while (const dirent* entry = readdir(dir.get())) {
        const QByteArray raw(entry->d_name);
        if (QFile::encodeName(QFile::decodeName(raw)) == raw)
            continue;
        const qsizetype dot = raw.lastIndexOf('.');
        if (dot < 0 || !IsFrameSuffix(QString::fromLatin1(raw.mid(dot)).toLower(), aImageExtensions))
            continue;
        out << QStringLiteral("skipped %1/%2: its name is not valid UTF-8, so it cannot be opened by name")
                   .arg(aFolder, Escaped(raw));
    }
    return out;
}

} // namespace

QStringList ReadableImageExtensions()
{
    QStringList extensions{QStringLiteral(".rle"), QStringLiteral(".rlex"), QStringLiteral(".mvi")};
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        extensions << QLatin1Char('.') + QString::fromLatin1(format).toLower();
    for (const QString& heif : PhotoHeif::Extensions())
        extensions << QLatin1Char('.') + heif;
    // JPEG's other names, which Qt's reader does not list; the content decides how it is read.
    if (extensions.contains(QStringLiteral(".jpg")))
        extensions << QStringLiteral(".jpe") << QStringLiteral(".jfif");
    extensions.removeDuplicates();
    return extensions;
}

bool ExpandInput(const QString& aInput, QStringList& aFiles, QString& aError, QStringList* aSkipped)
{
    const QFileInfo info(aInput);
    if (const QString kind = SpecialFileKind(aInput); !kind.isEmpty()) {
        aError = QStringLiteral("%1: it is %2, not an image file or folder").arg(aInput, kind);
        return false;
    }
    if (info.isFile()) {
        aFiles << aInput;
        return true;
    }
    if (!info.isDir()) {
        // The argument's bytes were not UTF-8: the name came through as text without them.
        if (aInput.contains(QChar::ReplacementCharacter))
            aError = QStringLiteral("%1: its name is not valid UTF-8, so it cannot be opened by name").arg(aInput);
        else
            aError = QStringLiteral("%1: no such file or folder").arg(aInput);
        return false;
    }
    // Listed by every name a frame file may have; names of videos this FFmpeg cannot read go after.
    const QStringList images = ReadableImageExtensions();
    const QStringList extensions = images + VideoNameExtensions();
    QStringList found;
    CrsFileManager->GetFilesInDirectory(aInput, &found, &extensions, true, 0, nullptr);
    found.removeIf([&images](const QString& f) {
        return (f.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(f)) || !IsFrameSuffix(SuffixOf(f), images);
    });
    const QStringList unnamable = UnnamableImageFiles(aInput, images);
    if (aSkipped)
        *aSkipped << unnamable;
    if (found.isEmpty()) {
        aError = QStringLiteral("%1: no image files in this folder").arg(aInput);
        return false;
    }
    std::sort(found.begin(), found.end(), NaturalLess);
    aFiles << found;
    return true;
}

bool IsVideoInput(const QString& aFile)
{
    // An image's name settles it without the video module.
    if (ReadableImageExtensions().contains(SuffixOf(aFile)))
        return false;
    return HasVideoExtension(aFile) || IsVideoFile(aFile);
}
