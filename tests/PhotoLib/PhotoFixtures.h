#pragma once
// Photo files made in the tests: orientation tags, HEIC/AVIF through libheif's encoders,
// a wide-gamut profile and EXIF through exiv2.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <map>
#include <string>

class TBitmap;

namespace PhotoFixtures {

// A 64 x 48 picture of 16 x 16 blocks, each its own colour: every turn and mirror of it differs,
// and JPEG keeps its blocks nearly exact.
QImage Blocks();
// What a camera stores for a picture shown as aUpright under EXIF orientation aOrientation.
QImage Stored(const QImage& aUpright, int aOrientation);
// Tags aFile (JPEG, PNG, TIFF or WebP) with EXIF orientation aOrientation (PNG: an eXIf chunk).
void SetOrientation(const QString& aFile, int aOrientation);
// Sets EXIF tags ("Exif.Image.Make" -> "Pelcam") in aFile through exiv2.
void SetExif(const QString& aFile, const std::map<std::string, std::string>& aTags);
// The EXIF of aFile as key -> text; empty when it has none.
std::map<std::string, std::string> ExifOf(const QString& aFile);

// Largest difference of any channel between two 32-bit pictures of one size; 255 when the sizes differ.
int MaxDifference(const QImage& a, const TBitmap& b);

struct THeifSpec {
    bool Avif = false;        // AV1 (aom) instead of HEVC (x265)
    bool TenBit = false;
    bool Lossless = true;
    int Orientation = 1;      // written as irot/imir
};
// Writes aImage (alpha kept) as HEIC or AVIF; false when this libheif has no such encoder.
bool WriteHeif(const QString& aFile, const QImage& aImage, const THeifSpec& aSpec);

// A wide-gamut RGB profile (Rec. 2020 primaries, gamma 2.2) made with lcms2.
QByteArray WideGamutProfile();
// An sRGB profile made with lcms2.
QByteArray SrgbProfile();
// aImage's pixels converted from sRGB into aProfile (32-bit, alpha kept).
QImage FromSrgb(const QImage& aImage, const QByteArray& aProfile);

} // namespace PhotoFixtures
