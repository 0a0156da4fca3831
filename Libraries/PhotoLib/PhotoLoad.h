#pragma once
// Loading a photo as a viewer shows it: any image file, upright, with its profile and metadata.
#include "PhotoMeta.h"

#include <QString>

class TBitmap;

namespace PhotoLoad {

// HEIC/HEIF/AVIF through libheif, every other image through the platform codecs; the
// file's orientation applied either way, so sizes compare as they are seen. aMeta, when
// given, receives the profile, EXIF and XMP. Raises EInOutError naming the file.
void Load(const QString& aFile, TBitmap& aBitmap, TPhotoMeta* aMeta = nullptr);

} // namespace PhotoLoad
