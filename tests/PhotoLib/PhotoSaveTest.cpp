#include "Bitmap.h"
#include "Exceptions.h"
#include "PhotoExif.h"
#include "PhotoFixtures.h"
#include "PhotoSave.h"
#include "RastFileManage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace PhotoFixtures;

namespace {

class PhotoSaveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
    QString Path(const QString& aName) const { return FTemp.path() + "/" + aName; }
    QTemporaryDir FTemp;
};

// A shot as a phone tags it: camera, lens, time, place, turned.
const std::map<std::string, std::string> kShot = {
    {"Exif.Image.Make", "Pelcam"},
    {"Exif.Image.Model", "P 1"},
    {"Exif.Photo.DateTimeOriginal", "2026:06:01 10:20:30"},
    {"Exif.Photo.LensModel", "Pelcam 4.2mm f/1.8"},
    {"Exif.Photo.ExposureTime", "1/250"},
    {"Exif.GPSInfo.GPSLatitudeRef", "N"},
    {"Exif.Image.Orientation", "6"},
};

} // namespace

TEST_F(PhotoSaveTest, LosslessFormatsKeepEveryPixelAndAlpha)
{
    QImage image = Blocks();
    image.setPixel(3, 3, qRgba(10, 20, 30, 40));
    TBitmap bmp;
    bmp.AssignFromQImage(image);
    for (const char* name : {"a.png", "a.tif", "a.webp", "a.bmp"}) {
        PhotoSave::Save(Path(name), bmp);
        TBitmap back;
        ASSERT_TRUE(RastFileManager->LoadRasterFile(Path(name), &back, true)) << name;
        // BMP files are opaque; Qt's TIFF reader premultiplies a translucent pixel and rounds.
        const int loss = QByteArray(name).endsWith("bmp") ? 255 : QByteArray(name).endsWith("tif") ? 4 : 0;
        EXPECT_LE(MaxDifference(image, back), loss) << name;
        if (loss != 255) {
            EXPECT_EQ(back.ScanLine(3)[4 * 3 + 3], 40) << name;
        }
    }
    EXPECT_EQ(QDir(FTemp.path()).entryList(QDir::Hidden | QDir::Files).size(), 4) << "no temporary file left";
}

TEST_F(PhotoSaveTest, ProfileIsCarriedByteForByteInEveryFormat)
{
    TBitmap bmp;
    bmp.AssignFromQImage(Blocks());
    TPhotoMeta meta;
    meta.Icc = WideGamutProfile();
    for (const char* name : {"p.png", "p.jpg", "p.tif", "p.webp"}) {
        PhotoSave::Save(Path(name), bmp, &meta);
        EXPECT_EQ(PhotoExif::Read(Path(name)).Icc, meta.Icc) << name;
        TPhotoMeta loaded; // JPEG and PNG frames: our own scanner, the rest exiv2
        TBitmap back;
        ASSERT_TRUE(RastFileManager->LoadRasterFile(Path(name), &back, true, &loaded));
        EXPECT_EQ(loaded.Icc, meta.Icc) << name;
    }
}

TEST_F(PhotoSaveTest, FirstFramesExifIsKeptUprightOrStripped)
{
    TBitmap bmp;
    bmp.AssignFromQImage(Blocks());
    PhotoSave::Save(Path("shot.jpg"), bmp);
    SetExif(Path("shot.jpg"), kShot);
    TPhotoMeta meta;
    TBitmap frame;
    ASSERT_TRUE(RastFileManager->LoadRasterFile(Path("shot.jpg"), &frame, true, &meta));
    ASSERT_TRUE(meta.HasMetadata());
    meta.Icc = SrgbProfile();

    for (const char* name : {"bg.jpg", "bg.png", "bg.tif"}) {
        PhotoSave::Save(Path(name), frame, &meta);
        const auto exif = ExifOf(Path(name));
        for (const char* key : {"Exif.Image.Make", "Exif.Image.Model", "Exif.Photo.DateTimeOriginal",
                                "Exif.Photo.LensModel", "Exif.Photo.ExposureTime", "Exif.GPSInfo.GPSLatitudeRef"})
            EXPECT_EQ(exif.count(key) ? exif.at(key) : "(none)", kShot.at(key)) << name << " " << key;
        EXPECT_EQ(exif.count("Exif.Image.Orientation") ? exif.at("Exif.Image.Orientation") : "", "1") << name;
        EXPECT_EQ(exif.count("Exif.Image.Software") ? exif.at("Exif.Image.Software") : "", PhotoExif::kSoftware) << name;

        TPhotoSaveOptions strip;
        strip.Strip = true;
        const QString stripped = Path(QStringLiteral("stripped-%1").arg(name));
        PhotoSave::Save(stripped, frame, &meta, strip);
        const TPhotoMeta left = PhotoExif::Read(stripped);
        EXPECT_TRUE(left.Exif.isEmpty() && left.Xmp.isEmpty()) << name;
        EXPECT_EQ(left.Icc, meta.Icc) << "the profile is how the pixels look, not private: " << name;
    }
    // A TIFF background is still a picture of its own size, whatever the shot's file said.
    TBitmap tiff;
    ASSERT_TRUE(RastFileManager->LoadRasterFile(Path("bg.tif"), &tiff, true));
    EXPECT_EQ(MaxDifference(frame.AsQImage(), tiff), 0);
}

TEST_F(PhotoSaveTest, FailedWriteLeavesTheOldFile)
{
    TBitmap bmp;
    bmp.AssignFromQImage(Blocks());
    PhotoSave::Save(Path("keep.png"), bmp);
    QFile old(Path("keep.png"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();
    TBitmap wide(20000, 2);
    try {
        PhotoSave::Save(Path("keep.webp"), wide); // above WebP's 16383 pixels a side
        ADD_FAILURE() << "written";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(Path("keep.webp"))) << e.what();
    }
    EXPECT_FALSE(QFile::exists(Path("keep.webp")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    EXPECT_EQ(QDir(FTemp.path()).entryList(QDir::Hidden | QDir::Files).size(), 1) << "no temporary file left";
}
