// Damaged and cut-short files never become pixels, the size limit holds for every codec,
// and a failed save leaves the old file as it was.
#include "Bitmap.h"
#include "CodecMessages.h"
#include "Exceptions.h"
#include "ImageLimits.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

QString WriteFile(const QTemporaryDir& aDir, const QString& aName, const QByteArray& aData)
{
    const QString name = aDir.filePath(aName);
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(aData);
    return name;
}

// A small BMP file: 14-byte file header, 40-byte info header, aGap more bytes (palette,
// masks), then rows; aCut bytes are missing at the end.
QByteArray Bmp(int32_t aWidth, int32_t aHeight, uint16_t aBits, int aCut, uint32_t aOffsetBeyond = 0,
               uint32_t aGap = 0, uint32_t aCompression = 0)
{
    const int64_t pitch = (int64_t(aWidth) * aBits + 31) / 32 * 4;
    const int64_t rows = std::llabs(int64_t(aHeight));
    QByteArray file(int(54 + aGap + pitch * rows), '\0');
    const auto put = [&](int at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = char(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, uint32_t(file.size()), 4);
    put(10, 54 + aGap + aOffsetBeyond, 4);
    put(14, 40, 4);
    put(18, uint32_t(aWidth), 4);
    put(22, uint32_t(aHeight), 4);
    put(26, 1, 2);
    put(28, aBits, 2);
    put(30, aCompression, 4);
    for (int i = 54 + int(aGap); i < file.size(); ++i)
        file[i] = char(i * 13);
    file.chop(aCut);
    return file;
}

// Frees memory full of a pattern so that what a later allocation of this size does not
// overwrite shows up as that pattern instead of zeros.
void DirtyTheHeap(size_t aBytes, uint8_t aPattern)
{
    std::vector<void*> blocks;
    for (int k = 0; k < 8; ++k) {
        void* p = std::malloc(aBytes);
        std::memset(p, aPattern, aBytes);
        blocks.push_back(p);
    }
    for (void* p : blocks)
        std::free(p);
}

// Loads a file; the pixels as bytes, or the error text prefixed with "!".
QByteArray LoadOutcome(const QString& aName)
{
    TBitmap bmp;
    try {
        bmp.LoadFromFile(aName);
    } catch (const EInOutError& e) {
        return QByteArray("!") + e.what();
    }
    QByteArray bytes;
    for (int y = 0; y < bmp.Height(); ++y)
        bytes.append(reinterpret_cast<const char*>(bmp.ScanLine(y)), bmp.Width() * 4);
    return bytes;
}

// Qt writes no GIF: this one stores 7-bit pixels as 8-bit LZW codes, with a clear code
// before every 100 pixels so that the code width never grows.
QByteArray Gif(const QImage& aImage)
{
    QByteArray out("GIF89a");
    const auto put16 = [&](int v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    put16(aImage.width());
    put16(aImage.height());
    out.append("\xF6\x00\x00", 3); // global table of 128 colours
    for (int k = 0; k < 128; ++k)
        out.append(char(k * 2)).append(char(255 - k * 2)).append(char(k));
    out.append(',');
    put16(0);
    put16(0);
    put16(aImage.width());
    put16(aImage.height());
    out.append('\0').append('\x07');
    QByteArray codes;
    int pixel = 0;
    for (int y = 0; y < aImage.height(); ++y)
        for (int x = 0; x < aImage.width(); ++x, ++pixel) {
            if (pixel % 100 == 0)
                codes.append(char(0x80)); // clear
            codes.append(char(qGray(aImage.pixel(x, y)) & 0x7F));
        }
    codes.append(char(0x81)); // end
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const QByteArray block = codes.mid(at, 255);
        out.append(char(block.size())).append(block);
    }
    return out.append('\0').append(';');
}

QByteArray Encoded(const QImage& aImage, const char* aFormat)
{
    if (QByteArrayView(aFormat) == "gif")
        return Gif(aImage);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, aFormat);
    EXPECT_TRUE(writer.write(aImage)) << aFormat << ": " << qPrintable(writer.errorString());
    return data;
}

} // namespace

TEST(DamagedFiles, BmpCutShortOrPointingPastItsEndIsRefused)
{
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"24-bit 5 x 3, 7 bytes missing", Bmp(5, 3, 24, 7)},
        {"32-bit top-down, 20 bytes missing", Bmp(4, -3, 32, 20)},
        {"24-bit, one byte missing", Bmp(6, 2, 24, 1)},
        {"pixel offset past the end", Bmp(4, 2, 24, 0, 4000)},
        {"8-bit palette (the codec's path), cut short", Bmp(8, 4, 8, 9, 0, 1024)},
        {"16-bit bit fields (the codec's path), cut short", Bmp(8, 4, 16, 5, 0, 12, 3)},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"cut.bmp", "cut-named.png"}) {
            const QString file = WriteFile(dir, name, c.data);
            TBitmap bmp;
            try {
                bmp.LoadFromFile(file);
                ADD_FAILURE() << name << " loaded";
            } catch (const EInOutError& e) {
                EXPECT_TRUE(QString(e.what()).contains("damaged")) << e.what();
            }
        }
    }
    // The same files whole load, also under a name whose codec does not fit.
    TBitmap bmp;
    bmp.LoadFromFile(WriteFile(dir, "whole.png", Bmp(5, 3, 24, 0)));
    EXPECT_EQ(bmp.Width(), 5);
}

TEST(DamagedFiles, CutShortFilesOfEveryCodecLoadTheSameTwiceOrNotAtAll)
{
    // Noise, so that no codec can fill a missing part from the rest.
    QImage source(48, 40, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, random.generate() | 0xFF000000u);
    QTemporaryDir dir;
    const size_t imageBytes = size_t(source.width()) * source.height() * 4;
    for (const char* format : {"bmp", "png", "jpg", "gif", "tiff", "webp"}) {
        const QByteArray whole = Encoded(source, format);
        ASSERT_FALSE(whole.isEmpty()) << format;
        for (const int percent : {30, 60, 90, 99}) {
            SCOPED_TRACE(std::string(format) + " cut to " + std::to_string(percent) + "%");
            const QString name = WriteFile(dir, QStringLiteral("cut.%1").arg(format),
                                           whole.left(whole.size() * percent / 100));
            DirtyTheHeap(imageBytes, 0x00);
            const QByteArray first = LoadOutcome(name);
            DirtyTheHeap(imageBytes, 0xA5);
            const QByteArray second = LoadOutcome(name);
            EXPECT_TRUE(first == second) << "two loads of one file differ";
            if (QByteArrayView(format) == "bmp" || QByteArrayView(format) == "jpg") {
                EXPECT_TRUE(first.startsWith("!")) << "a cut-short file is refused";
            }
        }
    }
}

TEST(DamagedFiles, ImagesAboveTheLimitAreRefusedByEveryReaderWithTheLimitNamed)
{
    QTemporaryDir dir;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ImageLimits::SetMaxPixels(40 * 30 - 1);
    struct TRestore {
        ~TRestore() { ImageLimits::SetMaxPixels(0); }
    } restore;
    for (const char* format : {"bmp", "png", "jpg"}) {
        const QString name = WriteFile(dir, QStringLiteral("big.%1").arg(format), Encoded(image, format));
        TBitmap bmp;
        try {
            bmp.LoadFromFile(name);
            ADD_FAILURE() << format << " loaded";
        } catch (const EInOutError& e) {
            EXPECT_TRUE(QString(e.what()).contains("40 x 30, above the limit of 1199 pixels")) << e.what();
        }
    }
    ImageLimits::SetMaxPixels(40 * 30);
    TBitmap bmp;
    bmp.LoadFromFile(dir.filePath("big.png"));
    EXPECT_EQ(bmp.Width(), 40);
    // Qt's own limit follows, with room for 64-bit pixels.
    EXPECT_GE(int64_t(QImageReader::allocationLimit()) << 20, int64_t(40 * 30 * 8));
    EXPECT_TRUE(ImageLimits::Check(int64_t(1) << 40, int64_t(1) << 40).contains("above the limit"));
}

TEST(DamagedFiles, CodecWarningsGoToTheCollectorOfTheirThread)
{
    TCodecMessages outer;
    {
        TCodecMessages inner;
        qWarning("Corrupt JPEG data: 3 extraneous bytes");
        EXPECT_EQ(inner.Messages(), QStringList{"Corrupt JPEG data: 3 extraneous bytes"});
    }
    std::thread([] { qWarning("on another thread"); }).join();
    EXPECT_EQ(outer.Messages(), QStringList{"Corrupt JPEG data: 3 extraneous bytes"});
}

TEST(DamagedFiles, AFailedSaveLeavesTheOldFileAsItWas)
{
    QTemporaryDir dir;
    TBitmap small(4, 4);
    small.Clear(0xFF102030);
    const QString name = dir.filePath("bg.bmp");
    small.SaveToFile(name);
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();

    // A write limit stands in for a full disk: the larger image cannot be written.
    TBitmap large(200, 200);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = 16 * 1024;
    setrlimit(RLIMIT_FSIZE, &tight);
    QString error;
    try {
        large.SaveToFile(name);
    } catch (const EInOutError& e) {
        error = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(error.contains("File too large")) << qPrintable(error); // the system's reason
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"bg.bmp"}); // no leftovers
}

// Qt's TGA reader reads a file that cannot hold its declared pixels byte by byte to its end
// (320 x 65534 from 2 KB took most of a minute): such a file is refused from its size first.
TEST(DamagedFiles, TgaTooShortForItsDeclaredPixelsIsRefusedAtOnce)
{
    TBitmap bmp;
    try {
        bmp.LoadFromFile(TestDataDir() + QStringLiteral("/codecs/tall-cut.tga"));
        ADD_FAILURE() << "loaded";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
            QStringLiteral("the file is damaged: its 320 x 65534 pixels need at least 62912640 bytes, it has 2026")))
            << e.what();
    }
    // A whole file still loads (Qt's reader wants the format's footer).
    QTemporaryDir dir;
    QByteArray file(18, '\0');
    file[2] = 2;
    file[12] = 5;
    file[14] = 3;
    file[16] = 24;
    file[17] = 0x20; // rows top first
    file += QByteArray("\x1E\xC8\x0A", 3).repeated(15);
    file += QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
    bmp.LoadFromFile(WriteFile(dir, QStringLiteral("whole.tga"), file));
    ASSERT_EQ(bmp.Width(), 5);
    EXPECT_EQ(bmp.ScanLine(2)[4 * 4 + 1], 200);
}

// libpng behind Qt's reader allocated what a text chunk claimed (2 GiB from a 90-byte file):
// a chunk longer than the whole file is refused before any decoder sees it.
TEST(DamagedFiles, PngChunkLongerThanTheFileIsRefusedAtOnce)
{
    TBitmap bmp;
    try {
        bmp.LoadFromFile(TestDataDir() + QStringLiteral("/codecs/text-claims-2g.png"));
        ADD_FAILURE() << "loaded";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
            QStringLiteral("its tEXt chunk claims 2147483647 bytes, more than the whole file")))
            << e.what();
    }
}
