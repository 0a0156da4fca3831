/*
 * Checks the direct BMP reader against Qt's own bmp decoder. MakeBmp writes files of a chosen
 * shape; for each, ReadPlainBmp and TPlainBmpRows must accept exactly the plain ones, and the rows
 * they give, whole or in bands, must match. LoadFromFile must then decode like the generic codec,
 * or raise EInOutError where that codec refuses. Files cut short must be refused, also when they
 * shrink after opening. Two tests run a fuzz corpus: whatever the direct reader takes must match
 * the codec, and loading each file twice must give the same pixels or the same error.
 */
#include "Bitmap.h"
#include "BmpReader.h"
#include "Exceptions.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct TBmpShape {
    const char* Name;
    int32_t Width;
    int32_t Height; // negative: rows top first
    uint16_t Bits;
    // Size of the info header after the 14-byte file header: 40, 108 or 124 in the shapes below.
    uint32_t InfoSize;
    uint32_t Gap = 0;        // bytes between the headers and the pixels
    uint32_t Compression = 0;
    int64_t CutBytes = 0;    // bytes missing at the end
    bool Plain = true;       // read by the direct reader, not the generic codec
};

// Writes the low aBytes bytes of aValue least significant first, as BMP headers store them; e.g.
// 0x12345678 over 2 bytes writes 78 then 56.
void Put(std::vector<uint8_t>& aOut, size_t aAt, uint32_t aValue, int aBytes)
{
    for (int i = 0; i < aBytes; ++i)
        aOut[aAt + i] = uint8_t(aValue >> (8 * i));
}

// A BMP file with a byte pattern that differs in every channel, row and padding byte.
QByteArray MakeBmp(const TBmpShape& aShape)
{
    // Rows are padded to a multiple of 4 bytes: 7 pixels at 24 bits is 168 bits, and (168 + 31) /
    // 32 × 4 = 24 bytes, 21 of pixels and 3 of padding.
    const int64_t pitch = (int64_t(aShape.Width) * aShape.Bits + 31) / 32 * 4;
    const int64_t rows = aShape.Height < 0 ? -int64_t(aShape.Height) : aShape.Height;
    // The 14-byte file header, the info header and the gap come before the pixels.
    const uint32_t offset = 14 + aShape.InfoSize + aShape.Gap;
    std::vector<uint8_t> file(offset + pitch * rows, 0);
    file[0] = 'B';
    file[1] = 'M';
    // Header fields at their BMP offsets: file size, pixel offset, info size, width, height, one
    // plane, bits per pixel, compression and image size.
    Put(file, 2, uint32_t(file.size()), 4);
    Put(file, 10, offset, 4);
    Put(file, 14, aShape.InfoSize, 4);
    Put(file, 18, uint32_t(aShape.Width), 4);
    Put(file, 22, uint32_t(aShape.Height), 4);
    Put(file, 26, 1, 2);
    Put(file, 28, aShape.Bits, 2);
    Put(file, 30, aShape.Compression, 4);
    Put(file, 34, uint32_t(pitch * rows), 4);
    // Each byte gets i × 7 + i / 251, so neighbouring bytes differ, and the i / 251 term shifts
    // the pattern so it does not repeat every 256 bytes.
    for (size_t i = offset; i < file.size(); ++i)
        file[i] = uint8_t(i * 7 + i / 251);
    // The cut comes after the headers were written, so the size fields still claim the whole file.
    file.resize(file.size() - aShape.CutBytes);
    return QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size()));
}

// What the generic codec gives: BGRA bytes, or nothing when it refuses the file.
std::optional<QImage> GenericDecode(const QString& aFile)
{
    // The reader is told the format, so nothing is guessed from the name or the content.
    QImageReader reader(aFile, "bmp");
    QImage img;
    if (!reader.read(&img))
        return std::nullopt;
    // ARGB32 is held as 0xAARRGGBB words, which on a little-endian machine are B, G, R, A in
    // memory, the same bytes as TBitmap's BGRA.
    return img.convertToFormat(QImage::Format_ARGB32);
}

void ExpectSamePixels(const TBitmap& aBitmap, const std::optional<QImage>& aExpected)
{
    ASSERT_TRUE(aExpected.has_value()) << "the generic codec refuses this file";
    ASSERT_EQ(aBitmap.Width(), aExpected->width());
    ASSERT_EQ(aBitmap.Height(), aExpected->height());
    ASSERT_EQ(aBitmap.PixelFormat(), TPixelFormat::BGRA);
    for (int y = 0; y < aBitmap.Height(); ++y)
        EXPECT_EQ(0, std::memcmp(aBitmap.ScanLine(y), aExpected->constScanLine(y), size_t(aBitmap.Width()) * 4))
            << "row " << y;
}

} // namespace

TEST(BmpReader, GivesExactlyWhatTheGenericCodecGives)
{
    // Field order: name, width, height, bits, info size, gap, compression, bytes cut, plain. The
    // 1024-byte gap of the 8-bit shape leaves room for a palette of 256 four-byte entries.
    const TBmpShape shapes[] = {
        {"24-bit, bottom up, padded rows", 7, 5, 24, 40},
        {"24-bit, top first", 3, -4, 24, 40},
        {"24-bit, one pixel", 1, 1, 24, 40},
        {"24-bit, V5 header and a gap before the pixels", 6, 3, 24, 124, 10},
        {"24-bit, V4 header", 5, 2, 24, 108},
        {"32-bit, alpha bytes ignored", 4, 3, 32, 40},
        {"32-bit, top first", 5, -2, 32, 40},
        {"8-bit palette", 8, 2, 8, 40, 1024, 0, 0, false},
        {"32-bit, V5 header", 4, 3, 32, 124, 0, 0, 0, false},
        {"compressed", 4, 2, 24, 40, 0, 1, 0, false},
        {"empty height", 4, 0, 24, 40, 0, 0, 0, false},
    };
    QTemporaryDir dir;
    for (const TBmpShape& shape : shapes) {
        SCOPED_TRACE(shape.Name);
        // One name for every shape; Truncate makes each file replace the previous one.
        const QString name = dir.filePath(QStringLiteral("frame.bmp"));
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(MakeBmp(shape));
        file.close();

        TBitmap direct;
        EXPECT_EQ(ReadPlainBmp(name, direct), shape.Plain);
        // Read again band by band, whole, a row at a time and in uneven bands: the same rows.
        TPlainBmpRows rows;
        EXPECT_EQ(rows.Open(name), shape.Plain);
        if (shape.Plain) {
            // The band pitch is 12 bytes wider than a row, so ExpandRows must follow the caller's
            // pitch; only the row bytes are compared.
            const int h = rows.Height(), rowBytes = rows.Width() * 4, pitch = rowBytes + 12;
            // Bands: whole, top half rounded up, bottom half, then each single row; e.g. h = 5
            // gives 0..5, 0..3, 3..5, 0..1, up to 4..5.
            std::vector<std::pair<int, int>> bands{{0, h}, {0, (h + 1) / 2}, {(h + 1) / 2, h}};
            for (int y = 0; y < h; ++y)
                bands.emplace_back(y, y + 1);
            for (const auto& [y0, y1] : bands) {
                // Skips empty bands, such as 1..1 when h is 1.
                if (y0 == y1)
                    continue;
                std::vector<uint8_t> band(size_t(pitch) * (y1 - y0), 0x5A);
                ASSERT_TRUE(rows.ExpandRows(y0, y1, band.data(), pitch));
                for (int y = y0; y < y1; ++y)
                    EXPECT_EQ(0, std::memcmp(band.data() + size_t(y - y0) * pitch, direct.ScanLine(y), rowBytes))
                        << "row " << y << " of band " << y0 << ".." << y1;
            }
        }
        const std::optional<QImage> expected = GenericDecode(name);
        TBitmap loaded;
        // Where the codec refuses the file, the full loader must refuse it too.
        if (!expected) {
            EXPECT_THROW(loaded.LoadFromFile(name), EInOutError);
            continue;
        }
        loaded.LoadFromFile(name);
        ExpectSamePixels(loaded, expected);
    }
}

TEST(BmpReader, FuzzCorpusDecodesAsTheGenericCodecDoes)
{
    // tests/data/fuzz/bmp: whatever the direct reader accepts, the codec decodes alike.
    const QDir dir(TestDataDir() + "/fuzz/bmp");
    const QStringList names = dir.entryList(QDir::Files);
    ASSERT_FALSE(names.isEmpty());
    int accepted = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        TBitmap direct;
        // Files the direct reader refuses are not compared here.
        if (!ReadPlainBmp(dir.filePath(name), direct))
            continue;
        ++accepted;
        ExpectSamePixels(direct, GenericDecode(dir.filePath(name)));
    }
    // At least one corpus file must be accepted, or the test would check nothing.
    EXPECT_GT(accepted, 0);
}

TEST(BmpReader, LeavesOtherFilesToTheGenericCodec)
{
    QTemporaryDir dir;
    TBitmap bmp;
    EXPECT_FALSE(ReadPlainBmp(dir.filePath("missing.bmp"), bmp));
    QFile file(dir.filePath("short.bmp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four bytes: the signature and part of the size field, far short of a header.
    file.write("BM\x10\x00", 4);
    file.close();
    EXPECT_FALSE(ReadPlainBmp(file.fileName(), bmp));
    EXPECT_THROW(bmp.LoadFromFile(file.fileName()), EInOutError);

    // Files cut short are not read directly; the loader refuses them as damaged.
    QFile cut(dir.filePath("cut.bmp"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Five bytes missing at the end, while the header still claims them.
    cut.write(MakeBmp({"cut short", 9, 4, 24, 40, 0, 0, 5}));
    cut.close();
    EXPECT_FALSE(ReadPlainBmp(cut.fileName(), bmp));
    EXPECT_FALSE(TPlainBmpRows().Open(cut.fileName()));
    EXPECT_THROW(bmp.LoadFromFile(cut.fileName()), EInOutError);

    // A file cut short after it was opened for band reads: the rows it lost are refused.
    const QByteArray whole = MakeBmp({"whole", 9, 4, 24, 40});
    QFile later(dir.filePath("later.bmp"));
    ASSERT_TRUE(later.open(QIODevice::WriteOnly));
    later.write(whole);
    later.close();
    TPlainBmpRows rows;
    ASSERT_TRUE(rows.Open(later.fileName()));
    // The file shrinks by 10 bytes after Open, which takes them from the last row stored.
    ASSERT_TRUE(later.resize(whole.size() - 10));
    std::vector<uint8_t> band(9 * 4 * 4);
    EXPECT_FALSE(rows.ExpandRows(0, 1, band.data(), 9 * 4)); // bottom up: the top row is the file's last
    // Row 3, the first one stored, is still whole and reads back.
    EXPECT_TRUE(rows.ExpandRows(3, 4, band.data(), 9 * 4));
}

TEST(BmpReader, FuzzCorpusLoadsTheSameTwice)
{
    // Every corpus file through the whole loader, twice: the same pixels or the same refusal.
    const QDir dir(TestDataDir() + "/fuzz/bmp");
    QTemporaryDir work;
    for (const QString& name : dir.entryList(QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        // The copy's name always ends in .bmp, whatever the corpus file is called.
        const QString copy = work.filePath(name + ".bmp");
        ASSERT_TRUE(QFile::copy(dir.filePath(name), copy));
        QByteArray outcome[2];
        for (QByteArray& o : outcome) {
            TBitmap bmp;
            try {
                bmp.LoadFromFile(copy);
                for (int y = 0; y < bmp.Height(); ++y)
                    o.append(reinterpret_cast<const char*>(bmp.ScanLine(y)), bmp.Width() * 4);
            } catch (const EInOutError& e) {
                // On refusal the outcome is the error text, so the second load must fail with the
                // same message.
                o = e.what();
            }
        }
        EXPECT_TRUE(outcome[0] == outcome[1]);
        // Corpus files named cut- must be refused as damaged.
        if (name.startsWith("cut-")) {
            EXPECT_TRUE(outcome[0].contains("damaged")) << outcome[0].left(200).constData();
        }
    }
}
