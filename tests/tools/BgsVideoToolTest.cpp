// pelundo-bgs on videos: exact medians from a lossless clip with either engine, frame selection,
// videos mixed with images, and the refusals.
#include "ToolRun.h"
#include "BGSReference.h"
#include "RastFileManage.h"
#include "TestSupport.h"
#include "VideoBackend.h"
#include "VideoTestEncoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture shared by every test. SetUp writes a lossless clip of the frames into a fresh temporary
// folder, Path places names inside that folder, Load reads a result back, and Reference computes
// the expected median from the in-memory frames the clip was made from.
class BgsVideoTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every input and output path is built inside this folder, so nothing can run without it.
        ASSERT_TRUE(FTemp.isValid());
        // The highway frames when present; otherwise noise frames (odd width) crossed by nothing in particular.
        FFrames = LoadHighwayFrames(21);
        // An empty result means the highway frames are not present. The fallback is 21 noise
        // frames of 37 by 24 BGRA pixels, so each test still sees the same frame count.
        if (FFrames.empty())
            FFrames = RandomFrames(21, 37, 24, TPixelFormat::BGRA, 5);
        // Byte 4*x+3 is the alpha byte of a BGRA pixel. Forcing it to 0xFF makes the reference
        // frames match what the decoder gives back, so the median comparisons can demand zero
        // differing bytes.
        for (TBitmap& f : FFrames) // what a video gives: opaque pixels
            for (int y = 0; y < f.Height(); ++y)
                for (int x = 0; x < f.Width(); ++x)
                    f.ScanLine(y)[4 * x + 3] = 0xFF;
        // FFV1 is lossless, so decoding the clip yields exactly the frames kept in FFrames.
        TTestVideoWriter writer(Path("clip.mkv"), "matroska", "ffv1");
        for (const TBitmap& f : FFrames)
            writer.Write(f);
        // The clip must be complete before any test hands it to the tool.
        writer.Finish();
    }
    QString Path(const QString& aName) const { return FTemp.path() + "/" + aName; }
    TBitmap Load(const QString& aName)
    {
        TBitmap bmp;
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. A failed load returns an empty bitmap, and the later byte comparison then reports
        // the mismatch.
        EXPECT_TRUE(RastFileManager->LoadRasterFile(Path(aName), &bmp, true));
        return bmp;
    }
    // Takes aCount frames starting at aFirst, aStep apart. For example, Reference(0, 6, 4) uses
    // frames 0, 4, 8, 12, 16 and 20. The last index, aFirst+(aCount-1)*aStep, must stay below
    // FFrames.size().
    TBitmap Reference(int aFirst, int aCount, int aStep = 1) const
    {
        std::vector<const TBitmap*> pointers;
        for (int i = aFirst; i < aFirst + aCount * aStep; i += aStep)
            pointers.push_back(&FFrames[i]);
        return ReferenceMedian(pointers);
    }

    QTemporaryDir FTemp;
    std::vector<TBitmap> FFrames;
};

} // namespace

TEST_F(BgsVideoTool, LosslessClipGivesTheExactMedianWithEitherEngine)
{
    // The expected result is the median over all 21 frames of the clip.
    const TBitmap expected = Reference(0, 21);
    // Each case pairs arguments with text the tool must print. A 2M budget with no engine named
    // must pick the bounded engine. The empty case only checks for the word "engine", so it passes
    // whichever engine is chosen.
    struct TCase {
        QStringList Args;
        const char* Engine;
    } cases[] = {
        {{"--engine", "memory"}, "in memory engine, 1 pass"},
        {{"--engine", "bounded"}, "bounded engine"},
        {{"--memory", "2M"}, "bounded engine"}, // bands of a few rows, several passes
        {{}, "engine"},
    };
    int i = 0;
    for (const TCase& c : cases) {
        // Each case writes its own file, so a result left over from an earlier case cannot satisfy
        // a later one.
        const QString out = QStringLiteral("bg%1.png").arg(i++);
        const TRun run = RunTool(c.Args + QStringList{"-o", Path(out), Path("clip.mkv")});
        ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
        EXPECT_TRUE(run.Out.contains("median of 21 frames (0 skipped)")) << qPrintable(run.Out);
        EXPECT_TRUE(run.Out.contains(c.Engine)) << qPrintable(run.Out);
        // The arguments are printed on failure to show which case differed.
        EXPECT_EQ(DifferingBytes(Load(out), expected), 0) << qPrintable(c.Args.join(' '));
    }
}

// A lossy clip has no exact reference, so the test only requires the two engines to produce
// identical bytes for each method.
TEST_F(BgsVideoTool, LossyClipKeptAsDecodedGivesTheCountingEnginesBytes)
{
    // 4:2:0 frames stay as the decoder made them in memory and are expanded band by band.
    {
        TTestVideoWriter writer(Path("lossy.mp4"), "mp4", LossyEncoder());
        for (const TBitmap& f : SyntheticFrames(15, 96, 64))
            writer.Write(f);
        writer.Finish();
    }
    for (const char* method : {"median", "average"}) {
        SCOPED_TRACE(method);
        const TRun memory = RunTool({"--engine", "memory", "--method", method, "-o", Path("m.bmp"), Path("lossy.mp4")});
        ASSERT_EQ(memory.Status, 0) << qPrintable(memory.Err);
        // The memory engine must report how many frames it kept in their decoded compact form.
        EXPECT_TRUE(memory.Out.contains("(14 kept compact)")) << qPrintable(memory.Out);
        const TRun bounded = RunTool({"--engine", "bounded", "--method", method, "-o", Path("b.bmp"), Path("lossy.mp4")});
        ASSERT_EQ(bounded.Status, 0) << qPrintable(bounded.Err);
        EXPECT_EQ(DifferingBytes(Load("m.bmp"), Load("b.bmp")), 0);
    }
}

TEST_F(BgsVideoTool, FrameSelectionAndImagesBesideTheVideo)
{
    // Step 4 over 21 frames keeps indices 0, 4, 8, 12, 16 and 20, which is 6 frames. Reference(0,
    // 6, 4) selects the same list.
    TRun run = RunTool({"--step", "4", "-o", Path("step.bmp"), Path("clip.mkv")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.contains("median of 6 frames")) << qPrintable(run.Out);
    EXPECT_EQ(DifferingBytes(Load("step.bmp"), Reference(0, 6, 4)), 0);

    // The first frame again as a PNG before the clip: 22 frames, the reference over the same list.
    ASSERT_TRUE(RastFileManager->SaveRasterFile(Path("first.png"), &FFrames[0]));
    run = RunTool({"-o", Path("mixed.bmp"), Path("first.png"), Path("clip.mkv")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.contains("median of 22 frames")) << qPrintable(run.Out);
    // Frame 0 is listed first for the PNG, then all 21 clip frames follow in input order. That
    // gives 22 entries, with frame 0 appearing twice.
    std::vector<const TBitmap*> pointers{&FFrames[0]};
    for (const TBitmap& f : FFrames)
        pointers.push_back(&f);
    EXPECT_EQ(DifferingBytes(Load("mixed.bmp"), ReferenceMedian(pointers)), 0);

    // No output file is given here; the tool must only decode and report the count.
    run = RunTool({"--decode-only", Path("clip.mkv")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.startsWith("decoded 21 frames")) << qPrintable(run.Out);
}

TEST_F(BgsVideoTool, UnreadableVideosAreNamedAndSkippedOnlyWhenAsked)
{
    QFile empty(Path("empty.mp4"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // A zero-byte file cannot be read. Without --keep-going the run fails with status 1, names the
    // file, and writes no output.
    TRun run = RunTool({"-o", Path("bg.bmp"), Path("empty.mp4"), Path("clip.mkv")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(run.Err.contains("cannot read " + Path("empty.mp4"))) << qPrintable(run.Err);
    EXPECT_FALSE(QFile::exists(Path("bg.bmp")));

    // With --keep-going the same empty input is skipped and counted in the summary.
    run = RunTool({"--keep-going", "-o", Path("bg.bmp"), Path("empty.mp4"), Path("clip.mkv")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.contains("median of 21 frames (1 skipped: 1 unreadable)")) << qPrintable(run.Out);

    // Beside images, the video that gives no frames leaves their count known: they fit memory.
    ASSERT_TRUE(RastFileManager->SaveRasterFile(Path("first.png"), &FFrames[0]));
    ASSERT_TRUE(RastFileManager->SaveRasterFile(Path("second.png"), &FFrames[1]));
    // The images give a known frame count, so the tool must choose the in-memory engine.
    run = RunTool({"--keep-going", "-o", Path("bg.bmp"), Path("first.png"), Path("empty.mp4"), Path("second.png")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.contains("median of 2 frames (1 skipped: 1 unreadable)")) << qPrintable(run.Out);
    EXPECT_TRUE(run.Out.contains("in memory engine")) << qPrintable(run.Out);

    // These two option errors must exit with status 2, not the status 1 used for unreadable
    // inputs.
    run = RunTool({"--step", "2", "--frames", "3", Path("clip.mkv")});
    EXPECT_EQ(run.Status, 2) << qPrintable(run.Err);
    run = RunTool({"--memory", "lots", Path("clip.mkv")});
    EXPECT_EQ(run.Status, 2) << qPrintable(run.Err);
}

TEST_F(BgsVideoTool, ARangeWithoutAFrameNamesTheFileAndSaysSo)
{
    // Frames start every 0.04 s; none is within half a frame of 0.51 s to 0.52 s.
    const TRun run = RunTool({"--start", "0.51", "--duration", "0.01", "-o", Path("bg.bmp"), Path("clip.mkv")});
    // An empty time range is a failure with status 1, and no output is written.
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(run.Err.contains(Path("clip.mkv") + ": no frame lies between 0.51 s and 0.52 s")) << qPrintable(run.Err);
    EXPECT_FALSE(QFile::exists(Path("bg.bmp")));
}

// Images alone never map the video module (nor FFmpeg): the loader's own record of a run says
// what it mapped. Without the module a video is named as unreadable and images still build.
TEST_F(BgsVideoTool, OnlyAVideoLoadsTheVideoModule)
{
    ASSERT_TRUE(QDir().mkpath(Path("images")));
    ASSERT_TRUE(RastFileManager->SaveRasterFile(Path("images/a.png"), &FFrames[0]));
    ASSERT_TRUE(RastFileManager->SaveRasterFile(Path("images/b.jpg"), &FFrames[1]));
    ASSERT_TRUE(RastFileManager->SaveRasterFile(Path("images/c.png"), &FFrames[2]));
    const struct {
        QStringList Inputs;
        bool Loads;
    } cases[] = {
        {{Path("images")}, false},
        {{Path("images/a.png"), Path("images/b.jpg"), Path("images/c.png")}, false},
        {{Path("images/a.png"), Path("clip.mkv")}, true},
    };
    for (const auto& c : cases) {
        // LD_DEBUG=files makes the glibc dynamic loader log every shared object it opens to
        // stderr. Running the program through env lets that variable be set for this one run.
        const TRun run = RunProgram(QStringLiteral("/usr/bin/env"),
                                    QStringList{"LD_DEBUG=files", PELUNDO_BGS_PROGRAM, "-o", Path("bg.bmp")} + c.Inputs);
        ASSERT_EQ(run.Status, 0) << qPrintable(c.Inputs.join(' '));
        // Both the video module and libavcodec must appear in the log exactly when a video is
        // among the inputs.
        EXPECT_EQ(run.Err.contains("/pelundo_video_ffmpeg.so"), c.Loads) << qPrintable(c.Inputs.join(' '));
        EXPECT_EQ(run.Err.contains("/libavcodec.so"), c.Loads) << qPrintable(c.Inputs.join(' '));
    }

    ASSERT_TRUE(QDir().mkpath(Path("alone")));
    const QString alone = Path("alone/pelundo-bgs");
    // This copy has no video module beside it, so any video input must fail while images still
    // work.
    ASSERT_TRUE(QFile::copy(PELUNDO_BGS_PROGRAM, alone));
    TRun run = RunProgram(alone, {"-o", Path("bg.bmp"), Path("images")});
    EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
    run = RunProgram(alone, {"-o", Path("bg.bmp"), Path("images/a.png"), Path("clip.mkv")});
    EXPECT_EQ(run.Status, 1);
    // The error must name the file and say video support is not available.
    EXPECT_TRUE(run.Err.contains(Path("clip.mkv") + ": video support is not available (")) << qPrintable(run.Err);
    // The directory supplies three images, and the clip is the one skipped input.
    run = RunProgram(alone, {"--keep-going", "-o", Path("bg.bmp"), Path("images"), Path("clip.mkv")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.contains("median of 3 frames (1 skipped: 1 unreadable)")) << qPrintable(run.Out);

    // Installed, the module sits in the prefix's library folder, found from the program's own
    // folder wherever the prefix was moved.
    const QString bin = Path("moved/prefix/bin");
    // The module folder is given relative to bin, so the program must locate it from its own
    // location.
    const QString modules = bin + "/" + VideoBackendInstalledDir();
    ASSERT_TRUE(QDir().mkpath(bin) && QDir().mkpath(modules));
    ASSERT_TRUE(QFile::copy(PELUNDO_BGS_PROGRAM, bin + "/pelundo-bgs"));
    // The module is copied from the build folder, next to the built program, into the moved
    // prefix.
    ASSERT_TRUE(QFile::copy(QFileInfo(PELUNDO_BGS_PROGRAM).absolutePath() + "/" + kVideoBackendFile,
                            modules + "/" + kVideoBackendFile));
    // Status 0 here shows the module was found under the moved prefix.
    run = RunProgram(bin + "/pelundo-bgs", {"-o", Path("bg.bmp"), Path("images/a.png"), Path("clip.mkv")});
    EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
}
