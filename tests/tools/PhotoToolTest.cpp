/*
 * Runs the built tool as a separate process on frames written into a temporary folder, then loads
 * its output and compares it with the fixture scene Blocks(). The fixture saves frames through
 * PhotoSave and reads results through RastFileManager, so each test only arranges inputs, calls
 * RunTool and checks exit status, stderr and pixels. Cases cover EXIF orientation, mismatched
 * sizes, HEIC input, colour profiles and EXIF carried into or left out of the background.
 */
#include "ToolRun.h"
#include "Bitmap.h"
#include "PhotoExif.h"
#include "PhotoFixtures.h"
#include "PhotoSave.h"
#include "RastFileManage.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace PhotoFixtures;

namespace {

class PhotoTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
    QString Path(const QString& aName) const { return FTemp.path() + "/" + aName; }
    // Writes aImage under the fixture folder and returns its path; JPEGs use quality 100 so
    // compression stays within the small tolerances the checks allow.
    QString Save(const QString& aName, const QImage& aImage, const TPhotoMeta* aMeta = nullptr)
    {
        TBitmap bmp;
        bmp.AssignFromQImage(aImage);
        TPhotoSaveOptions options;
        if (aName.endsWith(QLatin1String(".jpg")))
            options.Quality = 100;
        PhotoSave::Save(Path(aName), bmp, aMeta, options);
        return Path(aName);
    }
    TBitmap Load(const QString& aPath, TPhotoMeta* aMeta = nullptr)
    {
        TBitmap bmp;
        EXPECT_TRUE(RastFileManager->LoadRasterFile(aPath, &bmp, true, aMeta));
        return bmp;
    }
    QTemporaryDir FTemp;
};

// Blocks() with a passer-by: a dark square that moves from frame to frame.
QImage WithPasserBy(int aFrame)
{
    QImage img = Blocks();
    // The 8 x 8 square spans rows 20 to 27 and starts at x = 4 + 20 * frame: columns 4 to 11, 24
    // to 31 and 44 to 51 for frames 0 to 2, so no pixel is covered in more than one of three
    // frames and a median removes it.
    for (int y = 20; y < 28; ++y)
        for (int x = 4 + 20 * aFrame; x < 12 + 20 * aFrame; ++x)
            img.setPixel(x, y, qRgb(5, 5, 5));
    return img;
}

} // namespace

// Three frames tagged with one orientation give the upright picture, for each of the eight.
TEST_F(PhotoTool, MedianOfTaggedFramesIsUpright)
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        QStringList args{"-q", "-o", Path(QStringLiteral("bg%1.png").arg(orientation))};
        for (int i = 0; i < 3; ++i) {
            // The pixels come from Stored(Blocks(), orientation) and the tag is added afterwards,
            // so only a tool that honours the tag gets Blocks() back.
            const QString frame = Save(QStringLiteral("o%1-%2.jpg").arg(orientation).arg(i), Stored(Blocks(), orientation));
            SetOrientation(frame, orientation);
            args << frame;
        }
        const TRun run = RunTool(args);
        ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
        EXPECT_LE(MaxDifference(Blocks(), Load(args[2]), 3), 6) << "orientation " << orientation;
    }
}

TEST_F(PhotoTool, PortraitAndLandscapeFramesDifferInSize)
{
    const QString portrait = Save("a.jpg", Stored(Blocks(), 6));
    SetOrientation(portrait, 6);
    // Both files hold the same stored pixels; only the first is tagged 6, a quarter turn that
    // swaps width and height, so the second is 48 x 64 against the first's 64 x 48.
    const QString landscape = Save("b.jpg", Stored(Blocks(), 6)); // the same pixels, untagged
    const TRun run = RunTool({"-o", Path("bg.png"), portrait, landscape});
    // No -q is passed, so the size warning reaches stderr, and the run still succeeds.
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains("its size 48 x 64 differs from the first frame's 64 x 48")) << qPrintable(run.Err);
}

TEST_F(PhotoTool, HeicBurstGivesThePngBurstsMedian)
{
    QStringList heic{"-q", "-o", Path("heic.png")}, png{"-q", "-o", Path("png.png")};
    for (int i = 0; i < 3; ++i) {
        const QString name = Path(QStringLiteral("f%1.heic").arg(i));
        ASSERT_TRUE(WriteHeif(name, WithPasserBy(i), {}));
        heic << name;
        png << Save(QStringLiteral("f%1.png").arg(i), WithPasserBy(i));
    }
    ASSERT_EQ(RunTool(heic).Status, 0);
    ASSERT_EQ(RunTool(png).Status, 0);
    const TBitmap fromPng = Load(Path("png.png"));
    // PNG is lossless, so the median must equal Blocks() exactly.
    EXPECT_EQ(MaxDifference(Blocks(), fromPng), 0) << "the passer-by is gone";
    // HEIC is lossy, so its result is compared with the PNG result within a tolerance.
    EXPECT_LE(MaxDifference(fromPng.AsQImage(), Load(Path("heic.png")), 3), 8);

    // A HEIC cut short is refused by name, and the others still build with --keep-going.
    QFile whole(heic.last());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(Path("cut.heic"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The copy keeps the first two thirds of the third HEIC frame.
    cut.write(bytes.left(bytes.size() * 2 / 3));
    cut.close();
    // heic[3] and heic[4] are the first two frames, since heic begins with -q, -o and the output
    // path.
    const TRun refused = RunTool({"-k", "-o", Path("k.png"), heic[3], heic[4], Path("cut.heic")});
    // With -k the unreadable file is reported and skipped, and the run still ends with status 0.
    EXPECT_EQ(refused.Status, 0);
    EXPECT_TRUE(refused.Err.contains("cannot read " + Path("cut.heic"))) << qPrintable(refused.Err);
}

// The second and third frames carry a wide-gamut profile: converted into the first frame's
// sRGB they outvote the first, and the result carries the first's profile byte for byte.
TEST_F(PhotoTool, FramesOfAnotherProfileAreConverted)
{
    TPhotoMeta srgb, wide;
    srgb.Icc = SrgbProfile();
    wide.Icc = WideGamutProfile();
    QImage scene = Blocks();
    // Frame a is sRGB; b and c hold pixels recomputed by FromSrgb for the wide profile and are
    // tagged with it, so they agree with a only once converted back.
    const TRun run = RunTool({"-o", Path("bg.png"), Save("a.png", WithPasserBy(0), &srgb),
                           Save("b.png", FromSrgb(WithPasserBy(1), wide.Icc), &wide),
                           Save("c.png", FromSrgb(WithPasserBy(2), wide.Icc), &wide)});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    // The profile mismatch is reported once per run, not once per frame.
    EXPECT_EQ(run.Err.count("different colour profiles"), 1) << qPrintable(run.Err);
    TPhotoMeta out;
    const TBitmap bg = Load(Path("bg.png"), &out);
    EXPECT_EQ(out.Icc, srgb.Icc);
    EXPECT_LE(MaxDifference(scene, bg), 3);
    EXPECT_GT(MaxDifference(FromSrgb(scene, wide.Icc), bg), 20) << "the wide-gamut pixels were not taken as they are";
}

TEST_F(PhotoTool, OutputsKeepTheFirstFramesExifUnlessStripped)
{
    QStringList frames;
    for (int i = 0; i < 3; ++i)
        frames << Save(QStringLiteral("s%1.jpg").arg(i), WithPasserBy(i));
    // Only the first frame gets the full set of tags; the second gets another Make, so a matching
    // Make shows it was the first frame's EXIF that was carried.
    SetExif(frames[0], {{"Exif.Image.Make", "Pelcam"}, {"Exif.Image.Model", "P 1"},
                        {"Exif.Photo.DateTimeOriginal", "2026:06:01 10:20:30"}, {"Exif.Photo.LensModel", "Pelcam 4.2mm"}});
    SetExif(frames[1], {{"Exif.Image.Make", "Other"}});
    for (const char* name : {"bg.jpg", "bg.tif", "bg.webp"}) {
        const TRun run = RunTool(QStringList{"-q", "--quality", "90", "-o", Path(name)} + frames);
        ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
        if (QByteArray(name).endsWith("webp"))
            continue; // WebP backgrounds carry the profile only
        const auto exif = ExifOf(Path(name));
        // A missing key compares as an empty string instead of being looked up.
        EXPECT_EQ(exif.count("Exif.Image.Make") ? exif.at("Exif.Image.Make") : "", "Pelcam") << name;
        EXPECT_EQ(exif.count("Exif.Photo.LensModel") ? exif.at("Exif.Photo.LensModel") : "", "Pelcam 4.2mm") << name;
        // Orientation is written as 1 because the background's pixels are stored upright.
        EXPECT_EQ(exif.count("Exif.Image.Orientation") ? exif.at("Exif.Image.Orientation") : "", "1") << name;
    }
    const TRun stripped = RunTool(QStringList{"-q", "--strip", "-o", Path("bare.jpg")} + frames);
    ASSERT_EQ(stripped.Status, 0) << qPrintable(stripped.Err);
    EXPECT_TRUE(PhotoExif::Read(Path("bare.jpg")).Exif.isEmpty());
    // A quality of 101 is refused with exit status 2.
    EXPECT_EQ(RunTool({"--quality", "101", Path("s0.jpg")}).Status, 2);
}

// A profile that cannot be used is named with its own file (not the next frame's), the first
// frame's is not carried into the background, and one beyond 4 MiB is refused alike.
TEST_F(PhotoTool, UnusableProfilesAreNamedAndNotCarried)
{
    TPhotoMeta damaged, wide, huge;
    // damaged is 3000 bytes of 'x', not a profile; huge is 5 << 20 = 5242880 bytes, above 4 MiB
    // (4194304 bytes).
    damaged.Icc = QByteArray(3000, 'x');
    wide.Icc = WideGamutProfile();
    huge.Icc = PaddedProfile(5 << 20);
    const QString a = Save("a.png", WithPasserBy(0), &damaged);
    const QString b = Save("b.png", FromSrgb(WithPasserBy(1), wide.Icc), &wide);
    const QString c = Save("c.png", WithPasserBy(2), &huge);
    for (const char* name : {"bg.png", "bg.jpg"}) {
        const TRun run = RunTool({"-o", Path(name), a, b, c});
        ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(a + ": its colour profile cannot be used (it is damaged)")) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(c + ": its colour profile cannot be used (it is 52")) << qPrintable(run.Err);
        EXPECT_FALSE(run.Err.contains(b + ": its colour profile")) << qPrintable(run.Err);
        TPhotoMeta out;
        const TBitmap bg = Load(Path(name), &out);
        EXPECT_TRUE(out.Icc.isEmpty()) << name;
        EXPECT_LE(MaxDifference(Blocks(), bg, QByteArray(name).endsWith("jpg") ? 3 : 0), QByteArray(name).endsWith("jpg") ? 6 : 3)
            << "b converted into sRGB, the others as they are: " << name;
    }
}

// A first frame whose EXIF cannot be written still gives its background: the loss is said once.
TEST_F(PhotoTool, DamagedExifOfTheFirstFrameIsLeftOutOnce)
{
    const QString a = Save("a.png", WithPasserBy(0));
    // A hand-made eXIf chunk is added to the first frame after it is saved.
    AddPngChunk(a, "eXIf", QByteArray("XX\x2a\0\x08\0\0\0\0\0\0\0\0\0", 14));
    for (const char* name : {"bg.png", "bg.jpg"}) {
        const TRun run = RunTool({"-o", Path(name), a, Save("b.png", WithPasserBy(1)), Save("c.png", WithPasserBy(2))});
        EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
        EXPECT_EQ(run.Err.count("the first frame's EXIF could not be written"), 1) << qPrintable(run.Err);
        EXPECT_LE(MaxDifference(Blocks(), Load(Path(name)), QByteArray(name).endsWith("jpg") ? 3 : 0),
                  QByteArray(name).endsWith("jpg") ? 6 : 0) << name;
    }
}
