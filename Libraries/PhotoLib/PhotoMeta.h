#pragma once
// What a photo file says about its pixels beyond them: orientation, colour profile, EXIF and XMP.
#include <QByteArray>

struct TPhotoMeta {
    // EXIF orientation 1..8 as the file gave it; the loaded pixels are already upright.
    int Orientation = 1;
    QByteArray Icc;  // the ICC profile, empty: sRGB
    QByteArray Exif; // TIFF-structured EXIF (byte-order mark first), as the file holds it
    QByteArray Xmp;  // the XMP packet
    bool HasMetadata() const { return !Exif.isEmpty() || !Xmp.isEmpty(); }
};
