#pragma once
// A camera without a device: a painted still scene crossed by moving objects, for
// tests and for trying the program without a camera. Each object moves in its own
// horizontal band and covers any one pixel for well under a third of the time, so
// the median of a sampling session gives back the still scene. The front and the
// back camera show different scenes; the torch brightens the whole picture.
#include "CameraComponent.h"

#include <atomic>
#include <condition_variable>
#include <thread>

class TSyntheticCamera : public TCameraComponent {
public:
    explicit TSyntheticCamera(QObject* aOwner = nullptr);
    ~TSyntheticCamera() override;

    bool Active() const override;
    void SetActive(bool aValue) override;
    TCameraKind Kind() const override;
    void SetKind(TCameraKind aKind) override;
    bool HasTorch() const override { return true; }
    TTorchMode TorchMode() const override;
    void SetTorchMode(TTorchMode aMode) override;
    TVideoCaptureSettingArray GetDefaultCanvasCaptureSettings() const override;
    TVideoCaptureSetting CaptureSetting() const override;

    // 320x240, 640x480 and 1280x720, each at 30 frames per second.
    static TVideoCaptureSettingArray Settings();
    // What the frames show wherever no object is, for the current side, setting and torch.
    QImage StillScene() const;
    // The same for any side, size and torch state (QImage::Format_ARGB32, opaque).
    static QImage StillScene(TCameraKind aKind, int aWidth, int aHeight, bool aTorchLit);
    // The frame at aMicroSec after the camera was made.
    static QImage Frame(TCameraKind aKind, int aWidth, int aHeight, bool aTorchLit, int64_t aMicroSec);
    // ModeOn lights the torch; ModeAuto only in the dim back scene.
    static bool TorchLit(TCameraKind aKind, TTorchMode aMode);

protected:
    void ApplyCaptureSetting(const TVideoCaptureSetting& aSetting) override;

private:
    struct TConfig {
        TCameraKind Kind = TCameraKind::Default;
        TVideoCaptureSetting Setting;
        TTorchMode Torch = TTorchMode::ModeOff;
    };
    TConfig Config() const;
    void StopThread();
    void CaptureLoop();

    mutable std::mutex FConfigMutex; // guards FConfig and FStopRequested
    TConfig FConfig;
    bool FStopRequested = false;
    std::condition_variable FStopCv;
    std::thread FThread;
    std::atomic<bool> FWanted{false};
    std::atomic<bool> FRunning{false};
};
