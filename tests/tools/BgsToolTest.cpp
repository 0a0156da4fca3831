/*
 * Runs the pelundo-bgs program through RunTool and checks its exit status, its standard output and
 * error text, and the files it leaves behind. The fixture gives each test its own temporary
 * folder, and Save and Load go through RastFileManager so that frames are written and read back
 * the way the tool itself reads them. Expected backgrounds come from ReferenceMedian,
 * ReferenceAverage or the RastBGSManager builder and are compared byte for byte with
 * DifferingBytes. The statuses checked are 0 for success, 1 for a run that fails and 2 for a usage
 * error. Tests that need a mount or a private mount namespace skip themselves where the system
 * refuses one.
 */
#include "ToolRun.h"
#include "AlignCv.h"
#include "BGSReference.h"
#include "RastBGSManage.h"
#include "RastFileManage.h"
#include "SyntheticBurst.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// A 32-bit frame of one colour; its fourth byte tells the frames apart.
TBitmap Flat(int aWidth, int aHeight, TAlphaColor aColor)
{
    TBitmap bmp(aWidth, aHeight);
    bmp.Clear(aColor);
    return bmp;
}

class BgsTool : public ::testing::Test {
protected:
    // Every path is under FTemp, so a temporary folder that could not be made stops the test
    // before any run.
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
    QString Path(const QString& aName) const { return FTemp.path() + "/" + aName; }
    // Creates the parent folders first, so names such as "in/1.png" need no mkpath of their own.
    void Save(const QString& aName, const TBitmap& aBmp)
    {
        QDir().mkpath(QFileInfo(Path(aName)).absolutePath());
        ASSERT_TRUE(RastFileManager->SaveRasterFile(Path(aName), &aBmp));
    }
    TBitmap Load(const QString& aName)
    {
        TBitmap bmp;
        // A failed load records a failure but still returns the empty bitmap, so the comparison
        // that follows fails as well.
        EXPECT_TRUE(RastFileManager->LoadRasterFile(Path(aName), &bmp, true));
        return bmp;
    }
    QTemporaryDir FTemp;
};

} // namespace

TEST_F(BgsTool, HighwayMedianIsExact)
{
    if (SharedDataDir().isEmpty())
        GTEST_SKIP() << "no shared data";
    // The summary line names the frame count, the skips and the size.
    const TRun run = RunTool({"-o", Path("bg.png"), SharedDataDir() + "/highway"});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.contains("median of 51 frames (0 skipped), 320 x 240")) << qPrintable(run.Out);
    EXPECT_FALSE(run.Err.contains('\r')) << "no progress bar when stderr is not a terminal";

    // The same 51 frames the tool read, so ReferenceMedian over them must match the written PNG
    // byte for byte.
    const std::vector<TBitmap> frames = LoadHighwayFrames(51);
    std::vector<const TBitmap*> pointers;
    for (const TBitmap& f : frames)
        pointers.push_back(&f);
    const TBitmap expected = ReferenceMedian(pointers);
    EXPECT_EQ(DifferingBytes(Load("bg.png"), expected), 0);
}

TEST_F(BgsTool, FolderFramesInNaturalOrderAndBothMethods)
{
    // The middle frame in natural order (2.png) gives the median's fourth byte.
    Save("in/1.png", Flat(4, 3, 0x10204060));
    Save("in/2.png", Flat(4, 3, 0x20305070));
    Save("in/10.png", Flat(4, 3, 0x30406080));
    QFile notes(Path("in/notes.txt")); // not an image extension: ignored
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("frames of a test");
    notes.close();

    // -q silences the summary, so standard output must stay empty.
    TRun run = RunTool({"-q", "-o", Path("median.png"), Path("in")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.isEmpty());
    const TBitmap median = Load("median.png");
    // Per byte the three frames hold 0x10, 0x20, 0x30 in the fourth and 0x20, 0x30, 0x40 in the
    // third, so the median is the middle value of each: 0x20 and 0x30.
    EXPECT_EQ(median.ScanLine(0)[3], 0x20);
    EXPECT_EQ(median.ScanLine(0)[2], 0x30);

    // Two files named directly and in reverse order; byte 0 averages to (0x60 + 0x80) / 2 = 0x70
    // whatever the order.
    run = RunTool({"--method", "average", "-o", Path("avg.bmp"), Path("in/10.png"), Path("in/1.png")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    const TBitmap average = Load("avg.bmp");
    EXPECT_EQ(average.ScanLine(2)[0], (0x60 + 0x80) / 2);
}

TEST_F(BgsTool, EveryKMatchesTheIncrementalRule)
{
    // Seed 42 makes the same seven 9 x 5 frames on every run.
    const std::vector<TBitmap> frames = RandomFrames(7, 9, 5, TPixelFormat::BGRA, 42);
    for (size_t k = 0; k < frames.size(); ++k)
        Save(QString("seq/f%1.bmp").arg(k + 1), frames[k]);
    // The same frames through the builder's own incremental rule, read back as the tool reads them.
    RastBGSManager->ClearHistryFrames();
    // The sampling count covers all seven frames, and AddFrame gets 3 to match the tool's --every
    // 3 below.
    RastBGSManager->SetSamplingFrameCount(static_cast<int32_t>(frames.size()));
    for (size_t k = 0; k < frames.size(); ++k) {
        const TBitmap frame = Load(QString("seq/f%1.bmp").arg(k + 1));
        RastBGSManager->AddFrame(&frame, 3, TBGSMethod::bmMedian);
    }
    TBitmap expected;
    expected.Assign(RastBGSManager->BackGroundImage());
    // RastBGSManager is shared; clearing it before and after keeps other tests' history out of
    // this expectation and this test's out of theirs.
    RastBGSManager->ClearHistryFrames();

    const TRun run = RunTool({"--every", "3", "-o", Path("every.bmp"), Path("seq")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_EQ(DifferingBytes(Load("every.bmp"), expected), 0);
}

TEST_F(BgsTool, InHouseFormatsAreInputs)
{
    QFile rle(Path("two/a.rle"));
    QDir().mkpath(Path("two"));
    ASSERT_TRUE(rle.open(QIODevice::WriteOnly));
    rle.write("W 3\nH 1\n0 0 1\n");
    rle.close();
    // The folder holds only the .rle file, so a zero status means the tool took it as a frame; the
    // output's first byte must then be 0xFF.
    const TRun run = RunTool({"-o", Path("out.png"), Path("two")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_EQ(Load("out.png").ScanLine(0)[0], 0xFF);
}

TEST_F(BgsTool, UnreadableAndMismatchedFrames)
{
    // Frames 1 and 3 are 4 x 3, frame 2 is 5 x 3, and frame 4 is not a PNG at all.
    Save("mix/1.png", Flat(4, 3, 0xFF102030));
    Save("mix/2.png", Flat(5, 3, 0xFF102030));
    Save("mix/3.png", Flat(4, 3, 0xFF102030));
    QFile broken(Path("mix/4.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a png");
    broken.close();

    // Without --keep-going the unreadable frame fails the run with status 1 and no output file.
    TRun run = RunTool({"-o", Path("x.bmp"), Path("mix")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(run.Err.contains("cannot read " + Path("mix/4.png"))) << qPrintable(run.Err);
    EXPECT_FALSE(QFile::exists(Path("x.bmp")));

    // With --keep-going, frames 1 and 3 make the median and the other three of the five inputs are
    // skipped: 4.png and missing.png unreadable, 2.png of another size.
    run = RunTool({"--keep-going", "-o", Path("x.bmp"), Path("mix"), Path("missing.png")});
    EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(Path("missing.png") + ": no such file or folder")) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains("skipped " + Path("mix/2.png") + ": its size 5 x 3 differs from the first frame's 4 x 3"))
        << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.contains("median of 2 frames (3 skipped: 2 unreadable, 1 of another size or format)"))
        << qPrintable(run.Out);
}

TEST_F(BgsTool, UsageAndOutputErrors)
{
    Save("one.png", Flat(2, 2, 0xFF000000));
    struct Case {
        QStringList args;
        int status;
        const char* message;
    };
    // Status 2 for the parser's refusals; status 1 for runs that start and fail, on an output
    // suffix the tool does not write or an input that does not exist.
    const Case cases[] = {
        {{}, 2, "no input"},
        {{"--method", "mode", Path("one.png")}, 2, "unknown method 'mode'"},
        {{"--every", "1", Path("one.png")}, 2, "at least 2"},
        {{"--frobnicate", Path("one.png")}, 2, "unknown option '--frobnicate'"},
        {{"--align=affine", Path("one.png")}, 2, "unknown alignment model 'affine'"},
        {{"-o", Path("out.gif"), Path("one.png")}, 1, "the output must end in .bmp, .jpg, .png"},
        {{"-o", Path("out"), Path("one.png")}, 1, "the output must end in"},
        {{Path("nowhere")}, 1, "no such file or folder"},
    };
    for (const Case& c : cases) {
        // FTemp is the working folder, so a default output would land there; the checks below show
        // none was written.
        const TRun run = RunTool(c.args, FTemp.path());
        EXPECT_EQ(run.Status, c.status) << qPrintable(c.args.join(' '));
        EXPECT_TRUE(run.Err.contains(c.message)) << qPrintable(run.Err);
    }
    EXPECT_FALSE(QFile::exists(Path("out.gif")));
    EXPECT_FALSE(QFile::exists(Path("background.bmp")));

    TRun run = RunTool({"--help"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(run.Out.startsWith("Usage: pelundo-bgs"));
    run = RunTool({"--version"});
    EXPECT_EQ(run.Status, 0);
    // The version is four dot-separated numbers and a newline, nothing more.
    EXPECT_TRUE(QRegularExpression("^pelundo-bgs \\d+\\.\\d+\\.\\d+\\.\\d+\n$").match(run.Out).hasMatch()) << qPrintable(run.Out);

    // The default output name, in the working folder.
    run = RunTool({"-q", Path("one.png")}, FTemp.path());
    EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(QFile::exists(Path("background.bmp")));
}

namespace {

void WriteBytes(const QString& aName, const QByteArray& aData)
{
    QFile file(aName);
    // Truncate, so writing over an existing name leaves no tail of the old content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(aData);
}

QByteArray ReadBytes(const QString& aName)
{
    QFile file(aName);
    // An unreadable file gives an empty array, which then differs from any expected content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(BgsTool, CutShortBmpIsReportedDamagedAndTheGoodFramesMakeTheMedian)
{
    const std::vector<TBitmap> frames = RandomFrames(4, 5, 3, TPixelFormat::BGRA, 9);
    for (size_t k = 0; k < frames.size(); ++k)
        Save(QString("cut/%1.bmp").arg(k + 1), frames[k]);
    // A fifth frame, 24-bit, missing its last 7 bytes.
    QByteArray bmp = ReadBytes(Path("cut/1.bmp"));
    // More than the 54 bytes of a BMP's headers, so cutting 7 bytes removes pixel data and leaves
    // the headers whole.
    ASSERT_GT(bmp.size(), 54);
    WriteBytes(Path("cut/5.bmp"), bmp.left(bmp.size() - 7));

    // The damaged frame fails a run without --keep-going, and no background is written.
    TRun run = RunTool({"-o", Path("bg.bmp"), Path("cut")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(run.Err.contains("cannot read " + Path("cut/5.bmp") + ": the file is damaged")) << qPrintable(run.Err);
    EXPECT_FALSE(QFile::exists(Path("bg.bmp")));

    run = RunTool({"--keep-going", "-o", Path("bg.bmp"), Path("cut")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Err.contains(Path("cut/5.bmp") + ": the file is damaged")) << qPrintable(run.Err);
    // The expectation reads the four good files back, so it takes the same read path as the tool.
    std::vector<TBitmap> good;
    for (size_t k = 0; k < frames.size(); ++k)
        good.push_back(Load(QString("cut/%1.bmp").arg(k + 1)));
    std::vector<const TBitmap*> pointers;
    for (const TBitmap& f : good)
        pointers.push_back(&f);
    EXPECT_EQ(DifferingBytes(Load("bg.bmp"), ReferenceMedian(pointers)), 0);
}

TEST_F(BgsTool, BmpFramesReadAgainFromTheirFilesGiveTheExactResult)
{
    // Plain 24-bit BMPs of an odd width (padded rows) stay in their files while the
    // background is built; a PNG among them is decoded as usual.
    const std::vector<TBitmap> frames = RandomFrames(9, 37, 23, TPixelFormat::BGRA, 17);
    ASSERT_TRUE(QDir().mkpath(Path("plain")));
    std::vector<TBitmap> loaded;
    for (size_t k = 0; k < frames.size(); ++k) {
        // Each 32-bit frame is wrapped with its own Pitch as RGB32 and converted to 24-bit; width
        // 37 gives 111 bytes of pixels per row, padded to 112 in a BMP.
        const QImage rgb = QImage(frames[k].ScanLine(0), 37, 23, frames[k].Pitch(), QImage::Format_RGB32)
                               .convertToFormat(QImage::Format_RGB888);
        // The fifth file (k == 4) is a PNG, the rest are BMPs.
        const QString name = QString("plain/%1.%2").arg(k + 1).arg(k == 4 ? "png" : "bmp");
        ASSERT_TRUE(rgb.save(Path(name)));
        // The expectation is built from the files as loaded, since converting to RGB888 drops each
        // pixel's fourth byte.
        loaded.push_back(Load(name));
    }
    std::vector<const TBitmap*> pointers;
    for (const TBitmap& f : loaded)
        pointers.push_back(&f);
    for (const char* method : {"median", "average"}) {
        SCOPED_TRACE(method);
        const TRun run = RunTool({"--method", method, "-o", Path("plain.bmp"), Path("plain")});
        ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
        // Some frames are kept compact and some are not: the pattern accepts any count from 1 to 7
        // of the 9.
        EXPECT_TRUE(run.Out.contains(QRegularExpression("in memory, 9 frames \\([1-7] kept compact\\)")))
            << qPrintable(run.Out);
        const TBitmap expected = QString(method) == "median" ? ReferenceMedian(pointers) : ReferenceAverage(pointers);
        EXPECT_EQ(DifferingBytes(Load("plain.bmp"), expected), 0);
    }
}

TEST_F(BgsTool, TinyFilesAboveTheLimitAreRefusedNamingIt)
{
    QDir().mkpath(Path("tiny"));
    // A header-only .rle claiming 16384 x 16384, about 268 million pixels, with no pixel data
    // after it.
    WriteBytes(Path("tiny/huge.rle"), "W 16384\nH 16384\n");
    // A 34-byte .rlex carrying 16384 as 32-bit little-endian values at offsets 22 and 26, which
    // the tool reports as width and height.
    QByteArray rlex(34, '\0');
    qToLittleEndian<int32_t>(16384, rlex.data() + 22);
    qToLittleEndian<int32_t>(16384, rlex.data() + 26);
    WriteBytes(Path("tiny/huge.rlex"), rlex);
    TRun run = RunTool({"-k", "-o", Path("x.bmp"), Path("tiny/huge.rle"), Path("tiny/huge.rlex")});
    EXPECT_EQ(run.Status, 1);
    // -k goes on past the first refusal, so both files are named.
    EXPECT_EQ(run.Err.count("is 16384 x 16384, above the limit of"), 2) << qPrintable(run.Err);

    Save("small.png", Flat(4, 3, 0xFF000000));
    // 4 x 3 is 12 pixels: a limit of 11 refuses it and 12 lets it in, so a frame of exactly the
    // limit passes.
    run = RunTool({"--max-pixels", "11", "-o", Path("x.bmp"), Path("small.png")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(run.Err.contains("it is 4 x 3, above the limit of 11 pixels (--max-pixels N lets larger images in"))
        << qPrintable(run.Err);
    run = RunTool({"--max-pixels=12", "-q", "-o", Path("x.bmp"), Path("small.png")});
    EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
    // A limit that is not a number is a usage error.
    run = RunTool({"--max-pixels", "none", Path("small.png")});
    EXPECT_EQ(run.Status, 2);
}

TEST_F(BgsTool, InputsAreTakenForWhatTheyAre)
{
    Save("in/1.png", Flat(4, 3, 0xFF102030));
    Save("in/2.png", Flat(4, 3, 0xFF102030));
    const QByteArray firstFrame = ReadBytes(Path("in/1.png"));

    // The output is one of the inputs, also by another path: refused, nothing written.
    for (const QString& output : {Path("in/1.png"), Path("in/../in/1.png")}) {
        const TRun run = RunTool({"-o", output, Path("in")});
        EXPECT_EQ(run.Status, 1);
        EXPECT_TRUE(run.Err.contains("is also one of the inputs")) << qPrintable(run.Err);
        EXPECT_EQ(ReadBytes(Path("in/1.png")), firstFrame);
    }

    // A BMP named .png is read by its content.
    Save("in/3.bmp", Flat(4, 3, 0xFF102030));
    // A BMP under a .png name; it counts as one of the three frames read below.
    ASSERT_TRUE(QFile::rename(Path("in/3.bmp"), Path("in/3.png")));
    // A name that is not UTF-8 cannot be opened by name: skipped, and named.
    const QByteArray rawName = QFile::encodeName(Path("in/")) + "bad\xff.png";
    {
        // Written through the C library with the encoded byte name; its content is a copy of
        // 1.png.
        FILE* f = std::fopen(rawName.constData(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(firstFrame.constData(), 1, size_t(firstFrame.size()), f);
        std::fclose(f);
    }
    TRun run = RunTool({"-k", "-o", Path("out.bmp"), Path("in")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    // Three frames read (1.png, 2.png and the BMP named 3.png), one skipped for its name.
    EXPECT_TRUE(run.Out.contains("median of 3 frames (1 skipped: 1 unreadable)")) << qPrintable(run.Out);
    // The byte that is not UTF-8 appears in the message as the four characters \xff.
    EXPECT_TRUE(run.Err.contains("skipped " + Path("in") + "/bad\\xff.png: its name is not valid UTF-8"))
        << qPrintable(run.Err);
    // Named on the command line (by a shell: text arguments cannot carry the byte), it is said why, not "no such file".
    QProcess shell;
    // printf '\377' puts the raw byte into the argument; the extra input 1.png gives the run a
    // frame, so it succeeds with -k.
    shell.start("sh", {"-c", R"sh(exec "$1" -k -o "$2" "$3$(printf 'bad\377.png')" "$4")sh", "sh",
                       QStringLiteral(PELUNDO_BGS_PROGRAM), Path("out.bmp"), Path("in/"), Path("in/1.png")});
    ASSERT_TRUE(shell.waitForFinished(60000));
    const QString shellErr = QString::fromLocal8Bit(shell.readAllStandardError());
    EXPECT_EQ(shell.exitCode(), 0) << qPrintable(shellErr);
    // From the command line the name arrives with U+FFFD in the byte's place.
    EXPECT_TRUE(shellErr.contains("bad\uFFFD.png: its name is not valid UTF-8, so it cannot be opened by name"))
        << qPrintable(shellErr);
    ::unlink(rawName.constData()); // the temporary folder's own clean-up cannot name it either

    // A FIFO is named as what it is and never opened (opening it would block).
    ASSERT_EQ(mkfifo(QFile::encodeName(Path("pipe.png")).constData(), 0600), 0);
    run = RunTool({"-o", Path("out.bmp"), Path("pipe.png")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(run.Err.contains(Path("pipe.png") + ": it is a FIFO (named pipe)")) << qPrintable(run.Err);
    // A character device is named as such; only the message is checked here.
    run = RunTool({"-o", Path("out.bmp"), "/dev/null"});
    EXPECT_TRUE(run.Err.contains("/dev/null: it is a character device")) << qPrintable(run.Err);
}

TEST_F(BgsTool, CodecWarningsBelongToTheirFile)
{
    // A JPEG with stray bytes before its scan: it decodes, and libjpeg complains.
    Save("j/a.jpg", Flat(16, 16, 0xFF808080));
    QByteArray jpeg = ReadBytes(Path("j/a.jpg"));
    // 0xFF 0xDA is the JPEG start-of-scan marker; the three bytes inserted before it are the stray
    // data.
    const qsizetype scan = jpeg.indexOf("\xff\xda");
    ASSERT_GT(scan, 0);
    jpeg.insert(scan, "xyz");
    WriteBytes(Path("j/b.jpg"), jpeg);

    TRun run = RunTool({"-o", Path("out.bmp"), Path("j")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    const QStringList lines = run.Err.split('\n', Qt::SkipEmptyParts);
    // Exactly one line on stderr: a.jpg gives none, and b.jpg's warning carries its own file name.
    ASSERT_EQ(lines.size(), 1) << qPrintable(run.Err);
    EXPECT_TRUE(lines[0].startsWith("pelundo-bgs: warning: " + Path("j/b.jpg") + ": Corrupt JPEG data"))
        << qPrintable(run.Err);
    // -q silences the warning as well.
    run = RunTool({"-q", "-o", Path("out.bmp"), Path("j")});
    EXPECT_EQ(run.Status, 0);
    EXPECT_TRUE(run.Err.isEmpty()) << qPrintable(run.Err);
}

TEST_F(BgsTool, AFullDiskLeavesTheOldBackgroundAsItWas)
{
    // A small file system of its own; where mounting is not allowed there is nothing to test.
    QDir().mkpath(Path("full"));
    QProcess mount;
    mount.start("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", Path("full")});
    // Any failure of the mount, including no answer within 10 seconds, skips the test.
    if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    // The destructor unmounts on every way out of the test, a failed assertion included.
    struct TUnmount {
        QString Dir;
        ~TUnmount() { QProcess::execute("umount", {Dir}); }
    } unmount{Path("full")};

    Save("frames/1.bmp", Flat(4, 4, 0xFF102030));
    ASSERT_TRUE(QFile::copy(Path("frames/1.bmp"), Path("full/bg.bmp")));
    const QByteArray before = ReadBytes(Path("full/bg.bmp"));
    Save("big/1.bmp", Flat(200, 200, 0xFF405060)); // 160 KB: more than the disk holds
    const TRun run = RunTool({"-o", Path("full/bg.bmp"), Path("big/1.bmp")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(run.Err.contains("cannot write " + Path("full/bg.bmp") + ": No space left on device"))
        << qPrintable(run.Err);
    // The old background keeps its bytes and stays the folder's only file, so no partly written
    // file remains.
    EXPECT_EQ(ReadBytes(Path("full/bg.bmp")), before);
    EXPECT_EQ(QDir(Path("full")).entryList(QDir::Files), QStringList{"bg.bmp"});
}

TEST_F(BgsTool, AlignedBurstIsCroppedAndNamesTheFramesLeftOut)
{
    // Five hand-held frames of a painted scene and a blank one among them.
    const auto burst = SmallHandHeldBurst();
    for (size_t i = 0; i < burst.size(); ++i)
        Save(QStringLiteral("burst/%1.png").arg(i + 1), *burst[i]);
    // A flat 320 x 240 frame with nothing in it to align to.
    Save("burst/6.png", Flat(320, 240, 0xFF404040));
    // A bare --align and --align similarity must both leave out the blank frame and keep the other
    // five.
    for (const QStringList& align : {QStringList{"--align"}, QStringList{"--align", "similarity"}}) {
        const TRun run = RunTool(align + QStringList{"-o", Path("aligned.png"), Path("burst")});
        EXPECT_EQ(run.Status, 0) << qPrintable(run.Err);
        EXPECT_TRUE(run.Err.contains("skipped " + Path("burst/6.png") + ": the frame is blank")) << qPrintable(run.Err);
        EXPECT_TRUE(run.Out.contains("median of 5 frames (1 skipped: 1 not aligned)")) << qPrintable(run.Out);
        // The middle of the six files is the reference, the blank one counted.
        EXPECT_TRUE(run.Out.contains(QStringLiteral("to %1, cropped at").arg(Path("burst/4.png")))) << qPrintable(run.Out);
        const TBitmap aligned = Load("aligned.png");
        // The crop keeps at least half of the 320 x 240 = 76800 pixels, and fewer than all of
        // them.
        EXPECT_GE(aligned.Width() * aligned.Height(), 320 * 240 / 2);
        EXPECT_LT(aligned.Width() * aligned.Height(), 320 * 240);
    }
}

// A device named as the output (or a link to one) must stay a device: the rename of the finished
// file would replace it. The device is made on a tmpfs of a private mount namespace, never in /dev.
TEST_F(BgsTool, AnOutputThatIsADeviceIsRefusedBeforeAnythingIsWritten)
{
    Save("frames/1.bmp", Flat(4, 4, 0xFF102030));
    QDir().mkpath(Path("ns"));
    // Inside the namespace: a null device named as an image and a link to it, the run, and what became of them.
    const QString script = QStringLiteral(R"(
        mount -t tmpfs tmpfs "$1" && mknod "$1/null.bmp" c 1 3 && ln -s null.bmp "$1/link.bmp" || exit 99
        [ -n "$2" ] || exit 0
        "$2" -o "$1/$4" "$3"; echo "status $?"
        [ -c "$1/null.bmp" ] && echo "still a device"
        [ -L "$1/link.bmp" ] && echo "still a link"
        ls -A "$1" | tr '\n' ' '
    )");
    const auto inNamespace = [&](const QStringList& aArgs) {
        QProcess run;
        // unshare -m with private propagation keeps the tmpfs mount and the device inside the
        // child's namespace.
        run.start("unshare", QStringList{"-m", "--propagation", "private", "sh", "-c", script, "sh", Path("ns")} + aArgs);
        const bool done = run.waitForFinished(60000);
        // -1 marks a timeout or an abnormal end, apart from any exit code the script gives.
        return std::tuple{done && run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1,
                          QString::fromLocal8Bit(run.readAllStandardOutput()),
                          QString::fromLocal8Bit(run.readAllStandardError())};
    };
    // With no arguments the script only makes the device and link, exiting 0 at the [ -n "$2" ]
    // test; 99 or -1 means that cannot be done here.
    if (std::get<0>(inNamespace({})) != 0)
        GTEST_SKIP() << "cannot make a device in a private mount namespace here";
    for (const char* output : {"null.bmp", "link.bmp"}) {
        SCOPED_TRACE(output);
        const auto [status, out, err] =
            inNamespace({QStringLiteral(PELUNDO_BGS_PROGRAM), Path("frames/1.bmp"), QLatin1String(output)});
        // Status 0 is the script's own; the tool's status comes in the "status N" line.
        EXPECT_EQ(status, 0) << qPrintable(err);
        EXPECT_TRUE(out.contains("status 1")) << qPrintable(out) << qPrintable(err);
        EXPECT_TRUE(out.contains("still a device")) << qPrintable(out);
        EXPECT_TRUE(out.contains("still a link")) << qPrintable(out);
        // ls -A lists only the two names made by the setup, so the tool left no file beside them.
        EXPECT_TRUE(out.endsWith("link.bmp null.bmp ")) << "something was written: " << qPrintable(out);
        EXPECT_TRUE(err.contains("it is a character device, not a regular file")) << qPrintable(err);
    }
}

TEST_F(BgsTool, AnOutputThatLinksToAFileWritesThatFileAndKeepsTheLink)
{
    Save("frames/1.bmp", Flat(4, 4, 0xFF102030));
    Save("old.bmp", Flat(2, 2, 0xFF000000));
    ASSERT_TRUE(QFile::link(Path("old.bmp"), Path("link.bmp")));
    const TRun run = RunTool({"-o", Path("link.bmp"), Path("frames/1.bmp")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    // The link stays a link, and its target now holds the 4 x 4 background instead of the old 2 x
    // 2 one.
    EXPECT_TRUE(QFileInfo(Path("link.bmp")).isSymLink());
    EXPECT_EQ(Load("old.bmp").Width(), 4);
}

// --masks: one gray PNG per frame in a folder made for them, 255 where a frame differs from
// the background; a pattern without {index} is a usage error before any work.
TEST_F(BgsTool, MasksOnePerFrame)
{
    for (int i = 0; i < 5; ++i) {
        TBitmap frame = Flat(40, 30, 0xFF406080);
        // Frame i has an 8 x 10 patch of 0xF0 starting 5 columns further right each time: columns
        // 5i to 5i + 7 of rows 10 to 19, so frame 4 covers columns 20 to 27.
        for (int y = 10; y < 20; ++y)
            for (int x = 5 * i; x < 5 * i + 8; ++x)
                std::memset(frame.ScanLine(y) + 4 * x, 0xF0, 3);
        Save(QStringLiteral("in/%1.png").arg(i + 1), frame);
    }
    TRun run = RunTool({"-o", Path("bg.png"), "--masks", Path("m/{index:03d}.png"), "--method", "clean", Path("in")});
    ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
    EXPECT_TRUE(run.Out.contains("5 masks")) << qPrintable(run.Out);
    // The percent sign must come out single, so no printf-style %% is left in the text.
    EXPECT_TRUE(run.Out.contains(" % of pixels from the plain median") && !run.Out.contains("%%")) << qPrintable(run.Out);
    for (int i = 0; i < 5; ++i) {
        // {index:03d} names the first frame 001; indices start at 1, and no sixth mask is written.
        const QImage mask(Path(QStringLiteral("m/%1.png").arg(i + 1, 3, 10, QLatin1Char('0'))));
        ASSERT_EQ(mask.format(), QImage::Format_Grayscale8) << i;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(mask.constScanLine(y)[x], y >= 10 && y < 20 && x >= 5 * i && x < 5 * i + 8 ? 255 : 0)
                    << i << ": " << x << "," << y;
    }
    EXPECT_FALSE(QFileInfo::exists(Path("m/006.png")));

    // A pattern without {index} is status 2, and no background is written.
    run = RunTool({"-o", Path("bg2.png"), "--masks", Path("m/mask.png"), Path("in")});
    EXPECT_EQ(run.Status, 2);
    EXPECT_TRUE(run.Err.contains("{index}")) << qPrintable(run.Err);
    EXPECT_FALSE(QFileInfo::exists(Path("bg2.png")));
}

TEST_F(BgsTool, BmpAndJpegSayTheSameResolutionAsTheWindowsFiles)
{
    // 96 dpi (3780 pixels per metre), as the PNG writer says and as the window writes: one
    // writer, one result, whether a screen is there or not.
    Save("a.png", Flat(8, 6, 0xFF204060));
    Save("b.png", Flat(8, 6, 0xFF204060));
    for (const char* output : {"bg.bmp", "bg.jpg"}) {
        SCOPED_TRACE(output);
        const TRun run = RunTool({"-o", Path(output), Path("a.png"), Path("b.png")});
        ASSERT_EQ(run.Status, 0) << qPrintable(run.Err);
        QFile file(Path(output));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // 64 bytes cover every header field read below.
        const QByteArray head = file.read(64);
        ASSERT_EQ(head.size(), 64);
        const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
        if (head.startsWith("BM")) {
            // Offsets 38 and 42 of a BMP hold the horizontal and vertical pixels per metre.
            EXPECT_EQ(qFromLittleEndian<quint32>(bytes + 38), 3780u);
            EXPECT_EQ(qFromLittleEndian<quint32>(bytes + 42), 3780u);
        } else {
            // Bytes 6 to 10 of a JFIF file read "JFIF\0"; byte 13 is the density unit, and bytes
            // 14 and 16 start the two 16-bit densities.
            ASSERT_EQ(head.mid(6, 5), QByteArray("JFIF\0", 5));
            EXPECT_EQ(bytes[13], 1); // dots per inch
            EXPECT_EQ(qFromBigEndian<quint16>(bytes + 14), 96);
            EXPECT_EQ(qFromBigEndian<quint16>(bytes + 16), 96);
        }
    }
}

// Every format says why a full disk stopped it, in the system's words (not "Unknown error").
TEST_F(BgsTool, AFullDiskSaysWhyInEveryFormat)
{
    QDir().mkpath(Path("full"));
    QProcess mount;
    mount.start("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", Path("full")});
    if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    struct TUnmount {
        QString Dir;
        ~TUnmount() { QProcess::execute("umount", {Dir}); }
    } unmount{Path("full")};
    // Noise: no codec packs it into the 64 KB the disk holds.
    TBitmap noise(300, 300);
    uint32_t seed = 7;
    for (int32_t y = 0; y < noise.Height(); ++y)
        for (int32_t x = 0; x < noise.Width() * 4; ++x) {
            // A linear congruential step seeded with 7; the top byte of each state fills one byte,
            // so the same noise comes on every run.
            seed = seed * 1664525u + 1013904223u;
            noise.ScanLine(y)[x] = static_cast<uint8_t>(seed >> 24);
        }
    Save("frames/1.png", noise);
    for (const char* name : {"bg.png", "bg.jpg", "bg.webp", "bg.tif"}) {
        // The same frame and quality go to each of the four formats, each aimed at the 64 KB disk.
        const TRun run = RunTool({"-o", Path("full/") + name, "--quality", "100", Path("frames/1.png")});
        EXPECT_EQ(run.Status, 1) << name;
        EXPECT_TRUE(run.Err.contains("cannot write " + Path("full/") + name + ": No space left on device"))
            << qPrintable(run.Err);
    }
    // After the four failures the disk holds no file at all, hidden ones included.
    EXPECT_TRUE(QDir(Path("full")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The output is written as named: -o NAME.JPG leaves another user's NAME.jpg alone.
TEST_F(BgsTool, TheOutputIsWrittenAsNamed)
{
    Save("frames/1.bmp", Flat(4, 4, 0xFF102030));
    QFile other(Path("shot.jpg"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("keep me");
    other.close();
    // Upper-case and other spellings of the suffix: each output is written under its own name.
    for (const char* name : {"shot.JPG", "shot.jpeg", "shot.JFIF", "shot.TIF", "shot.WEBP"}) {
        const TRun run = RunTool({"-o", Path(name), Path("frames/1.bmp")});
        ASSERT_EQ(run.Status, 0) << name << ": " << qPrintable(run.Err);
        // The summary names the output exactly as it was given.
        EXPECT_TRUE(run.Out.contains(Path(name) + ": median of 1 frames")) << qPrintable(run.Out);
        EXPECT_EQ(Load(name).Width(), 4) << name;
    }
    // shot.jpg keeps its bytes after five runs whose names differ from it only in case or
    // spelling.
    EXPECT_EQ(ReadBytes(Path("shot.jpg")), "keep me");
}
