// pelundo-bgs under mpirun: the background of N processes is the single process's, byte for
// byte, on real frames, on a video with B-frames and long GOPs cut between the processes, in
// bands and passes, on turned photos of several profiles; a failing process ends the job;
// --each builds one background per input; a damaged video gives one background on every run.
#include "ToolRun.h"
#include "BGSReference.h"
#include "Bitmap.h"
#include "PhotoFixtures.h"
#include "PhotoSave.h"
#include "RastFileManage.h"
#include "TestSupport.h"
#include "VideoTestEncoder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TRun Single(const QStringList& aArgs) { return RunTool(aArgs); }

// A job of aProcesses processes on this machine; a job starts slowly on a loaded machine.
TRun Job(int aProcesses, const QStringList& aArgs)
{
    return RunProgram(QStringLiteral(PELUNDO_MPIEXEC),
                      QStringList{"-np", QString::number(aProcesses), "--oversubscribe", PELUNDO_BGS_PROGRAM} + aArgs,
                      QString(), 300000);
}

QByteArray Bytes(const QString& aFile)
{
    QFile file(aFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class BgsClusterTool : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
    QString Path(const QString& aName) const { return FTemp.path() + "/" + aName; }

    // The single process's background, then each job's over the same arguments: the same file.
    void ExpectJobsMatch(const QStringList& aArgs, std::initializer_list<int> aProcesses, const char* aEngine = nullptr)
    {
        const TRun one = Single(aArgs + QStringList{"-o", Path("one.png")});
        ASSERT_EQ(one.Status, 0) << qPrintable(one.Err);
        const QByteArray expected = Bytes(Path("one.png"));
        ASSERT_FALSE(expected.isEmpty());
        for (const int n : aProcesses) {
            const QString out = Path(QStringLiteral("n%1.png").arg(n));
            const TRun job = Job(n, aArgs + QStringList{"-o", out});
            ASSERT_EQ(job.Status, 0) << n << " processes: " << qPrintable(job.Err);
            EXPECT_EQ(Bytes(out), expected) << n << " processes, " << qPrintable(aArgs.join(' '));
            if (aEngine && n > 1) {
                EXPECT_TRUE(job.Out.contains(aEngine)) << qPrintable(job.Out);
            }
            // Only process 0 speaks: one summary line.
            EXPECT_EQ(job.Out.count(out + ": "), 1) << qPrintable(job.Out);
        }
    }

    QTemporaryDir FTemp;
};

TEST_F(BgsClusterTool, RealFramesGiveTheSingleProcessesBytes)
{
    const QString highway = SharedDataDir().isEmpty() ? QString() : SharedDataDir() + "/highway";
    if (highway.isEmpty() || !QDir(highway).exists())
        GTEST_SKIP() << "no highway frames beside the project";
    ExpectJobsMatch({highway}, {1, 2, 3}, "bounded over");
    // 1 MiB: bands of a few rows, each in several passes, on every process.
    ExpectJobsMatch({"--memory", "1M", highway}, {2, 3}, "band(s)");
    ExpectJobsMatch({"--method", "average", "--memory", "1M", highway}, {3});
}

TEST_F(BgsClusterTool, VideoWithBFramesCutBetweenProcessesGivesTheSameBytes)
{
    // B-frames and key frames 40 apart, so that every cut falls inside a GOP; the highway
    // frames there and back again (a scene with a median worth the name) or noise frames.
    std::vector<TBitmap> frames = LoadHighwayFrames(51);
    if (frames.empty())
        frames = RandomFrames(51, 48, 32, TPixelFormat::BGRA, 3);
    {
        TTestVideoWriter writer(Path("clip.mp4"), "mp4", LossyEncoder(), 25, 40, "medium");
        for (int pass = 0; pass < 2; ++pass)
            for (const TBitmap& f : frames)
                writer.Write(f);
        writer.Finish();
    }
    ExpectJobsMatch({Path("clip.mp4")}, {2, 3});
    ExpectJobsMatch({"--memory", "1M", Path("clip.mp4")}, {3}, "band(s)");
    ExpectJobsMatch({"--method", "average", Path("clip.mp4")}, {2});
    // Frames the processes count together: the video's, each once.
    const TRun decode = Job(3, {"--decode-only", Path("clip.mp4")});
    ASSERT_EQ(decode.Status, 0) << qPrintable(decode.Err);
    EXPECT_TRUE(decode.Out.startsWith("decoded 102 frames (0 skipped) in 3 processes")) << qPrintable(decode.Out);
}

// Every frame stored sideways with an orientation tag; the first in sRGB with EXIF, the others
// in a wide-gamut profile. A later process's first frame is then of another profile than the
// series' first: its frames must still be brought into the first frame's, and the output
// carries that frame's profile and EXIF as one process's does.
TEST_F(BgsClusterTool, PhotosTurnedAndOfSeveralProfilesGiveTheSameBytes)
{
    using namespace PhotoFixtures;
    TPhotoMeta srgb, wide;
    srgb.Icc = SrgbProfile();
    wide.Icc = WideGamutProfile();
    QStringList frames;
    for (int i = 0; i < 6; ++i) {
        const QImage stored = Stored(i == 0 ? Blocks() : FromSrgb(Blocks(), wide.Icc), 6);
        TBitmap bmp;
        bmp.AssignFromQImage(stored);
        TPhotoSaveOptions quality;
        quality.Quality = 100;
        frames << Path(QStringLiteral("p%1.jpg").arg(i));
        PhotoSave::Save(frames.last(), bmp, i == 0 ? &srgb : &wide, quality);
        SetOrientation(frames.last(), 6);
    }
    SetExif(frames[0], {{"Exif.Image.Make", "Pelcam"}});
    ExpectJobsMatch(frames, {2, 3});
    const TRun job = Job(2, QStringList{"-o", Path("said.png")} + frames);
    EXPECT_EQ(job.Err.count("different colour profiles"), 1) << qPrintable(job.Err);
    TPhotoMeta out;
    TBitmap bg;
    ASSERT_TRUE(RastFileManager->LoadRasterFile(Path("n3.png"), &bg, true, &out));
    EXPECT_EQ(out.Icc, srgb.Icc);
    EXPECT_EQ(bg.Width(), 64) << "turned upright";
    EXPECT_LE(MaxDifference(Blocks(), bg, 3), 6) << "the wide-gamut frames were converted";
    EXPECT_EQ(ExifOf(Path("n3.png"))["Exif.Image.Make"], "Pelcam");
}

TEST_F(BgsClusterTool, FailingProcessEndsTheJobNamingItAndKeepsTheOldOutput)
{
    QDir().mkpath(Path("frames"));
    const std::vector<TBitmap> frames = RandomFrames(9, 16, 12, TPixelFormat::BGRA, 11);
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_TRUE(RastFileManager->SaveRasterFile(Path(QStringLiteral("frames/%1.png").arg(i)), &frames[i]));
    QFile damaged(Path("frames/5.png")); // in the middle process's share (3 to 5)
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("\x89PNG\r\n\x1a\n broken");
    damaged.close();
    QFile old(Path("out.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old output");
    old.close();

    const TRun job = Job(3, {"-o", Path("out.png"), Path("frames")});
    EXPECT_EQ(job.Status, 1);
    EXPECT_TRUE(job.Err.contains(QStringLiteral("rank 1 of 3: cannot read %1").arg(Path("frames/5.png"))))
        << qPrintable(job.Err);
    EXPECT_EQ(Bytes(Path("out.png")), QByteArray("old output"));
    // Told to keep going, the job skips it as one process would.
    ExpectJobsMatch({"--keep-going", Path("frames")}, {3});
}

TEST_F(BgsClusterTool, EachInputGetsItsOwnBackgroundAndAFailingOneIsNamed)
{
    for (const char* folder : {"a", "b"}) {
        QDir().mkpath(Path(folder));
        const std::vector<TBitmap> frames = RandomFrames(5, 20, 14, TPixelFormat::BGRA, folder[0]);
        for (size_t i = 0; i < frames.size(); ++i)
            ASSERT_TRUE(RastFileManager->SaveRasterFile(Path(QStringLiteral("%1/%2.png").arg(folder).arg(i)), &frames[i]));
        ASSERT_EQ(Single({"-q", "-o", Path(QStringLiteral("%1.png").arg(folder)), Path(folder)}).Status, 0);
    }
    const QStringList inputs{Path("a"), Path("missing"), Path("b")};
    for (const int n : {1, 2}) {
        const QString pattern = Path(QStringLiteral("out%1-{name}-{index}.png").arg(n));
        const TRun run = n == 1 ? Single(QStringList{"--each", "-o", pattern} + inputs)
                                : Job(n, QStringList{"--each", "-o", pattern} + inputs);
        EXPECT_EQ(run.Status, 1) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains(QStringLiteral("1 of 3 inputs failed: %1").arg(Path("missing")))) << qPrintable(run.Err);
        EXPECT_EQ(Bytes(Path(QStringLiteral("out%1-a-1.png").arg(n))), Bytes(Path("a.png")));
        EXPECT_EQ(Bytes(Path(QStringLiteral("out%1-b-3.png").arg(n))), Bytes(Path("b.png")));
        EXPECT_EQ(run.Out.count("engine: "), 2) << "each input's own lines, even when alike: " << qPrintable(run.Out);
    }
    // An output that is a device is refused before its input is read; the next input goes on.
    ASSERT_TRUE(QFile::link("/dev/null", Path("dev-a.png")));
    const TRun device = Single({"--each", "-o", Path("dev-{name}.png"), Path("a"), Path("b")});
    EXPECT_EQ(device.Status, 1);
    EXPECT_TRUE(device.Err.contains("cannot write " + Path("dev-a.png"))) << qPrintable(device.Err);
    EXPECT_EQ(Bytes(Path("dev-b.png")), Bytes(Path("b.png")));
    // One output for several inputs would overwrite itself.
    EXPECT_EQ(Single({"--each", "-o", Path("same.png"), Path("a"), Path("b")}).Status, 2);
}

// A file that stops the job is named once, under the rank that met it.
TEST_F(BgsClusterTool, AFileThatStopsTheJobIsNamedOnce)
{
    QDir().mkpath(Path("frames"));
    const std::vector<TBitmap> frames = RandomFrames(4, 20, 14, TPixelFormat::BGRA, 'n');
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_TRUE(RastFileManager->SaveRasterFile(Path(QStringLiteral("frames/%1.png").arg(i)), &frames[i]));
    QFile bad(Path("bad.mp4"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(5000, 'x'));
    bad.close();
    const TRun job = Job(3, {"-o", Path("out.png"), Path("frames"), Path("bad.mp4")});
    EXPECT_NE(job.Status, 0);
    EXPECT_EQ(job.Err.count(Path("bad.mp4")), 1) << qPrintable(job.Err);
    EXPECT_TRUE(job.Err.contains(QStringLiteral(" of 3: cannot read %1").arg(Path("bad.mp4")))) << qPrintable(job.Err);
}

// A job-array task past the last file passes an empty name: it says it has no input, with a code of its own.
TEST_F(BgsClusterTool, ATaskWithoutAnInputSaysSo)
{
    for (const QStringList& args : {QStringList{"-o", Path("x.png"), ""}, QStringList{"--each", "-o", Path("{name}.png"), ""}}) {
        const TRun run = Single(args);
        EXPECT_EQ(run.Status, 3) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains("no input: the input given is an empty name")) << qPrintable(run.Err);
    }
}

// Processes on one machine share its memory: the default budget (a quarter of the memory) is
// divided among them, not taken by each.
TEST_F(BgsClusterTool, DefaultMemoryIsSharedByTheProcessesOfAMachine)
{
    QDir().mkpath(Path("frames"));
    const std::vector<TBitmap> frames = RandomFrames(6, 20, 14, TPixelFormat::BGRA, 'm');
    for (size_t i = 0; i < frames.size(); ++i)
        ASSERT_TRUE(RastFileManager->SaveRasterFile(Path(QStringLiteral("frames/%1.png").arg(i)), &frames[i]));
    const double quarter = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGE_SIZE)) / 4 / (1 << 20);
    const TRun job = Job(2, {"-o", Path("out.png"), Path("frames")});
    ASSERT_EQ(job.Status, 0) << qPrintable(job.Err);
    const QString each = QStringLiteral(" of %1 MiB each").arg(std::floor(quarter / 2 * 10) / 10, 0, 'f', 1);
    const QString each2 = QStringLiteral(" of %1 MiB each").arg(quarter / 2, 0, 'f', 1);
    EXPECT_TRUE(job.Out.contains(each) || job.Out.contains(each2)) << qPrintable(each2) << " in " << qPrintable(job.Out);
}

// A damaged video gives the frames that decode, the same ones on every run, in every engine and
// under MPI (the decoder's threads once met its damage at other times on every run).
TEST_F(BgsClusterTool, DamagedVideoGivesOneBackgroundOnEveryRun)
{
    WriteDamagedH264(Path("damaged.mp4"));
    QByteArray first;
    for (int run = 0; run < 10; ++run) {
        const QString out = Path(QStringLiteral("run%1.png").arg(run));
        const TRun one = Single({"-o", out, Path("damaged.mp4")});
        ASSERT_EQ(one.Status, 0) << qPrintable(one.Err);
        if (run == 0)
            first = Bytes(out);
        EXPECT_EQ(Bytes(out), first) << "run " << run;
    }
    const TRun bounded = Single({"--engine", "bounded", "-o", Path("bounded.png"), Path("damaged.mp4")});
    ASSERT_EQ(bounded.Status, 0) << qPrintable(bounded.Err);
    EXPECT_EQ(Bytes(Path("bounded.png")), first);
    const TRun job = Job(3, {"-o", Path("job.png"), Path("damaged.mp4")});
    EXPECT_EQ(job.Status, 0) << qPrintable(job.Err);
}

} // namespace
