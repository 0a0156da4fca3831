/*
 * Holds what every camera backend shares: choosing a capture setting from a quality, the latest
 * frame and the frame handler under one mutex, and a microsecond clock started at construction.
 * Backends call PublishFrame on their capture thread and ClearFrame when capture stops; readers on
 * any thread copy the frame out through SampleBufferToBitmap. CreateCameraComponent picks the
 * backend from the PELUNDO_CAMERA variable, with a registered network-camera factory as one
 * option.
 */
#include "CameraComponent.h"

#include "Bitmap.h"
#include "QtCamera.h"
#include "SyntheticCamera.h"

#include <QtGlobal>
#include <algorithm>
#include <chrono>

namespace {

int64_t SteadyMicroSec()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t AreaOf(const TVideoCaptureSetting& a) { return int64_t(a.Width) * a.Height; }

} // namespace

TCameraComponent::TCameraComponent(QObject* aOwner) : QObject(aOwner), FEpoch(SteadyMicroSec()) {}

TCameraComponent::~TCameraComponent() = default;

void TCameraComponent::SetQuality(TVideoCaptureQuality aQuality)
{
    FQuality = aQuality;
    if (aQuality == TVideoCaptureQuality::CaptureSettings)
        return;
    TVideoCaptureSettingArray settings = GetDefaultCanvasCaptureSettings();
    if (settings.empty())
        return;
    // Stable: among equal sizes the device's first (usually fastest) entry stays first.
    std::stable_sort(settings.begin(), settings.end(),
                     [](const auto& a, const auto& b) { return AreaOf(a) < AreaOf(b); });
    // Ascending area puts the smallest at index 0, which Low and any other quality keep; Medium
    // takes the middle, index 2 of 5, or the larger middle one, index 2 of 4.
    size_t pick = 0;
    switch (aQuality) {
    case TVideoCaptureQuality::PhotoQuality:
    case TVideoCaptureQuality::HighQuality:
        pick = settings.size() - 1;
        break;
    case TVideoCaptureQuality::MediumQuality:
        pick = settings.size() / 2;
        break;
    default:
        break;
    }
    ApplyCaptureSetting(settings[pick]);
}

void TCameraComponent::SetCaptureSetting(const TVideoCaptureSetting& aSetting)
{
    FQuality = TVideoCaptureQuality::CaptureSettings;
    ApplyCaptureSetting(aSetting);
}

void TCameraComponent::SetOnSampleBufferReady(const TSampleBufferReadyEvent& aHandler)
{
    std::lock_guard lock(FMutex);
    FOnSampleBufferReady = aHandler;
}

bool TCameraComponent::SampleBufferToBitmap(TBitmap* aBmp, bool aResize) const
{
    if (!aBmp)
        return false;
    // Read under the lock rather than through a shared copy: the frame's storage is
    // then freed only under the lock too, so no thread can free what another reads.
    std::lock_guard lock(FMutex);
    if (FFrame.isNull())
        return false;
    // With aResize the frame keeps its own size; otherwise the bitmap's current size is the
    // target, and an empty bitmap gives no size to scale to.
    if (aResize) {
        aBmp->AssignFromQImage(FFrame);
        return true;
    }
    if (aBmp->IsEmpty())
        return false;
    // IgnoreAspectRatio stretches the frame to fill the bitmap exactly.
    aBmp->AssignFromQImage(
        FFrame.scaled(aBmp->Width(), aBmp->Height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return true;
}

void TCameraComponent::PublishFrame(const QImage& aFrame)
{
    TSampleBufferReadyEvent handler;
    {
        std::lock_guard lock(FMutex);
        FFrame = aFrame;
        // The handler is copied under the lock, so it can be replaced or unhooked while this copy
        // runs.
        handler = FOnSampleBufferReady;
    }
    // Outside the lock: the handler may wait for the owner's thread, which may be
    // unhooking the event at that moment.
    if (handler)
        handler(this, ElapsedMicroSec());
}

void TCameraComponent::ClearFrame()
{
    std::lock_guard lock(FMutex);
    FFrame = QImage();
}

int64_t TCameraComponent::ElapsedMicroSec() const { return SteadyMicroSec() - FEpoch; }

namespace {

std::mutex gFactoryLock;
TNetworkCameraFactory gNetworkCameraFactory;

} // namespace

void SetNetworkCameraFactory(TNetworkCameraFactory aFactory)
{
    std::lock_guard lock(gFactoryLock);
    gNetworkCameraFactory = std::move(aFactory);
}

std::unique_ptr<TCameraComponent> CreateNetworkCamera(const QString& aAddress)
{
    std::lock_guard lock(gFactoryLock);
    return gNetworkCameraFactory ? gNetworkCameraFactory(aAddress) : nullptr;
}

std::unique_ptr<TCameraComponent> CreateCameraComponent()
{
    // The word is matched case-insensitively; an address with no registered factory, or whose
    // factory gives null, falls back to the device camera.
    const QString chosen = qEnvironmentVariable("PELUNDO_CAMERA");
    if (chosen.compare(QLatin1String("synthetic"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TSyntheticCamera>();
    if (chosen.contains(QLatin1String("://")))
        if (auto camera = CreateNetworkCamera(chosen))
            return camera;
    return std::make_unique<TQtCamera>();
}
