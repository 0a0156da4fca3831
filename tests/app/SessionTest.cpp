#include "AppTestSupport.h"
#include "BGSReference.h"
#include "MscUtility.h"
#include "RastBGSManage.h"
#include "SyntheticCamera.h"
#include "TestSupport.h"
#include "VaxoCameraManage.h"
#include "ui_MainForm.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Session : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(GetAppIniFileName());
        RastBGSManager->SetSamplingFrameCount(10);
        RastBGSManager->SetSamplingIntervalMsec(150);
        form = std::make_unique<TMainForm>();
        ASSERT_TRUE(WaitFor([] { return VaxoCameraManager->CameraActive(); }));
        ASSERT_TRUE(WaitFor([] { return !VaxoCameraManager->CameraBitmap()->IsEmpty(); }));
    }
    void TearDown() override
    {
        form.reset();
        RastBGSManager->ClearHistryFrames();
        RastBGSManager->SetSamplingFrameCount(10);
        RastBGSManager->SetSamplingIntervalMsec(1000);
        QFile::remove(GetAppIniFileName());
    }
    // Share of pixels whose colour channels all lie within aTolerance of the still scene.
    static double MatchingShare(const TBitmap& aBackground, int aTolerance)
    {
        const QImage still = TSyntheticCamera::StillScene(TCameraKind::Default, aBackground.Width(),
                                                          aBackground.Height(), false)
                                 .convertToFormat(QImage::Format_ARGB32);
        long long good = 0;
        for (int y = 0; y < aBackground.Height(); ++y) {
            const uint8_t* a = aBackground.ScanLine(y);
            const uint8_t* b = still.constScanLine(y);
            for (int x = 0; x < aBackground.Width(); ++x) {
                bool same = true;
                for (int c = 0; c < 3; ++c)
                    same = same && std::abs(int(a[4 * x + c]) - int(b[4 * x + c])) <= aTolerance;
                good += same;
            }
        }
        return double(good) / (double(aBackground.Width()) * aBackground.Height());
    }
    void RunCameraSession(bool aImmediately)
    {
        Ui::TMainForm* ui = form->Form();
        ui->ckbxProcessImediatelly->setChecked(aImmediately);
        std::vector<int> buildsAt;
        RastBGSManager->SetOnRunningProgress([&](const QString& c, uint8_t, uint32_t*) {
            if (c.isEmpty())
                buildsAt.push_back(RastBGSManager->ProcessFrameCount());
        });
        ui->sbBGS->click();
        EXPECT_TRUE(dialogs.Toasted("BGS start. \"Frames: 10\", \"Interval: 150 msec\""));
        ASSERT_TRUE(WaitFor([&] { return dialogs.Toasted("BGS completed."); }));
        RastBGSManager->SetOnRunningProgress({});
        EXPECT_EQ(dialogs.Confirms, QStringList{"Stop Camera?"});
        EXPECT_FALSE(VaxoCameraManager->CameraActive()); // OK switched it off
        EXPECT_FALSE(form->SessionSampling());
        EXPECT_EQ(ui->prgbar1->value(), 10);
        EXPECT_EQ(buildsAt, (aImmediately ? std::vector<int>{5, 10} : std::vector<int>{10}));
        EXPECT_TRUE(dialogs.Toasted("BGS completed. \"Frames: 10\", \"Interval: 150 msec\""));
        const TBitmap* background = RastBGSManager->BackGroundImage();
        ASSERT_FALSE(background->IsEmpty());
        EXPECT_EQ(DifferingBytes(*form->ActBitmap(), *background), 0);
        EXPECT_GE(MatchingShare(*background, 0), 0.99);
    }

    TDialogScript dialogs;
    std::unique_ptr<TMainForm> form;
};

} // namespace

TEST_F(Session, ImmediateCameraSessionRecoversTheStillScene) { RunCameraSession(true); }

TEST_F(Session, DeferredCameraSessionRecoversTheStillScene) { RunCameraSession(false); }

TEST_F(Session, SwitchingTheCameraOffEndsTheSessionSilently)
{
    Ui::TMainForm* ui = form->Form();
    RastBGSManager->SetSamplingIntervalMsec(150);
    ui->ckbxProcessImediatelly->setChecked(false);
    ui->sbBGS->click();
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
    RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian); // leaves an empty background
    QTemporaryDir dir;
    dialogs.FileBrowserAnswer = dir.filePath("never");
    form->Dialog_Save_BitmapClick();
    EXPECT_TRUE(dialogs.FileBrowserSaveMode);
    EXPECT_EQ(dialogs.FileBrowserTitle, "Export Bitmap File.");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_FALSE(dialogs.Toasted("File saved"));
}

TEST_F(Session, FileSessionBuildsEveryFiveAndAtTheLastFile)
{
    const QString data = SharedDataDir();
    if (data.isEmpty())
        GTEST_SKIP() << "../shared/data is absent";
    QStringList names;
    for (int i = 1; i <= 7; ++i)
        names << QStringLiteral("%1/highway/%2.png").arg(data).arg(i);
    dialogs.FileBrowserAnswer = names.join(';') + ';';
    std::vector<int> buildsAt;
    RastBGSManager->SetOnRunningProgress([&](const QString& c, uint8_t, uint32_t*) {
        if (c.isEmpty())
            buildsAt.push_back(RastBGSManager->ProcessFrameCount());
    });
    form->Dialog_Load_BitmapClick();
    RastBGSManager->SetOnRunningProgress({});
    EXPECT_EQ(dialogs.FileBrowserTitle, "Import Image File.");
    EXPECT_FALSE(VaxoCameraManager->CameraActive());
    EXPECT_EQ(RastBGSManager->SamplingFrameCount(), 7);
    EXPECT_EQ(buildsAt, (std::vector<int>{5, 7}));
    EXPECT_TRUE(dialogs.Toasted("BGS start. \"Frames: 7\""));
    const QRegularExpression done(R"(^BGS completed\. "Frames: 7", "ElpaedTime: \d+\.\d sec"$)");
    EXPECT_TRUE(std::any_of(dialogs.Toasts.begin(), dialogs.Toasts.end(),
                            [&](const QString& t) { return done.match(t).hasMatch(); }))
        << qPrintable(dialogs.Toasts.join(" | "));
    EXPECT_EQ(form->LastImportFile(), names[0]);
    EXPECT_EQ(DifferingBytes(*form->ActBitmap(), *RastBGSManager->BackGroundImage()), 0);

    // The background saves as a bitmap file whatever extension was typed.
    QTemporaryDir dir;
    dialogs.FileBrowserAnswer = dir.filePath("plate.png");
    form->Dialog_Save_BitmapClick();
    const QString saved = dir.filePath("plate.bmp");
    ASSERT_TRUE(QFileInfo::exists(saved));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("plate.png")));
    EXPECT_TRUE(dialogs.Toasted(QStringLiteral("File saved \"%1\"").arg(saved)));
    TBitmap back;
    back.LoadFromFile(saved);
    EXPECT_EQ(DifferingBytes(back, *RastBGSManager->BackGroundImage()), 0);
}

TEST_F(Session, OneFileIsShownWithoutABuild)
{
    const QString data = SharedDataDir();
    if (data.isEmpty())
        GTEST_SKIP() << "../shared/data is absent";
    dialogs.FileBrowserAnswer = data + "/highway/3.png";
    int builds = 0;
    RastBGSManager->SetOnRunningProgress([&](const QString& c, uint8_t, uint32_t*) { builds += c.isEmpty(); });
    form->Dialog_Load_BitmapClick();
    RastBGSManager->SetOnRunningProgress({});
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(RastBGSManager->SamplingFrameCount(), 1);
    EXPECT_EQ(form->ActBitmap()->Width(), 320);
}
