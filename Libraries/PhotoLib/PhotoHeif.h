#pragma once
// HEIC/HEIF and AVIF files through libheif: the primary image, upright, as 8-bit BGRA.
#include "PhotoMeta.h"

#include <QString>
#include <QStringList>

class TBitmap;

namespace PhotoHeif {

// The extensions of HEIF files, lower case without the dot: heic, heif, hif, avif.
QStringList Extensions();
// True when aFile ends in one of them, any case.
bool IsHeifName(const QString& aFile);
// True when aFile begins as a HEIF file does (an ftyp box of a HEIF or AVIF brand).
bool LooksLikeHeif(const QString& aFile);

// Decodes the primary image (a grid of tiles as one picture; 10 and 12 bits brought to 8;
// alpha kept; irot/imir applied) into aBitmap, with its profile, EXIF and XMP in aMeta when
// given. The image-size limit is checked before anything is decoded. Raises EInOutError
// naming aFile for a damaged file or a size above the limit.
void Read(const QString& aFile, TBitmap& aBitmap, TPhotoMeta* aMeta = nullptr);
// The same from bytes in memory; aName names them in errors.
void Read(const uint8_t* aData, size_t aSize, const QString& aName, TBitmap& aBitmap, TPhotoMeta* aMeta = nullptr);

} // namespace PhotoHeif
