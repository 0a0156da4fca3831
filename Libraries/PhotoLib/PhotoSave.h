#pragma once
// Saving a background by extension (BMP, PNG, JPEG, TIFF, WebP) with the frames' colour
// profile and metadata, through a temporary file renamed over the target once complete.
#include "PhotoMeta.h"

#include <QString>
#include <QStringList>
#include <functional>

class TBitmap;

struct TPhotoSaveOptions {
    int Quality = -1;   // JPEG: the codec's default below 0; WebP: lossless below 0, lossy otherwise
    bool Strip = false; // no EXIF and no XMP (the colour profile stays: it is how the pixels look)
    // Told, once, what of aMeta was left out of the file because it could not be written.
    std::function<void(const QString&)> Warn;
};

namespace PhotoSave {

// Lower case with the dot: .bmp .jpg .png .tif .tiff .webp.
QStringList WritableExtensions();

// Writes aBitmap (32-bit BGRA) as aFile's extension says. aMeta, when given, is the first
// frame's: its profile goes into PNG, JPEG, TIFF and WebP files, its EXIF and XMP into PNG,
// JPEG and TIFF files unless aOptions.Strip. Raises EInOutError naming aFile; a failed
// write leaves an existing aFile as it was.
void Save(const QString& aFile, const TBitmap& aBitmap, const TPhotoMeta* aMeta = nullptr,
          const TPhotoSaveOptions& aOptions = {});

} // namespace PhotoSave
