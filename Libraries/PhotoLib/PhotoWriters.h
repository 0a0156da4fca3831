#pragma once
// The pixel writers PhotoSave adds to the platform's: TIFF (libtiff), WebP (libwebp) and JPEG
// at a chosen quality. Each writes aFile as named (the caller's temporary file) and raises
// EInOutError with the reason.
#include <QByteArray>
#include <QString>

class TBitmap;

namespace PhotoWriters {

// A picture's resolution as TIFF and EXIF give it: pixels per unit (2: inch, 3: centimetre).
struct TResolution {
    double X = 0, Y = 0;
    int Unit = 2;
    bool Valid() const { return X > 0 && Y > 0 && Unit >= 1 && Unit <= 3; }
};

// 8-bit RGB, or RGBA when some pixel is not opaque; deflate with the horizontal predictor; the
// resolution when valid (a TIFF file's own tags: exiv2 leaves them to the file's writer).
void WriteTiff(const QString& aFile, const TBitmap& aBitmap, const QByteArray& aIcc, const TResolution& aResolution = {});
// Lossless for aQuality < 0, otherwise lossy at aQuality (0..100); the profile in an ICCP chunk.
void WriteWebp(const QString& aFile, const TBitmap& aBitmap, const QByteArray& aIcc, int aQuality);
// Qt's JPEG writer; aQuality < 0 keeps its default.
void WriteJpeg(const QString& aFile, const TBitmap& aBitmap, int aQuality);
// Puts the profile into the PNG file aFile as an iCCP chunk after its header (exiv2 0.27
// writes one without the name PNG requires, which libpng refuses).
void AddPngProfile(const QString& aFile, const QByteArray& aIcc);

} // namespace PhotoWriters
