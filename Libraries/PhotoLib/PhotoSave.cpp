// The save: pixels into a temporary file beside the target, metadata into it, then the rename.
#include "PhotoSave.h"

#include "Bitmap.h"
#include "Exceptions.h"
#include "FileKind.h"
#include "PhotoExif.h"
#include "PhotoWriters.h"
#include "PngCodec.h"
#include "SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

// The file replaced keeps who may read it: the temporary takes its mode and owner.
void KeepAccess(const QString& aTarget, const QString& aTemporary)
{
    const int fd = ::open(QFile::encodeName(aTemporary).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    KeepAccessOf(aTarget, fd);
    ::close(fd);
}

// The writers take 32-bit BGRA; 24-bit and 8-bit bitmaps are widened into aCopy on the way out.
// Empty when there is nothing to write.
const TBitmap& FourBytesAPixel(const TBitmap& aBitmap, TBitmap& aCopy)
{
    if (aBitmap.IsEmpty() || BitmapStorageBytes(aBitmap.PixelFormat()) == 4)
        return aBitmap;
    const QImage image = aBitmap.AsQImage();
    if (!image.isNull())
        aCopy.AssignFromQImage(image.convertToFormat(QImage::Format_ARGB32));
    return aCopy;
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
    return {QStringLiteral(".bmp"),  QStringLiteral(".jpg"), QStringLiteral(".png"),
            QStringLiteral(".tif"),  QStringLiteral(".tiff"), QStringLiteral(".webp"),
            QStringLiteral(".jpeg"), QStringLiteral(".jpe"),  QStringLiteral(".jfif")};
}

bool IsJpegName(const QString& aFile)
{
    const QString ext = QFileInfo(aFile).suffix().toLower();
    return ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("jpe")
           || ext == QLatin1String("jfif");
}

void Save(const QString& aFile, const TBitmap& aBitmap, const TPhotoMeta* aMeta, const TPhotoSaveOptions& aOptions)
{
    // The rename would put a regular file in a device's place (/dev/null would become a file).
    if (const QString kind = SpecialFileKind(aFile); !kind.isEmpty())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": it is %2, not a regular file").arg(aFile, kind));
    // A link to a file is written through and stays a link.
    const QFileInfo named(aFile);
    const QFileInfo target(named.isSymLink() && named.exists() ? named.canonicalFilePath() : aFile);
    const bool jpeg = IsJpegName(target.fileName());
    const QString ext = jpeg ? QStringLiteral("jpg") : target.suffix().toLower();
    if (!WritableExtensions().contains(QLatin1Char('.') + ext))
        throw EInOutError(QStringLiteral("Cannot write \"%1\": no writer for .%2 files").arg(aFile, target.suffix()));
    TBitmap widened;
    const TBitmap& pixels = FourBytesAPixel(aBitmap, widened);
    if (pixels.IsEmpty())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": the bitmap is empty or of an unsupported format").arg(aFile));
    const QByteArray icc = aMeta ? aMeta->Icc : QByteArray();
    const TPhotoMeta* shot = aMeta && !aOptions.Strip && aMeta->HasMetadata() ? aMeta : nullptr;
    RemoveStaleTemporaries(target.filePath());
    TRemoveUnlessKept temp{TemporaryName(target)};
    QString left;
    try {
        if (ext == QLatin1String("bmp"))
            pixels.SaveToFile(temp.File);
        else if (ext == QLatin1String("png"))
            PngCodec::Write(temp.File, pixels);
        else if (jpeg)
            PhotoWriters::WriteJpeg(temp.File, pixels, aOptions.Quality);
        else if (ext == QLatin1String("webp"))
            PhotoWriters::WriteWebp(temp.File, pixels, icc, aOptions.Quality);
        else
            PhotoWriters::WriteTiff(temp.File, pixels, icc,
                                    shot && !shot->Exif.isEmpty() ? PhotoExif::ResolutionOf(shot->Exif) : PhotoWriters::TResolution{});
        // JPEG gets its profile from exiv2, PNG from us after it; TIFF and WebP writers wrote theirs.
        if (ext != QLatin1String("bmp") && ext != QLatin1String("webp") && ((jpeg && !icc.isEmpty()) || shot))
            left = PhotoExif::Write(temp.File, jpeg ? icc : QByteArray(), shot, pixels.Width(), pixels.Height());
        if (ext == QLatin1String("png") && !icc.isEmpty())
            PhotoWriters::AddPngProfile(temp.File, icc);
        KeepAccess(target.filePath(), temp.File);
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
