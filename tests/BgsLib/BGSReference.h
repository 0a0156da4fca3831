#pragma once
// Plain, obviously correct background references to check the builder against.
#include "Bitmap.h"

#include <QStringList>
#include <vector>

// Per channel: sort the frames' values, take index n div 2; the fourth byte of a
// 32-bit pixel from frame n div 2. All frames share size and format.
TBitmap ReferenceMedian(const std::vector<const TBitmap*>& aFrames);
// Per channel: sum / n rounded half to even; a 32-bit pixel's fourth byte 0xFF.
TBitmap ReferenceAverage(const std::vector<const TBitmap*>& aFrames);
// Number of bytes that differ in the pixel area (padding ignored).
long long DifferingBytes(const TBitmap& a, const TBitmap& b);
// Frames of a size and format filled from a seeded generator.
std::vector<TBitmap> RandomFrames(int aCount, int aWidth, int aHeight, TPixelFormat aFormat, unsigned aSeed);
// The highway frames as 32-bit bitmaps, or none when the data folder is absent.
std::vector<TBitmap> LoadHighwayFrames(int aCount = 51);
// Empties the builder's store and puts its settings back to their defaults.
void ResetBGSManager();
