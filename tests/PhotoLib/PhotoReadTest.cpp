/*
 * Reads photos built by PhotoFixtures back through the raster loader and checks that each comes
 * out upright, complete and at the expected bit depth, and that bad input is refused with an
 * EInOutError naming the file. Each test gets a fresh temporary directory from the PhotoRead
 * fixture. Tagged stores Blocks() as a camera would for an orientation and tags it that way, and
 * Load goes through RastFileManager->LoadRasterFile, optionally filling metadata. Some tests lower
 * ImageLimits' pixel limit and set it back to 0 afterwards. PrintedBy captures file descriptor 2
 * to show that codec complaints end up in the exception and not on the terminal.
 */
#include "Bitmap.h"
#include "Exceptions.h"
#include "ImageLimits.h"
#include "PhotoFixtures.h"
#include "PhotoHeif.h"
#include "PhotoSave.h"
#include "RastFileManage.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace PhotoFixtures;

namespace {

class PhotoRead : public ::testing::Test {
protected:
    // An assert in SetUp stops the test when the temporary directory could not be made, so no test
    // writes elsewhere.
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
    QString Path(const QString& aName) const { return FTemp.path() + "/" + aName; }
    // Stored as a camera would for aOrientation, tagged so.
    QString Tagged(const QString& aName, int aOrientation)
    {
        const QString path = Path(aName);
        TBitmap stored;
        stored.AssignFromQImage(Stored(Blocks(), aOrientation));
        TPhotoSaveOptions options;
        if (aName.endsWith(QLatin1String(".jpg")))
            options.Quality = 100;
        PhotoSave::Save(path, stored, nullptr, options);
        SetOrientation(path, aOrientation);
        return path;
    }
    TBitmap Load(const QString& aPath, TPhotoMeta* aMeta = nullptr)
    {
        TBitmap bmp;
        // EXPECT rather than ASSERT, so a failed load still returns a bitmap, an empty one, and
        // the caller's own checks report it too.
        EXPECT_TRUE(RastFileManager->LoadRasterFile(aPath, &bmp, true, aMeta)) << qPrintable(aPath);
        return bmp;
    }
    QTemporaryDir FTemp;
};

} // namespace

// Every orientation in every format that carries EXIF comes out as the viewer shows it:
// JPEG and PNG by our own decoders, TIFF and WebP by Qt's.
TEST_F(PhotoRead, EveryOrientationComesOutUpright)
{
    const struct {
        const char* Ext;
        int Tolerance;
    } formats[] = {{"jpg", 6}, {"png", 0}, {"tif", 0}, {"webp", 0}};
    for (const auto& format : formats)
        for (int orientation = 1; orientation <= 8; ++orientation) {
            // Names run like "o6.jpg"; the stored pixels are turned for the orientation, and the
            // loader must turn them back.
            const QString path = Tagged(QStringLiteral("o%1.%2").arg(orientation).arg(format.Ext), orientation);
            TPhotoMeta meta;
            const TBitmap bmp = Load(path, &meta);
            EXPECT_EQ(meta.Orientation, orientation) << format.Ext;
            EXPECT_LE(MaxDifference(Blocks(), bmp, format.Tolerance ? 3 : 0), format.Tolerance)
                << format.Ext << " orientation " << orientation << ": " << bmp.Width() << " x " << bmp.Height();
        }
}

TEST_F(PhotoRead, HeicAndAvifDecodeUprightInEightBits)
{
    const struct {
        const char* Name;
        THeifRecipe Recipe;
        int Tolerance;
    } cases[] = {
        {"plain.heic", {false, false, true, 1}, 8},
        {"turned.heic", {false, false, true, 6}, 8},
        {"mirrored.heic", {false, false, true, 5}, 8},
        {"plain.avif", {true, false, false, 1}, 8},
        {"ten-bit.heic", {false, true, false, 8}, 8},
    };
    for (const auto& c : cases) {
        const QString path = Path(c.Name);
        // The pixels are stored turned and only the HEIF boxes say so, so an upright result shows
        // that the decoder applied irot/imir. That is also why the expected orientation is 1.
        if (!WriteHeif(path, Stored(Blocks(), c.Recipe.Orientation), c.Recipe)) {
            ADD_FAILURE() << "no encoder for " << c.Name;
            continue;
        }
        TPhotoMeta meta;
        const TBitmap bmp = Load(path, &meta);
        EXPECT_LE(MaxDifference(Blocks(), bmp, 3), c.Tolerance) << c.Name;
        EXPECT_EQ(meta.Orientation, 1) << "the pixels are upright already";
        // Confirms the file really has the depth asked for, so the 10-bit case does test a 10-bit
        // decode down to eight bits.
        EXPECT_EQ(HeifBits(path), c.Recipe.TenBit ? 10 : 8) << c.Name;
    }
}

// An odd size is padded for the codec and written as a grid of one tile cropped to the size.
TEST_F(PhotoRead, HeifGridIsOnePicture)
{
    // 63 x 47 gives odd sides, which the HEVC encoder cannot take directly.
    const QImage odd = Blocks().copy(0, 0, 63, 47);
    ASSERT_TRUE(WriteHeif(Path("odd.heic"), odd, {}));
    QFile file(Path("odd.heic"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Guards the premise: without a grid box in the file the test would not exercise grid
    // decoding.
    ASSERT_TRUE(file.readAll().contains("grid")) << "libheif wrote no grid here";
    EXPECT_LE(MaxDifference(odd, Load(Path("odd.heic")), 3), 8);
}

TEST_F(PhotoRead, HeifAlphaIsKept)
{
    QImage image = Blocks();
    // Makes the top-left block fully transparent. Pixel (5, 5) lies inside it, and (30, 30) lies
    // in an opaque block of the second row.
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            image.setPixel(x, y, qRgba(0, 0, 0, 0));
    ASSERT_TRUE(WriteHeif(Path("alpha.heic"), image, {}));
    const TBitmap bmp = Load(Path("alpha.heic"));
    ASSERT_EQ(bmp.Width(), 64);
    EXPECT_EQ(bmp.ScanLine(5)[4 * 5 + 3], 0);
    EXPECT_EQ(bmp.ScanLine(30)[4 * 30 + 3], 255);
}

TEST_F(PhotoRead, DamagedOrOversizedHeifIsRefusedNamingTheFile)
{
    ASSERT_TRUE(WriteHeif(Path("whole.heic"), Blocks(), {}));
    QFile whole(Path("whole.heic"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // Three cuts: the last 40 bytes lost, half the file kept, and only 30 bytes kept. Each must
    // throw rather than return a partial picture.
    for (const qsizetype keep : {bytes.size() - 40, bytes.size() / 2, qsizetype(30)}) {
        const QString cut = Path(QStringLiteral("cut-%1.heic").arg(keep));
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.left(keep));
        file.close();
        TBitmap bmp;
        try {
            RastFileManager->LoadRasterFile(cut, &bmp, true);
            ADD_FAILURE() << "a HEIC cut to " << keep << " bytes was read";
        } catch (const EInOutError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(cut)) << e.what();
        }
    }

    // 3071 pixels is one below the 64 x 48 = 3072 of whole.heic.
    ImageLimits::SetMaxPixels(64 * 48 - 1);
    TBitmap bmp;
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the exception
    // type.
    EXPECT_THROW(
        {
            try {
                PhotoHeif::Read(Path("whole.heic"), bmp);
            } catch (const EInOutError& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains("above the limit")) << e.what();
                throw;
            }
        },
        EInOutError);
    // Set back before the check below, so a failing expectation does not leave the lowered limit
    // to later tests.
    ImageLimits::SetMaxPixels(0);
    EXPECT_EQ(bmp.Width(), 0) << "nothing decoded above the limit";
}

TEST_F(PhotoRead, MisnamedFilesAreReadByContent)
{
    ASSERT_TRUE(WriteHeif(Path("photo.heic"), Blocks(), {}));
    // QFile::copy will not overwrite, and this gives HEIF content a .jpg name, so the decoder must
    // be chosen by content.
    ASSERT_TRUE(QFile::copy(Path("photo.heic"), Path("photo.jpg")));
    EXPECT_LE(MaxDifference(Blocks(), Load(Path("photo.jpg")), 3), 8);
    TBitmap png;
    png.AssignFromQImage(Blocks());
    PhotoSave::Save(Path("picture.png"), png);
    ASSERT_TRUE(QFile::copy(Path("picture.png"), Path("picture.heic")));
    // The PNG path is lossless, so an exact match is required even under the .heic name.
    EXPECT_EQ(MaxDifference(Blocks(), Load(Path("picture.heic"))), 0);
}

// libheif decides what it reads, not the brand check (conformance files are mostly mif1 or
// mif2); a sequence gives its cover image, and one without a cover image is refused saying so.
TEST_F(PhotoRead, HeifIsWhatLibheifReadsWhateverItsBrand)
{
    const QString corpus = TestDataDir() + "/fuzz/photo/";
    for (const char* name : {"heif-mif1.heic", "heif-mif2.heic", "heif-msf1-cover.heic"})
        for (const char* as : {"still.heic", "misnamed.png"}) {
            ASSERT_TRUE(QFile::copy(corpus + name, Path(as)));
            EXPECT_EQ(Load(Path(as)).Width(), 64) << name << " as " << as;
            // Removed because the next QFile::copy to the same name would fail if the file were
            // still there.
            QFile::remove(Path(as));
        }
    ASSERT_TRUE(QFile::copy(corpus + "heif-sequence.heic", Path("sequence.heic")));
    TBitmap bmp;
    try {
        RastFileManager->LoadRasterFile(Path("sequence.heic"), &bmp, true);
        ADD_FAILURE() << "read";
    } catch (const EInOutError& e) {
        const QString why = QString::fromUtf8(e.what());
        EXPECT_TRUE(why.contains("image sequence without a cover image") && why.contains(Path("sequence.heic"))) << e.what();
        // libheif's own message can contain a line break; the error shown must stay on one line.
        EXPECT_FALSE(why.contains('\n')) << "libheif's line break stays out: " << e.what();
    }
}

// A grid is decoded to the size its descriptor gives: that size meets the limit before any
// decoding, whatever the grid's ispe box says (128 x 128 in both files).
TEST_F(PhotoRead, HeifGridMeetsTheLimitAtItsDecodedSize)
{
    // 1 << 16 = 65536 pixels: the 64-wide grid fits, while a 32767 x 32767 descriptor far exceeds
    // it.
    ImageLimits::SetMaxPixels(int64_t(1) << 16);
    struct TRestore {
        ~TRestore() { ImageLimits::SetMaxPixels(0); }
    } restore;
    const QString corpus = TestDataDir() + "/fuzz/photo/";
    EXPECT_EQ(Load(corpus + "heif-grid-ok.heic").Width(), 64);
    TBitmap bmp;
    try {
        PhotoHeif::Read(corpus + "heif-grid-lies.heic", bmp);
        ADD_FAILURE() << "decoded";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("grid: it is 32767 x 32767")) << e.what();
    }
}

namespace {

// What aCall prints to the process's standard error.
template <class TCall>
QByteArray PrintedBy(TCall aCall)
{
    // Captures only what reaches file descriptor 2, so output written elsewhere is not seen.
    QTemporaryFile printed;
    EXPECT_TRUE(printed.open());
    // stderr is flushed before the redirect so earlier buffered text does not land in the capture,
    // and again after aCall so the call's text reaches the file before fd 2 is restored.
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(printed.handle(), 2);
    aCall();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    printed.seek(0);
    return printed.readAll();
}

} // namespace

// libpng's and libtiff's complaints belong to the file they are about, never to the terminal.
TEST_F(PhotoRead, CodecComplaintsGoWithTheFile)
{
    // HEIF content under a .png name: trying libpng on it must not print anything before the HEIF
    // decoder takes over.
    ASSERT_TRUE(QFile::copy(TestDataDir() + "/fuzz/photo/small.heic", Path("misnamed.png")));
    TBitmap bmp;
    EXPECT_EQ(PrintedBy([&] { bmp = Load(Path("misnamed.png")); }), QByteArray());
    EXPECT_FALSE(bmp.IsEmpty());

    TBitmap picture;
    picture.AssignFromQImage(Blocks());
    PhotoSave::Save(Path("damaged.tif"), picture);
    QFile tiff(Path("damaged.tif"));
    // Opened ReadWrite so that only the four bytes at offset 4 are overwritten and the rest of the
    // file stays.
    ASSERT_TRUE(tiff.open(QIODevice::ReadWrite));
    tiff.seek(4);
    tiff.write(QByteArray("\xF0\xFF\xFF\x00", 4)); // the first directory far past the end
    tiff.close();
    QString why;
    const QByteArray printed = PrintedBy([&] {
        try {
            RastFileManager->LoadRasterFile(Path("damaged.tif"), &bmp, true);
        } catch (const EInOutError& e) {
            why = QString::fromUtf8(e.what());
        }
    });
    EXPECT_EQ(printed, QByteArray());
    // libtiff's message must come back inside the exception, marked "libtiff: " and naming the
    // file.
    EXPECT_TRUE(why.contains("libtiff: ") && why.contains(Path("damaged.tif"))) << qPrintable(why);
}
