#pragma once
// JPEG over TurboJPEG: decoded straight into a bitmap's BGRA storage with the accurate DCT.
#include <cstddef>
#include <cstdint>

class QIODevice;
class QString;
class TBitmap;

namespace JpegCodec {

// True when the file is now in aBitmap as BGRA, exactly as Qt's codec would give it.
// False when this reader does not take the file (CMYK, a decoder warning such as a
// damaged or cut-short stream, not a JPEG at all): Qt's codec must then decide, and
// aBitmap may have been emptied. Raises EInOutError for a size above the image limit.
bool Read(const QString& aFileName, TBitmap& aBitmap);
bool Read(QIODevice& aFile, TBitmap& aBitmap);

// Whether Read goes on to decode a file that starts with aBytes, the file's head up to its
// first scan at least: TurboJPEG reads the header without a warning, knows its sampling
// factors and colours, and they are not CMYK.
bool TakesHeader(const uint8_t* aBytes, size_t aSize);

} // namespace JpegCodec
