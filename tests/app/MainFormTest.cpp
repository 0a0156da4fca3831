// The main window's start-up, shut-down and own controls.
#include "AppSettings.h"
#include "AppTestSupport.h"
#include "IniFile.h"
#include "MscLanguageTranslate.h"
#include "MscUtility.h"
#include "RastBGSManage.h"
#include "RenderBoxFmx.h"
#include "VaxoCameraManage.h"
#include "ui_MainForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// Each test starts with no settings file. The update check is replaced by a counter, so tests can
// count update checks without one really running.
class MainFormStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        SaveAppSettings(); // whatever earlier windows stored goes before the file does
        QFile::remove(GetAppIniFileName());
        TMainForm::UpdateCheck() = [this] { ++Checks; };
    }
    void TearDown() override
    {
        // The check's lambda captures this, so it is cleared before the fixture is destroyed.
        TMainForm::UpdateCheck() = nullptr;
        QFile::remove(GetAppIniFileName());
    }
    // One run of the program's window: created, events processed, closed, settings saved.
    void RunOnce()
    {
        {
            // The inner block destroys the window and then the dialog script, both before settings
            // are saved, as at the end of a real run.
            TDialogScript dialogs;
            TMainForm form;
            // 50 ms lets the events queued at start-up run before the window closes.
            QTest::qWait(50);
        }
        SaveAppSettings();
    }
    // -1 means the count was never stored.
    int StoredCount() const { return TIniFile(GetAppIniFileName()).ReadInteger("TMainForm", "FExecutionCount", -1); }
    int Checks = 0;
};

} // namespace

TEST_F(MainFormStart, FirstRunChecksForUpdatesAndCountsTheRun)
{
    RunOnce();
    EXPECT_EQ(Checks, 1);
    EXPECT_EQ(StoredCount(), 1);
}

TEST_F(MainFormStart, ChecksOnEveryFifthRunOnly)
{
    // Only 5 and 10 are multiples of 5, so only those two runs check for updates. 2147483646
    // leaves remainder 1 and is the last count that can grow by one.
    for (int stored : {1, 2, 3, 4, 5, 9, 10, 2147483646}) {
        {
            TIniFile ini(GetAppIniFileName());
            ini.WriteInteger("TMainForm", "FExecutionCount", stored);
        }
        Checks = 0;
        RunOnce();
        EXPECT_EQ(Checks, stored % 5 == 0 ? 1 : 0) << stored;
        EXPECT_EQ(StoredCount(), stored + 1);
    }
}

// 2147483647 is the largest int. The count stays there rather than wrapping, and 2147483647 % 5 =
// 2, so no check runs.
TEST_F(MainFormStart, RunCountStopsAtItsTopInsteadOfTurningNegative)
{
    {
        TIniFile ini(GetAppIniFileName());
        ini.WriteInteger("TMainForm", "FExecutionCount", 2147483647);
    }
    RunOnce();
    EXPECT_EQ(StoredCount(), 2147483647);
    EXPECT_EQ(Checks, 0);
}

TEST_F(MainFormStart, SettingsAreWrittenOnceWhenTheProgramEnds)
{
    QByteArray old = "[TUpdateManager]\nUpdateRootUrl=https://updates.example/pelundo/\n[TMainForm]\nFExecutionCount=6\n";
    // The old file is padded to at least 2853 bytes, more than the 1024-byte limit set below, so
    // rewriting it in full cannot fit.
    while (old.size() < 2853)
        old += "; notes of the user, kept by every save\n";
    const auto writeOld = [&] {
        QFile f(GetAppIniFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    };
    const auto readNow = [] {
        QFile f(GetAppIniFileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    writeOld();
    {
        TDialogScript dialogs;
        TMainForm form;
    }
    // Recreating the translator makes it store its language choice, as it would at shutdown.
    MscLanguageTranslater->Free(); // its choice is stored at its end, as at shutdown
    MscLanguageTranslater = TMscLanguageTranslater::Create();
    EXPECT_EQ(readNow(), old); // nothing written while the program ends...

    // ...until the one write, which fails at a 1 KB file-size limit: the old file stays.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = SaveAppSettings();
    // The limit is restored before the checks, so that the next save can succeed.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_EQ(readNow(), old);

    // The values are still there for a write that succeeds, all at once.
    ASSERT_TRUE(SaveAppSettings());
    TIniFile ini(GetAppIniFileName());
    // 7 is the stored 6 plus the one window run above. The update URL and the user's note lines
    // must also survive the rewrite.
    EXPECT_EQ(ini.ReadInteger("TMainForm", "FExecutionCount", 0), 7);
    EXPECT_EQ(ini.ReadString("TUpdateManager", "UpdateRootUrl", ""), "https://updates.example/pelundo/");
    EXPECT_FALSE(ini.ReadString("TMscLanguageTranslater", "FLastLangFile", "").isEmpty());
    EXPECT_TRUE(readNow().contains("; notes of the user, kept by every save\n"));
}

TEST_F(MainFormStart, CaptionNamesProgramVersionAndPlatform)
{
    TDialogScript dialogs;
    TMainForm form;
    EXPECT_EQ(form.windowTitle(), QString::asprintf("%s (%s) ( %s )", "app_tests", qPrintable(GetAppVersionText()),
                                                    qPrintable(GetPlatformName())));
    // The version text has to be four dot-separated numbers.
    EXPECT_TRUE(QRegularExpression(R"(^\d+\.\d+\.\d+\.\d+$)").match(GetAppVersionText()).hasMatch());
}

TEST_F(MainFormStart, BackKeyStepsBackThroughTheTabs)
{
    TDialogScript dialogs;
    TMainForm form;
    Ui::TMainForm* ui = form.Form();
    ui->tcMain->setCurrentIndex(1);
    QKeyEvent back(QEvent::KeyRelease, Qt::Key_Back, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &back);
    EXPECT_EQ(ui->tcMain->currentIndex(), 0);
    QCoreApplication::sendEvent(&form, &back);
    // On the first tab, Back keeps the index at 0.
    EXPECT_EQ(ui->tcMain->currentIndex(), 0);
}

TEST_F(MainFormStart, SidePanelStartsCollapsedAndToggles)
{
    TDialogScript dialogs;
    TMainForm form;
    Ui::TMainForm* ui = form.Form();
    // The collapsed panel is 2 pixels wide and the open one is 200.
    EXPECT_EQ(ui->loRight0->width(), 2);
    ui->sbLoRight->click();
    EXPECT_EQ(ui->loRight0->width(), 200);
    ui->sbLoRight->click();
    EXPECT_EQ(ui->loRight0->width(), 2);
}

TEST_F(MainFormStart, HintsGoToTheThirdStatusLabel)
{
    TDialogScript dialogs;
    TMainForm form;
    QStatusTipEvent tip(QStringLiteral("Save Bitmap"));
    QCoreApplication::sendEvent(&form, &tip);
    EXPECT_EQ(form.lblInfo(3)->text(), "Save Bitmap");
    QStatusTipEvent twoPart(QStringLiteral("short|the long part"));
    QCoreApplication::sendEvent(&form, &twoPart);
    // For a two-part hint, only the part after '|' is shown.
    EXPECT_EQ(form.lblInfo(3)->text(), "the long part");
}

TEST_F(MainFormStart, EmptyPictureRendersBlackAndCountsRenders)
{
    TDialogScript dialogs;
    TMainForm form;
    form.resize(800, 600);
    form.show();
    Ui::TMainForm* ui = form.Form();
    ui->sbCameraActive1->click(); // camera off: the (empty) picture is shown
    // Waits for the "Stop Camera." toast, which means the camera is off and the empty picture is
    // what is rendered.
    ASSERT_TRUE(WaitFor([&] { return !dialogs.Toasts.isEmpty() && dialogs.Toasts.last() == "Stop Camera."; }));
    ui->rbMain->Render();
    const TBitmap* canvas = ui->rbMain->RenderCanvas();
    ASSERT_FALSE(canvas->IsEmpty());
    // 4 bytes per pixel: this points at the pixel in the middle of the canvas.
    const uint8_t* p = canvas->ScanLine(canvas->Height() / 2) + 4 * (canvas->Width() / 2);
    // Black: the first three bytes are 0 and the fourth is 0xFF.
    EXPECT_EQ(p[0] | p[1] | p[2], 0);
    EXPECT_EQ(p[3], 0xFF);
    EXPECT_TRUE(QRegularExpression(R"(^T:\d+$)").match(form.lblInfo(2)->text()).hasMatch());
    // At most 120 renders, enough to reach the hundredth render where the rate display restarts at
    // "0".
    for (int i = 0; i < 120 && form.lblInfo(1)->text() != "0"; ++i)
        ui->rbMain->Render();
    EXPECT_EQ(form.lblInfo(1)->text(), "0"); // every hundredth render restarts the rate
    ui->rbMain->Render();
    // After the restart the label reads "1 : F" followed by a number.
    EXPECT_TRUE(QRegularExpression(R"(^1 : F\d+$)").match(form.lblInfo(1)->text()).hasMatch())
        << qPrintable(form.lblInfo(1)->text());
}

TEST_F(MainFormStart, SettingsSurviveARestart)
{
    int32_t chosenWidth = 0;
    {
        TDialogScript dialogs;
        TMainForm form;
        Ui::TMainForm* ui = form.Form();
        RastBGSManager->SetSamplingFrameCount(25);
        RastBGSManager->SetSamplingIntervalMsec(2000);
        ui->ckbxFitImage->setChecked(false);
        ui->ckbxAlignFrames->setChecked(true);
        ui->sbLoRight->click(); // opens the side panel
        VaxoCameraManager->SwitchSide();
        const int32_t defaultWidth = VaxoCameraManager->CameraImageWidth();
        VaxoCameraManager->SetCameraQuality(TVideoCaptureQuality::LowQuality);
        VaxoCameraManager->SetCameraResolutionIndex(2); // chosen after the quality: it wins
        chosenWidth = VaxoCameraManager->CameraImageWidth();
        ASSERT_NE(chosenWidth, defaultWidth);
        form.setGeometry(40, 50, 700, 500);
    }
    ASSERT_TRUE(SaveAppSettings()); // what main() does once the window is gone
    // The sampling values are set away from 25 and 2000, so only the stored settings can bring
    // them back.
    RastBGSManager->SetSamplingFrameCount(10);
    RastBGSManager->SetSamplingIntervalMsec(1000);
    TDialogScript dialogs;
    TMainForm form;
    Ui::TMainForm* ui = form.Form();
    EXPECT_EQ(RastBGSManager->SamplingFrameCount(), 25);
    EXPECT_EQ(RastBGSManager->SamplingIntervalMsec(), 2000u);
    EXPECT_FALSE(ui->ckbxFitImage->isChecked());
    EXPECT_TRUE(ui->ckbxAlignFrames->isChecked());
    EXPECT_GT(ui->loRight0->width(), 2);
    EXPECT_EQ(VaxoCameraManager->CameraImageWidth(), chosenWidth);
    // The remembered geometry is applied only by this call, not by the constructor.
    form.ShowAsRemembered();
    EXPECT_EQ(form.size(), QSize(700, 500));
    // Set back to 10 and 1000, so later tests do not start from this test's values.
    RastBGSManager->SetSamplingFrameCount(10);
    RastBGSManager->SetSamplingIntervalMsec(1000);
}

TEST_F(MainFormStart, ShortcutsOpenSaveCopyAndFullScreen)
{
    TDialogScript dialogs;
    TMainForm form;
    form.show();
    // Key clicks only reach the window's shortcuts once it is the active window.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs.FileBrowserCalls, 1);
    EXPECT_FALSE(dialogs.FileBrowserSaveMode);
    // Nothing to save or copy yet: the keys do nothing, as the disabled buttons do.
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(dialogs.FileBrowserCalls, 1);
    EXPECT_TRUE(dialogs.Toasts.filter("clipboard").isEmpty());

    // An 8 x 8 background enables Save and Copy, so Ctrl+S opens the browser in save mode and
    // Ctrl+C shares an 8 x 8 image.
    RastBGSManager->AdoptBackGroundImage(std::make_unique<TBitmap>(8, 8));
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(dialogs.FileBrowserCalls, 2);
    EXPECT_TRUE(dialogs.FileBrowserSaveMode);
    QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(form.SharedImage().size(), QSize(8, 8));
    RastBGSManager->AdoptBackGroundImage(nullptr);

    QTest::keyClick(&form, Qt::Key_F11);
    EXPECT_TRUE(form.windowState() & Qt::WindowFullScreen);
    QTest::keyClick(&form, Qt::Key_F11);
    EXPECT_FALSE(form.windowState() & Qt::WindowFullScreen);

    // The hints name the keys.
    Ui::TMainForm* ui = form.Form();
    EXPECT_TRUE(ui->sbLoadBmps->toolTip().contains("Ctrl+O"));
    EXPECT_TRUE(ui->sbSave->toolTip().contains("Ctrl+S"));
    EXPECT_TRUE(ui->sbShare->toolTip().contains("Ctrl+C"));
    EXPECT_TRUE(ui->sbBGS->toolTip().contains("Esc"));
    EXPECT_TRUE(ui->ckbxFitImage->toolTip().contains("F11"));
}
