// Photo fixtures: files tagged and encoded here, so the tests need no sample photos.
#include "PhotoFixtures.h"

#include "Bitmap.h"

#include <QFile>
#include <QTransform>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <memory>

namespace {

// Bitwise CRC-32 in the reflected form that PNG chunk CRCs use, handling one bit per inner step
// with no lookup table.
uint32_t Crc32(const uint8_t* aData, size_t aSize)
{
    // The register starts at all ones and is inverted at the end, as PNG's CRC requires, so an
    // empty input gives 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < aSize; ++i) {
        crc ^= aData[i];
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Appends v as four bytes, most significant first, which is the byte order of PNG length and CRC
// fields; for example, 13 gives 00 00 00 0D.
void PutBig32(QByteArray& aOut, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        aOut.append(static_cast<char>(v >> s));
}

// Little-endian TIFF header and one IFD holding only the orientation.
QByteArray OrientationExif(int aOrientation)
{
    // Only the low byte of aOrientation goes into the entry's value field and the byte after it is
    // zero, so the values 1..8 are stored as given.
    const char tiff[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                         static_cast<char>(aOrientation), 0, 0, 0, 0, 0, 0, 0};
    return QByteArray(tiff, sizeof tiff);
}

void SetPngOrientation(const QString& aFile, int aOrientation)
{
    PhotoFixtures::AddPngChunk(aFile, "eXIf", OrientationExif(aOrientation));
}

// Asks lcms2 for the size with a null buffer first, then serialises into a buffer of that size.
// The profile is closed here, so callers hand it over and must not use it afterwards.
QByteArray SaveProfile(cmsHPROFILE aProfile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(aProfile, nullptr, &size);
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    cmsSaveProfileToMem(aProfile, bytes.data(), &size);
    cmsCloseProfile(aProfile);
    return bytes;
}

} // namespace

namespace PhotoFixtures {

void AddPngChunk(const QString& aFile, const char* aType, const QByteArray& aData)
{
    QFile file(aFile);
    // An ASSERT in a void function only returns from it, so a failed open marks the test failed
    // and leaves the file untouched.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray png = file.readAll();
    file.close();
    QByteArray chunk;
    // The chunk is length, type, data and then CRC. The length counts only aData, so 14 bytes of
    // EXIF give 00 00 00 0E.
    PutBig32(chunk, static_cast<uint32_t>(aData.size()));
    chunk += QByteArray(aType, 4) + aData;
    // The CRC covers the type and the data but not the length field, hence the skip of 4 bytes. It
    // is computed before the CRC itself is appended.
    PutBig32(chunk, Crc32(reinterpret_cast<const uint8_t*>(chunk.constData()) + 4, static_cast<size_t>(chunk.size()) - 4));
    // Offset 33 is the 8-byte signature plus IHDR's 25 bytes (4 for length, 4 for type, 13 of
    // data, 4 for CRC). This relies on IHDR coming first, which PNG requires.
    png.insert(8 + 25, chunk); // after the signature and IHDR
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(png);
}

void AddJpegSegment(const QString& aFile, uint8_t aMarker, const QByteArray& aData)
{
    QFile file(aFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray jpeg = file.readAll();
    file.close();
    // The 16-bit length field counts its own two bytes, so the data may be at most 65533 bytes.
    // For example, 20 bytes of data give the length bytes 00 16.
    ASSERT_LE(aData.size(), 65533);
    QByteArray segment;
    segment.append(char(0xFF)).append(static_cast<char>(aMarker));
    segment.append(static_cast<char>((aData.size() + 2) >> 8)).append(static_cast<char>((aData.size() + 2) & 0xFF));
    // Offset 2 skips the FFD8 start-of-image marker, so the new segment comes before every segment
    // the encoder wrote.
    jpeg.insert(2, segment + aData); // after the start of image
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(jpeg);
}

QImage Blocks()
{
    QImage img(64, 48, QImage::Format_ARGB32);
    for (int by = 0; by < 3; ++by)
        for (int bx = 0; bx < 4; ++bx) {
            // Blocks are numbered i = 0..11 row by row. The formulas keep every channel in range:
            // red runs 40..227, green 230..65, and blue is one of 20, 120 or 220.
            const int i = by * 4 + bx;
            const QRgb colour = qRgb(40 + 17 * i, 230 - 15 * i, (i % 3) * 100 + 20);
            for (int y = 16 * by; y < 16 * by + 16; ++y)
                for (int x = 16 * bx; x < 16 * bx + 16; ++x)
                    img.setPixel(x, y, colour);
        }
    return img;
}

QImage Stored(const QImage& aUpright, int aOrientation)
{
    // The inverse of what a viewer does for each orientation; Qt turns clockwise for positive angles.
    const auto turned = [](const QImage& aImg, int aDegrees) { return aImg.transformed(QTransform().rotate(aDegrees)); };
    // Orientations 5 to 8 swap width and height, so a 64 x 48 picture comes back as 48 x 64. For
    // example, 6 is stored turned 270°, so that a viewer's 90° clockwise turn restores it.
    switch (aOrientation) {
    case 2: return aUpright.mirrored(true, false);
    case 3: return turned(aUpright, 180);
    case 4: return aUpright.mirrored(false, true);
    case 5: return turned(aUpright, 90).mirrored(true, false);  // the transpose
    case 6: return turned(aUpright, 270);
    case 7: return turned(aUpright.mirrored(true, false), 90);  // the other diagonal
    case 8: return turned(aUpright, 90);
    // Orientation 1 and any value outside 2..8 return the picture unchanged.
    default: return aUpright;
    }
}

void SetOrientation(const QString& aFile, int aOrientation)
{
    // The format is chosen by extension alone: a .png file gets the hand-built eXIf chunk, and any
    // other file is tagged by exiv2.
    if (aFile.endsWith(QLatin1String(".png"))) {
        SetPngOrientation(aFile, aOrientation);
        return;
    }
    SetExif(aFile, {{"Exif.Image.Orientation", std::to_string(aOrientation)}});
}

void SetExif(const QString& aFile, const std::map<std::string, std::string>& aTags)
{
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(aFile.toStdString());
    // Existing metadata is read first, so tags already in the file stay and only the given keys
    // change when writeMetadata rewrites the file.
    image->readMetadata();
    for (const auto& [key, value] : aTags) {
        // Orientation is assigned as a 16-bit number so that exiv2 stores a short integer; every
        // other value is assigned as text.
        if (key == "Exif.Image.Orientation")
            image->exifData()[key] = static_cast<uint16_t>(std::stoi(value));
        else
            image->exifData()[key] = value;
    }
    image->writeMetadata();
}

std::map<std::string, std::string> ExifOf(const QString& aFile)
{
    std::map<std::string, std::string> tags;
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(aFile.toStdString());
    image->readMetadata();
    for (const Exiv2::Exifdatum& datum : image->exifData())
        tags[datum.key()] = datum.toString();
    return tags;
}

int MaxDifference(const QImage& a, const TBitmap& b, int aEdge)
{
    // With aEdge = 3 a coordinate is skipped when v % 16 is 0, 1, 2, 13, 14 or 15. So x = 17 (17 %
    // 16 = 1) is skipped while x = 20 is compared; aEdge 0 skips nothing.
    const auto nearEdge = [aEdge](int v) { return aEdge > 0 && (v % 16 < aEdge || v % 16 >= 16 - aEdge); };
    const QImage img = a.convertToFormat(QImage::Format_ARGB32);
    // A size mismatch returns 255, the largest possible channel difference, so any tolerance below
    // 255 fails.
    if (img.width() != b.Width() || img.height() != b.Height())
        return 255;
    int most = 0;
    for (int y = 0; y < img.height(); ++y) {
        const uint8_t* p = img.constScanLine(y);
        const uint8_t* q = b.ScanLine(y);
        // Compares bytes, four per pixel, so alpha counts as well as colour, and i / 4 is the
        // pixel's x. Rows of b are read with the same four-byte layout as the ARGB32 row.
        for (int i = 0; i < 4 * img.width(); ++i)
            if (!nearEdge(i / 4) && !nearEdge(y))
                most = std::max(most, std::abs(int(p[i]) - int(q[i])));
    }
    return most;
}

bool WriteHeif(const QString& aFile, const QImage& aImage, const THeifRecipe& aRecipe)
{
    const heif_compression_format format = aRecipe.Avif ? heif_compression_AV1 : heif_compression_HEVC;
    // With no encoder for the chosen format the function returns false before building anything.
    if (!heif_have_encoder_for_format(format))
        return false;
    const QImage src = aImage.convertToFormat(QImage::Format_RGBA8888);
    // Alpha planes are written only when some pixel is not fully opaque; otherwise the plain RGB
    // chroma is chosen.
    bool alpha = false;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            alpha = alpha || src.constScanLine(y)[4 * x + 3] != 0xFF;
    heif_image* raw = nullptr;
    const heif_chroma chroma = aRecipe.TenBit ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                            : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image_create(src.width(), src.height(), heif_colorspace_RGB, chroma, &raw);
    // From here on, the unique_ptr releases raw on every return path below.
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(raw, heif_image_release);
    heif_image_add_plane(raw, heif_channel_interleaved, src.width(), src.height(), aRecipe.TenBit ? 10 : 8);
    int stride = 0;
    // libheif's stride can be larger than the row's byte count, so rows are addressed by y *
    // stride.
    uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < src.height(); ++y) {
        const uint8_t* s = src.constScanLine(y);
        uint8_t* d = plane + y * stride;
        for (int x = 0; x < src.width(); ++x)
            for (int c = 0; c < channels; ++c) {
                const int v = s[4 * x + c];
                if (aRecipe.TenBit) {
                    // Spreads 0..255 over 0..1023 by repeating the top bits: 255 gives 1020 + 3 =
                    // 1023, 128 gives 512 + 2 = 514, and 0 stays 0. Each sample is stored as two
                    // little-endian bytes.
                    const int v10 = v * 4 + v / 64; // 8 bits spread over 10
                    d[2 * (channels * x + c)] = static_cast<uint8_t>(v10);
                    d[2 * (channels * x + c) + 1] = static_cast<uint8_t>(v10 >> 8);
                } else
                    d[channels * x + c] = static_cast<uint8_t>(v);
            }
    }
    const std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(ctx.get(), format, &rawEncoder).code != heif_error_Ok)
        return false;
    const std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
    // Lossless output also asks for quality 100; lossy output is encoded at quality 90.
    if (aRecipe.Lossless) {
        heif_encoder_set_lossless(rawEncoder, 1);
        heif_encoder_set_lossy_quality(rawEncoder, 100);
    } else
        heif_encoder_set_lossy_quality(rawEncoder, 90);
    if (aRecipe.Avif) // aom asserts on the subsampling libheif would pick for RGB otherwise
        heif_encoder_set_parameter_string(rawEncoder, "chroma", "420");
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The pixels are encoded as given and only the orientation boxes record the turn, so callers
    // pass Stored() pixels to get an upright picture back.
    options->image_orientation = static_cast<heif_orientation>(aRecipe.Orientation);
    const heif_error encoded = heif_context_encode_image(ctx.get(), raw, rawEncoder, options, nullptr);
    heif_encoding_options_free(options);
    // An encoder that exists but fails counts as a test failure, unlike a missing encoder, which
    // only returns false.
    if (encoded.code != heif_error_Ok) {
        ADD_FAILURE() << encoded.message;
        return false;
    }
    const heif_error written = heif_context_write_to_file(ctx.get(), QFile::encodeName(aFile).constData());
    EXPECT_EQ(written.code, heif_error_Ok) << written.message;
    return written.code == heif_error_Ok;
}

int HeifBits(const QString& aFile)
{
    const std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(), heif_context_free);
    // Returns 0 when the file cannot be read or has no primary image. The handle is released
    // before the bit depth is returned.
    if (heif_context_read_from_file(ctx.get(), QFile::encodeName(aFile).constData(), nullptr).code != heif_error_Ok)
        return 0;
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &handle).code != heif_error_Ok)
        return 0;
    const int bits = heif_image_handle_get_luma_bits_per_pixel(handle);
    heif_image_handle_release(handle);
    return bits;
}

QByteArray WideGamutProfile()
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // One curve fills all three channels, so it is freed only once, after the profile has been
    // created.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return SaveProfile(profile);
}

QByteArray PaddedProfile(int aBytes)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    const QByteArray zeros(aBytes, '\0');
    // The zeros go in as one raw private tag, so the saved profile is aBytes plus the size of the
    // sRGB profile itself.
    cmsWriteRawTag(profile, static_cast<cmsTagSignature>(0x70656C75), zeros.constData(), static_cast<cmsUInt32Number>(zeros.size()));
    return SaveProfile(profile);
}

QByteArray SrgbProfile() { return SaveProfile(cmsCreate_sRGBProfile()); }

QImage FromSrgb(const QImage& aImage, const QByteArray& aProfile)
{
    // On little-endian hosts ARGB32 lies in memory as B, G, R, A, which is why TYPE_BGRA_8 is
    // used. Each row is transformed in place.
    QImage out = aImage.convertToFormat(QImage::Format_ARGB32);
    cmsHPROFILE from = cmsCreate_sRGBProfile();
    cmsHPROFILE to = cmsOpenProfileFromMem(aProfile.constData(), static_cast<cmsUInt32Number>(aProfile.size()));
    cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_BGRA_8, to, TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA);
    for (int y = 0; y < out.height(); ++y)
        cmsDoTransform(t, out.scanLine(y), out.scanLine(y), static_cast<cmsUInt32Number>(out.width()));
    // The transform and both profiles are freed here, while aProfile's bytes stay with the caller.
    cmsDeleteTransform(t);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    return out;
}

} // namespace PhotoFixtures
