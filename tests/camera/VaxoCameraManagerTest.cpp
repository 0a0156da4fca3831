/*
 * Drives the shared VaxoCameraManager with either a fake camera, whose activation a test can hook
 * or refuse, or the synthetic camera. Initial receives the component together with a recorder that
 * logs every bitmap delivery. A TDialogRecorder captures toasts and list dialogs and answers them
 * from a script. The tests cover the default resolution, side switching, toasts that report the
 * state actually reached, delivery on the UI thread, the resolution, quality and torch dialogs,
 * frames dropped during or across a switch, and a component destroyed under the manager. The
 * manager outlives each test, so TearDown finalizes it before the components it points at are
 * freed.
 */
#include "CameraTestSupport.h"
#include "MscUtility.h"
#include "QtCamera.h"
#include "SyntheticCamera.h"
#include "VaxoCameraManage.h"

#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

namespace {

// Records one call of the bitmap callback; Corner is pixel (0,0), or 0 for an empty bitmap, and
// tells which pushed colour arrived.
struct TDelivery {
    QObject* Sender;
    QString Name;
    QSize Size;
    bool OnUiThread;
    QRgb Corner;
};

class VaxoCameraManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(VaxoCameraManager, nullptr); }
    // Finalize must come before the resets because the manager still holds the component. The
    // callback is cleared because Recorder captures this, which dies with the fixture.
    void TearDown() override
    {
        M.Finalize();
        WaitMSec(30); // let frames queued before the switch drain
        M.SetOnGetBitmap({});
        Synthetic.reset();
        Fake.reset();
    }

    TGetTBitmap Recorder()
    {
        // The callback records only; the size and corner are read while the bitmap is handed over.
        return [this](QObject* aSender, const QString& aName, TBitmap* aBmp) {
            Deliveries.push_back({aSender, aName, QSize(aBmp->Width(), aBmp->Height()),
                                  QThread::currentThread() == QCoreApplication::instance()->thread(),
                                  aBmp->IsEmpty() ? 0 : aBmp->AsQImage().pixel(0, 0)});
        };
    }
    // Each call makes a new fake with the given settings and hands it to the manager.
    TFakeCamera& StartFake(const TVideoCaptureSettingArray& aSettings)
    {
        Fake = std::make_unique<TFakeCamera>();
        Fake->Settings = aSettings;
        M.Initial(Fake.get(), Recorder());
        return *Fake;
    }
    TSyntheticCamera& StartSynthetic()
    {
        Synthetic = std::make_unique<TSyntheticCamera>();
        M.Initial(Synthetic.get(), Recorder());
        return *Synthetic;
    }
    // Only the most recent delivery counts, so frames at an older size do not satisfy the wait.
    bool WaitForDelivery(QSize aSize)
    {
        return WaitUntil([&] { return !Deliveries.empty() && Deliveries.back().Size == aSize; });
    }

    // This is a reference to the global manager, so its state carries over between tests unless a
    // test resets it.
    TVaxoCameraManager& M = *VaxoCameraManager;
    TDialogRecorder Dialogs;
    std::vector<TDelivery> Deliveries;
    std::unique_ptr<TSyntheticCamera> Synthetic;
    std::unique_ptr<TFakeCamera> Fake;
};

TEST_F(VaxoCameraManagerTest, InitialPicksTheFirstWidthNearest480AndSwitchesOn)
{
    struct TCase {
        TVideoCaptureSettingArray Settings;
        int32_t Expected;
    };
    // Worked cases for the width nearest 480: in {320, 640, 1280} both 320 and 640 are 160 away,
    // and the first, index 0, wins; in {1280, 640, 320} the first of the tied pair is 640, index
    // 1; a single setting gives 0; none gives -1.
    const std::vector<TCase> cases = {
        {{{320, 240, 30}, {640, 480, 30}, {1280, 720, 30}}, 0},
        {{{1280, 720, 30}, {640, 480, 30}, {320, 240, 30}}, 1},
        {{{1920, 1080, 25}}, 0},
        {{}, -1},
    };
    for (const TCase& c : cases) {
        // The trace labels each failure with the number of settings.
        SCOPED_TRACE(c.Settings.size());
        Dialogs.Toasts.clear();
        TFakeCamera& camera = StartFake(c.Settings);
        EXPECT_EQ(M.DefaultCameraResolutionIndex(), c.Expected);
        if (c.Expected < 0) {
            // No capture setting: the camera is left off, silently.
            EXPECT_FALSE(M.CameraActive());
            EXPECT_TRUE(Dialogs.Toasts.isEmpty());
            EXPECT_EQ(M.CameraImageWidth(), 0);
        } else {
            EXPECT_EQ(camera.CaptureSetting(), c.Settings[c.Expected]);
            EXPECT_EQ(M.CameraImageWidth(), c.Settings[c.Expected].Width);
            EXPECT_EQ(M.CameraImageHeight(), c.Settings[c.Expected].Height);
            EXPECT_TRUE(M.CameraActive());
            EXPECT_EQ(Dialogs.Toasts, QStringList{"Start Camera."});
        }
        M.Finalize();
        EXPECT_FALSE(camera.Active());
    }
}

// Default counts as neither side, so the first switch goes to the front and later switches
// alternate.
TEST_F(VaxoCameraManagerTest, SwitchSideGoesFrontBackFront)
{
    TFakeCamera& camera = StartFake({{640, 480, 30}});
    ASSERT_EQ(camera.Kind(), TCameraKind::Default);
    Dialogs.Toasts.clear();
    M.SwitchSide();
    EXPECT_EQ(camera.Kind(), TCameraKind::FrontCamera);
    M.SwitchSide();
    EXPECT_EQ(camera.Kind(), TCameraKind::BackCamera);
    M.SwitchSide();
    EXPECT_EQ(camera.Kind(), TCameraKind::FrontCamera);
    EXPECT_EQ(Dialogs.Toasts, (QStringList{"FrontCamera", "BackCamera", "FrontCamera"}));
}

// The toast reports the state reached, whatever was asked for.
TEST_F(VaxoCameraManagerTest, ToastReportsTheStateReached)
{
    struct TCase {
        const char* Name;
        bool StartOn;
        bool Reachable;
        bool Wanted;
        const char* Toast;
        bool Active;
    };
    // In the unreachable cases the fake ignores the switch, so the toast and CameraActive show the
    // old state instead of the wanted one.
    const TCase cases[] = {
        {"switch on", false, true, true, "Start Camera.", true},
        {"already on", true, true, true, "Start Camera.", true},
        {"never becomes active", false, false, true, "Stop Camera.", false},
        {"never stops", true, false, false, "Start Camera.", true},
        {"switch off", true, true, false, "Stop Camera.", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeCamera& camera = StartFake({{640, 480, 30}});
        // Initial has already switched the camera on, so the cases that start off switch it off
        // first.
        if (!c.StartOn)
            M.SetCameraActive(false);
        camera.Reachable = c.Reachable;
        Dialogs.Toasts.clear();
        M.SetCameraActive(c.Wanted);
        EXPECT_EQ(Dialogs.Toasts, QStringList{c.Toast});
        EXPECT_EQ(M.CameraActive(), c.Active);
        camera.Reachable = true;
    }
}

TEST_F(VaxoCameraManagerTest, FramesArriveOnTheUiThreadAtTheChosenSize)
{
    // The synthetic widths 320 and 640 tie at 160 from 480, so the first, 320x240, is the default.
    TSyntheticCamera& camera = StartSynthetic();
    ASSERT_TRUE(M.CameraActive());
    ASSERT_TRUE(WaitUntil([&] { return Deliveries.size() >= 5; }));
    for (const TDelivery& d : Deliveries) {
        EXPECT_TRUE(d.OnUiThread);
        // The sender is the manager itself, not the camera component.
        EXPECT_EQ(d.Sender, static_cast<QObject*>(&M));
        EXPECT_EQ(d.Name, "Camera Image");
        EXPECT_EQ(d.Size, QSize(320, 240));
    }
    ASSERT_NE(M.CameraBitmap(), nullptr);
    EXPECT_EQ(M.CameraBitmap()->PixelFormat(), TPixelFormat::BGRA);
    EXPECT_GE(EqualPixelFraction(M.CameraBitmap()->AsQImage(), camera.StillScene()), 0.8);

    Dialogs.Toasts.clear();
    M.Finalize();
    EXPECT_FALSE(camera.Active());
    EXPECT_EQ(Dialogs.Toasts, QStringList{"Stop Camera."});
    // Finalizing a camera that is already off adds no toast.
    M.Finalize(); // already off: nothing to say
    EXPECT_EQ(Dialogs.Toasts.size(), 1);
}

TEST_F(VaxoCameraManagerTest, ResolutionDialogAppliesTheChosenSettingAndResumes)
{
    StartSynthetic();
    Dialogs.Toasts.clear();
    // Answer 2 picks the third row, 1280x720; the stored index stays 0 because the dialog applies
    // the setting without storing it.
    Dialogs.Answers = {2};
    M.Select_CameraResolution();
    EXPECT_EQ(Dialogs.Captions, QStringList{"Select Camera Resolution."});
    EXPECT_EQ(Dialogs.Rows.back(), (QStringList{"320x240x30 fps", "640x480x30 fps", "1280x720x30 fps"}));
    EXPECT_EQ(Dialogs.Toasts, QStringList{"1280x720x30 fps"});
    EXPECT_TRUE(M.CameraActive());
    EXPECT_EQ(M.CameraImageWidth(), 1280);
    EXPECT_EQ(M.CameraResolutionIndex(), 0); // the dialog leaves the property alone
    EXPECT_TRUE(WaitForDelivery(QSize(1280, 720)));

    // Answer -1 cancels: the setting, the toast list and the active state all stay as they were.
    Dialogs.Answers = {-1};
    Dialogs.Toasts.clear();
    M.Select_CameraResolution();
    EXPECT_EQ(M.CameraImageWidth(), 1280);
    EXPECT_TRUE(Dialogs.Toasts.isEmpty());
    EXPECT_TRUE(M.CameraActive());

    M.SetCameraResolutionIndex(1);
    EXPECT_EQ(M.CameraResolutionIndex(), 1);
    EXPECT_EQ(M.CameraImageWidth(), 640);
    EXPECT_TRUE(M.CameraActive());
    M.SetCameraResolutionIndex(7); // outside the list: stored, nothing applied
    EXPECT_EQ(M.CameraResolutionIndex(), 7);
    EXPECT_EQ(M.CameraImageWidth(), 640);
    EXPECT_TRUE(WaitForDelivery(QSize(640, 480)));
    // The manager is shared, so the index goes back to 0 for later tests.
    M.SetCameraResolutionIndex(0);
}

TEST_F(VaxoCameraManagerTest, QualityAndTorchDialogs)
{
    TSyntheticCamera& camera = StartSynthetic();
    Dialogs.Toasts.clear();
    // Quality row 3 is LowQuality and torch row 1 is ModeOn, following the row orders checked
    // below.
    Dialogs.Answers = {3, 1};
    M.Select_CameraQuality();
    M.Select_CameraTorch();
    EXPECT_EQ(Dialogs.Captions, (QStringList{"Select Camera Quality.", "Select Camera Torch."}));
    EXPECT_EQ(Dialogs.Rows[0],
              (QStringList{"PhotoQuality", "HighQuality", "MediumQuality", "LowQuality", "CaptureSettings"}));
    EXPECT_EQ(Dialogs.Rows[1], (QStringList{"ModeOff", "ModeOn", "ModeAuto"}));
    EXPECT_EQ(Dialogs.Toasts, QStringList{"LowQuality"}); // the torch says nothing
    EXPECT_EQ(camera.Quality(), TVideoCaptureQuality::LowQuality);
    EXPECT_EQ(M.CameraImageWidth(), 320);
    EXPECT_EQ(camera.TorchMode(), TTorchMode::ModeOn);
    EXPECT_TRUE(M.CameraActive());
    // Frames now show the lit scene.
    ASSERT_TRUE(WaitUntil([&] {
        return M.CameraBitmap()->Width() == 320 &&
               EqualPixelFraction(M.CameraBitmap()->AsQImage(), camera.StillScene()) >= 0.8;
    }));

    // Cancelling both dialogs keeps the quality and torch that were chosen before.
    Dialogs.Answers = {-1, -1};
    M.Select_CameraQuality();
    M.Select_CameraTorch();
    EXPECT_EQ(camera.Quality(), TVideoCaptureQuality::LowQuality);
    EXPECT_EQ(camera.TorchMode(), TTorchMode::ModeOn);
}

TEST_F(VaxoCameraManagerTest, ACameraWithoutTorchIgnoresTheTorchChoice)
{
    // The fake has no torch at first, so ModeOn is ignored; once Torch is true, row 2, ModeAuto,
    // is applied.
    TFakeCamera& camera = StartFake({{640, 480, 30}});
    Dialogs.Answers = {1};
    M.Select_CameraTorch();
    EXPECT_EQ(camera.TorchMode(), TTorchMode::ModeOff);
    camera.Torch = true;
    Dialogs.Answers = {2};
    M.Select_CameraTorch();
    EXPECT_EQ(camera.TorchMode(), TTorchMode::ModeAuto);
}

// A frame raised while the camera is being switched never reaches the client; the
// next frame does.
TEST_F(VaxoCameraManagerTest, FrameArrivingDuringASwitchIsDropped)
{
    const QRgb stale = qRgb(255, 0, 0), fresh = qRgb(0, 0, 255);
    TFakeCamera& camera = StartFake({{64, 48, 30}});
    // The red frame is pushed from another thread inside SetActive, that is while the manager is
    // switching; the join makes the push finish before the switch returns.
    camera.OnSetActive = [&](bool) {
        std::thread capture([&] { camera.Push(Filled(64, 48, stale)); });
        capture.join();
    };
    M.SetCameraActive(false);
    M.SetCameraActive(true);
    camera.OnSetActive = nullptr;
    // The 30 ms wait gives anything queued by the switch time to arrive.
    WaitMSec(30);
    EXPECT_TRUE(Deliveries.empty());

    std::thread capture([&] { camera.Push(Filled(64, 48, fresh)); });
    // The join comes after the wait, because the capture thread may be waiting on the UI thread,
    // which proceeds only while WaitUntil polls.
    const bool delivered = WaitUntil([&] { return !Deliveries.empty(); });
    capture.join();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(Deliveries.size(), 1u);
    // Exactly one delivery arrives, and its RGB is the blue frame's.
    EXPECT_EQ(Deliveries.back().Corner & 0xFFFFFF, fresh & 0xFFFFFF);
}

// A capture thread already waiting for the UI thread when the camera is switched
// off must neither block the switch nor deliver its frame afterwards.
TEST_F(VaxoCameraManagerTest, FrameInFlightWhenSwitchingOffIsDroppedWithoutBlocking)
{
    TFakeCamera& camera = StartFake({{64, 48, 30}});
    std::thread capture([&] { camera.Push(Filled(64, 48, qRgb(0, 255, 0))); });
    // Spin until the frame is inside the event, then sleep so that the handler is blocked on the
    // UI thread; SetActive(false) must return and the join must finish without any delivery.
    while (!camera.Raising)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the handler now waits for us
    Dialogs.Toasts.clear();
    M.SetCameraActive(false);
    capture.join();
    WaitMSec(30);
    EXPECT_EQ(Dialogs.Toasts, QStringList{"Stop Camera."});
    EXPECT_TRUE(Deliveries.empty());
}

// The component is finalized and destroyed, so the calls that act on it do nothing and produce no
// toast or dialog.
TEST_F(VaxoCameraManagerTest, AComponentThatIsGoneMakesEveryOperationANoOp)
{
    StartFake({{640, 480, 30}});
    M.Finalize();
    Fake.reset();
    Dialogs.Toasts.clear();
    M.SetCameraActive(true);
    M.SwitchSide();
    M.SetCameraResolutionIndex(0);
    M.Select_CameraResolution();
    EXPECT_FALSE(M.CameraActive());
    EXPECT_EQ(M.CameraImageWidth(), 0);
    EXPECT_TRUE(Dialogs.Toasts.isEmpty());
    EXPECT_TRUE(Dialogs.Captions.isEmpty());
    // The quality and torch lists still open; only the quality choice is toasted.
    Dialogs.Answers = {0, 1};
    M.Select_CameraQuality();
    M.Select_CameraTorch();
    EXPECT_EQ(Dialogs.Captions.size(), 2);
    EXPECT_EQ(Dialogs.Toasts, QStringList{"PhotoQuality"});
}

// Without a device and without the synthetic camera, switching on fails cleanly.
TEST_F(VaxoCameraManagerTest, NoDeviceSwitchingOnReportsStop)
{
    // The test runs only without a video input, where the Qt camera offers no setting and the
    // default index is -1.
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "a camera device is present";
    TQtCamera camera;
    M.Initial(&camera, Recorder());
    EXPECT_EQ(M.DefaultCameraResolutionIndex(), -1);
    EXPECT_FALSE(M.CameraActive());
    Dialogs.Toasts.clear();
    const uint32_t start = GetTickCountMSec();
    M.SetCameraActive(true);
    // The switch-on time is written to the test report; no assertion is made on it.
    RecordProperty("SwitchOnMSec", int(GetTickCountMSec() - start));
    EXPECT_EQ(Dialogs.Toasts, QStringList{"Stop Camera."});
    EXPECT_FALSE(M.CameraActive());
    Dialogs.Answers = {2};
    // With no rows, answer 2 selects nothing.
    M.Select_CameraResolution(); // no rows, nothing applied
    EXPECT_EQ(Dialogs.Rows.back(), QStringList{});
    EXPECT_TRUE(Deliveries.empty());
}

} // namespace
