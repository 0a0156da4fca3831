#pragma once
// EXIF, XMP and colour profiles of JPEG, PNG, TIFF and WebP files through exiv2.
#include "PhotoMeta.h"

#include <QString>
#include <cstdint>

namespace PhotoExif {

// What aFile carries; nothing (orientation 1) when it carries nothing or exiv2 cannot parse
// it: metadata never makes an image unreadable.
TPhotoMeta Read(const QString& aFile);

// EXIF as kept for a background: image-structure tags, thumbnails and sub-images left out, so
// the blob describes the shot and not one file's layout. Also gives the orientation it holds.
QByteArray Cleaned(const uint8_t* aTiff, size_t aSize, int* aOrientation = nullptr);

// Writes into the image file aFile (JPEG, PNG or TIFF) the profile aIcc when not empty and,
// when aMeta is given, its EXIF and XMP with orientation 1, this program as the software and
// aWidth x aHeight as the pixel size. Raises EInOutError with the reason (the caller names
// the file it is writing).
void Write(const QString& aFile, const QByteArray& aIcc, const TPhotoMeta* aMeta, int32_t aWidth, int32_t aHeight);

// The name written as the software that made a background.
inline constexpr const char* kSoftware = "Pelundo";

} // namespace PhotoExif
