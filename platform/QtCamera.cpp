/*
 * Drives one Qt camera device through a capture session whose video sink hands each frame to
 * TakeFrame, which keeps only the newest frame under FPendingMutex. A thread started by the
 * constructor waits on FPendingCv, converts that frame to a 32-bit image and publishes it.
 * OpenDevice is the one place that builds or drops the QCamera, and the constructor, SetActive and
 * SetKind all go through it. FActive is shared by Qt's callbacks, the public calls and the capture
 * thread, which discards frames while it reads false. The destructor must cut off the sink and the
 * camera before it stops and joins the thread.
 */
#include "QtCamera.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>
#include <cmath>

namespace {

TVideoCaptureSetting SettingOf(const QCameraFormat& aFormat)
{
    // The largest frame rate of the format stands for the whole format, so a format with a range
    // of rates appears once, at its top rate.
    return {aFormat.resolution().width(), aFormat.resolution().height(), double(aFormat.maxFrameRate())};
}

bool SameSetting(const TVideoCaptureSetting& a, const TVideoCaptureSetting& b)
{
    // Rates match within a thousandth, so 30.0 and 30.0004 are one setting, while 29.97 and 30
    // stay two.
    return a.Width == b.Width && a.Height == b.Height && std::abs(a.FrameRate - b.FrameRate) < 1e-3;
}

QCamera::TorchMode QtTorchMode(TTorchMode aMode)
{
    switch (aMode) {
    case TTorchMode::ModeOn:
        return QCamera::TorchOn;
    case TTorchMode::ModeAuto:
        return QCamera::TorchAuto;
    default:
        return QCamera::TorchOff;
    }
}

} // namespace

TQtCamera::TQtCamera(QObject* aOwner)
    : TCameraComponent(aOwner), FSession(std::make_unique<QMediaCaptureSession>()),
      FSink(std::make_unique<QVideoSink>())
{
    FSession->setVideoSink(FSink.get());
    // Direct: runs on whichever thread the backend delivers on, and only parks the frame.
    QObject::connect(FSink.get(), &QVideoSink::videoFrameChanged, FSink.get(),
                     [this](const QVideoFrame& aFrame) { TakeFrame(aFrame); }, Qt::DirectConnection);
    OpenDevice(DeviceFor(FKind));
    // The capture thread starts last, after every member it reads (the pending frame, the mutex,
    // the condition variable, FActive) has been constructed.
    FCaptureThread = std::thread([this] { CaptureLoop(); });
}

TQtCamera::~TQtCamera()
{
    // Cleared first so that a frame already parked is dropped by CaptureLoop rather than published
    // while the object is torn down.
    FActive = false;
    // With the sink disconnected, TakeFrame can no longer run, so nothing refills FPending after
    // the quit flag is set.
    QObject::disconnect(FSink.get(), nullptr, nullptr, nullptr);
    FSession->setCamera(nullptr);
    FCamera.reset();
    {
        std::lock_guard lock(FPendingMutex);
        // Set under the mutex so that the wait predicate cannot miss it between its check and its
        // sleep.
        FQuit = true;
    }
    FPendingCv.notify_all();
    FCaptureThread.join();
    // The sink is detached only after the join, once the loop can no longer be working on a frame
    // from it.
    FSession->setVideoSink(nullptr);
}

QCameraDevice TQtCamera::DeviceFor(TCameraKind aKind)
{
    // The Default kind asks for no position and goes straight to the default input. A front or
    // back request with no matching device falls back to it too, and that default can be a null
    // device when no camera exists.
    const QCameraDevice::Position wanted = aKind == TCameraKind::FrontCamera  ? QCameraDevice::FrontFace
                                           : aKind == TCameraKind::BackCamera ? QCameraDevice::BackFace
                                                                              : QCameraDevice::UnspecifiedPosition;
    if (wanted != QCameraDevice::UnspecifiedPosition) {
        for (const QCameraDevice& device : QMediaDevices::videoInputs())
            if (device.position() == wanted)
                return device;
    }
    // A desktop webcam has no position: it serves as every side.
    return QMediaDevices::defaultVideoInput();
}

void TQtCamera::OpenDevice(const QCameraDevice& aDevice)
{
    // The old camera is detached before it is destroyed, and FActive is cleared because the
    // camera's activeChanged connection goes with it.
    FActive = false;
    FSession->setCamera(nullptr);
    FCamera.reset();
    FDevice = aDevice;
    // With no device, FCamera stays null; SetActive(true) tries again later.
    if (aDevice.isNull())
        return;
    FCamera = std::make_unique<QCamera>(aDevice);
    QObject::connect(FCamera.get(), &QCamera::activeChanged, FCamera.get(), [this](bool aOn) { FActive = aOn; });
    QObject::connect(FCamera.get(), &QCamera::errorOccurred, FCamera.get(),
                     [this](QCamera::Error, const QString&) { FActive = FCamera->isActive(); });
    FSession->setCamera(FCamera.get());
    // A setting chosen on the previous device is kept only if this device offers the same size and
    // rate. Otherwise it is cleared, and CaptureSetting then reports the camera's own format.
    bool offered = false;
    for (const TVideoCaptureSetting& s : GetDefaultCanvasCaptureSettings())
        offered = offered || SameSetting(s, FSetting);
    if (offered)
        ApplyCaptureSetting(FSetting);
    else
        FSetting = {};
    ApplyTorch();
}

void TQtCamera::SetActive(bool aValue)
{
    if (!aValue) {
        FActive = false;
        if (FCamera)
            FCamera->stop();
        ClearFrame();
        return;
    }
    if (!FCamera) // a device plugged in since
        OpenDevice(DeviceFor(FKind));
    if (!FCamera)
        return;
    ClearFrame();
    FCamera->start();
    // FActive takes the camera's state at once; the activeChanged connection updates it if that
    // state changes later.
    FActive = FCamera->isActive();
}

void TQtCamera::SetKind(TCameraKind aKind)
{
    FKind = aKind;
    const QCameraDevice device = DeviceFor(aKind);
    // When both kinds resolve to the same device, such as one desktop webcam, the open camera and
    // its running state are kept.
    if (device == FDevice)
        return;
    // Read before OpenDevice clears it, so that a running camera is restarted on the new device.
    const bool wasActive = FActive;
    OpenDevice(device);
    if (wasActive)
        SetActive(true);
}

// Only TorchOn is checked, so a camera that offers just TorchAuto reports no torch.
bool TQtCamera::HasTorch() const { return FCamera && FCamera->isTorchModeSupported(QCamera::TorchOn); }

void TQtCamera::SetTorchMode(TTorchMode aMode)
{
    FTorch = aMode;
    ApplyTorch();
}

void TQtCamera::ApplyTorch()
{
    // A mode the camera does not support is never sent, which leaves its current torch mode in
    // place.
    if (FCamera && FCamera->isTorchModeSupported(QtTorchMode(FTorch)))
        FCamera->setTorchMode(QtTorchMode(FTorch));
}

TVideoCaptureSettingArray TQtCamera::GetDefaultCanvasCaptureSettings() const
{
    TVideoCaptureSettingArray settings;
    // One row per size and rate; the same size in several pixel formats is one setting.
    for (const QCameraFormat& format : FDevice.videoFormats()) {
        const TVideoCaptureSetting s = SettingOf(format);
        bool known = false;
        for (const TVideoCaptureSetting& k : settings)
            known = known || SameSetting(k, s);
        // Sizes of zero or less are dropped, and the first format with a given size and rate fixes
        // that row's place in the list.
        if (!known && s.Width > 0 && s.Height > 0)
            settings.push_back(s);
    }
    return settings;
}

TVideoCaptureSetting TQtCamera::CaptureSetting() const
{
    // A positive width means a setting was applied and is valid for this device. Otherwise the
    // camera's active format is reported, or an empty setting when there is no camera.
    if (FSetting.Width > 0)
        return FSetting;
    if (FCamera && !FCamera->cameraFormat().isNull())
        return SettingOf(FCamera->cameraFormat());
    return {};
}

void TQtCamera::ApplyCaptureSetting(const TVideoCaptureSetting& aSetting)
{
    for (const QCameraFormat& format : FDevice.videoFormats()) {
        // The first device format with this size and rate is applied; a setting the device does
        // not offer changes nothing.
        if (SameSetting(SettingOf(format), aSetting)) {
            FSetting = aSetting;
            if (FCamera)
                FCamera->setCameraFormat(format);
            return;
        }
    }
}

void TQtCamera::TakeFrame(const QVideoFrame& aFrame)
{
    {
        std::lock_guard lock(FPendingMutex);
        // Each frame overwrites the one before it, so at most one frame waits.
        FPending = aFrame;
    }
    FPendingCv.notify_one();
}

void TQtCamera::CaptureLoop()
{
    for (;;) {
        QVideoFrame frame;
        {
            std::unique_lock lock(FPendingMutex);
            // Wakes for quit or for a parked frame; quit is tested first, so frames still pending
            // at shutdown are dropped.
            FPendingCv.wait(lock, [this] { return FQuit || FPending.isValid(); });
            if (FQuit)
                return;
            frame = FPending;
            FPending = QVideoFrame(); // a slow handler skips frames instead of queueing them
        }
        if (!FActive)
            continue;
        // Conversion and publishing run outside the lock, so TakeFrame on Qt's thread only ever
        // waits for the brief swap.
        const QImage image = frame.toImage();
        if (!image.isNull())
            PublishFrame(image.convertToFormat(QImage::Format_ARGB32));
    }
}
