/*
 * Checks TBitmap's storage and file handling: zeroed fresh pixels with opaque alpha in 32-bit, row
 * pitch, storage that survives a same-size SetSize, Map and Unmap, Assign, views into and
 * conversion from QImage, and round trips through codecs chosen by extension. It also checks the
 * errors raised on failed loads and saves, including refusing FIFOs and writing through links to
 * regular files. Each test builds its own bitmaps and temporary folder, so no state is shared
 * between tests.
 */
#include "Bitmap.h"
#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(Bitmap, FreshStorageIsZeroExceptOpaqueAlphaIn32Bit)
{
    TBitmap bgra(5, 3);
    EXPECT_EQ(bgra.PixelFormat(), TPixelFormat::BGRA);
    // Four bytes a pixel with no padding: 5 × 4 = 20.
    EXPECT_EQ(bgra.Pitch(), 20);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const uint8_t* p = bgra.ScanLine(y) + 4 * x;
            EXPECT_EQ(p[0] | p[1] | p[2], 0);
            EXPECT_EQ(p[3], 0xFF);
        }
    TBitmap bgr(5, 3, TPixelFormat::BGR);
    EXPECT_EQ(bgr.Pitch(), 16); // 15 bytes padded to a multiple of 4
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(bgr.ScanLine(y)[i], 0);
}

TEST(Bitmap, StorageStaysWhileTheSizeStaysAndMapHandsItOut)
{
    TBitmap bmp(7, 4);
    TBitmapData first, second;
    ASSERT_TRUE(bmp.Map(TMapAccess::ReadWrite, first));
    first.Data[0] = 42;
    bmp.Unmap(first);
    // Setting the same 7 × 4 size again must keep the storage, so the later read map still shows
    // the 42.
    bmp.SetSize(7, 4);
    ASSERT_TRUE(bmp.Map(TMapAccess::Read, second));
    EXPECT_EQ(second.Data, bmp.ScanLine(0));
    EXPECT_EQ(second.Data[0], 42);
    // 7 pixels × 4 bytes = 28.
    EXPECT_EQ(second.Pitch, 28);
    bmp.Unmap(second);

    TBitmap empty;
    TBitmapData none;
    // An empty bitmap has nothing to map: Map fails and leaves Data null.
    EXPECT_FALSE(empty.Map(TMapAccess::Read, none));
    EXPECT_EQ(none.Data, nullptr);
}

TEST(Bitmap, AssignCopiesSizeFormatAndPixels)
{
    TBitmap src(3, 2, TPixelFormat::BGR);
    // At three bytes a pixel, byte 8 is pixel 2's third byte.
    src.ScanLine(1)[8] = 9;
    TBitmap dst;
    dst.Assign(&src);
    EXPECT_EQ(dst.Width(), 3);
    EXPECT_EQ(dst.Height(), 2);
    EXPECT_EQ(dst.PixelFormat(), TPixelFormat::BGR);
    EXPECT_EQ(dst.ScanLine(1)[8], 9);
    // Different row addresses show the pixels were copied, not shared.
    EXPECT_NE(dst.ScanLine(0), src.ScanLine(0));
    dst.Assign(nullptr);
    EXPECT_TRUE(dst.IsEmpty());
}

TEST(Bitmap, SavesAndLoadsThroughTheCodecsByExtension)
{
    QTemporaryDir dir;
    TBitmap bmp(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = bmp.ScanLine(y) + 4 * x;
            // Alpha keeps the opaque 0xFF of fresh storage, and the comparison below covers it
            // too.
            p[0] = uint8_t(10 * x);
            p[1] = uint8_t(20 * y);
            p[2] = uint8_t(x + y);
        }
    // Both formats must give back BGRA with the same 16 bytes a row, 4 pixels × 4.
    for (const char* ext : {"png", "bmp"}) {
        const QString name = dir.filePath(QStringLiteral("out.") + ext);
        bmp.SaveToFile(name);
        TBitmap back;
        back.LoadFromFile(name);
        ASSERT_EQ(back.Width(), 4);
        ASSERT_EQ(back.Height(), 3);
        EXPECT_EQ(back.PixelFormat(), TPixelFormat::BGRA);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(0, memcmp(back.ScanLine(y), bmp.ScanLine(y), 16)) << ext << " row " << y;
    }
}

TEST(Bitmap, TakingAnImageChangesTheFormatAndStorage)
{
    // Same size, narrower format: the storage must grow to four bytes a pixel.
    TBitmap bmp(3, 2, TPixelFormat::BGR);
    QImage img(3, 2, QImage::Format_ARGB32);
    // In ARGB32, 0x80102030 is alpha 0x80, red 0x10, green 0x20, blue 0x30; the last pixel of a
    // 12-byte row starts at byte 8, so byte 8 holds blue 0x30 and byte 11 alpha 0x80.
    img.fill(0x80102030);
    bmp.AssignFromQImage(img);
    EXPECT_EQ(bmp.PixelFormat(), TPixelFormat::BGRA);
    EXPECT_EQ(bmp.Pitch(), 12);
    EXPECT_EQ(bmp.ScanLine(1)[8], 0x30);
    EXPECT_EQ(bmp.ScanLine(1)[11], 0x80);
}

TEST(Bitmap, CodecFailuresRaiseWithTheFileName)
{
    QTemporaryDir dir;
    TBitmap bmp;
    EXPECT_THROW(bmp.LoadFromFile(dir.filePath("missing.png")), EInOutError);
    TBitmap small(2, 2);
    try {
        // No codec knows this extension, so the save fails, and the message must name the file.
        small.SaveToFile(dir.filePath("out.unknownext"));
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains("out.unknownext"));
    }
}

TEST(Bitmap, QImageViewSharesStorage)
{
    TBitmap bmp(3, 3);
    const QImage view = bmp.AsQImage();
    // The same address as row 0: the view wraps the bitmap's bytes instead of copying them.
    EXPECT_EQ(view.constBits(), bmp.ScanLine(0));
    EXPECT_EQ(view.format(), QImage::Format_ARGB32);
    // A fresh pixel reads as opaque black.
    EXPECT_EQ(view.pixel(1, 1), 0xFF000000u);
}

// A rename over a FIFO or a device would replace it with a regular file: such names are refused
// untouched; a link to a regular file is written through and stays a link.
TEST(Bitmap, SavingRefusesSpecialFilesAndWritesThroughLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("pipe.bmp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString toFifo = dir.filePath(QStringLiteral("to-pipe.png"));
    ASSERT_TRUE(QFile::link(fifo, toFifo));
    TBitmap bmp(4, 3);
    bmp.Clear(0xFF336699);
    // Both the FIFO itself and a link to it must be refused with a message saying what the file
    // is.
    for (const QString& name : {fifo, toFifo}) {
        try {
            bmp.SaveToFile(name);
            ADD_FAILURE() << "saved over " << qPrintable(name);
        } catch (const EInOutError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("it is a FIFO (named pipe), not a regular file")))
                << e.what();
        }
    }
    // After the refusals the link is still a link, the FIFO still a FIFO, and the folder holds
    // only those two entries, so no temporary file was left behind.
    EXPECT_TRUE(QFileInfo(toFifo).isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 2);

    // Saving through a link writes its target: the link stays a link, and the target loads back 4
    // pixels wide.
    for (const char* ext : {"bmp", "png"}) {
        const QString target = dir.filePath(QStringLiteral("target.") + QLatin1String(ext));
        const QString link = dir.filePath(QStringLiteral("link.") + QLatin1String(ext));
        ASSERT_TRUE(QFile(target).open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(target, link));
        bmp.SaveToFile(link);
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << ext;
        TBitmap back;
        back.LoadFromFile(target);
        EXPECT_EQ(back.Width(), 4) << ext;
    }
}
