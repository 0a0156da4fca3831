// The video reader: lossless and lossy decoding, damaged and refused files, names and content.
#include "ImageLimits.h"
#include "VideoBackend.h"
#include "VideoFiles.h"
#include "VideoTestEncoder.h"
#include "VideoTestSupport.h"

#include <QFile>
#include <QImage>
#include <tuple>

namespace {

// The suite's videos are written once. The 51 test frames go losslessly as FFV1 in Matroska, and
// 30 synthetic 96 × 64 frames go through the lossy encoder into both MP4 and MPEG-TS. The source
// frame vectors are kept so tests can compare decoded output with them.
class VideoReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        Frames = new std::vector<TBitmap>(TestFrames(51));
        TTestVideoWriter lossless(Path("frames.mkv"), "matroska", "ffv1");
        for (const TBitmap& f : *Frames)
            lossless.Write(f);
        lossless.Finish();
        Lossy = new std::vector<TBitmap>(SyntheticFrames(30, 96, 64));
        TTestVideoWriter lossy(Path("lossy.mp4"), "mp4", LossyEncoder());
        for (const TBitmap& f : *Lossy)
            lossy.Write(f);
        lossy.Finish();
        TTestVideoWriter ts(Path("lossy.ts"), "mpegts", LossyEncoder());
        for (const TBitmap& f : *Lossy)
            ts.Write(f);
        ts.Finish();
    }
    static void TearDownTestSuite()
    {
        delete Frames;
        delete Lossy;
        delete Dir;
    }
    static QString Path(const char* aName) { return Dir->filePath(QString::fromLatin1(aName)); }

    // Writes the leading fraction aPart of a fixture file under a new name and returns its path;
    // 0.6 of a 1000-byte file keeps the first 600 bytes. out closes on return, after fileName is
    // taken, so the bytes are on disk before the caller opens the file.
    static QString CopyCut(const char* aFrom, const char* aTo, double aPart)
    {
        QFile in(Path(aFrom));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QFile out(Path(aTo));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes.left(qsizetype(bytes.size() * aPart)));
        return out.fileName();
    }

    // These are created in SetUpTestSuite, shared by every test in the suite and freed in
    // TearDownTestSuite.
    static inline QTemporaryDir* Dir = nullptr;
    static inline std::vector<TBitmap>* Frames = nullptr;
    static inline std::vector<TBitmap>* Lossy = nullptr;
};

TEST_F(VideoReaderTest, LosslessVideoGivesBackTheExactFramesInOneReusedBitmap)
{
    TVideoReader reader;
    ASSERT_TRUE(reader.Open(Path("frames.mkv"))) << reader.ErrorText().toStdString();
    // The reader is the module's: this program holds no decoding code of its own.
    EXPECT_TRUE(VideoBackendLoaded());
    const TVideoInfo& info = reader.Info();
    EXPECT_EQ(info.Width, (*Frames)[0].Width());
    EXPECT_EQ(info.Height, (*Frames)[0].Height());
    EXPECT_DOUBLE_EQ(info.FrameRate, 25.0);
    // The duration must match frame count over 25 within 0.05 s; here 51 / 25 = 2.04 s.
    EXPECT_NEAR(info.Duration, Frames->size() / 25.0, 0.05);
    EXPECT_EQ(info.Codec, QStringLiteral("ffv1"));

    TBitmap frame;
    // Holds the first row's address from frame 0, so every later read can be checked to land in
    // that same memory rather than in fresh storage.
    const uint8_t* storage = nullptr;
    size_t n = 0;
    while (reader.Read(frame)) {
        // Asserting before indexing stops the test on an extra frame instead of reading past the
        // end of Frames.
        ASSERT_LT(n, Frames->size());
        EXPECT_EQ(frame.PixelFormat(), TPixelFormat::BGRA);
        EXPECT_TRUE(SameBytes(frame, (*Frames)[n])) << "frame " << n;
        if (n == 0)
            storage = frame.ScanLine(0);
        EXPECT_EQ(frame.ScanLine(0), storage) << "the bitmap got fresh storage at frame " << n;
        ++n;
    }
    EXPECT_EQ(n, Frames->size());
    EXPECT_TRUE(reader.Messages().isEmpty()) << Joined(reader.Messages());
}

TEST_F(VideoReaderTest, LosslessFramesMatchTheProgramsOwnLoadOfTheImages)
{
    // The reference PNG lives in the shared data folder, so without that folder there is nothing
    // to compare with.
    if (SharedDataDir().isEmpty())
        GTEST_SKIP() << "no shared data";
    // Frames loaded as the program loads a PNG: same bytes as the video's frames, alpha 255.
    const std::vector<TBitmap> frames = ReadFile(Path("frames.mkv"));
    ASSERT_EQ(frames.size(), 51u);
    TBitmap png;
    png.LoadFromFile(SharedDataDir() + QStringLiteral("/highway/51.png"));
    // The last decoded frame must equal the 51st image as the program itself loads it from PNG.
    EXPECT_TRUE(SameBytes(frames.back(), png));
    // Byte 4 × 9 + 3 of row 7 is the alpha byte of pixel 9 in BGRA layout; it must be fully
    // opaque.
    EXPECT_EQ(frames.back().ScanLine(7)[4 * 9 + 3], 0xFF);
}

TEST_F(VideoReaderTest, LossyVideoDecodesEveryFrameCloseToItsSource)
{
    TVideoReader reader;
    ASSERT_TRUE(reader.Open(Path("lossy.mp4"))) << reader.ErrorText().toStdString();
    // MP4 stores its frame count, so both Info and ExpectedFrames give 30 before any frame is
    // read.
    EXPECT_EQ(reader.Info().FrameCount, 30);
    EXPECT_EQ(reader.ExpectedFrames(), 30);
    const std::vector<TBitmap> frames = ReadAll(reader);
    ASSERT_EQ(frames.size(), Lossy->size());
    for (size_t i = 0; i < frames.size(); ++i) {
        // Lossy frames cannot match byte for byte, so each must stay within a mean difference of
        // 4.0 from its source.
        EXPECT_LT(MeanDifference(frames[i], (*Lossy)[i]), 4.0) << "frame " << i;
        EXPECT_EQ(frames[i].ScanLine(3)[4 * 5 + 3], 0xFF);
    }
    EXPECT_TRUE(reader.Messages().isEmpty()) << Joined(reader.Messages());

    // Threads change the speed, never the frames or their order.
    const std::vector<TBitmap> single = ReadFile(Path("lossy.mp4"), {.Threads = 1});
    ASSERT_EQ(single.size(), frames.size());
    // Exact bytes are required here, not the lossy tolerance, because both reads decode the same
    // stream.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_TRUE(SameBytes(single[i], frames[i])) << "frame " << i;
}

// ReadPicture may hand back a decoded picture instead of writing pixels. ExpandRows then turns any
// band of that picture's rows into BGRA, which must equal what Read gives. For the odd-height file
// no picture comes back and the shape bitmap holds the frame itself.
TEST_F(VideoReaderTest, KeptPicturesExpandBandByBandToTheFramesReadGives)
{
    // Full-range Motion JPEG beside the limited-range clip; an odd height cannot be cut into bands.
    for (const auto& [name, width, height] :
         {std::tuple{"full.mkv", 96, 64}, std::tuple{"narrow.mkv", 97, 64}, std::tuple{"odd.mkv", 97, 63}}) {
        TTestVideoWriter writer(Path(name), "matroska", "mjpeg");
        for (const TBitmap& f : SyntheticFrames(6, width, height))
            writer.Write(f);
        writer.Finish();
    }
    // banded tells whether ReadPicture is expected to return a picture; only odd.mkv is expected
    // not to.
    for (const auto& [name, banded] :
         {std::pair{"lossy.mp4", true}, std::pair{"full.mkv", true}, std::pair{"narrow.mkv", true},
          std::pair{"odd.mkv", false}}) {
        SCOPED_TRACE(name);
        const std::vector<TBitmap> frames = ReadFile(Path(name));
        ASSERT_FALSE(frames.empty());
        // Every pixel is written, the last ones of a row that ends inside the scaler's pixel
        // groups too: frames read over storage holding other bytes are the same.
        for (const uint8_t fill : {0x00, 0xA5}) {
            TVideoReader again;
            ASSERT_TRUE(again.Open(Path(name)));
            TBitmap dirty;
            // SetSizeForOverwrite leaves the contents undefined, so the loop below fills every
            // pixel byte with the chosen value.
            dirty.SetSizeForOverwrite(frames[0].Width(), frames[0].Height(), TPixelFormat::BGRA);
            for (int y = 0; y < dirty.Height(); ++y)
                std::memset(dirty.ScanLine(y), fill, size_t(dirty.Width()) * 4);
            ASSERT_TRUE(again.Read(dirty));
            EXPECT_TRUE(SameBytes(dirty, frames[0])) << "over bytes " << int(fill);
        }
        TVideoReader reader;
        ASSERT_TRUE(reader.Open(Path(name)));
        TBitmap shape;
        std::unique_ptr<TVideoPicture> picture;
        size_t i = 0;
        for (; reader.ReadPicture(shape, picture); ++i) {
            ASSERT_LT(i, frames.size());
            const TBitmap& frame = frames[i];
            ASSERT_EQ(shape.Width(), frame.Width());
            ASSERT_EQ(shape.Height(), frame.Height());
            ASSERT_EQ(picture != nullptr, banded);
            if (!banded) {
                EXPECT_TRUE(SameBytes(shape, frame)) << "frame " << i;
                continue;
            }
            // Bands of two rows, then uneven ones, into rows wider than the frame's.
            const int h = frame.Height(), rowBytes = frame.Width() * 4, pitch = rowBytes + 40;
            // The bands are the whole frame, rows 0–4, an uneven 4–10, the rest, then every
            // two-row band.
            std::vector<std::pair<int, int>> bands{{0, h}, {0, 4}, {4, 10}, {10, h}};
            for (int y = 0; y < h; y += 2)
                bands.emplace_back(y, y + 2);
            for (const auto& [y0, y1] : bands) {
                // The buffer starts as 0x5A throughout; only the first rowBytes of each row are
                // compared, not the padding.
                std::vector<uint8_t> rows(size_t(pitch) * (y1 - y0), 0x5A);
                ASSERT_TRUE(picture->ExpandRows(y0, y1, rows.data(), pitch));
                for (int y = y0; y < y1; ++y)
                    ASSERT_EQ(std::memcmp(rows.data() + size_t(y - y0) * pitch, frame.ScanLine(y), rowBytes), 0)
                        << "frame " << i << ", row " << y << " of band " << y0 << ".." << y1;
            }
        }
        EXPECT_EQ(i, frames.size());
    }
}

TEST_F(VideoReaderTest, KeptPicturesOutliveTheirReaderWhileDroppedOnesAreDecodedIntoAgain)
{
    const std::vector<TBitmap> frames = ReadFile(Path("lossy.mp4"));
    ASSERT_GT(frames.size(), 10u);
    // Turns a whole kept picture into a new BGRA bitmap through a single band covering every row.
    const auto expand = [](const TVideoPicture& aPicture) {
        TBitmap bitmap;
        bitmap.SetSizeForOverwrite(aPicture.Width(), aPicture.Height(), TPixelFormat::BGRA);
        EXPECT_TRUE(aPicture.ExpandRows(0, bitmap.Height(), bitmap.ScanLine(0), bitmap.Pitch()));
        return bitmap;
    };
    // Every other picture of the first pass is dropped at once, so the decoder's storage comes
    // back while later pictures are decoded; the second pass keeps all of them.
    std::vector<std::pair<size_t, std::unique_ptr<TVideoPicture>>> kept;
    {
        TVideoReader reader;
        ASSERT_TRUE(reader.Open(Path("lossy.mp4"), {.Threads = 2}));
        for (int pass = 0; pass < 2; ++pass) {
            // The second pass rewinds the same reader, so its pictures are decoded after those
            // kept from the first pass.
            ASSERT_TRUE(pass == 0 || reader.Rewind());
            TBitmap shape;
            std::unique_ptr<TVideoPicture> picture;
            for (size_t i = 0; reader.ReadPicture(shape, picture); ++i) {
                ASSERT_TRUE(picture);
                // A picture moved into kept leaves picture empty for the next call. One not kept
                // stays in picture when the next ReadPicture is called.
                if (pass == 1 || i % 2 == 1)
                    kept.emplace_back(i, std::move(picture));
            }
        }
    }
    // The first pass keeps odd indexes and the second keeps all; with 30 frames that is 15 + 30 =
    // 45.
    ASSERT_EQ(kept.size(), frames.size() / 2 + frames.size());
    // The reader was destroyed at the closing brace above, so each picture must expand on its own.
    for (const auto& [i, picture] : kept)
        EXPECT_TRUE(SameBytes(expand(*picture), frames[i])) << "frame " << i;
}

TEST_F(VideoReaderTest, TruncatedVideoGivesTheFramesThatDecodeAndSaysSo)
{
    TVideoReader reader;
    // Only the first 60 % of the bytes are kept, so the reader must play up to the cut and report
    // it.
    ASSERT_TRUE(reader.Open(CopyCut("frames.mkv", "cut.mkv", 0.6))) << reader.ErrorText().toStdString();
    const std::vector<TBitmap> frames = ReadAll(reader);
    EXPECT_GT(frames.size(), 5u);
    EXPECT_LT(frames.size(), Frames->size());
    // FFV1 is lossless, so every frame that decodes before the cut must match its source exactly.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_TRUE(SameBytes(frames[i], (*Frames)[i])) << "frame " << i;
    ASSERT_FALSE(reader.Messages().isEmpty());
    // The first message names the file it is about.
    EXPECT_TRUE(reader.Messages()[0].contains(Path("cut.mkv"))) << Joined(reader.Messages());
    EXPECT_TRUE(reader.Messages().join(' ').contains(QStringLiteral("truncated"))) << Joined(reader.Messages());
}

TEST_F(VideoReaderTest, SoundLongerThanThePictureIsNoTruncation)
{
    TTestVideoWriter writer(Path("talk.mkv"), "matroska", "ffv1");
    // Two seconds of sound go beside 10 frames, which at 25 per second last only 0.4 s.
    writer.AddSound(2.0);
    for (size_t i = 0; i < 10; ++i)
        writer.Write((*Frames)[i]);
    writer.Finish();
    TVideoReader reader;
    ASSERT_TRUE(reader.Open(Path("talk.mkv"))) << reader.ErrorText().toStdString();
    // The duration follows the picture (10 / 25 = 0.4 s), not the sound, and the silent tail
    // raises no message.
    EXPECT_NEAR(reader.Info().Duration, 0.4, 0.05);
    EXPECT_EQ(ReadAll(reader).size(), 10u);
    EXPECT_TRUE(reader.Messages().isEmpty()) << Joined(reader.Messages());
}

TEST_F(VideoReaderTest, VideoCutInsideItsFramesStillGivesTheFramesBefore)
{
    // An MP4 keeps its index at the end: cut, it is refused; the same stream cut in an MPEG-TS plays up to the cut.
    TVideoReader reader;
    ASSERT_TRUE(reader.Open(CopyCut("lossy.ts", "cut.ts", 0.5))) << reader.ErrorText().toStdString();
    const std::vector<TBitmap> frames = ReadAll(reader);
    EXPECT_GT(frames.size(), 5u);
    EXPECT_LT(frames.size(), Lossy->size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_LT(MeanDifference(frames[i], (*Lossy)[i]), 4.0) << "frame " << i;

    // Reusing the reader, Open on the cut MP4 must fail; its error begins with the path and ": ".
    EXPECT_FALSE(reader.Open(CopyCut("lossy.mp4", "cut.mp4", 0.5)));
    EXPECT_TRUE(reader.ErrorText().startsWith(Path("cut.mp4") + QStringLiteral(": "))) << reader.ErrorText().toStdString();
}

TEST_F(VideoReaderTest, DamageInsideTheVideoLeavesOutWhatItSpoilsAndSaysWhere)
{
    QFile in(Path("lossy.ts"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // A fixed-seed linear congruential generator makes the damage identical on every run. It
    // overwrites 600 bytes from the middle of the file with the top byte of each state.
    uint32_t noise = 12345;
    for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 600; ++i) {
        noise = noise * 1103515245u + 12345u;
        bytes[i] = char(noise >> 24);
    }
    QFile out(Path("damaged.ts"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    TVideoReader reader;
    ASSERT_TRUE(reader.Open(Path("damaged.ts"))) << reader.ErrorText().toStdString();
    const std::vector<TBitmap> frames = ReadAll(reader);
    // More than 10 of the 30 frames must survive, not all of them, and the messages must say
    // "damaged".
    EXPECT_GT(frames.size(), 10u);
    EXPECT_LT(frames.size(), Lossy->size());
    EXPECT_FALSE(reader.Messages().isEmpty());
    EXPECT_TRUE(reader.Messages().join(' ').contains(QStringLiteral("damaged"))) << Joined(reader.Messages());
}

// Damaged frames give no time of their own: the packets' times end a range over them, not the file's end.
TEST_F(VideoReaderTest, ARangeOverDamagedFramesEndsWhereTheRangeEnds)
{
    {
        TTestVideoWriter writer(Path("broken.mkv"), "matroska", "mjpeg");
        for (const TBitmap& f : SyntheticFrames(100, 32, 32))
            writer.Write(f);
        writer.Finish();
    }
    QFile file(Path("broken.mkv"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // No frame decodes once its bytes are cleared (all but the container's block header of the next).
    std::vector<qsizetype> starts;
    // Each MJPEG frame starts with the JPEG start-of-image marker FF D8 followed by FF, so the
    // positions found here are the 100 frame starts.
    for (qsizetype at = bytes.indexOf("\xFF\xD8\xFF"); at >= 0; at = bytes.indexOf("\xFF\xD8\xFF", at + 3))
        starts.push_back(at);
    ASSERT_EQ(starts.size(), 100u);
    // A made-up start one frame spacing past the last lets the final frame be cleared like the
    // others.
    starts.push_back(starts.back() + (starts[1] - starts[0]));
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        std::fill(bytes.begin() + starts[i], bytes.begin() + starts[i + 1] - 32, '\0');
    file.seek(0);
    // Writing back from offset 0 with the same length leaves the file's size and layout unchanged.
    file.write(bytes);
    file.close();

    const struct {
        TVideoOptions Options;
        int MostDamaged; // frames the range holds, and a few the decoder had taken before its end showed
    } cases[] = {{{.Duration = 0.4, .Threads = 1}, 14}, {{.Frames = 3, .Start = 0.2, .Duration = 0.4, .Threads = 1}, 24},
                 {{.Threads = 1}, 100}};
    for (const auto& c : cases) {
        TVideoReader reader;
        ASSERT_TRUE(reader.Open(Path("broken.mkv"), c.Options)) << reader.ErrorText().toStdString();
        EXPECT_TRUE(ReadAll(reader).empty());
        ASSERT_EQ(reader.Messages().size(), 1) << Joined(reader.Messages());
        bool ok = false;
        // The second space-separated word of the single message is read as the number of damaged
        // frames, which must lie between 1 and MostDamaged.
        const int damaged = reader.Messages()[0].section(QLatin1Char(' '), 1, 1).toInt(&ok);
        EXPECT_TRUE(ok && damaged > 0 && damaged <= c.MostDamaged) << Joined(reader.Messages());
    }
}

// AVI repeats a frame with a zero-size chunk: a gap its index shows is the container's, not a loss.
TEST_F(VideoReaderTest, RepeatedFramesAreNoLossButAGapWithoutAnIndexIs)
{
    const std::vector<TBitmap> scene = SyntheticFrames(30, 32, 32);
    const struct {
        const char* File;
        const char* Container;
        const char* Codec;
        const char* Says; // empty: nothing to say
    } cases[] = {
        {"repeats.avi", "avi", "ffv1", ""},
        {"repeats-mjpeg.avi", "avi", "mjpeg", ""},
        {"gaps.ts", "mpegts", LossyEncoder(), "about 6 frame(s) are missing after 0.36 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        {
            TTestVideoWriter writer(Path(c.File), c.Container, c.Codec);
            for (int i = 0; i < 30; ++i) {
                // Skip(6) before frame 10 leaves a six-frame hole. The last frame before it is
                // index 9, at 9 / 25 = 0.36 s, which is the time the MPEG-TS message names.
                if (i == 10)
                    writer.Skip(6);
                writer.Write(scene[i]);
            }
            writer.Finish();
        }
        TVideoReader reader;
        ASSERT_TRUE(reader.Open(Path(c.File))) << reader.ErrorText().toStdString();
        // Only the 30 written frames come back; the skipped slots give no frames.
        EXPECT_EQ(ReadAll(reader).size(), 30u);
        // An empty Says string means the file must produce no messages at all.
        if (*c.Says) {
            ASSERT_EQ(reader.Messages().size(), 1) << Joined(reader.Messages());
            EXPECT_TRUE(reader.Messages()[0].contains(QLatin1String(c.Says))) << Joined(reader.Messages());
        } else {
            EXPECT_TRUE(reader.Messages().isEmpty()) << Joined(reader.Messages());
        }
    }
}

TEST_F(VideoReaderTest, FrameSizeChangeMidStreamIsReportedAndThoseFramesSkipped)
{
    const std::vector<TBitmap> big = SyntheticFrames(10, 96, 64);
    const std::vector<TBitmap> small = SyntheticFrames(5, 64, 48);
    TTestVideoWriter writer(Path("resized.ts"), "mpegts", LossyEncoder());
    for (const TBitmap& f : big)
        writer.Write(f);
    for (const TBitmap& f : small)
        writer.Write(f);
    for (const TBitmap& f : big)
        writer.Write(f);
    writer.Finish();

    TVideoReader reader;
    ASSERT_TRUE(reader.Open(Path("resized.ts"))) << reader.ErrorText().toStdString();
    const std::vector<TBitmap> frames = ReadAll(reader);
    // Both 10-frame runs at 96 × 64 are read; the 5 smaller frames between them are dropped.
    EXPECT_EQ(frames.size(), 20u);
    for (const TBitmap& f : frames)
        EXPECT_EQ(f.Width(), 96);
    // The whole size change gives a single message with the count, not one per frame.
    ASSERT_EQ(reader.Messages().size(), 1) << Joined(reader.Messages());
    EXPECT_TRUE(reader.Messages()[0].contains(QStringLiteral("5 frame(s) skipped: the frame size changes from 96 x 64 to 64 x 48")))
        << Joined(reader.Messages());
}

TEST_F(VideoReaderTest, FilesThatAreNoVideoAreRefusedWithTheirReason)
{
    // The temporary QFile opened write-only creates an empty file.
    QFile(Path("empty.mp4")).open(QIODevice::WriteOnly);
    {
        QFile text(Path("notes.mp4"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("This is a shopping list, not a video.\nMilk\nBread\n");
    }
    WriteSoundOnly(Path("sound.mkv"), "matroska", 1.0);
    WriteSoundOnly(Path("sound.wav"), "wav", 1.0);

    const struct {
        const char* File;
        const char* Reason;
    } cases[] = {
        {"empty.mp4", "the file is empty"},
        {"notes.mp4", "not a video this program can read"},
        {"sound.mkv", "it holds sound only, no video"},
        {"sound.wav", "it holds sound only, no video"},
        {"missing.mp4", "no such file"},
    };
    for (const auto& c : cases) {
        TVideoReader reader;
        // Every file is refused, and the error begins with its path, ": " and the reason. After a
        // failed Open, Read and Rewind must also fail.
        EXPECT_FALSE(reader.Open(Path(c.File))) << c.File;
        EXPECT_TRUE(reader.ErrorText().startsWith(Path(c.File) + QStringLiteral(": ") + QString::fromLatin1(c.Reason)))
            << reader.ErrorText().toStdString();
        TBitmap frame;
        EXPECT_FALSE(reader.Read(frame));
        EXPECT_FALSE(reader.Rewind());
    }
}

TEST_F(VideoReaderTest, BytesInMemoryReadLikeTheFile)
{
    QFile file(Path("lossy.mp4"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    TVideoReader memory;
    // bytes lives until the end of the test, so the memory it holds outlasts every read from it.
    ASSERT_TRUE(memory.OpenMemory(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                                  QStringLiteral("clip"), {}))
        << memory.ErrorText().toStdString();
    const std::vector<TBitmap> fromMemory = ReadAll(memory);
    const std::vector<TBitmap> fromFile = ReadFile(Path("lossy.mp4"));
    ASSERT_EQ(fromMemory.size(), fromFile.size());
    for (size_t i = 0; i < fromFile.size(); ++i)
        EXPECT_TRUE(SameBytes(fromMemory[i], fromFile[i])) << "frame " << i;
}

TEST_F(VideoReaderTest, FrameSizeAboveTheImageLimitIsRefusedBeforeDecoding)
{
    const int64_t before = ImageLimits::MaxPixels();
    // 32 × 32 = 1024 pixels is below 96 × 64 = 6144, so Open must fail. The limit is restored
    // before the checks, so it is back in place whatever they find.
    ImageLimits::SetMaxPixels(32 * 32);
    TVideoReader reader;
    EXPECT_FALSE(reader.Open(Path("lossy.mp4")));
    ImageLimits::SetMaxPixels(before);
    EXPECT_TRUE(reader.ErrorText().contains(QStringLiteral("above the limit of 1024 pixels"))) << reader.ErrorText().toStdString();
}

TEST_F(VideoReaderTest, VideoFilesAreKnownByExtensionOrContent)
{
    // Matching ignores letter case (B.MKV); a bare "mp4" or a trailing dot counts as no extension.
    for (const char* name : {"a.mp4", "B.MKV", "c.webm", "d.mov", "e.avi", "f.m2ts", "g.y4m", "h.mpg"})
        EXPECT_TRUE(HasVideoExtension(QString::fromLatin1(name))) << name;
    for (const char* name : {"a.png", "b.jpg", "c.txt", "mp4", "d."})
        EXPECT_FALSE(HasVideoExtension(QString::fromLatin1(name))) << name;

    // Content decides for other names: a video under any name is one, a still image is not.
    ASSERT_TRUE(QFile::copy(Path("frames.mkv"), Path("clip.bin")));
    ASSERT_TRUE(QImage(16, 16, QImage::Format_RGB32).save(Path("picture.png")));
    ASSERT_TRUE(QFile::copy(Path("picture.png"), Path("picture.bin")));
    EXPECT_TRUE(IsVideoFile(Path("clip.bin")));
    EXPECT_TRUE(IsVideoFile(Path("lossy.mp4")));
    EXPECT_FALSE(IsVideoFile(Path("picture.png")));
    EXPECT_FALSE(IsVideoFile(Path("picture.bin")));
    EXPECT_FALSE(IsVideoFile(Path("missing.bin")));
}

} // namespace
