#pragma once
// Reads the plain BMP files that frame series are stored in (uncompressed 24-bit, or
// 32-bit with the basic header) straight into a bitmap's storage: one pass over the
// file and no intermediate image, several times faster than the generic codec.
#include <QString>

class QIODevice;
class TBitmap;

// Empty when a BMP file holds every byte its header asks for, or when the header is one
// this check does not know (the generic codec judges those); otherwise how the file is
// damaged: pixel data cut short, or a pixel offset past the end of the file.
QString BmpDamage(QIODevice& aFile);

// True when the file is a plain BMP and is now in aBitmap as BGRA with opaque alpha,
// exactly as the generic codec would give it. False when the file is anything else
// (or cannot be read completely, or is above the image limit); aBitmap may then have
// been emptied.
bool ReadPlainBmp(const QString& aFileName, TBitmap& aBitmap);
// The same from an open, random-access device, read from its start.
bool ReadPlainBmp(QIODevice& aFile, TBitmap& aBitmap);
