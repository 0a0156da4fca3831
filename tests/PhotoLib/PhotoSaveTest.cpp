/*
 * Saves bitmaps with PhotoSave::Save and checks the files it writes using the raster loader,
 * PhotoExif::Read, exiv2 through ExifOf and, when it is installed, exiftool. The tests cover pixel
 * and alpha fidelity, ICC profiles carried byte for byte, EXIF rewritten to describe the saved
 * picture or stripped, and one warning for metadata that cannot be written. They also cover how a
 * file is replaced: a failed write leaves the old file, mode and owner are kept, hidden
 * temporaries of dead writers are swept, and a system refusal is reported in the system's words.
 * Each test works in its own temporary directory and lists its hidden files to show that no
 * temporary is left behind.
 */
#include "Bitmap.h"
#include "Exceptions.h"
#include "PhotoColour.h"
#include "PhotoExif.h"
#include "PhotoFixtures.h"
#include "PhotoSave.h"
#include "RastFileManage.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    // One translucent pixel, alpha 40, checks that alpha survives rather than being flattened.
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
    // Hidden files are listed because temporaries are dot files (see the dead-writer test);
    // exactly four means only the saved files remain.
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
        // The profile is checked twice: once through PhotoExif::Read of the saved file and once
        // through the loader's metadata.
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
    // The shot's pixels stay as saved while orientation 6 is written into its EXIF, so loading
    // turns them.
    SetExif(Path("shot.jpg"), kShot);
    TPhotoMeta meta;
    TBitmap frame;
    ASSERT_TRUE(RastFileManager->LoadRasterFile(Path("shot.jpg"), &frame, true, &meta));
    ASSERT_TRUE(meta.HasMetadata());
    // A profile is added so the strip case can show that the profile is kept while EXIF and XMP
    // go.
    meta.Icc = SrgbProfile();

    for (const char* name : {"bg.jpg", "bg.png", "bg.tif"}) {
        PhotoSave::Save(Path(name), frame, &meta);
        const auto exif = ExifOf(Path(name));
        for (const char* key : {"Exif.Image.Make", "Exif.Image.Model", "Exif.Photo.DateTimeOriginal",
                                "Exif.Photo.LensModel", "Exif.Photo.ExposureTime", "Exif.GPSInfo.GPSLatitudeRef"})
            EXPECT_EQ(exif.count(key) ? exif.at(key) : "(none)", kShot.at(key)) << name << " " << key;
        // The frame was loaded already turned upright, so the saved file must say 1, or a viewer
        // would turn it a second time.
        EXPECT_EQ(exif.count("Exif.Image.Orientation") ? exif.at("Exif.Image.Orientation") : "", "1") << name;
        EXPECT_EQ(exif.count("Exif.Image.Software") ? exif.at("Exif.Image.Software") : "", PhotoExif::kSoftware) << name;

        TPhotoSaveOptions strip;
        strip.Strip = true;
        const QString stripped = Path(QStringLiteral("stripped-%1").arg(name));
        // Saving the same frame and metadata with Strip set must drop EXIF and XMP but keep the
        // ICC profile.
        PhotoSave::Save(stripped, frame, &meta, strip);
        const TPhotoMeta left = PhotoExif::Read(stripped);
        EXPECT_TRUE(left.Exif.isEmpty() && left.Xmp.isEmpty()) << name;
        EXPECT_EQ(left.Icc, meta.Icc) << "the profile is how the pixels look, not private: " << name;
    }
    // A TIFF background is still a picture of its own size, whatever the shot's file said.
    TBitmap tiff;
    ASSERT_TRUE(RastFileManager->LoadRasterFile(Path("bg.tif"), &tiff, true));
    // The TIFF is reloaded without metadata checks; an exact match shows it was neither turned
    // again nor resized by the shot's EXIF.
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
    // 20000 pixels wide is more than WebP allows, so the encoder fails partway through the save.
    TBitmap wide(20000, 2);
    try {
        PhotoSave::Save(Path("keep.webp"), wide); // above WebP's 16383 pixels a side
        ADD_FAILURE() << "written";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(Path("keep.webp"))) << e.what();
    }
    // Neither the target nor a partial file may appear, and keep.png's bytes must be unchanged.
    // The count of 1 shows no temporary was left.
    EXPECT_FALSE(QFile::exists(Path("keep.webp")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    EXPECT_EQ(QDir(FTemp.path()).entryList(QDir::Hidden | QDir::Files).size(), 1) << "no temporary file left";
}

// A first frame whose EXIF exiv2 refuses (no TIFF header) still gives its background, with its
// XMP, and the loss said once.
TEST_F(PhotoSaveTest, ExifThatCannotBeWrittenIsLeftOutOnce)
{
    TBitmap bmp;
    bmp.AssignFromQImage(Blocks());
    // An explicit length of 14 is needed because the bytes contain NULs that would otherwise end
    // the literal.
    const QByteArray badTiff("XX\x2a\0\x08\0\0\0\0\0\0\0\0\0", 14);
    PhotoSave::Save(Path("frame.png"), bmp);
    AddPngChunk(Path("frame.png"), "eXIf", badTiff);
    PhotoSave::Save(Path("frame.jpg"), bmp);
    // The APP1 payload is the "Exif" header with its two NUL bytes, then the same bad bytes as the
    // PNG chunk.
    AddJpegSegment(Path("frame.jpg"), 0xE1, QByteArray("Exif\0\0", 6) + badTiff);
    const QByteArray xmp = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"kept\"/></rdf:RDF></x:xmpmeta>"
                           "<?xpacket end=\"w\"?>";
    for (const char* frame : {"frame.png", "frame.jpg"}) {
        TPhotoMeta meta;
        TBitmap loaded;
        ASSERT_TRUE(RastFileManager->LoadRasterFile(Path(frame), &loaded, true, &meta)) << frame;
        // The loader must hand over the EXIF bytes unchanged even though exiv2 cannot parse them.
        ASSERT_EQ(meta.Exif, badTiff) << frame;
        meta.Xmp = xmp;
        for (const char* name : {"bg.png", "bg.jpg", "bg.tif"}) {
            // Each of the two frames writes the same three names, so the old file is removed first
            // and the exists check reflects this save.
            QFile::remove(Path(name));
            QStringList warned;
            TPhotoSaveOptions options;
            options.Warn = [&](const QString& aText) { warned << aText; };
            EXPECT_NO_THROW(PhotoSave::Save(Path(name), loaded, &meta, options)) << frame << " " << name;
            ASSERT_TRUE(QFile::exists(Path(name))) << frame << " " << name;
            // Exactly one warning per save: EXIF left out is reported once, and XMP, which is
            // written, is not mentioned.
            ASSERT_EQ(warned.size(), 1) << frame << " " << name;
            EXPECT_TRUE(warned[0].contains("EXIF") && !warned[0].contains("XMP")) << qPrintable(warned[0]);
            EXPECT_TRUE(PhotoExif::Read(Path(name)).Xmp.contains("kept")) << frame << " " << name;
        }
    }
}

// exiv2 is given TIFF and WebP files only: a HEIF file whose ftyp box claims 16 MiB kept its
// QuickTime parser busy for minutes. Files of other kinds have nothing for it.
TEST_F(PhotoSaveTest, MetadataReaderLeavesOtherFormatsAlone)
{
    const QString file = TestDataDir() + "/fuzz/photo/heif-ftyp-size.heic";
    // The promise is shared so the detached thread can still set it if the test gives up waiting
    // and returns.
    auto done = std::make_shared<std::promise<TPhotoMeta>>();
    std::future<TPhotoMeta> meta = done->get_future();
    // Detached so a parser stuck on the file cannot keep the test from finishing; the 20-second
    // wait decides pass or fail.
    std::thread([file, done] { done->set_value(PhotoExif::Read(file)); }).detach();
    ASSERT_EQ(meta.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "still parsing";
    EXPECT_FALSE(meta.get().HasMetadata());

    // A TIFF file's tags are still read.
    TBitmap bmp;
    bmp.AssignFromQImage(Blocks());
    PhotoSave::Save(Path("tagged.tif"), bmp);
    SetExif(Path("tagged.tif"), {{"Exif.Image.Make", "Pelcam"}});
    EXPECT_TRUE(PhotoExif::Read(Path("tagged.tif")).HasMetadata());
}

// A JPEG background carries a profile up to the largest a frame may give, in numbered parts.
TEST_F(PhotoSaveTest, JpegCarriesTheLargestProfileAccepted)
{
    TBitmap bmp;
    bmp.AssignFromQImage(Blocks());
    TPhotoMeta meta;
    // (4 << 20) - 4096 = 4190208 bytes of padding plus the sRGB profile. A JPEG segment holds
    // under 64 KiB, so the profile needs many numbered parts.
    meta.Icc = PaddedProfile((4 << 20) - 4096);
    // Confirms the profile is one PhotoColour accepts, so the save is not refusing it for its
    // size.
    ASSERT_TRUE(PhotoColour::ProfileProblem(meta.Icc).isEmpty());
    PhotoSave::Save(Path("big.jpg"), bmp, &meta);
    TPhotoMeta loaded;
    TBitmap back;
    ASSERT_TRUE(RastFileManager->LoadRasterFile(Path("big.jpg"), &back, true, &loaded));
    EXPECT_EQ(loaded.Icc, meta.Icc);
}

// The metadata written describes the background, not the frame's file: no maker notes (each
// maker's own layout, which exiv2 would write back wrong), no stale XMP layout fields, the
// resolution kept in every format, and what a JPEG file's EXIF must hold.
TEST_F(PhotoSaveTest, MetadataDescribesTheBackgroundNotTheFramesFile)
{
    TBitmap bmp;
    bmp.AssignFromQImage(Blocks());
    PhotoSave::Save(Path("shot.jpg"), bmp);
    // Besides the maker tag, the source says 4000 x 3000 at 300 dpi, so the saved file must keep
    // the resolution but give its own 64-pixel width.
    SetExif(Path("shot.jpg"), {{"Exif.Image.Make", "Canon"}, {"Exif.Canon.FirmwareVersion", "Firmware 1.01"},
                               {"Exif.Image.XResolution", "300/1"}, {"Exif.Image.YResolution", "300/1"},
                               {"Exif.Image.ResolutionUnit", "2"}, {"Exif.Photo.PixelXDimension", "4000"},
                               {"Exif.Photo.PixelYDimension", "3000"}, {"Exif.Photo.ExifVersion", "48 50 51 50"},
                               {"Exif.Photo.FlashpixVersion", "48 49 48 48"}, {"Exif.Photo.ColorSpace", "1"},
                               {"Exif.Photo.ComponentsConfiguration", "1 2 3 0"}});
    // Guards that exiv2 did write the maker tag, otherwise its absence below would prove nothing.
    ASSERT_EQ(ExifOf(Path("shot.jpg")).count("Exif.Canon.FirmwareVersion"), 1u);
    TPhotoMeta meta;
    TBitmap frame;
    ASSERT_TRUE(RastFileManager->LoadRasterFile(Path("shot.jpg"), &frame, true, &meta));
    // Stale tiff:Compression, tiff:ImageWidth and a 4000-pixel width are planted in the XMP
    // alongside dc:format="kept".
    meta.Xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
               "<rdf:Description xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\" "
               "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" tiff:Compression=\"6\" tiff:ImageWidth=\"4000\" "
               "exif:PixelXDimension=\"4000\" dc:format=\"kept\"/></rdf:RDF></x:xmpmeta>";
    for (const char* name : {"bg.jpg", "bg.tif", "bg.png"}) {
        PhotoSave::Save(Path(name), frame, &meta);
        const auto exif = ExifOf(Path(name));
        for (const auto& [key, value] : exif)
            EXPECT_TRUE(key.rfind("Exif.Canon", 0) != 0 && key.rfind("Exif.MakerNote", 0) != 0
                        && key != "Exif.Photo.MakerNote")
                << name << " " << key;
        for (const char* key : {"Exif.Image.XResolution", "Exif.Image.YResolution"})
            EXPECT_EQ(exif.count(key) ? exif.at(key) : "(none)", "300/1") << name << " " << key;
        EXPECT_EQ(exif.count("Exif.Image.ResolutionUnit") ? exif.at("Exif.Image.ResolutionUnit") : "", "2") << name;
        // 64 is the saved picture's width; no orientation was set here, so the frame was not
        // turned.
        EXPECT_EQ(exif.count("Exif.Photo.PixelXDimension") ? exif.at("Exif.Photo.PixelXDimension") : "", "64") << name;
        if (QByteArray(name).endsWith("jpg")) {
            // Only the JPEG file is required to carry YCbCrPositioning, with the value 1.
            EXPECT_EQ(exif.count("Exif.Image.YCbCrPositioning") ? exif.at("Exif.Image.YCbCrPositioning") : "", "1");
        }
        const QByteArray xmp = PhotoExif::Read(Path(name)).Xmp;
        // The kept XMP must still hold dc:format and show the updated 64 rather than 4000.
        EXPECT_TRUE(xmp.contains("kept") && xmp.contains("64")) << name << " " << xmp.constData();
        EXPECT_FALSE(xmp.contains("Compression") || xmp.contains("ImageWidth")) << name << " " << xmp.constData();
    }
    // An independent reader finds nothing amiss in the JPEG file's EXIF.
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    // The skip comes after all the checks above, which have already run.
    if (exiftool.isEmpty())
        GTEST_SKIP() << "exiftool (libimage-exiftool-perl) is not installed";
    QProcess check;
    check.start(exiftool, {"-validate", "-warning", "-a", Path("bg.jpg")});
    ASSERT_TRUE(check.waitForFinished(60000));
    const QString said = QString::fromUtf8(check.readAllStandardOutput());
    // Validation output must be present and contain no warning line.
    EXPECT_TRUE(said.contains("Validate") && !said.contains("Warning")) << qPrintable(said);
}

// Replacing a background keeps who may read it: a private file stays private, and the
// superuser rewriting a user's file leaves it that user's.
TEST_F(PhotoSaveTest, ReplacingAFileKeepsItsModeAndOwner)
{
    TBitmap bmp;
    bmp.AssignFromQImage(Blocks());
    // The chown to another owner runs only for root, since an unprivileged process cannot give a
    // file away.
    const bool root = ::geteuid() == 0;
    for (const char* name : {"private.png", "private.jpg", "private.tif", "private.webp", "private.bmp"}) {
        const QByteArray path = QFile::encodeName(Path(name));
        PhotoSave::Save(Path(name), bmp);
        ASSERT_EQ(::chmod(path.constData(), 0600), 0);
        if (root) {
            ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
        }
        PhotoSave::Save(Path(name), bmp);
        struct stat st {};
        ASSERT_EQ(::stat(path.constData(), &st), 0);
        // 07777 also takes in the setuid, setgid and sticky bits, so none of them may appear after
        // the rewrite.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
        if (root) {
            EXPECT_EQ(st.st_uid, 65534u) << name;
            EXPECT_EQ(st.st_gid, 65534u) << name;
        }
    }
    // A new file takes what the process's mask allows, as before.
    PhotoSave::Save(Path("new.png"), bmp);
    // umask can only be read by setting it, so the mask is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(QFileInfo(Path("new.png")).permissions() & QFile::WriteOther, QFileDevice::Permissions());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("new.png")).constData(), &st), 0);
    // A new file gets 0666 less the mask; with a mask of 022 that is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

// What a writer killed mid-write leaves is removed by the next write to the folder, as long as
// its process is gone and it is this user's; nothing else is touched.
TEST_F(PhotoSaveTest, NextWriteRemovesTemporariesOfDeadWriters)
{
    // The child exits at once and is reaped by waitpid, so its pid names a process that is gone.
    const pid_t dead = ::fork();
    if (dead == 0)
        ::_exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    // Each file holds a few bytes, and make returns its name so the lists below can be compared.
    const auto make = [&](const QString& aName) {
        QFile file(Path(aName));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial");
        return aName;
    };
    const QString gone = make(QStringLiteral(".bg.%1-3.tmp.tif").arg(dead));
    // The base name contains dots, so the pid must be found in the last dot-separated part before
    // "tmp".
    const QString goneDotted = make(QStringLiteral(".scene.2024.06.01.%1-0.tmp.png").arg(dead));
    const QStringList kept = {
        make(QStringLiteral(".bg.1-0.tmp.jpg")),                      // a live process
        make(QStringLiteral(".bg.%1-0.tmp.webp").arg(::getpid())),    // this one, writing now
        make(QStringLiteral(".notes.%1.tmp.txt").arg(dead)),          // not a writer's name
        make(QStringLiteral("bg.%1-0.tmp.tif").arg(dead)),            // not hidden: the user's own
    };
    QStringList expected = kept;
    // Only root can make a file owned by someone else; such a file must survive even though its
    // writer is dead.
    if (::geteuid() == 0) {
        const QString others = make(QStringLiteral(".other.%1-1.tmp.png").arg(dead));
        ASSERT_EQ(::chown(QFile::encodeName(Path(others)).constData(), 65534, 65534), 0);
        expected << others;
    }
    TBitmap bmp;
    bmp.AssignFromQImage(Blocks());
    // The save into this folder is what triggers the sweep of dead writers' temporaries.
    PhotoSave::Save(Path("bg.jpg"), bmp);
    EXPECT_FALSE(QFile::exists(Path(gone)));
    EXPECT_FALSE(QFile::exists(Path(goneDotted)));
    expected << QStringLiteral("bg.jpg");
    expected.sort();
    // Both lists are sorted so the comparison does not depend on directory order.
    QStringList left = QDir(FTemp.path()).entryList(QDir::Hidden | QDir::Files);
    left.sort();
    EXPECT_EQ(left, expected);
}

// A write the system refuses (a full disk, a file-size limit) says why in the system's words,
// for every format, and names the user's file.
TEST_F(PhotoSaveTest, AFailedWriteSaysWhatFailed)
{
    // 400 x 400 pixels of pseudo-random bytes hardly compress, so no format's output can fit under
    // the 16 KiB limit set below.
    TBitmap noise(400, 400);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < noise.Height(); ++y)
        for (int32_t x = 0; x < noise.Width() * 4; ++x) {
            // A linear congruential step with a fixed seed gives the same bytes on every run; the
            // top byte is the most varied part of the state.
            seed = seed * 1664525u + 1013904223u;
            noise.ScanLine(y)[x] = static_cast<uint8_t>(seed >> 24);
        }
    struct TLimit {
        rlimit Saved{};
        void (*Previous)(int) = nullptr;
        TLimit()
        {
            getrlimit(RLIMIT_FSIZE, &Saved);
            // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of the signal
            // ending the process.
            Previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit tight = Saved;
            // Only the soft limit is lowered, so the destructor can raise it back to the saved
            // value.
            tight.rlim_cur = 16 * 1024;
            setrlimit(RLIMIT_FSIZE, &tight);
        }
        ~TLimit()
        {
            setrlimit(RLIMIT_FSIZE, &Saved);
            std::signal(SIGXFSZ, Previous);
        }
    };
    for (const char* name : {"full.png", "full.jpg", "full.webp", "full.tif", "full.bmp"}) {
        QString error;
        {
            // The limit lives only in this scope, so it is lifted before gtest writes any failure
            // messages.
            const TLimit limit;
            try {
                PhotoSave::Save(Path(name), noise);
            } catch (const EInOutError& e) {
                error = QString::fromUtf8(e.what());
            }
        }
        // The message must open with the user's path in quotes, not a temporary's name.
        EXPECT_TRUE(error.startsWith("Cannot write \"" + Path(name) + "\": ")) << name << ": " << qPrintable(error);
        // EFBIG's text in the system's own words must appear, showing that errno reached the
        // message.
        EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << name << ": " << qPrintable(error);
        // A refused write leaves neither the target nor any temporary, which the final empty
        // listing confirms.
        EXPECT_FALSE(QFile::exists(Path(name))) << name;
    }
    EXPECT_TRUE(QDir(FTemp.path()).entryList(QDir::Hidden | QDir::Files).isEmpty()) << "no temporary file left";
}
