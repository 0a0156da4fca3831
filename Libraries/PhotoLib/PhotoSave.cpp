// The save: pixels into a temporary file beside the target, metadata into it, then the rename.
#include "PhotoSave.h"

#include "Bitmap.h"
#include "Exceptions.h"
#include "FileKind.h"
#include "PhotoExif.h"
#include "PhotoWriters.h"
#include "PngCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Beside the target (a rename stays on one file system), hidden, with the target's extension
// since the writers and exiv2 go by it.
QString TemporaryName(const QFileInfo& aTarget)
{
    static std::atomic<unsigned> count{0};
    return aTarget.dir().filePath(QStringLiteral(".%1.%2-%3.tmp.%4")
                                      .arg(aTarget.completeBaseName())
                                      .arg(getpid())
                                      .arg(count.fetch_add(1))
                                      .arg(aTarget.suffix()));
}

struct TRemoveUnlessKept {
    QString File;
    bool Kept = false;
    ~TRemoveUnlessKept()
    {
        if (!Kept)
            QFile::remove(File);
    }
};

} // namespace

namespace PhotoSave {

QStringList WritableExtensions()
{
    return {QStringLiteral(".bmp"), QStringLiteral(".jpg"), QStringLiteral(".png"), QStringLiteral(".tif"),
            QStringLiteral(".tiff"), QStringLiteral(".webp")};
}

void Save(const QString& aFile, const TBitmap& aBitmap, const TPhotoMeta* aMeta, const TPhotoSaveOptions& aOptions)
{
    // The rename would put a regular file in a device's place (/dev/null would become a file).
    if (const QString kind = SpecialFileKind(aFile); !kind.isEmpty())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": it is %2, not a regular file").arg(aFile, kind));
    // A link to a file is written through and stays a link.
    const QFileInfo named(aFile);
    const QFileInfo target(named.isSymLink() && named.exists() ? named.canonicalFilePath() : aFile);
    const QString ext = target.suffix().toLower();
    if (aBitmap.IsEmpty() || BitmapStorageBytes(aBitmap.PixelFormat()) != 4)
        throw EInOutError(QStringLiteral("Cannot write \"%1\": the bitmap is empty or of an unsupported format").arg(aFile));
    if (!WritableExtensions().contains(QLatin1Char('.') + ext))
        throw EInOutError(QStringLiteral("Cannot write \"%1\": no writer for .%2 files").arg(aFile, ext));
    const QByteArray icc = aMeta ? aMeta->Icc : QByteArray();
    const TPhotoMeta* shot = aMeta && !aOptions.Strip && aMeta->HasMetadata() ? aMeta : nullptr;
    TRemoveUnlessKept temp{TemporaryName(target)};
    QString left;
    try {
        if (ext == QLatin1String("bmp"))
            aBitmap.SaveToFile(temp.File);
        else if (ext == QLatin1String("png"))
            PngCodec::Write(temp.File, aBitmap);
        else if (ext == QLatin1String("jpg"))
            PhotoWriters::WriteJpeg(temp.File, aBitmap, aOptions.Quality);
        else if (ext == QLatin1String("webp"))
            PhotoWriters::WriteWebp(temp.File, aBitmap, icc, aOptions.Quality);
        else
            PhotoWriters::WriteTiff(temp.File, aBitmap, icc,
                                    shot && !shot->Exif.isEmpty() ? PhotoExif::ResolutionOf(shot->Exif) : PhotoWriters::TResolution{});
        // JPEG gets its profile from exiv2, PNG from us after it; TIFF and WebP writers wrote theirs.
        const bool jpeg = ext == QLatin1String("jpg");
        if (ext != QLatin1String("bmp") && ext != QLatin1String("webp") && ((jpeg && !icc.isEmpty()) || shot))
            left = PhotoExif::Write(temp.File, jpeg ? icc : QByteArray(), shot, aBitmap.Width(), aBitmap.Height());
        if (ext == QLatin1String("png") && !icc.isEmpty())
            PhotoWriters::AddPngProfile(temp.File, icc);
    } catch (const std::exception& e) {
        QString why = QString::fromLocal8Bit(e.what());
        // The platform writers name the file they wrote: the temporary one, not the user's.
        const QString prefix = QStringLiteral("Cannot write \"%1\": ").arg(temp.File);
        if (why.startsWith(prefix))
            why = why.mid(prefix.size());
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(aFile, why));
    }
    if (std::rename(QFile::encodeName(temp.File).constData(), QFile::encodeName(target.filePath()).constData()) != 0)
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(aFile, QString::fromLocal8Bit(std::strerror(errno))));
    temp.Kept = true;
    if (!left.isEmpty() && aOptions.Warn)
        aOptions.Warn(left);
}

} // namespace PhotoSave
