#pragma once
// Photo files made in the tests: orientation tags, HEIC/AVIF through libheif's encoders,
// a wide-gamut profile and EXIF through exiv2.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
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
// Inserts a chunk of aType (four letters) after a PNG file's header chunk, its CRC right.
void AddPngChunk(const QString& aFile, const char* aType, const QByteArray& aData);
// Inserts a segment (0xE1: APP1) right after a JPEG file's start-of-image marker.
void AddJpegSegment(const QString& aFile, uint8_t aMarker, const QByteArray& aData);
// Sets EXIF tags ("Exif.Image.Make" -> "Pelcam") in aFile through exiv2.
void SetExif(const QString& aFile, const std::map<std::string, std::string>& aTags);
// The EXIF of aFile as key -> text; empty when it has none.
std::map<std::string, std::string> ExifOf(const QString& aFile);

// Largest difference of any channel between two 32-bit pictures of one size; 255 when the sizes
// differ. aEdge > 0 leaves out pixels that near a 16-pixel block's border, where lossy codecs
// blend the neighbouring blocks' colours.
int MaxDifference(const QImage& a, const TBitmap& b, int aEdge = 0);

struct THeifRecipe {
    bool Avif = false;        // AV1 (aom) instead of HEVC (x265)
    bool TenBit = false;
    bool Lossless = true;
    int Orientation = 1;      // written as irot/imir
};
// Writes aImage (alpha kept) as HEIC or AVIF; false when this libheif has no such encoder.
// (Debian 12's libheif aborts in aom on a 10-bit AVIF: ten bits are written as HEIC.)
bool WriteHeif(const QString& aFile, const QImage& aImage, const THeifRecipe& aRecipe);
// The luma bit depth of a HEIF file's primary image, as libheif reads it.
int HeifBits(const QString& aFile);

// A wide-gamut RGB profile (Rec. 2020 primaries, gamma 2.2) made with lcms2.
QByteArray WideGamutProfile();
// An sRGB profile made with lcms2, grown to about aBytes by a private tag of zeros.
QByteArray PaddedProfile(int aBytes);
// An sRGB profile made with lcms2.
QByteArray SrgbProfile();
// aImage's pixels converted from sRGB into aProfile (32-bit, alpha kept).
QImage FromSrgb(const QImage& aImage, const QByteArray& aProfile);

} // namespace PhotoFixtures
