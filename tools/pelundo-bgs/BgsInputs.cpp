/*
 * Turns one command-line input into frame files. A file passes through as named. A folder is
 * searched for files with any extension the image loader reads, and the results are sorted in
 * natural order.
 */
#include "BgsInputs.h"

#include "CrsFileManage.h"
#include "NaturalOrder.h"

#include <QFileInfo>
#include <QImageReader>
#include <algorithm>

QStringList ReadableImageExtensions()
{
    QStringList extensions{QStringLiteral(".rle"), QStringLiteral(".rlex"), QStringLiteral(".mvi")};
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        extensions << QLatin1Char('.') + QString::fromLatin1(format).toLower();
    // Lower-casing can make two entries the same; each is kept once.
    extensions.removeDuplicates();
    return extensions;
}

bool ExpandInput(const QString& aInput, QStringList& aFiles, QString& aError)
{
    const QFileInfo info(aInput);
    if (info.isFile()) {
        aFiles << aInput;
        return true;
    }
    if (!info.isDir()) {
        aError = QStringLiteral("%1: no such file or folder").arg(aInput);
        return false;
    }
    const QStringList extensions = ReadableImageExtensions();
    QStringList found;
    CrsFileManager->GetFilesInDirectory(aInput, &found, &extensions, true, 0, nullptr);
    if (found.isEmpty()) {
        aError = QStringLiteral("%1: no image files in this folder").arg(aInput);
        return false;
    }
    // Natural order puts 2.png before 10.png.
    std::sort(found.begin(), found.end(), NaturalLess);
    aFiles << found;
    return true;
}
