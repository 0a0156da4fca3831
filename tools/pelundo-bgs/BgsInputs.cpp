// The frame files named on the command line: files, folders in natural order, and what is refused.
#include "BgsInputs.h"

#include "CrsFileManage.h"
#include "FileKind.h"
#include "VideoFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <dirent.h>
#include <memory>

namespace {

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Compares digit runs by value: fewer significant digits is smaller.
int CompareNumbers(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int NaturalCompare(const QString& a, const QString& b, Qt::CaseSensitivity aCase)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            qsizetype i2 = i, j2 = j;
            while (i2 < a.size() && IsDigit(a[i2]))
                ++i2;
            while (j2 < b.size() && IsDigit(b[j2]))
                ++j2;
            const int c = CompareNumbers(QStringView(a).mid(i, i2 - i), QStringView(b).mid(j, j2 - j));
            if (c != 0)
                return c;
            i = i2;
            j = j2;
            continue;
        }
        const int c = QStringView(a).mid(i, 1).compare(QStringView(b).mid(j, 1), aCase);
        if (c != 0)
            return c;
        ++i;
        ++j;
    }
    return (a.size() - i) < (b.size() - j) ? -1 : ((a.size() - i) > (b.size() - j) ? 1 : 0);
}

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

// Files in aFolder with one of aExtensions whose names do not survive the trip through
// text (not valid UTF-8): listing them by name would silently lose them.
QStringList UnnamableImageFiles(const QString& aFolder, const QStringList& aExtensions)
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
        if (dot < 0 || !aExtensions.contains(QString::fromLatin1(raw.mid(dot)).toLower()))
            continue;
        out << QStringLiteral("skipped %1/%2: its name is not valid UTF-8, so it cannot be opened by name")
                   .arg(aFolder, Escaped(raw));
    }
    return out;
}

} // namespace

bool NaturalLess(const QString& a, const QString& b)
{
    const int c = NaturalCompare(a, b, Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    const int d = NaturalCompare(a, b, Qt::CaseSensitive);
    return d != 0 ? d < 0 : a < b; // "01" and "1" still differ
}

QStringList ReadableImageExtensions()
{
    QStringList extensions{QStringLiteral(".rle"), QStringLiteral(".rlex"), QStringLiteral(".mvi")};
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        extensions << QLatin1Char('.') + QString::fromLatin1(format).toLower();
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
        aError = QStringLiteral("%1: no such file or folder").arg(aInput);
        return false;
    }
    const QStringList extensions = ReadableImageExtensions() + VideoFileExtensions();
    QStringList found;
    CrsFileManager->GetFilesInDirectory(aInput, &found, &extensions, true, 0, nullptr);
    found.removeIf([](const QString& f) { return f.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(f); });
    const QStringList unnamable = UnnamableImageFiles(aInput, extensions);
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
    if (HasVideoExtension(aFile))
        return true;
    const QString suffix = QLatin1Char('.') + QFileInfo(aFile).suffix().toLower();
    return !ReadableImageExtensions().contains(suffix) && IsVideoFile(aFile);
}
