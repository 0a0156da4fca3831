#pragma once
// PNG: 8-bit and palette files decoded straight into a bitmap's BGRA storage (the fast reader for
// plain RGB and RGBA frames, libspng for the rest), and the writer (libdeflate).
class QIODevice;
class QString;
class TBitmap;

namespace PngCodec {

// libdeflate's level 1: a full-HD background in less than half the time zlib's level 2 took,
// and in fewer bytes (bench/PngWriteBench.cpp times every level).
constexpr int kDefaultLevel = 1;

// True when the file is now in aBitmap as BGRA, exactly as Qt's codec would give it; palette
// files and 16-bit RGB files with a transparent colour as libpng expands them (Qt's codec leaves
// indices past the palette to chance and drops that transparency). False when this reader does
// not take the file (other 16-bit files, other transparency chunks, interlaced 8-bit files,
// damaged or cut-short data): Qt's codec must then decide, and aBitmap may have been emptied.
// Raises EInOutError for a size above the image limit.
bool Read(const QString& aFileName, TBitmap& aBitmap);
bool Read(QIODevice& aFile, TBitmap& aBitmap);
// The same through libspng alone, from aFile's current position: what Read does for the files
// the fast reader leaves (tests and benchmarks compare the two).
bool ReadWithLibspng(QIODevice& aFile, TBitmap& aBitmap);

// Writes a BGRA bitmap through a temporary file and a rename: 8-bit RGB when every pixel
// is opaque, RGBA otherwise; a bitmap of one byte per pixel (A, L) as 8-bit gray; aLevel is libdeflate's, 1 to 12. Raises EInOutError naming the file.
void Write(const QString& aFileName, const TBitmap& aBitmap, int aLevel = kDefaultLevel);

} // namespace PngCodec
