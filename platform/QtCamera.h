#pragma once
// The camera component over Qt Multimedia: QCamera + QMediaCaptureSession + QVideoSink.
// Front and back come from the device's position, capture settings from its video
// formats. Frames reach the sink on Qt's thread; a capture thread of our own converts
// each to BGRA and raises the frame event, so a slow handler never stalls Qt.
#include "CameraComponent.h"

#include <QCameraDevice>
#include <QVideoFrame>
#include <atomic>
#include <condition_variable>
#include <thread>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

class TQtCamera : public TCameraComponent {
public:
    explicit TQtCamera(QObject* aOwner = nullptr);
    ~TQtCamera() override;

    bool Active() const override { return FActive; }
    void SetActive(bool aValue) override;
    TCameraKind Kind() const override { return FKind; }
    void SetKind(TCameraKind aKind) override;
    bool HasTorch() const override;
    TTorchMode TorchMode() const override { return FTorch; }
    void SetTorchMode(TTorchMode aMode) override;
    TVideoCaptureSettingArray GetDefaultCanvasCaptureSettings() const override;
    TVideoCaptureSetting CaptureSetting() const override;

protected:
    void ApplyCaptureSetting(const TVideoCaptureSetting& aSetting) override;

private:
    static QCameraDevice DeviceFor(TCameraKind aKind);
    void OpenDevice(const QCameraDevice& aDevice);
    void ApplyTorch();
    void TakeFrame(const QVideoFrame& aFrame); // Qt's thread
    void CaptureLoop();                        // capture thread

    std::unique_ptr<QMediaCaptureSession> FSession;
    std::unique_ptr<QVideoSink> FSink;
    std::unique_ptr<QCamera> FCamera;
    QCameraDevice FDevice;
    TCameraKind FKind = TCameraKind::Default;
    TTorchMode FTorch = TTorchMode::ModeOff;
    TVideoCaptureSetting FSetting;
    std::atomic<bool> FActive{false};

    std::mutex FPendingMutex; // guards FPending and FQuit
    std::condition_variable FPendingCv;
    QVideoFrame FPending;
    bool FQuit = false;
    std::thread FCaptureThread;
};
