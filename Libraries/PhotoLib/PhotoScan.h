#pragma once
// The head of a JPEG or PNG file read for what a photo says besides its pixels: orientation,
// ICC profile, EXIF and XMP, without a metadata library (every frame of a burst passes here).
#include "PhotoMeta.h"

#include <QString>

class QIODevice;
#include <cstddef>
#include <cstdint>

namespace PhotoScan {

// True when aFile is a JPEG or PNG file: aMeta then holds what its head carries (JPEG: up
// to the scan; PNG: up to the pixel data). False for other files, which exiv2 reads.
// Damaged metadata is left out, never raised: the decoder judges the file.
bool Read(const QString& aFile, TPhotoMeta& aMeta);
// The same from an open device, from its start.
bool Read(QIODevice& aFile, TPhotoMeta& aMeta);

// The orientation a TIFF-structured EXIF blob gives (1 without one, or a value outside 1..8).
int OrientationOf(const uint8_t* aTiff, size_t aSize);

} // namespace PhotoScan
