/*
 * Checks the synthetic camera. Its still scenes differ between the two sides and only get brighter
 * with the torch. Its moving parts hide any one pixel for at most a third of the time, so the
 * median of a sampled session gives the still scene back. A running instance delivers frames from
 * its own thread at the chosen setting and side. An environment variable makes the component
 * factory return it.
 */
#include "Bitmap.h"
#include "CameraTestSupport.h"
#include "MscUtility.h"
#include "QtCamera.h"
#include "SyntheticCamera.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Frame times are in microseconds, so frame f at 20 fps is at f * 50 000.
constexpr int64_t kSecond = 1000000;

// Samples every second pixel in each direction, a quarter of the image, and counts distinct full
// ARGB values; a flat fill would give one.
int DistinctColours(const QImage& aImage)
{
    QSet<QRgb> colours;
    for (int y = 0; y < aImage.height(); y += 2)
        for (int x = 0; x < aImage.width(); x += 2)
            colours.insert(aImage.pixel(x, y));
    return int(colours.size());
}

TEST(SyntheticCamera, ScenesArePicturesThatDifferBySideAndTorch)
{
    const QImage front = TSyntheticCamera::StillScene(TCameraKind::FrontCamera, 320, 240, false);
    const QImage back = TSyntheticCamera::StillScene(TCameraKind::BackCamera, 320, 240, false);
    const QImage lit = TSyntheticCamera::StillScene(TCameraKind::BackCamera, 320, 240, true);
    ASSERT_EQ(front.size(), QSize(320, 240));
    EXPECT_EQ(front.format(), QImage::Format_ARGB32);
    EXPECT_GT(DistinctColours(front), 50);
    EXPECT_GT(DistinctColours(back), 50);
    // Fewer than 20% equal pixels means the front and back scenes are different pictures, not
    // recolourings.
    EXPECT_LT(EqualPixelFraction(front, back), 0.2);
    // Default is the front camera.
    EXPECT_EQ(EqualPixelFraction(front, TSyntheticCamera::StillScene(TCameraKind::Default, 320, 240, false)), 1.0);

    // Each pixel must be opaque, and the torch must never darken any channel; overall the lit
    // image must be over 25% brighter, for example litSum > 1 250 when darkSum is 1 000.
    int64_t darkSum = 0, litSum = 0;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x) {
            const QRgb d = back.pixel(x, y), l = lit.pixel(x, y);
            ASSERT_EQ(qAlpha(d), 255);
            ASSERT_EQ(qAlpha(l), 255);
            ASSERT_GE(qRed(l), qRed(d));
            ASSERT_GE(qGreen(l), qGreen(d));
            ASSERT_GE(qBlue(l), qBlue(d));
            darkSum += qRed(d) + qGreen(d) + qBlue(d);
            litSum += qRed(l) + qGreen(l) + qBlue(l);
        }
    EXPECT_GT(litSum, darkSum * 5 / 4);
}

TEST(SyntheticCamera, NoPixelIsCoveredMoreThanAThirdOfTheTime)
{
    for (TCameraKind kind : {TCameraKind::FrontCamera, TCameraKind::BackCamera}) {
        const QImage still = TSyntheticCamera::StillScene(kind, 160, 120, false);
        std::vector<int> covered(160 * 120, 0);
        // Counts, per pixel, the frames whose RGB differs from the still scene; frames / 3 = 80 is
        // the most any pixel may have.
        const int frames = 240; // 12 s at 20 frames per second
        int moving = 0;
        for (int f = 0; f < frames; ++f) {
            const QImage frame = TSyntheticCamera::Frame(kind, 160, 120, false, int64_t(f) * kSecond / 20);
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 160; ++x)
                    if ((frame.pixel(x, y) & 0xFFFFFF) != (still.pixel(x, y) & 0xFFFFFF)) {
                        ++covered[y * 160 + x];
                        ++moving;
                    }
        }
        // Without this check, a camera that never moves would pass the coverage bound trivially.
        EXPECT_GT(moving, 0) << "nothing moves";
        EXPECT_LE(*std::max_element(covered.begin(), covered.end()), frames / 3);
    }
}

// Sessions as the program samples them: the median gives back the still scene.
TEST(SyntheticCamera, MedianOfASessionIsTheStillScene)
{
    // A session is a sampling interval and a frame count.
    struct TSession {
        int IntervalMSec;
        int Frames;
    };
    for (const TSession s : {TSession{100, 10}, TSession{500, 10}, TSession{1000, 5}, TSession{1000, 25},
                             TSession{5000, 10}}) {
        for (bool lit : {false, true}) {
            std::vector<QImage> frames;
            // Samples start at i = 1 and are offset by 123 457 µs so that they do not fall on
            // whole seconds; for example, 100 ms x 10 samples at 223 457 through 1 123 457 µs.
            for (int i = 1; i <= s.Frames; ++i)
                frames.push_back(TSyntheticCamera::Frame(TCameraKind::Default, 320, 240, lit,
                                                         int64_t(i) * s.IntervalMSec * 1000 + 123457));
            const QImage still = TSyntheticCamera::StillScene(TCameraKind::Default, 320, 240, lit);
            // The streamed message names the failing session, for example "1000 ms x 5 lit".
            EXPECT_GE(EqualPixelFraction(MedianImage(frames), still), 0.99)
                << s.IntervalMSec << " ms x " << s.Frames << (lit ? " lit" : "");
        }
    }
}

// Frames of the running camera: a capture thread, the chosen size, the chosen side.
TEST(SyntheticCamera, RunningCameraDeliversFramesOnItsOwnThread)
{
    TSyntheticCamera camera;
    EXPECT_EQ(camera.GetDefaultCanvasCaptureSettings(), TSyntheticCamera::Settings());
    // The third offered setting is 1280x720 at 30 fps; the test later switches to it while the
    // camera is running.
    ASSERT_EQ(TSyntheticCamera::Settings().size(), 3u);
    EXPECT_EQ(TSyntheticCamera::Settings()[2], (TVideoCaptureSetting{1280, 720, 30.0}));
    EXPECT_TRUE(camera.HasTorch());

    std::mutex mutex;
    int frames = 0;
    bool onUiThread = false;
    QSize lastSize;
    // The handler runs on the capture thread, so the counters are guarded by the mutex; onUiThread
    // stays true once any frame has arrived on the UI thread.
    camera.SetOnSampleBufferReady([&](TCameraComponent* aSender, int64_t) {
        TBitmap bmp;
        const bool copied = aSender->SampleBufferToBitmap(&bmp, true);
        std::lock_guard lock(mutex);
        ++frames;
        onUiThread = onUiThread || QThread::currentThread() == QCoreApplication::instance()->thread();
        // A failed copy leaves lastSize at the last size that was copied.
        if (copied)
            lastSize = QSize(bmp.Width(), bmp.Height());
    });
    auto count = [&] {
        std::lock_guard lock(mutex);
        return frames;
    };

    // The setting and the side are chosen before starting, so the first frames are already 320x240
    // back-camera frames.
    camera.SetCaptureSetting(TSyntheticCamera::Settings()[0]);
    camera.SetKind(TCameraKind::BackCamera);
    camera.SetActive(true);
    ASSERT_TRUE(WaitUntil([&] { return camera.Active() && count() >= 3; }));
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(onUiThread);
        EXPECT_EQ(lastSize, QSize(320, 240));
    }
    TBitmap bmp;
    ASSERT_TRUE(camera.SampleBufferToBitmap(&bmp, true));
    EXPECT_EQ(bmp.PixelFormat(), TPixelFormat::BGRA);
    // The threshold is 0.8 rather than 1.0 because moving parts cover some pixels; the bound below
    // 0.3 against the front scene confirms the side.
    EXPECT_GE(EqualPixelFraction(bmp.AsQImage(), camera.StillScene()), 0.8);
    EXPECT_LT(EqualPixelFraction(bmp.AsQImage(), TSyntheticCamera::StillScene(TCameraKind::FrontCamera, 320, 240, false)),
              0.3);

    // Without resizing, the frame is scaled into the bitmap's own size.
    TBitmap small(80, 60);
    ASSERT_TRUE(camera.SampleBufferToBitmap(&small, false));
    EXPECT_EQ(small.Width(), 80);
    // An empty bitmap without resizing has no size to scale into, so the copy fails; a null target
    // fails as well.
    TBitmap empty;
    EXPECT_FALSE(camera.SampleBufferToBitmap(&empty, false));
    EXPECT_FALSE(camera.SampleBufferToBitmap(nullptr, true));

    camera.SetCaptureSetting(TSyntheticCamera::Settings()[2]);
    // The setting changes while the camera is running; the test waits until delivered frames
    // follow it.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mutex);
        return lastSize == QSize(1280, 720);
    }));

    camera.SetActive(false);
    EXPECT_FALSE(camera.Active()); // stopping takes effect at once
    // The capture thread has ended: no frame arrives any more.
    const int stopped = count();
    WaitMSec(150);
    // One extra frame is allowed, for one that was already inside the handler when the camera
    // stopped.
    EXPECT_LE(count(), stopped + 1);
}

TEST(SyntheticCamera, TorchAndQualityChangeWhatTheCameraShows)
{
    TSyntheticCamera camera;
    // The quality presets map to widths 320, 640 and 1280; setting an offered capture setting
    // directly reports the CaptureSettings quality.
    camera.SetQuality(TVideoCaptureQuality::LowQuality);
    EXPECT_EQ(camera.CaptureSetting().Width, 320);
    camera.SetQuality(TVideoCaptureQuality::MediumQuality);
    EXPECT_EQ(camera.CaptureSetting().Width, 640);
    camera.SetQuality(TVideoCaptureQuality::PhotoQuality);
    EXPECT_EQ(camera.CaptureSetting().Width, 1280);
    EXPECT_EQ(camera.Quality(), TVideoCaptureQuality::PhotoQuality);
    camera.SetCaptureSetting({640, 480, 30.0});
    EXPECT_EQ(camera.Quality(), TVideoCaptureQuality::CaptureSettings);
    camera.SetCaptureSetting({999, 999, 30.0}); // not offered: ignored
    EXPECT_EQ(camera.CaptureSetting().Width, 640);

    // The torch is set before starting, so the frame is compared with the lit Default scene at
    // 640x480, the last setting accepted.
    camera.SetTorchMode(TTorchMode::ModeOn);
    camera.SetActive(true);
    TBitmap bmp;
    ASSERT_TRUE(WaitUntil([&] { return camera.SampleBufferToBitmap(&bmp, true); }));
    EXPECT_GE(EqualPixelFraction(bmp.AsQImage(),
                                 TSyntheticCamera::StillScene(TCameraKind::Default, 640, 480, true)),
              0.8);
    // In automatic mode the torch lights only for the back camera.
    EXPECT_TRUE(TSyntheticCamera::TorchLit(TCameraKind::BackCamera, TTorchMode::ModeAuto));
    EXPECT_FALSE(TSyntheticCamera::TorchLit(TCameraKind::FrontCamera, TTorchMode::ModeAuto));
    // Destroyed while running: the capture thread is joined.
}

TEST(CameraComponent, EnvironmentChoosesTheSyntheticCamera)
{
    // The old value is put back at the end only if one was set.
    const QByteArray saved = qgetenv("PELUNDO_CAMERA");
    qputenv("PELUNDO_CAMERA", "synthetic");
    EXPECT_NE(dynamic_cast<TSyntheticCamera*>(CreateCameraComponent().get()), nullptr);
    qunsetenv("PELUNDO_CAMERA");
    // Without the variable, the factory returns the Qt camera.
    EXPECT_NE(dynamic_cast<TQtCamera*>(CreateCameraComponent().get()), nullptr);
    if (!saved.isNull())
        qputenv("PELUNDO_CAMERA", saved);
}

} // namespace
