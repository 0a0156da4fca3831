#pragma once
// The fast PNG reader for the common frame layout: 8-bit RGB or RGBA, not interlaced, no transparency chunk.
class QIODevice;
class TBitmap;

namespace PngFastRead {

// True when aFile, read from its current position, is now in aBitmap as BGRA. False when this
// reader leaves the file to the full one (another layout, a chunk it does not know to be
// harmless, any damage at all): aFile is then back at that position and aBitmap untouched.
// Raises EInOutError for a size above the image limit, as the full reader does.
bool Read(QIODevice& aFile, TBitmap& aBitmap);

} // namespace PngFastRead
