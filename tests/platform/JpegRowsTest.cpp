// The JPEG reader by rows against the whole-file reader: subsamplings, sizes that are no
// whole number of blocks, the files it leaves to the whole-file readers, damage.
#include "Bitmap.h"
#include "JpegCodec.h"
#include "JpegRows.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// A frame with edges, gradients and noise, so that upsampling and rounding show.
TBytes Encode(int aWidth, int aHeight, int aSubsampling, int aFlags = 0, int aPixelFormat = TJPF_RGB)
{
    // Bytes per pixel for the format: 3 for RGB, 1 for grey, 4 for CMYK.
    const int channels = tjPixelSize[aPixelFormat];
    // The seed comes from the size, so each case gets its own noise and repeated runs get the same
    // image.
    std::mt19937 random(unsigned(aWidth * 7 + aHeight));
    TBytes pixels(size_t(aWidth) * aHeight * channels);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const size_t x = i / channels % aWidth, y = i / channels / aWidth;
        // A per-channel gradient, with the channel offset by 70, is XORed with noise below 24 and
        // with 0x80 on a checkerboard of 6x4 pixel cells. The checkerboard makes sharp edges that
        // chroma upsampling cannot smooth away unnoticed.
        pixels[i] = static_cast<uint8_t>((x * 9 + y * 5 + i % channels * 70) % 256 ^ (random() % 24)
                                         ^ ((x / 6 + y / 4) % 2 ? 0x80 : 0));
    }
    const std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // A pitch of 0 tells TurboJPEG the rows are packed. Quality is 90, and aFlags can ask for a
    // progressive file.
    EXPECT_EQ(tjCompress2(tj.get(), pixels.data(), aWidth, 0, aHeight, aPixelFormat, &jpeg, &size, aSubsampling, 90,
                          aFlags),
              0);
    // The buffer was allocated by TurboJPEG, so it is copied out and then released with tjFree,
    // not with delete.
    TBytes bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    return bytes;
}

class JpegRowsTest : public ::testing::Test {
protected:
    QString Write(const TBytes& aBytes)
    {
        // The counter gives each Write a new file name in the fixture's temporary folder, so files
        // from earlier cases in a loop are not overwritten while still in use.
        const QString name = FDir.path() + QStringLiteral("/%1.jpg").arg(++FFiles);
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(aBytes.data()), qint64(aBytes.size()));
        return name;
    }
    QTemporaryDir FDir;
    int FFiles = 0;
};

// Every row, in bands of 1 to 16 rows into rows wider than the pixels; empty when a band fails.
QByteArray ReadByRows(TRowDecoder& aRows)
{
    // The pitch is 20 bytes wider than the pixels, so a reader that ignores it and writes packed
    // rows would shift every row after the first in a band.
    const int32_t width = aRows.Width(), height = aRows.Height(), pitch = width * 4 + 20;
    std::vector<uint8_t> band(size_t(pitch) * 16);
    QByteArray pixels;
    for (int32_t y = 0, k = 0; y < height; ++k) {
        // Band sizes follow (k * 7) % 16 + 1, giving 1, 8, 15, 6, 13, … rows, so bands start at
        // many offsets inside and across the decoder's block rows; the last band is clipped to the
        // rows left.
        const int32_t count = std::min(height - y, (k * 7) % 16 + 1);
        // A failed band yields an empty array, which never equals the pixels of a non-empty image,
        // so a damaged file shows up as a mismatch.
        if (!aRows.ReadRows(y, y + count, band.data(), pitch))
            return {};
        for (int32_t r = 0; r < count; ++r)
            pixels.append(reinterpret_cast<const char*>(band.data() + size_t(r) * pitch), qsizetype(width) * 4);
        y += count;
    }
    return pixels;
}

// Copies Width * 4 bytes of each scan line, the same layout that ReadByRows collects, so the two
// arrays compare byte for byte.
QByteArray Pixels(const TBitmap& aBitmap)
{
    QByteArray pixels;
    for (int32_t y = 0; y < aBitmap.Height(); ++y)
        pixels.append(reinterpret_cast<const char*>(aBitmap.ScanLine(y)), qsizetype(aBitmap.Width()) * 4);
    return pixels;
}

} // namespace

TEST_F(JpegRowsTest, SequentialFilesGiveTheWholeFileReadersPixels)
{
    struct TCase {
        int Width, Height, Subsampling, PixelFormat;
    };
    // 64x48 is a whole number of 16x16 blocks at 4:2:0, while 37x23, 41x19 and 33x17 leave partial
    // blocks at the right and bottom edges. 1x70 is a single column that is taller than many block
    // rows.
    for (const TCase& c : {TCase{64, 48, TJSAMP_420, TJPF_RGB}, TCase{37, 23, TJSAMP_420, TJPF_RGB},
                           TCase{37, 23, TJSAMP_444, TJPF_RGB}, TCase{41, 19, TJSAMP_422, TJPF_RGB},
                           TCase{33, 17, TJSAMP_GRAY, TJPF_GRAY}, TCase{1, 70, TJSAMP_420, TJPF_RGB}}) {
        SCOPED_TRACE(testing::Message() << c.Width << "x" << c.Height << " subsampling " << c.Subsampling);
        const QString name = Write(Encode(c.Width, c.Height, c.Subsampling, 0, c.PixelFormat));
        TBitmap whole;
        ASSERT_TRUE(JpegCodec::Read(name, whole));
        const std::unique_ptr<TRowDecoder> rows = JpegRows::Open(name);
        ASSERT_TRUE(rows);
        EXPECT_EQ(ReadByRows(*rows), Pixels(whole));
        // After Restart the same reader must give identical pixels again, so any state left from
        // the first pass must not leak into the second.
        ASSERT_TRUE(rows->Restart());
        EXPECT_EQ(ReadByRows(*rows), Pixels(whole));
    }
}

TEST_F(JpegRowsTest, WhatMustBeReadWholeIsDeclinedAndDamageFailsABand)
{
    const TBytes good = Encode(48, 40, TJSAMP_420);
    // Progressive and CMYK files are refused at Open, as are files cut short in the scan or in the
    // header. These are the files left to the whole-file readers.
    EXPECT_FALSE(JpegRows::Open(Write(Encode(48, 40, TJSAMP_420, TJFLAG_PROGRESSIVE))));
    EXPECT_FALSE(JpegRows::Open(Write(Encode(48, 40, TJSAMP_444, 0, TJPF_CMYK))));
    EXPECT_FALSE(JpegRows::Open(Write(TBytes(good.begin(), good.end() - good.size() / 3)))) << "cut short";
    EXPECT_FALSE(JpegRows::Open(Write(TBytes(good.begin(), good.begin() + 100)))) << "cut in its header";

    // An end marker in the middle of the scan: the file still ends with one.
    TBytes broken = good;
    broken[good.size() / 2] = 0xFF;
    broken[good.size() / 2 + 1] = 0xD9;
    const QString name = Write(broken);
    TBitmap whole;
    EXPECT_FALSE(JpegCodec::Read(name, whole)) << "the whole-file reader leaves it to Qt's codec";
    const std::unique_ptr<TRowDecoder> rows = JpegRows::Open(name);
    ASSERT_TRUE(rows);
    // Open still succeeds on the broken file, because the damage lies in the scan. The failure
    // therefore has to surface from ReadRows.
    EXPECT_TRUE(ReadByRows(*rows).isEmpty());
}
