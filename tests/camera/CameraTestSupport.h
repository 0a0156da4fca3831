#pragma once
// Helpers of the camera tests: a scriptable camera component, a recorder of toasts
// and list dialogs, and image comparisons.
#include "CameraComponent.h"
#include "DialogFront.h"

#include <QImage>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

// A camera whose every behaviour the test sets: settings, whether a new state takes
// effect, a torch, and frames pushed from any thread.
class TFakeCamera : public TCameraComponent {
public:
    TVideoCaptureSettingArray Settings;
    bool Reachable = true;   // false: writes to Active never take effect
    bool Torch = false;
    std::function<void(bool)> OnSetActive; // runs inside SetActive, before it takes effect
    std::atomic<bool> Raising{false};      // a pushed frame is inside the frame event

    bool Active() const override { return FActive; }
    void SetActive(bool aValue) override;
    TCameraKind Kind() const override { return FKind; }
    void SetKind(TCameraKind aKind) override { FKind = aKind; }
    bool HasTorch() const override { return Torch; }
    TTorchMode TorchMode() const override { return FTorchMode; }
    void SetTorchMode(TTorchMode aMode) override { FTorchMode = aMode; }
    TVideoCaptureSettingArray GetDefaultCanvasCaptureSettings() const override { return Settings; }
    TVideoCaptureSetting CaptureSetting() const override { return FSetting; }
    // Makes aFrame the ready frame and raises the frame event on the calling thread.
    void Push(const QImage& aFrame);

protected:
    void ApplyCaptureSetting(const TVideoCaptureSetting& aSetting) override { FSetting = aSetting; }

private:
    std::atomic<bool> FActive{false};
    TCameraKind FKind = TCameraKind::Default;
    TTorchMode FTorchMode = TTorchMode::ModeOff;
    TVideoCaptureSetting FSetting;
};

// Installs dialog hooks for its lifetime: records toasts and list dialogs, and
// confirms each list dialog with the next scripted row (-1 when none is left).
class TDialogRecorder {
public:
    TDialogRecorder();
    ~TDialogRecorder();
    QStringList Toasts;
    QStringList Captions;
    std::vector<QStringList> Rows;
    std::vector<int32_t> Answers;

private:
    TDialogFront FSaved;
};

// Processes messages until aDone() or aMaxMSec have passed; returns aDone().
bool WaitUntil(const std::function<bool()>& aDone, uint32_t aMaxMSec = 5000);
// Fraction of pixels whose colour channels are equal in both images (same size).
double EqualPixelFraction(const QImage& a, const QImage& b);
// Per pixel and channel median of the frames (the lower middle value for an even count).
QImage MedianImage(const std::vector<QImage>& aFrames);
QImage Filled(int aWidth, int aHeight, QRgb aColor);
