#pragma once
// EXIF, XMP and colour profiles through exiv2: read from the files PhotoScan leaves (TIFF,
// WebP; other kinds are not given to exiv2), written into every background that carries them.
#include "PhotoMeta.h"
#include "PhotoWriters.h"

#include <QString>
#include <cstdint>

namespace PhotoExif {

// What aFile carries; nothing (orientation 1) when it carries nothing or exiv2 cannot parse
// it: metadata never makes an image unreadable.
TPhotoMeta Read(const QString& aFile);

// Writes into the image file aFile (JPEG, PNG or TIFF) the profile aIcc when not empty and,
// when aMeta is given, its EXIF and XMP with orientation 1, this program as the software and
// aWidth x aHeight as the pixel size. The EXIF goes without the tags that describe one file's
// layout, without thumbnails and sub-images: it describes the shot. EXIF or XMP that exiv2
// cannot write is left out: the returned text says what and why (empty when all went in).
// Raises EInOutError with the reason when even the rest cannot be written (the caller names
// the file it is writing).
QString Write(const QString& aFile, const QByteArray& aIcc, const TPhotoMeta* aMeta, int32_t aWidth, int32_t aHeight);

// The resolution aExif (TIFF-structured) gives in IFD0; not valid when it gives none.
PhotoWriters::TResolution ResolutionOf(const QByteArray& aExif);

// The name written as the software that made a background.
inline constexpr const char* kSoftware = "Pelundo";

} // namespace PhotoExif
