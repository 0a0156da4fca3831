#pragma once
// PNG over libspng: 8-bit files decoded straight into a bitmap's BGRA storage, and the writer.
class QIODevice;
class QString;
class TBitmap;

namespace PngCodec {

// zlib's level 2: a full-HD background in about a fifth of the time of Qt's default (level 6),
// within a few percent of its bytes; the higher levels cost far more time than they save.
constexpr int kDefaultLevel = 2;

// True when the file is now in aBitmap as BGRA, exactly as Qt's codec would give it.
// False when this reader does not take the file (16-bit or palette samples, transparency
// chunk, interlacing, damaged or cut-short data): Qt's codec must then decide, and
// aBitmap may have been emptied. Raises EInOutError for a size above the image limit.
bool Read(const QString& aFileName, TBitmap& aBitmap);
bool Read(QIODevice& aFile, TBitmap& aBitmap);

// Writes a BGRA bitmap through a temporary file and a rename: 8-bit RGB when every pixel
// is opaque, RGBA otherwise. Raises EInOutError naming the file.
void Write(const QString& aFileName, const TBitmap& aBitmap, int aLevel = kDefaultLevel);

} // namespace PngCodec
