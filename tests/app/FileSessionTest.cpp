// File sessions over videos, videos mixed with images, and frames of another size: the result,
// the progress in frames and what the window says.
#include "AppTestSupport.h"
#include "BGSReference.h"
#include "ElidedLabel.h"
#include "FileSession.h"
#include "MscUtility.h"
#include "RastBGSManage.h"
#include "RastFileManage.h"
#include "SyntheticBurst.h"
#include "VaxoCameraManage.h"
#include "VideoReader.h"
#include "VideoTestEncoder.h"
#include "ui_MainForm.h"

#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test starts with no stored settings, no background and a fresh main window, and it only
// starts once the window's camera is running.
class FileSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removing the settings file first keeps values stored by an earlier test from changing
        // how the window behaves.
        QFile::remove(GetAppIniFileName());
        RastBGSManager->AdoptBackGroundImage(nullptr);
        form = std::make_unique<TMainForm>();
        // WaitFor's default limit of 10 seconds applies here; past it the test stops before it
        // runs.
        ASSERT_TRUE(WaitFor([] { return VaxoCameraManager->CameraActive(); }));
    }
    void TearDown() override
    {
        form.reset();
        RastBGSManager->AdoptBackGroundImage(nullptr);
        QFile::remove(GetAppIniFileName());
    }
    // Runs a session over aFiles to its end, recording what it said on the way.
    void Run(const QStringList& aFiles)
    {
        // The scripted file browser hands this one string to its callback, so several files go in
        // as a single answer separated by ';'.
        dialogs.FileBrowserAnswer = aFiles.join(';');
        form->Dialog_Load_BitmapClick();
        // If no session started, the toasts collected so far are printed, since they say why.
        ASSERT_TRUE(form->FileSessionRunning()) << qPrintable(dialogs.Toasts.join(" | "));
        TFileSession* session = form->FileSession();
        // These are connected only after the session has started, so the recordings hold what it
        // emits from here on.
        QObject::connect(session, &TFileSession::FrameTaken, [this](int64_t aRead, const TBitmap* aFrame) {
            shown.push_back(aRead);
            EXPECT_FALSE(aFrame->IsEmpty());
        });
        QObject::connect(session, &TFileSession::Progress, [this](int32_t aDone, int32_t aTotal) {
            bar.push_back({aDone, aTotal});
        });
        QObject::connect(session, &TFileSession::StatusChanged, [this](const QString& aText) { texts << aText; });
        // Built or not, the session ends (a session that cannot build says why instead).
        ASSERT_TRUE(WaitFor([&] { return !form->FileSessionRunning(); }, 30000));
    }
    // A lossless clip of aCount moving frames, and the frames as the program reads them back.
    static std::vector<TBitmap> WriteClip(const QString& aFile, const char* aContainer, int aCount, int aWidth,
                                          int aHeight)
    {
        {
            // The writer lives in its own block, so its file is finished and closed before the
            // reader opens it.
            TTestVideoWriter writer(aFile, aContainer, "ffv1");
            for (const TBitmap& frame : SyntheticFrames(aCount, aWidth, aHeight))
                writer.Write(frame);
            writer.Finish();
        }
        // The clip is read back, so that later comparisons use the pixels exactly as the program
        // decodes them rather than the frames that were written.
        std::vector<TBitmap> frames;
        TVideoReader reader;
        EXPECT_TRUE(reader.Open(aFile)) << qPrintable(reader.ErrorText());
        TBitmap frame;
        while (reader.Read(frame)) {
            frames.emplace_back();
            frames.back().Assign(&frame);
        }
        return frames;
    }
    static TBitmap Median(const std::vector<TBitmap>& aFrames)
    {
        // The pointers point into aFrames, which stays alive for the whole ReferenceMedian call.
        std::vector<const TBitmap*> pointers;
        for (const TBitmap& f : aFrames)
            pointers.push_back(&f);
        return ReferenceMedian(pointers);
    }

    // Declared before form, so it is built first and destroyed last, and every dialog the window
    // opens during its life goes through the script.
    TDialogScript dialogs;
    std::unique_ptr<TMainForm> form;
    // The read counts from FrameTaken, in the order they arrive.
    std::vector<int64_t> shown;
    // Each Progress signal as a (done, total) pair.
    std::vector<std::pair<int32_t, int32_t>> bar;
    QStringList texts;
};

} // namespace

TEST_F(FileSession, AVideoAloneGivesTheExactMedianOfItsFramesCountedAsFrames)
{
    // AVI says how many frames it holds; Matroska only its duration, so the count is an estimate.
    struct TCase {
        const char* Container;
        const char* Extension;
        bool Estimated;
    } cases[] = {{"avi", "avi", false}, {"matroska", "mkv", true}};
    // The fixture is shared by both cases, so every recording is cleared at the start of each
    // case.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Container);
        dialogs.Toasts.clear();
        shown.clear();
        bar.clear();
        texts.clear();
        QTemporaryDir dir;
        const QString clip = dir.filePath(QStringLiteral("clip.%1").arg(c.Extension));
        // 23 frames of 64 x 48. The size assertion below guards against a reader that returns a
        // different number of frames.
        const std::vector<TBitmap> frames = WriteClip(clip, c.Container, 23, 64, 48);
        ASSERT_EQ(frames.size(), 23u);
        Run({clip});
        ASSERT_FALSE(HasFatalFailure());

        // The session must give exactly the median of the decoded frames, with no byte allowed to
        // differ.
        EXPECT_EQ(DifferingBytes(*RastBGSManager->BackGroundImage(), Median(frames)), 0);
        EXPECT_EQ(DifferingBytes(*form->ActBitmap(), *RastBGSManager->BackGroundImage()), 0);
        EXPECT_TRUE(form->Form()->sbSave->isEnabled());
        EXPECT_TRUE(dialogs.Toasted("BGS completed. \"Frames: 23\"")) << qPrintable(dialogs.Toasts.join(" | "));
        EXPECT_TRUE(dialogs.Toasted(c.Estimated ? "BGS start. \"Frames: about " : "BGS start. \"Frames: 23\""))
            << qPrintable(dialogs.Toasts.join(" | "));

        // The bar counts frames: the reading fills its first half, the build the second.
        ASSERT_FALSE(bar.empty());
        // With a strict less-than comparison, is_sorted accepts equal steps, so the filled
        // fraction may never drop. max(1, ...) avoids a division by zero while the total is still
        // 0.
        EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end(), [](auto a, auto b) {
            return double(a.first) / std::max(1, a.second) < double(b.first) / std::max(1, b.second);
        }));
        // 46 is 2 x 23, one unit per frame read and one per frame built, so (23, 46) marks the end
        // of the reading half.
        EXPECT_EQ(bar.back(), std::make_pair(46, 46));
        EXPECT_NE(std::find(bar.begin(), bar.end(), std::make_pair(23, 46)), bar.end());
        EXPECT_EQ(form->Form()->prgbar1->value(), form->Form()->prgbar1->maximum());
        // The counter names the frames read; an estimate says so.
        EXPECT_TRUE(texts.contains("Frame 23 of 23")) << qPrintable(texts.join(" | "));
        // The " of about " wording appears exactly when the container gives only a duration.
        EXPECT_EQ(texts.filter(" of about ").isEmpty(), !c.Estimated) << qPrintable(texts.join(" | "));
        EXPECT_TRUE(texts.filter("Building the background").size() >= 1);
        // A frame is shown now and then, the first at once, in the order read.
        ASSERT_FALSE(shown.empty());
        // The first frame shown is read count 1, which means it is shown at once.
        EXPECT_EQ(shown.front(), 1);
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    }
}

// Files handed to the program (its command line, "Open with Pelundo") start the same session.
TEST_F(FileSession, FilesOpenedFromOutsideStartASession)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.avi"));
    const std::vector<TBitmap> frames = WriteClip(clip, "avi", 9, 32, 24);
    // No file browser is involved here: the files go straight to the window, as they would from
    // the command line.
    form->OpenFiles({clip});
    ASSERT_TRUE(form->FileSessionRunning()) << qPrintable(dialogs.Toasts.join(" | "));
    ASSERT_TRUE(WaitFor([&] { return dialogs.Toasted("BGS completed."); }, 30000));
    EXPECT_EQ(DifferingBytes(*RastBGSManager->BackGroundImage(), Median(frames)), 0);
    // The opened file is remembered as the last import, just as one chosen in the browser would
    // be.
    EXPECT_EQ(form->LastImportFile(), clip);
}

TEST_F(FileSession, FilesLeftOutAreNamedWithWhy)
{
    // Two clips and an image around a picture of another size and a damaged video: videos and
    // images in one series.
    QTemporaryDir dir;
    // The series should yield 6 + 5 frames from the clips plus 1 from the image, which is 12. The
    // small picture and the damaged file are expected to drop out.
    const QString first = dir.filePath("a.avi"), second = dir.filePath("c.mkv");
    std::vector<TBitmap> frames = WriteClip(first, "avi", 6, 64, 48);
    for (TBitmap& f : WriteClip(second, "matroska", 5, 64, 48))
        frames.push_back(std::move(f));
    const QString image = dir.filePath("d.png");
    ASSERT_TRUE(RastFileManager->SaveRasterFile(image, &frames[2]));
    // d.png holds frames[2], so the expected median gets one more copy of that frame.
    frames.emplace_back().Assign(&frames[2]);
    // 32 x 32 does not match the first frame's 64 x 48, so this file is the one left out for its
    // size.
    TBitmap other(32, 32);
    const QString small = dir.filePath("b-small.png");
    ASSERT_TRUE(RastFileManager->SaveRasterFile(small, &other));
    const QString damaged = dir.filePath("e-damaged.mp4");
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' have no container header, so the file cannot be read as a video.
        file.write(QByteArray(4096, 'x'));
    }

    // The order puts the small picture and the damaged file between the two clips, so files can be
    // left out in the middle of a series.
    Run({first, small, damaged, second, image});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(DifferingBytes(*RastBGSManager->BackGroundImage(), Median(frames)), 0);
    // An unreadable file is named by its full path, but one of the wrong size only by its file
    // name. Both reasons share one toast: the unreadable line comes first and the size line comes
    // after a newline.
    const QString unreadable = "Left out, cannot be read: " + damaged + ": not a video this program can read";
    const QString otherSize = "Left out, their frames' size differs from the first frame's 64 x 48: b-small.png";
    const QStringList said = dialogs.Toasts.filter("Left out");
    ASSERT_EQ(said.size(), 1) << qPrintable(dialogs.Toasts.join(" | "));
    EXPECT_TRUE(said[0].startsWith(unreadable)) << qPrintable(said[0]);
    EXPECT_TRUE(said[0].endsWith("\n" + otherSize)) << qPrintable(said[0]);
    // The third info label must carry the same text as the toast.
    EXPECT_TRUE(form->lblInfo(3)->text().startsWith(unreadable)) << qPrintable(form->lblInfo(3)->text());
    EXPECT_TRUE(form->lblInfo(3)->text().endsWith(otherSize)) << qPrintable(form->lblInfo(3)->text());
    EXPECT_TRUE(dialogs.Toasted("BGS completed. \"Frames: 12\"")) << qPrintable(dialogs.Toasts.join(" | "));
}

TEST_F(FileSession, AlignmentCountsItsFramesThenTheBuild)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("burst.avi");
    const std::vector<TBitmap> frames = WriteClip(clip, "avi", 5, 96, 64);
    form->Form()->ckbxAlignFrames->setChecked(true);
    Run({clip});
    ASSERT_FALSE(HasFatalFailure());
    // Thirds: frames read, frames aligned, the build.
    EXPECT_EQ(bar.back(), std::make_pair(15, 15));
    EXPECT_NE(std::find(bar.begin(), bar.end(), std::make_pair(5, 15)), bar.end());
    EXPECT_TRUE(texts.contains("Aligning frames: 5 of 5")) << qPrintable(texts.join(" | "));
    const qsizetype aligning = texts.indexOf("Aligning frames: 5 of 5");
    EXPECT_TRUE(texts.mid(aligning + 1).filter("Building the background").size() >= 1) << qPrintable(texts.join(" | "));
}

TEST_F(FileSession, EscShowsWhatSaveWouldWriteOrSaysThereIsNone)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath("long.avi");
    // 150 frames of 320 x 240 make the session long enough that it is usually still running when
    // it is cancelled.
    WriteClip(clip, "avi", 150, 320, 240);
    form->show();
    for (const bool previous : {false, true}) {
        SCOPED_TRACE(previous ? "a background from before" : "no background yet");
        TBitmap before(320, 240);
        before.Clear(0xFF336699);
        // before is rebuilt in each pass, so the move hands a fresh bitmap to the manager in the
        // second pass.
        RastBGSManager->AdoptBackGroundImage(previous ? std::make_unique<TBitmap>(std::move(before)) : nullptr);
        dialogs.FileBrowserAnswer = clip;
        form->Dialog_Load_BitmapClick();
        ASSERT_TRUE(form->FileSessionRunning());
        // The view shows a frame as read (a fast machine may already have read them all).
        TBitmap frame(320, 240);
        frame.Clear(0xFF00FF00);
        form->ActBitmap()->Assign(&frame);
        form->CancelSession();
        EXPECT_FALSE(form->FileSessionRunning());
        // After Esc the view is empty if there was no background before. Otherwise it shows that
        // earlier background, and Save is enabled only in that case.
        EXPECT_EQ(form->ActBitmap()->IsEmpty(), !previous);
        if (previous) {
            EXPECT_EQ(DifferingBytes(*form->ActBitmap(), *RastBGSManager->BackGroundImage()), 0);
        }
        EXPECT_EQ(form->NoBackgroundLabel()->isVisible(), !previous);
        EXPECT_EQ(form->Form()->sbSave->isEnabled(), previous);
    }
}

TEST_F(FileSession, EveryFileChosenIsUsedBeyondTwoHundredFiftySix)
{
    // 300 small pictures, each its own grey: the median of all of them is the 150th grey's
    // neighbourhood, which a list cut at 256 would miss.
    QTemporaryDir dir;
    QStringList files;
    std::vector<TBitmap> frames;
    for (int i = 0; i < 300; ++i) {
        TBitmap& frame = frames.emplace_back(8, 6);
        // i * 255 / 299 spreads the greys from 0 at i = 0 to 255 at i = 299. For example, i = 150
        // gives 38250 / 299, which is 127.
        const uint32_t grey = uint32_t(i * 255 / 299);
        // The same grey goes into each of the three low bytes under a 0xFF top byte, so grey 127
        // gives 0xFF7F7F7F.
        frame.Clear(0xFF000000u | grey << 16 | grey << 8 | grey);
        // Names are padded to three digits (f000 to f299) so their order matches i.
        files << dir.filePath(QStringLiteral("f%1.png").arg(i, 3, 10, QLatin1Char('0')));
        ASSERT_TRUE(RastFileManager->SaveRasterFile(files.back(), &frame));
    }
    Run(files);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(dialogs.Toasted("BGS start. \"Frames: 300\"")) << qPrintable(dialogs.Toasts.join(" | "));
    EXPECT_TRUE(dialogs.Toasted("BGS completed. \"Frames: 300\"")) << qPrintable(dialogs.Toasts.join(" | "));
    EXPECT_EQ(DifferingBytes(*RastBGSManager->BackGroundImage(), Median(frames)), 0);
}

TEST_F(FileSession, AlignmentThatCannotStartSaysWhyAndFramesItLeavesOutAreNamed)
{
    QTemporaryDir dir;
    form->Form()->ckbxAlignFrames->setChecked(true);
    // Three uniform grey frames: the middle one, the reference, has nothing to align to.
    QStringList greys;
    // Three frames of uniform 0x808080 give the reference frame no detail to align the others to.
    for (int i = 1; i <= 3; ++i) {
        TBitmap grey(96, 64);
        grey.Clear(0xFF808080);
        greys << dir.filePath(QStringLiteral("g%1.png").arg(i));
        ASSERT_TRUE(RastFileManager->SaveRasterFile(greys.back(), &grey));
    }
    Run(greys);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList said = dialogs.Toasts.filter("No background built: cannot align: ");
    ASSERT_EQ(said.size(), 1) << qPrintable(dialogs.Toasts.join(" | "));
    // greys[1], the middle file, must be named as the blank reference.
    EXPECT_TRUE(said[0].contains(greys[1] + ": the reference frame is blank")) << qPrintable(said[0]);
    EXPECT_FALSE(dialogs.Toasted("BGS completed.")) << qPrintable(dialogs.Toasts.join(" | "));
    EXPECT_TRUE(form->lblInfo(3)->text().startsWith("No background built: cannot align: "));
    // The bar is idle and empty, not stuck at a third.
    EXPECT_GT(form->Form()->prgbar1->maximum(), 0);
    EXPECT_EQ(form->Form()->prgbar1->value(), 0);

    // A blank frame among a hand-held burst is left out by name.
    dialogs.Toasts.clear();
    const auto burst = SmallHandHeldBurst();
    QStringList names;
    for (size_t i = 0; i < burst.size(); ++i) {
        names << dir.filePath(QStringLiteral("%1.png").arg(i + 1));
        ASSERT_TRUE(RastFileManager->SaveRasterFile(names.back(), burst[i].get()));
    }
    TBitmap blank(burst[0]->Width(), burst[0]->Height());
    blank.Clear(0xFF808080);
    // The blank picture takes index 1, so names[1] is the file that the alignment toast must name.
    names.insert(1, dir.filePath(QStringLiteral("blank.png")));
    ASSERT_TRUE(RastFileManager->SaveRasterFile(names[1], &blank));
    Run(names);
    ASSERT_FALSE(HasFatalFailure());
    // Five frames are used once the blank picture has been left out.
    EXPECT_TRUE(dialogs.Toasted("BGS completed. \"Frames: 5\"")) << qPrintable(dialogs.Toasts.join(" | "));
    const QStringList leftOut = dialogs.Toasts.filter("Left out by the alignment: " + names[1] + ": ");
    EXPECT_EQ(leftOut.size(), 1) << qPrintable(dialogs.Toasts.join(" | "));
}

TEST_F(FileSession, EveryFileLeftOutIsInTheInfoLinesHintAndTheLineEndsVisibly)
{
    QTemporaryDir dir;
    QStringList files;
    TBitmap frame(16, 12);
    frame.Clear(0xFF102030);
    files << dir.filePath("a.png");
    ASSERT_TRUE(RastFileManager->SaveRasterFile(files.back(), &frame));
    // Four files of 512 bytes of 'x' (10.mp4 to 13.mp4) that cannot be read, after one valid
    // picture.
    for (int i = 10; i < 14; ++i) {
        files << dir.filePath(QStringLiteral("%1.mp4").arg(i));
        QFile file(files.back());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(512, 'x'));
    }
    // A window of 480 x 300 is too narrow for the full list, so the label has to shorten it.
    form->resize(480, 300);
    form->show();
    Run(files);
    ASSERT_FALSE(HasFatalFailure());
    auto* line = qobject_cast<TElidedLabel*>(form->lblInfo(3));
    ASSERT_NE(line, nullptr);
    // The line names two and says how many more; its hint names every one, with why.
    EXPECT_TRUE(line->text().contains("and 2 more")) << qPrintable(line->text());
    // Index 0 is the readable a.png, so the check starts at 1.
    for (int i = 1; i < files.size(); ++i)
        EXPECT_TRUE(line->HintText().contains(files[i] + ": not a video this program can read"))
            << qPrintable(line->HintText());
    // Too long for the window: it ends in "…", not in the middle of a word.
    ASSERT_TRUE(WaitFor([&] { return line->width() > 0; }));
    // U+2026 is the ellipsis character, and the shown text must fit inside the label's contents.
    EXPECT_TRUE(line->ShownText().endsWith(QChar(0x2026))) << qPrintable(line->ShownText());
    EXPECT_LE(line->fontMetrics().horizontalAdvance(line->ShownText()), line->contentsRect().width());
}

TEST_F(FileSession, TheBarIsIdleAfterEscOrAnUnreadableOnlySession)
{
    QTemporaryDir dir;
    const QString damaged = dir.filePath("only.mp4");
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'x'));
    }
    // A session whose only file cannot be read still has to end with a bar that has a real range.
    Run({damaged});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(form->Form()->prgbar1->maximum(), 0) << "a range of 0..0 is the busy animation";
    // Esc in a session whose length is not known (the bar busy while it reads).
    const QString clip = dir.filePath("long.avi");
    WriteClip(clip, "avi", 60, 160, 120);
    dialogs.FileBrowserAnswer = clip + ';' + damaged;
    form->Dialog_Load_BitmapClick();
    ASSERT_TRUE(form->FileSessionRunning());
    // Forcing the range to 0..0 stands for the busy bar of a session whose length is not known, so
    // cancelling has to set it back.
    form->Form()->prgbar1->setRange(0, 0);
    form->CancelSession();
    EXPECT_GT(form->Form()->prgbar1->maximum(), 0);
    EXPECT_EQ(form->Form()->prgbar1->value(), 0);
}

TEST_F(FileSession, AVideoOfUnknownLengthDoesNotStartAsOneFrame)
{
    QTemporaryDir dir;
    // A raw MJPEG stream says neither its frames nor its duration.
    const QString clip = dir.filePath("clip.mjpeg");
    {
        TTestVideoWriter writer(clip, "mjpeg", "mjpeg");
        for (const TBitmap& frame : SyntheticFrames(6, 64, 48))
            writer.Write(frame);
        writer.Finish();
    }
    // A count of 0 means the length of the stream is unknown, which is the condition this test
    // needs.
    ASSERT_EQ(CountFrames({clip}).Frames, 0) << "the stream's length is known: not the case this test is about";
    Run({clip});
    ASSERT_FALSE(HasFatalFailure());
    // The start message must not claim a single frame; it should say the count is not known yet,
    // and the final count must be the real 6.
    EXPECT_FALSE(dialogs.Toasted("BGS start. \"Frames: 1\"")) << qPrintable(dialogs.Toasts.join(" | "));
    EXPECT_TRUE(dialogs.Toasted("BGS start. \"Frames: not known yet\"")) << qPrintable(dialogs.Toasts.join(" | "));
    EXPECT_TRUE(dialogs.Toasted("BGS completed. \"Frames: 6\"")) << qPrintable(dialogs.Toasts.join(" | "));
}

TEST_F(FileSession, OneFileShownSaysWhatSaveWrites)
{
    QTemporaryDir dir;
    TBitmap background(40, 30);
    background.Clear(0xFF336699);
    const QString photo = dir.filePath("photo.png");
    TBitmap shown(20, 10);
    shown.Clear(0xFF00FF00);
    ASSERT_TRUE(RastFileManager->SaveRasterFile(photo, &shown));
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "a background from before" : "no background");
        // The first pass is false, so background is moved only in the second pass.
        RastBGSManager->AdoptBackGroundImage(before ? std::make_unique<TBitmap>(std::move(background)) : nullptr);
        // The answer ends in ';', which leaves an empty second entry after the photo.
        dialogs.FileBrowserAnswer = photo + ';';
        form->Dialog_Load_BitmapClick();
        // The view shows the 20-pixel-wide photo and not the 40 x 30 background.
        EXPECT_EQ(form->ActBitmap()->Width(), 20);
        const QString line = form->lblInfo(3)->text();
        EXPECT_TRUE(line.startsWith("Shown: photo.png (20 x 10); ")) << qPrintable(line);
        // The line names what Save would write: the earlier background if there is one, otherwise
        // it says there is nothing to save.
        EXPECT_TRUE(before ? line.contains("; Save writes: Background 40 x 30 of ") : line.endsWith("no background to save yet"))
            << qPrintable(line);
    }
}
