#pragma once
// A network camera (or a video file) as the window's camera component: decoding on its own thread,
// each frame published as it comes, the stream opened again when it drops (VideoStream.h).
#include "CameraComponent.h"
#include "VideoStreamBackend.h"

#include <QString>
#include <memory>

class TStreamCamera : public TCameraComponent {
public:
    explicit TStreamCamera(QString aAddress, TStreamOptions aOptions = {}, QObject* aOwner = nullptr);
    ~TStreamCamera() override;

    bool Active() const override;
    void SetActive(bool aValue) override;
    TCameraKind Kind() const override { return TCameraKind::Default; }
    void SetKind(TCameraKind) override {}
    bool HasTorch() const override { return false; }
    TTorchMode TorchMode() const override { return TTorchMode::ModeOff; }
    void SetTorchMode(TTorchMode) override {}
    // The stream's own size and rate once it was opened; none before.
    TVideoCaptureSettingArray GetDefaultCanvasCaptureSettings() const override;
    TVideoCaptureSetting CaptureSetting() const override;
    // Why the stream could not be opened or read (its password hidden); empty while it can.
    QString ErrorText() const;

protected:
    void ApplyCaptureSetting(const TVideoCaptureSetting&) override {}

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// Lets CreateCameraComponent make a TStreamCamera for PELUNDO_CAMERA=rtsp://... (and any stream address).
void RegisterNetworkCamera();
