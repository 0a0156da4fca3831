// The direct PNG and JPEG readers against Qt's codecs, and the PNG writer.
#include "Bitmap.h"
#include "Exceptions.h"
#include "ImageLimits.h"
#include "JpegCodec.h"
#include "PngCodec.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using TReadProc = std::function<bool(QIODevice&, TBitmap&)>;

QString Fixture(const char* aName) { return TestDataDir() + QStringLiteral("/codecs/") + QLatin1String(aName); }

QByteArray Bytes(const QString& aFileName)
{
    QFile file(aFileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What Qt's codec gives for these bytes, as the bitmap's BGRA; null when it refuses them.
QImage QtDecode(const QByteArray& aBytes, const char* aFormat)
{
    QBuffer buffer;
    buffer.setData(aBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, aFormat);
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image))
        return {};
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Rows that differ between the bitmap and the image; -1 when even the sizes differ.
int DifferingRows(const TBitmap& aBitmap, const QImage& aImage)
{
    if (aBitmap.Width() != aImage.width() || aBitmap.Height() != aImage.height())
        return -1;
    int rows = 0;
    for (int y = 0; y < aImage.height(); ++y)
        rows += std::memcmp(aBitmap.ScanLine(y), aImage.constScanLine(y), size_t(aImage.width()) * 4) != 0;
    return rows;
}

bool ReadBytes(const TReadProc& aRead, const QByteArray& aBytes, TBitmap& aBitmap)
{
    QBuffer buffer;
    buffer.setData(aBytes);
    buffer.open(QIODevice::ReadOnly);
    return aRead(buffer, aBitmap);
}

// The direct reader for a file name, and the name of Qt's codec for it.
struct TCodec {
    TReadProc Read;
    const char* QtFormat;
};

TCodec CodecFor(const QString& aName)
{
    if (aName.endsWith(QLatin1String(".png")))
        return {[](QIODevice& aFile, TBitmap& aBmp) { return PngCodec::Read(aFile, aBmp); }, "png"};
    return {[](QIODevice& aFile, TBitmap& aBmp) { return JpegCodec::Read(aFile, aBmp); }, "jpeg"};
}

struct TFixture {
    const char* Name;
    bool Taken; // by the direct reader; otherwise Qt's codec decodes it
};

} // namespace

// Every fixture loads exactly as Qt's codec decodes it, whichever reader takes it.
TEST(CodecTest, FixturesLoadAsQtDecodesThem)
{
    const TFixture cases[] = {
        {"rgb.png", true},        {"rgba.png", true},         {"gray.png", true},
        {"gray-alpha.png", true}, {"gama.png", true},         {"palette.png", true},
        {"trns.png", false},      {"gray16.png", false},      {"interlaced.png", false},
        {"s444.jpg", true},       {"s422.jpg", true},         {"s420-progressive.jpg", true},
        {"gray.jpg", true},       {"oriented.jpg", true},     {"cmyk.jpg", false},
    };
    for (const TFixture& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = Fixture(c.Name);
        const TCodec codec = CodecFor(name);
        const QImage expected = QtDecode(Bytes(name), codec.QtFormat);
        ASSERT_FALSE(expected.isNull());
        TBitmap direct;
        EXPECT_EQ(ReadBytes(codec.Read, Bytes(name), direct), c.Taken);
        if (c.Taken) {
            EXPECT_EQ(DifferingRows(direct, expected), 0);
        }
        TBitmap loaded;
        loaded.LoadFromFile(name);
        EXPECT_EQ(DifferingRows(loaded, expected), 0);
    }
}

// Real frames, and the same frames as JPEG files Qt writes at several qualities.
TEST(CodecTest, RealFramesDecodeAsQtDecodesThem)
{
    const QString data = SharedDataDir();
    if (data.isEmpty())
        GTEST_SKIP() << "no real frames beside the project";
    for (int i = 1; i <= 51; i += 5) {
        SCOPED_TRACE(i);
        const QByteArray png = Bytes(QStringLiteral("%1/highway/%2.png").arg(data).arg(i));
        TBitmap bmp;
        ASSERT_TRUE(ReadBytes(CodecFor(QStringLiteral(".png")).Read, png, bmp));
        EXPECT_EQ(DifferingRows(bmp, QtDecode(png, "png")), 0);

        QBuffer jpeg;
        jpeg.open(QIODevice::WriteOnly);
        QImageWriter writer(&jpeg, "jpeg");
        writer.setQuality(40 + i);
        writer.setProgressiveScanWrite(i % 2 == 0);
        ASSERT_TRUE(writer.write(QtDecode(png, "png")));
        ASSERT_TRUE(ReadBytes(CodecFor(QStringLiteral(".jpg")).Read, jpeg.data(), bmp));
        EXPECT_EQ(DifferingRows(bmp, QtDecode(jpeg.data(), "jpeg")), 0);
    }
}

// A file cut short inside its pixels is never taken: no half-decoded or uninitialised
// pixels come out, and Qt's codec is left to decide. Damage the format may not detect (a
// flipped byte, a lost end marker) is either declined or decoded to exactly Qt's pixels.
TEST(CodecTest, DamagedFilesAreDeclinedOrDecodedAsQtDoes)
{
    for (const char* name : {"rgb.png", "rgba.png", "s422.jpg", "s420-progressive.jpg"}) {
        const QByteArray whole = Bytes(Fixture(name));
        const TCodec codec = CodecFor(QLatin1String(name));
        for (int keep : {8, 40, 200, int(whole.size() / 2), int(whole.size()) - 12}) {
            SCOPED_TRACE(testing::Message() << name << " cut to " << keep);
            TBitmap bmp(3, 3);
            EXPECT_FALSE(ReadBytes(codec.Read, whole.left(keep), bmp));
            EXPECT_TRUE(bmp.IsEmpty() || bmp.Width() == 3);
        }
        QByteArray flipped = whole;
        flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x5A);
        for (const QByteArray& damaged : {flipped, whole.left(whole.size() - 1)}) {
            SCOPED_TRACE(testing::Message() << name << (damaged.size() < whole.size() ? " cut by 1" : " flipped"));
            TBitmap bmp;
            if (ReadBytes(codec.Read, damaged, bmp))
                EXPECT_EQ(DifferingRows(bmp, QtDecode(damaged, codec.QtFormat)), 0);
            else
                EXPECT_TRUE(bmp.IsEmpty());
        }
    }
}

TEST(CodecTest, SizesAboveTheLimitAreRefusedBeforeDecoding)
{
    ImageLimits::SetMaxPixels(33 * 21 - 1);
    for (const char* name : {"rgb.png", "s444.jpg"}) {
        SCOPED_TRACE(name);
        TBitmap bmp;
        EXPECT_THROW(ReadBytes(CodecFor(QLatin1String(name)).Read, Bytes(Fixture(name)), bmp), EInOutError);
        EXPECT_TRUE(bmp.IsEmpty());
    }
    ImageLimits::SetMaxPixels(0);
}

// The writer: RGB for opaque bitmaps, RGBA otherwise, and the pixels Qt's writer would keep.
TEST(CodecTest, PngWriterKeepsEveryPixel)
{
    QTemporaryDir dir;
    struct TCase {
        const char* Name;
        uint8_t Alpha; // 0: the fixture's own alpha
        uint8_t ColorType;
    };
    for (const TCase& c : {TCase{"opaque.png", 0xFF, 2}, TCase{"alpha.png", 0, 6}}) {
        SCOPED_TRACE(c.Name);
        TBitmap bmp;
        bmp.LoadFromFile(Fixture("rgba.png"));
        if (c.Alpha)
            for (int y = 0; y < bmp.Height(); ++y)
                for (int x = 0; x < bmp.Width(); ++x)
                    bmp.ScanLine(y)[4 * x + 3] = c.Alpha;
        const QString name = dir.filePath(QLatin1String(c.Name));
        bmp.SaveToFile(name);
        const QByteArray written = Bytes(name);
        ASSERT_GT(written.size(), 26);
        EXPECT_EQ(uint8_t(written[25]), c.ColorType);
        EXPECT_EQ(DifferingRows(bmp, QtDecode(written, "png")), 0);
        for (int level : {1, 9, 12}) {
            PngCodec::Write(name, bmp, level);
            EXPECT_EQ(DifferingRows(bmp, QtDecode(Bytes(name), "png")), 0) << level;
            TBitmap back; // libspng checks every CRC and the zlib checksum
            ASSERT_TRUE(PngCodec::Read(name, back)) << level;
            EXPECT_EQ(DifferingRows(back, bmp.AsQImage()), 0) << level;
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary files left
}

TEST(CodecTest, PngWriterFailureLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("keep.png"));
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    EXPECT_THROW(PngCodec::Write(name, TBitmap()), EInOutError);
    EXPECT_THROW(PngCodec::Write(dir.filePath(QStringLiteral("no/such/folder/x.png")), TBitmap(2, 2)), EInOutError);
    EXPECT_EQ(Bytes(name), QByteArray("old"));
}

// What Qt's codec gets wrong, read as libpng expands it: a 16-bit RGB transparent colour gives
// alpha 0 where it matches exactly; a palette index past the palette is opaque black.
TEST(CodecTest, KeyedSixteenBitAndPalettePastItsEndReadAsLibpngDoes)
{
    const struct {
        const char* Name;
        std::vector<uint32_t> Pixels; // BGRA as 0xAARRGGBB, rows top first
    } cases[] = {
        // Key 1234 5678 9ABC; the fifth pixel differs from it in its last bit only.
        {"rgb16-trns.png",
         {0x0012569A, 0xFFFF0000, 0xFF00FF80, 0x0012569A, 0xFF12569A, 0xFF01017F, 0x0012569A, 0xFF000000}},
        // Two colours (red, blue); indices 2, 200, 255 and 3 lie past them.
        {"palette-past.png",
         {0xFFFF0000, 0xFF0000FF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF0000FF, 0xFFFF0000, 0xFF000000}},
        // One colour at 1 bit per pixel: index 1 lies past it.
        {"palette1-past.png", {0xFF0A141E, 0xFF000000, 0xFF0A141E, 0xFF000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap bmp;
        bmp.LoadFromFile(Fixture(c.Name));
        std::vector<uint32_t> pixels;
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Width(); ++x) {
                const uint8_t* p = bmp.ScanLine(y) + 4 * x;
                pixels.push_back(uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
            }
        EXPECT_EQ(pixels, c.Pixels);
    }
}
