/*
 * Tests the main window's background sessions end to end: camera sessions that sample a synthetic
 * camera, file sessions that import a list of pictures, and the rules between them. The Session
 * fixture clears saved settings, sets the shared background manager to 10 frames at 150 ms, opens
 * a window and waits until the camera runs and has delivered a frame. RunCameraSession drives one
 * whole camera session through the window's button and checks the toasts, the confirm, the
 * progress bar, when builds happen and the background built. The other tests cover cancelling,
 * refusing a second session, waiting under dialogs, gating Save and Share, and the status line.
 * File tests that need the shared highway pictures skip when that folder is absent.
 */
#include "AppTestSupport.h"
#include "BGSReference.h"
#include "MscUtility.h"
#include "RastBGSManage.h"
#include "RastFileManage.h"
#include "SyntheticBurst.h"
#include "SyntheticCamera.h"
#include "TestSupport.h"
#include "VaxoCameraManage.h"
#include "ui_MainForm.h"

#include "FileSession.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Fixture whose dialogs member records the toasts, confirms and browser calls the window makes, so
// tests can check them without real dialogs.
class Session : public ::testing::Test {
protected:
    // The settings file is removed before the window is built, so the window starts from defaults
    // and not from what an earlier test saved.
    void SetUp() override
    {
        QFile::remove(GetAppIniFileName());
        // These two values are what RunCameraSession's toasts expect: "Frames: 10" and "Interval:
        // 150 msec".
        RastBGSManager->SetSamplingFrameCount(10);
        RastBGSManager->SetSamplingIntervalMsec(150);
        RastBGSManager->AdoptBackGroundImage(nullptr);
        form = std::make_unique<TMainForm>();
        // A fatal failure here makes gtest skip the test body, so no test runs against a camera
        // that is off or has not delivered a frame yet.
        ASSERT_TRUE(WaitFor([] { return VaxoCameraManager->CameraActive(); }));
        ASSERT_TRUE(WaitFor([] { return !VaxoCameraManager->CameraBitmap()->IsEmpty(); }));
    }
    void TearDown() override
    {
        // The window goes first; the shared manager is then emptied and set back to 10 frames at
        // 1000 ms, so the next test starts the same whatever this one changed.
        form.reset();
        RastBGSManager->ClearHistryFrames();
        RastBGSManager->SetSamplingFrameCount(10);
        RastBGSManager->SetSamplingIntervalMsec(1000);
        QFile::remove(GetAppIniFileName());
    }
    // Share of pixels whose colour channels all lie within aTolerance of the still scene.
    static double MatchingShare(const TBitmap& aBackground, int aTolerance)
    {
        // The still scene at the background's own size, converted to ARGB32 so both images have
        // four bytes per pixel and can be compared byte for byte.
        const QImage still = TSyntheticCamera::StillScene(TCameraKind::Default, aBackground.Width(),
                                                          aBackground.Height(), false)
                                 .convertToFormat(QImage::Format_ARGB32);
        long long good = 0;
        for (int y = 0; y < aBackground.Height(); ++y) {
            const uint8_t* a = aBackground.ScanLine(y);
            const uint8_t* b = still.constScanLine(y);
            for (int x = 0; x < aBackground.Width(); ++x) {
                bool same = true;
                // Only channels 0 to 2 are compared; the fourth is ignored. With aTolerance 0, a
                // pixel with one channel off by 1 does not count.
                for (int c = 0; c < 3; ++c)
                    same = same && std::abs(int(a[4 * x + c]) - int(b[4 * x + c])) <= aTolerance;
                good += same;
            }
        }
        // For example, 76 100 matching pixels out of 320 x 240 = 76 800 gives about 0.991.
        return double(good) / (double(aBackground.Width()) * aBackground.Height());
    }
    // Runs one full camera session with processing either immediate or deferred, and checks
    // everything the user sees from the button click to the finished background.
    void RunCameraSession(bool aImmediately)
    {
        Ui::TMainForm* ui = form->Form();
        ui->ckbxProcessImediatelly->setChecked(aImmediately);
        std::vector<int> buildsAt;
        // A progress call with an empty caption is counted as a build, and the number of frames
        // processed so far is recorded then.
        RastBGSManager->SetOnRunningProgress([&](const QString& c, uint8_t, uint32_t*) {
            if (c.isEmpty())
                buildsAt.push_back(RastBGSManager->ProcessFrameCount());
        });
        ui->sbBGS->click();
        EXPECT_TRUE(dialogs.Toasted("BGS start. \"Frames: 10\", \"Interval: 150 msec\""));
        ASSERT_TRUE(WaitFor([&] { return dialogs.Toasted("BGS completed."); }));
        // The callback is cleared before buildsAt, which it captures by reference, goes out of
        // scope.
        RastBGSManager->SetOnRunningProgress({});
        // The script answers OK by default, so the one "Stop Camera?" confirm switches the camera
        // off.
        EXPECT_EQ(dialogs.Confirms, QStringList{"Stop Camera?"});
        EXPECT_FALSE(VaxoCameraManager->CameraActive()); // OK switched it off
        EXPECT_FALSE(form->SessionSampling());
        EXPECT_EQ(ui->prgbar1->value(), 10);
        // Immediate processing builds halfway and at the end (5 and 10 of 10 frames); deferred
        // processing builds only once, after frame 10.
        EXPECT_EQ(buildsAt, (aImmediately ? std::vector<int>{5, 10} : std::vector<int>{10}));
        EXPECT_TRUE(dialogs.Toasted("BGS completed. \"Frames: 10\", \"Interval: 150 msec\""));
        const TBitmap* background = RastBGSManager->BackGroundImage();
        ASSERT_FALSE(background->IsEmpty());
        // The window shows exactly the background built, and at least 99% of its pixels match the
        // still scene exactly.
        EXPECT_EQ(DifferingBytes(*form->ActBitmap(), *background), 0);
        EXPECT_GE(MatchingShare(*background, 0), 0.99);
    }

    // Declared before form, so it is constructed first and destroyed after the window.
    TDialogScript dialogs;
    std::unique_ptr<TMainForm> form;
};

} // namespace

TEST_F(Session, ImmediateCameraSessionRecoversTheStillScene) { RunCameraSession(true); }

TEST_F(Session, DeferredCameraSessionRecoversTheStillScene) { RunCameraSession(false); }

// Turning the camera off mid-session ends sampling with the frames taken so far, and shows neither
// the completion toast nor the Stop Camera confirm.
TEST_F(Session, SwitchingTheCameraOffEndsTheSessionSilently)
{
    Ui::TMainForm* ui = form->Form();
    RastBGSManager->SetSamplingIntervalMsec(150);
    ui->ckbxProcessImediatelly->setChecked(false);
    ui->sbBGS->click();
    // Deferred processing with the camera stopped at exactly three frames; the frame count of 3
    // afterwards shows no frame was added once it stopped.
    ASSERT_TRUE(WaitFor([] { return RastBGSManager->ProcessFrameCount() == 3; }));
    VaxoCameraManager->SetCameraActive(false);
    ASSERT_TRUE(WaitFor([&] { return !form->SessionSampling(); }));
    EXPECT_EQ(RastBGSManager->FrameCount(), 3);
    EXPECT_FALSE(dialogs.Toasted("BGS completed."));
    EXPECT_TRUE(dialogs.Confirms.isEmpty());
}

TEST_F(Session, SavingBeforeAnyBuildWritesNothing)
{
    TBitmap empty;
    RastBGSManager->ClearHistryFrames();
    RastBGSManager->AddFrame(&empty, 0, TBGSMethod::bmMedian);
    // A build on one empty frame is how this test gets an empty background.
    RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian); // leaves an empty background
    QTemporaryDir dir;
    // If the browser opened anyway, it would answer with this name and a file would appear in dir.
    dialogs.FileBrowserAnswer = dir.filePath("never");
    form->Dialog_Save_BitmapClick();
    EXPECT_EQ(dialogs.FileBrowserCalls, 0); // no background: the dialog does not even open
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_FALSE(dialogs.Toasted("File saved"));
}

namespace {

// Builds paths without checking they exist; for aCount 3, ".../highway/1.png" to
// ".../highway/3.png" in that order.
QStringList HighwayFiles(int aCount)
{
    QStringList names;
    for (int i = 1; i <= aCount; ++i)
        names << QStringLiteral("%1/highway/%2.png").arg(SharedDataDir()).arg(i);
    return names;
}

} // namespace

TEST_F(Session, FileSessionRunsFromTheEventLoopAndEndsWithTheExactMedian)
{
    if (SharedDataDir().isEmpty())
        GTEST_SKIP() << "../shared/data is absent";
    const QStringList names = HighwayFiles(7);
    Ui::TMainForm* ui = form->Form();
    const int32_t frameSetting = RastBGSManager->SamplingFrameCount();
    bool sessionDuringBrowser = true;
    // The browser answer is a list of names with ';' after each, the same form the import reads.
    dialogs.FileBrowserAnswer = names.join(';') + ';';
    // Wraps the scripted browser to note whether a file session was already running when the
    // browser returned.
    const auto browser = DialogFront().FileBrowser;
    DialogFront().FileBrowser = [&](const QString& n, const QString& t, TFolderFile m, const TSetStringProc& cb,
                                    const QStringList& e, bool s) {
        const bool ok = browser(n, t, m, cb, e, s);
        sessionDuringBrowser = form->FileSessionRunning();
        return ok;
    };
    form->Dialog_Load_BitmapClick();
    // The browser has closed and returned before the session took its first file.
    EXPECT_FALSE(sessionDuringBrowser);
    // The session is running only after Dialog_Load_BitmapClick returns, so it is driven from the
    // event loop, and the camera is off meanwhile.
    ASSERT_TRUE(form->FileSessionRunning());
    EXPECT_FALSE(VaxoCameraManager->CameraActive());
    EXPECT_EQ(dialogs.FileBrowserTitle, "Import Image File.");
    EXPECT_TRUE(dialogs.Toasted("BGS start. \"Frames: 7\""));

    std::vector<int64_t> shown;
    std::vector<int> progress;
    // Records each frame index and progress value as the session emits them, to check their order
    // afterwards.
    QObject::connect(form->FileSession(), &TFileSession::FrameTaken, [&](int64_t i, const TBitmap*) {
        shown.push_back(i);
        EXPECT_EQ(form->ActBitmap()->Width(), 320); // the file is on screen as it is taken
    });
    QObject::connect(form->FileSession(), &TFileSession::Progress, [&](int32_t d, int32_t) { progress.push_back(d); });
    ASSERT_TRUE(WaitFor([&] { return dialogs.Toasted("BGS completed."); }));
    // The first file at once, then one now and then, in their order.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 1);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(ui->prgbar1->value(), ui->prgbar1->maximum());
    // For seven files the bar's maximum is 14, twice the file count, and it ends full.
    EXPECT_EQ(ui->prgbar1->maximum(), 14);
    // The completion toast must give the elapsed time with exactly one decimal.
    const QRegularExpression done(R"(^BGS completed\. "Frames: 7", "ElpaedTime: \d+\.\d sec"$)");
    EXPECT_TRUE(std::any_of(dialogs.Toasts.begin(), dialogs.Toasts.end(),
                            [&](const QString& t) { return done.match(t).hasMatch(); }))
        << qPrintable(dialogs.Toasts.join(" | "));
    // The last import file is the first of the names picked, and it stays the same after the save
    // below.
    EXPECT_EQ(form->LastImportFile(), names[0]);
    EXPECT_EQ(RastBGSManager->SamplingFrameCount(), frameSetting); // the camera's setting stays

    // The exact median of all seven files, not a median of medians.
    std::vector<TBitmap> frames = LoadHighwayFrames(7);
    std::vector<const TBitmap*> pointers;
    for (const TBitmap& f : frames)
        pointers.push_back(&f);
    // The reference is one median over all seven frames at once, compared byte for byte.
    const TBitmap reference = ReferenceMedian(pointers);
    EXPECT_EQ(DifferingBytes(*RastBGSManager->BackGroundImage(), reference), 0);
    EXPECT_EQ(DifferingBytes(*form->ActBitmap(), reference), 0);
    EXPECT_TRUE(ui->sbSave->isEnabled());

    // Under an extension no writer knows, the background saves as a bitmap file: the whole
    // name typed, ".bmp" after it.
    QTemporaryDir dir;
    // ".gif" is not written by any writer, so ".bmp" is added after the whole name and no
    // "plate.gif" appears.
    dialogs.FileBrowserAnswer = dir.filePath("plate.gif");
    form->Dialog_Save_BitmapClick();
    const QString saved = dir.filePath("plate.gif.bmp");
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("plate.gif")));
    EXPECT_TRUE(dialogs.Toasted(QStringLiteral("File saved \"%1\"").arg(saved)));
    TBitmap back;
    back.LoadFromFile(saved);
    EXPECT_EQ(DifferingBytes(back, reference), 0);
    // The next save starts where this one went, the next import where the files came from.
    EXPECT_EQ(QFileInfo(form->DefaultSaveName()).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_EQ(form->LastImportFile(), names[0]);
}

// An aligned file session whose background is cropped to the part all frames share.
TEST_F(Session, AlignedFileSessionShowsTheCroppedBackground)
{
    // Five hand-held frames of a painted scene: aligned, the background is what all of them cover.
    const auto burst = SmallHandHeldBurst();
    QTemporaryDir dir;
    QStringList names;
    for (size_t i = 0; i < burst.size(); ++i) {
        names << dir.filePath(QStringLiteral("%1.png").arg(i + 1));
        // The burst is written to PNG files so it goes through the same import path as real files.
        ASSERT_TRUE(RastFileManager->SaveRasterFile(names.back(), burst[i].get()));
    }
    form->Form()->ckbxAlignFrames->setChecked(true);
    dialogs.FileBrowserAnswer = names.join(';') + ';';
    form->Dialog_Load_BitmapClick();
    ASSERT_TRUE(form->FileSessionRunning());
    ASSERT_TRUE(WaitFor([&] { return dialogs.Toasted("BGS completed."); }));
    const TBitmap* background = RastBGSManager->BackGroundImage();
    ASSERT_FALSE(background->IsEmpty());
    // With 320 x 240 = 76 800 pixels, the area must be below 76 800 and at least 38 400.
    EXPECT_LT(background->Width() * background->Height(), 320 * 240);
    EXPECT_GE(background->Width() * background->Height(), 320 * 240 / 2);
    EXPECT_EQ(DifferingBytes(*form->ActBitmap(), *background), 0);
}

// Cancels a file session once with Esc and once with the import button, checking each leaves no
// background and Save off.
TEST_F(Session, EscOrTheButtonAgainCancelsAFileSessionCleanly)
{
    if (SharedDataDir().isEmpty())
        GTEST_SKIP() << "../shared/data is absent";
    Ui::TMainForm* ui = form->Form();
    // The window is shown and made active so the key click reaches it.
    form->show();
    QApplication::setActiveWindow(form.get());
    // Fifty-one files make the session long enough to still be running when the cancel comes.
    dialogs.FileBrowserAnswer = HighwayFiles(51).join(';');
    for (const bool byEsc : {true, false}) {
        SCOPED_TRACE(byEsc ? "Esc" : "button");
        dialogs.Toasts.clear();
        form->Dialog_Load_BitmapClick();
        ASSERT_TRUE(form->FileSessionRunning());
        // The worker reads on while the window is busy; halfway or just done, the window has not
        // heard of a result yet, and the cancel wins either way.
        std::this_thread::sleep_for(std::chrono::milliseconds(byEsc ? 5 : 150));
        if (byEsc)
            QTest::keyClick(form.get(), Qt::Key_Escape);
        else
            ui->sbLoadBmps->click();
        EXPECT_FALSE(form->FileSessionRunning());
        EXPECT_EQ(ui->prgbar1->value(), 0);
        EXPECT_TRUE(dialogs.Toasted("BGS cancelled."));
        // The 200 ms wait gives a late completion time to arrive; none must.
        QTest::qWait(200);
        EXPECT_FALSE(dialogs.Toasted("BGS completed."));
        // A cancelled session leaves no half-built background behind.
        EXPECT_TRUE(RastBGSManager->BackGroundImage()->IsEmpty());
        EXPECT_FALSE(ui->sbSave->isEnabled());
    }
}

// While one kind of session runs, starting the other is refused with a toast, and the browser
// never opens.
TEST_F(Session, OneSessionAtATime)
{
    if (SharedDataDir().isEmpty())
        GTEST_SKIP() << "../shared/data is absent";
    Ui::TMainForm* ui = form->Form();
    ui->sbBGS->click();
    ASSERT_TRUE(form->SessionSampling());
    form->Dialog_Load_BitmapClick();
    EXPECT_EQ(dialogs.FileBrowserCalls, 0);
    EXPECT_TRUE(dialogs.Toasted("A camera session is running."));
    form->CancelSession();
    EXPECT_FALSE(form->SessionSampling());

    dialogs.FileBrowserAnswer = HighwayFiles(51).join(';');
    form->Dialog_Load_BitmapClick();
    ASSERT_TRUE(form->FileSessionRunning());
    ui->sbBGS->click();
    EXPECT_FALSE(form->SessionSampling());
    EXPECT_TRUE(dialogs.Toasted("A file session is running."));
    // The file session is cancelled so it is not still running when TearDown destroys the window.
    form->CancelSession();
}

// A modal dialog opened right after the session starts must hold back sampling until it closes.
TEST_F(Session, SamplingWaitsWhileADialogIsOpen)
{
    // Two frames keep the session short once the dialog has closed.
    RastBGSManager->SetSamplingFrameCount(2);
    Ui::TMainForm* ui = form->Form();
    ui->sbBGS->click();
    QDialog dialog(form.get());
    int takenUnderDialog = -1;
    // After 900 ms, about six 150 ms intervals, the count of frames taken is read and the dialog
    // closed; 0 means none were taken under it.
    QTimer::singleShot(900, &dialog, [&] {
        takenUnderDialog = RastBGSManager->ProcessFrameCount();
        dialog.reject();
    });
    dialog.exec(); // opened at once: no tick has run yet
    EXPECT_EQ(takenUnderDialog, 0);
    EXPECT_TRUE(dialogs.Confirms.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return dialogs.Toasted("BGS completed."); }));
    // Once the dialog is gone, sampling resumes, completes and asks to stop the camera.
    EXPECT_EQ(dialogs.Confirms, QStringList{"Stop Camera?"});
}

// Save and Share stay disabled with a "no background yet" hint until a background exists; Save
// then opens the browser in save mode.
TEST_F(Session, SaveAndShareWaitForABackgroundAndSayWhy)
{
    Ui::TMainForm* ui = form->Form();
    EXPECT_FALSE(ui->sbSave->isEnabled());
    EXPECT_FALSE(ui->sbShare->isEnabled());
    EXPECT_TRUE(form->ShownHint(ui->sbSave).contains("no background yet")) << qPrintable(form->ShownHint(ui->sbSave));
    EXPECT_TRUE(form->ShownHint(ui->sbShare).contains("no background yet"));
    form->Dialog_Save_BitmapClick();
    EXPECT_EQ(dialogs.FileBrowserCalls, 0);

    // The Save dialog starts in the pictures folder with a dated name of its own.
    const QRegularExpression dated(R"(^background-\d{4}-\d{2}-\d{2}-\d{6}\.bmp$)");
    const QFileInfo name(form->DefaultSaveName());
    EXPECT_TRUE(dated.match(name.fileName()).hasMatch()) << qPrintable(name.fileName());
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The pictures folder when it exists, otherwise home.
    EXPECT_EQ(name.absolutePath(), QFileInfo(pictures).isDir() ? pictures : QDir::homePath());

    RunCameraSession(true);
    EXPECT_TRUE(ui->sbSave->isEnabled());
    EXPECT_TRUE(ui->sbShare->isEnabled());
    EXPECT_EQ(form->ShownHint(ui->sbSave), ui->sbSave->toolTip());
    QString initial, title;
    bool saveMode = false;
    // Records what Save passes to the browser and returns false, as a user cancelling.
    DialogFront().FileBrowser = [&](const QString& n, const QString& t, TFolderFile, const TSetStringProc&,
                                    const QStringList&, bool s) {
        initial = n;
        title = t;
        saveMode = s;
        return false;
    };
    form->Dialog_Save_BitmapClick();
    EXPECT_TRUE(saveMode);
    EXPECT_EQ(title, "Export Bitmap File.");
    EXPECT_TRUE(dated.match(QFileInfo(initial).fileName()).hasMatch()) << qPrintable(initial);
}

// During a ten-frame immediate session, the info line counts the current session's frames.
TEST_F(Session, TheInfoLineCountsTheCameraSessionsFrames)
{
    // Not "of 0 frames", nor the count of the session before.
    Ui::TMainForm* ui = form->Form();
    ui->ckbxProcessImediatelly->setChecked(true);
    ui->sbBGS->click();
    ASSERT_TRUE(WaitFor([] { return RastBGSManager->ProcessFrameCount() == 2; }));
    EXPECT_EQ(form->lblInfo(3)->text(), "Camera session: frame 2 of 10");
    form->CancelSession();
}

// Turning the camera off after two frames resets the progress bar from 2 to 0.
TEST_F(Session, AbandonedCameraSessionEmptiesTheProgressBar)
{
    Ui::TMainForm* ui = form->Form();
    ui->sbBGS->click();
    ASSERT_TRUE(WaitFor([] { return RastBGSManager->ProcessFrameCount() == 2; }));
    EXPECT_EQ(ui->prgbar1->value(), 2);
    VaxoCameraManager->SetCameraActive(false);
    ASSERT_TRUE(WaitFor([&] { return !form->SessionSampling(); }));
    EXPECT_EQ(ui->prgbar1->value(), 0);
}

// A single imported file is shown as it is, with no build and the camera's frame setting left at
// 10.
TEST_F(Session, OneFileIsShownWithoutABuild)
{
    const QString data = SharedDataDir();
    if (data.isEmpty())
        GTEST_SKIP() << "../shared/data is absent";
    dialogs.FileBrowserAnswer = data + "/highway/3.png";
    int builds = 0;
    // Empty-caption progress calls are counted as builds, as in RunCameraSession.
    RastBGSManager->SetOnRunningProgress([&](const QString& c, uint8_t, uint32_t*) { builds += c.isEmpty(); });
    form->Dialog_Load_BitmapClick();
    RastBGSManager->SetOnRunningProgress({});
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(RastBGSManager->SamplingFrameCount(), 10); // the camera's setting is not the file count
    EXPECT_EQ(form->ActBitmap()->Width(), 320);
}

// Answering Cancel to "Stop Camera?" keeps the camera on and the result shown; a later
// CancelSession then stops the camera without a cancelled toast.
TEST_F(Session, CancelOnStopCameraKeepsTheResultUntilTheCameraStops)
{
    // Cancel keeps the camera on: the view stays live, the result is kept, and Esc shows it.
    Ui::TMainForm* ui = form->Form();
    RastBGSManager->SetSamplingFrameCount(3);
    // False makes the script answer Cancel to the confirm.
    dialogs.ConfirmOk = false;
    ui->sbBGS->click();
    ASSERT_TRUE(WaitFor([&] { return dialogs.Toasted("BGS completed."); }));
    EXPECT_EQ(dialogs.Confirms, QStringList{"Stop Camera?"});
    EXPECT_TRUE(VaxoCameraManager->CameraActive());
    EXPECT_FALSE(form->SessionSampling());
    const TBitmap* background = RastBGSManager->BackGroundImage();
    ASSERT_FALSE(background->IsEmpty());
    EXPECT_EQ(DifferingBytes(*form->ActBitmap(), *background), 0);
    EXPECT_TRUE(ui->sbSave->isEnabled());
    EXPECT_TRUE(form->lblInfo(3)->text().startsWith("Background of 3 frames ready")) << qPrintable(form->lblInfo(3)->text());

    dialogs.Toasts.clear();
    // This second stop switches the camera off but keeps the background on screen.
    form->CancelSession();
    EXPECT_FALSE(VaxoCameraManager->CameraActive());
    EXPECT_EQ(DifferingBytes(*form->ActBitmap(), *background), 0);
    EXPECT_FALSE(dialogs.Toasted("BGS cancelled."));
    // The waiting note gives way to the plain background line.
    EXPECT_TRUE(QRegularExpression(R"(^Background \d+ x \d+ of 3 frames$)").match(form->lblInfo(3)->text()).hasMatch())
        << qPrintable(form->lblInfo(3)->text());
    // A second Esc has nothing left to stop.
    form->CancelSession();
    EXPECT_FALSE(VaxoCameraManager->CameraActive());
}

// With no camera, the BGS button starts nothing and points to Ctrl+O in a toast, the info line and
// a label.
TEST(NoCamera, TheBgsButtonSaysSoAndHowToOpenFiles)
{
    // Without the synthetic camera this machine has none.
    const QByteArray saved = qgetenv("PELUNDO_CAMERA");
    // PELUNDO_CAMERA is unset only while the window is built, then restored for later tests.
    qunsetenv("PELUNDO_CAMERA");
    TDialogScript dialogs;
    auto form = std::make_unique<TMainForm>();
    qputenv("PELUNDO_CAMERA", saved);
    // A camera resolution index of 0 or more means a real camera was found, so the test cannot run
    // here.
    if (VaxoCameraManager->DefaultCameraResolutionIndex() >= 0)
        GTEST_SKIP() << "this machine has a camera";
    form->show();
    form->Form()->sbBGS->click();
    EXPECT_FALSE(form->SessionSampling());
    EXPECT_FALSE(dialogs.Toasted("BGS start."));
    EXPECT_TRUE(dialogs.Toasted("No camera found. Open image or video files with Ctrl+O")) << qPrintable(dialogs.Toasts.join(" | "));
    EXPECT_TRUE(form->lblInfo(3)->text().contains("Ctrl+O"));
    EXPECT_TRUE(form->NoCameraLabel()->isVisible());
    EXPECT_FALSE(form->NoBackgroundLabel()->isVisible());
}
