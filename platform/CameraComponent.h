#pragma once
// The camera component: switches a capture device on and off, offers its capture
// settings, side, quality and torch, and raises a frame event on a capture thread.
// Backends: TQtCamera (real devices) and TSyntheticCamera (a painted scene).
#include <QImage>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TBitmap;

enum class TCameraKind : uint8_t { Default, FrontCamera, BackCamera };
enum class TVideoCaptureQuality : uint8_t { PhotoQuality, HighQuality, MediumQuality, LowQuality, CaptureSettings };
enum class TTorchMode : uint8_t { ModeOff, ModeOn, ModeAuto };

struct TVideoCaptureSetting {
    int32_t Width = 0;
    int32_t Height = 0;
    double FrameRate = 0.0; // frames per second
    bool operator==(const TVideoCaptureSetting&) const = default;
};
using TVideoCaptureSettingArray = std::vector<TVideoCaptureSetting>;

class TCameraComponent;
// aTime: microseconds since the component was made.
using TSampleBufferReadyEvent = std::function<void(TCameraComponent* Sender, int64_t aTime)>;

class TCameraComponent : public QObject {
public:
    explicit TCameraComponent(QObject* aOwner = nullptr);
    ~TCameraComponent() override;

    // The state the device has reached; safe to read on any thread. Writing asks for a
    // state, which may take effect later. All writers run on the owner's thread.
    virtual bool Active() const = 0;
    virtual void SetActive(bool aValue) = 0;

    virtual TCameraKind Kind() const = 0;
    virtual void SetKind(TCameraKind aKind) = 0;

    // A quality other than CaptureSettings picks a setting from the device's list:
    // Photo and High the largest, Medium the middle one, Low the smallest.
    TVideoCaptureQuality Quality() const { return FQuality; }
    void SetQuality(TVideoCaptureQuality aQuality);

    virtual bool HasTorch() const = 0;
    virtual TTorchMode TorchMode() const = 0;
    virtual void SetTorchMode(TTorchMode aMode) = 0;

    virtual TVideoCaptureSettingArray GetDefaultCanvasCaptureSettings() const = 0;
    virtual TVideoCaptureSetting CaptureSetting() const = 0;
    // Also sets Quality to CaptureSettings.
    void SetCaptureSetting(const TVideoCaptureSetting& aSetting);

    // Raised on the capture thread after each new frame; empty means unhooked.
    void SetOnSampleBufferReady(const TSampleBufferReadyEvent& aHandler);
    // Copies the ready frame into aBmp as 32-bit BGRA: at the frame's size when aResize,
    // otherwise scaled to aBmp's size. False when no frame is ready or aBmp is unusable.
    // Safe on any thread.
    bool SampleBufferToBitmap(TBitmap* aBmp, bool aResize) const;

protected:
    virtual void ApplyCaptureSetting(const TVideoCaptureSetting& aSetting) = 0;
    // Capture thread: makes aFrame the ready frame, then raises the frame event.
    void PublishFrame(const QImage& aFrame);
    // No frame is ready until the next one arrives (after a stop or a restart).
    void ClearFrame();
    int64_t ElapsedMicroSec() const;

private:
    mutable std::mutex FMutex; // guards FFrame and FOnSampleBufferReady
    QImage FFrame;
    TSampleBufferReadyEvent FOnSampleBufferReady;
    TVideoCaptureQuality FQuality = TVideoCaptureQuality::CaptureSettings;
    int64_t FEpoch = 0;
};

// The synthetic camera when the environment has PELUNDO_CAMERA=synthetic; a network camera
// when it holds a stream address (PELUNDO_CAMERA=rtsp://...) and a library registered one;
// else the device camera.
std::unique_ptr<TCameraComponent> CreateCameraComponent();

// Makes a network camera for an address; registered by the live library (which the platform
// does not link), called by CreateCameraComponent.
using TNetworkCameraFactory = std::function<std::unique_ptr<TCameraComponent>(const QString& aAddress)>;
void SetNetworkCameraFactory(TNetworkCameraFactory aFactory);
// A network camera for aAddress, or null when no factory is registered.
std::unique_ptr<TCameraComponent> CreateNetworkCamera(const QString& aAddress);
