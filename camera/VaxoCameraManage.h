#pragma once
// The camera manager: switches the camera component on and off, copies every frame
// into CameraBitmap on the UI thread and hands it to the client, and offers the
// side, resolution, quality and torch choices.
#include "Bitmap.h"
#include "CameraComponent.h"
#include "FrameHandOver.h"
#include "Manager.h"
#include "RastBGSManage.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

using TGetTBitmap = std::function<void(QObject* Sender, const QString& sName, TBitmap* getBmp)>;

class TVaxoCameraManager;
class TAbstractVaxoCameraManager : public TManager<TVaxoCameraManager> {};

class TVaxoCameraManager : public QObject, public TAbstractVaxoCameraManager {
    Q_OBJECT
public:
    TVaxoCameraManager();
    ~TVaxoCameraManager() override;
    using TManager::Create;
    static TVaxoCameraManager* Create(QObject* aOwner);

    // Takes the frame handler (when set) and the component, hooks the frame event,
    // picks the capture setting whose width is closest to 480 and switches the camera on.
    void Initial(TCameraComponent* aCameraComponent, const TGetTBitmap& pOnGetCameraImg);
    void Finalize();
    void SwitchSide();
    void Select_CameraResolution();
    void Select_CameraQuality();
    void Select_CameraTorch();

    TBitmap* CameraBitmap() const { return FCameraBitmap.get(); }
    bool CameraActive() const;
    // Toasts the state reached: "Start Camera." or "Stop Camera.".
    void SetCameraActive(bool aValue);
    TVideoCaptureQuality CameraQuality() const { return FCameraQuality; }
    void SetCameraQuality(TVideoCaptureQuality aQuality);
    int32_t CameraResolutionIndex() const { return FCameraResolutionIndex; }
    void SetCameraResolutionIndex(int32_t aIndex);
    int32_t DefaultCameraResolutionIndex() const { return FDefaultCameraResolutionIndex; }
    int32_t CameraImageWidth() const;
    int32_t CameraImageHeight() const;
    void SetOnGetBitmap(const TGetTBitmap& aHandler);

    TRunningProgressProc OnRunningProgress() const { return FOnRunningProgress; }
    void SetOnRunningProgress(const TRunningProgressProc& aProc) { FOnRunningProgress = aProc; }
    TOnOutputLogInfoProc OnOutputLogInfo() const { return FOnOutputLogInfo; }
    void SetOnOutputLogInfo(const TOnOutputLogInfoProc& aProc) { FOnOutputLogInfo = aProc; }

protected:
    void ReleaseOwned() override;

private slots:
    void DeliverFrame();

private:
    class TPause;
    // Unhooks the frame event, writes Active, polls up to 2000 ms, hooks it again.
    void ChangeActiveState(bool aValue);
    void HookFrameEvent();
    void UnhookFrameEvent();

    TRunningProgressProc FOnRunningProgress;
    TOnOutputLogInfoProc FOnOutputLogInfo;
    // Holds the stop flag too: capture threads reach both through the handler, which
    // may still run for a moment after the manager is gone.
    std::shared_ptr<TFrameHandOver> FHandOver;
    std::unique_ptr<TBitmap> FCameraBitmap;
    QPointer<TCameraComponent> FCameraComponent; // not owned; the owner may free it first
    TGetTBitmap FOnGetBitmap;
    TGetTBitmap FOrgOnGetBitmap;
    int32_t FCameraResolutionIndex = 0;
    int32_t FDefaultCameraResolutionIndex = -1;
    TVideoCaptureQuality FCameraQuality = TVideoCaptureQuality::CaptureSettings;
};

extern TVaxoCameraManager* VaxoCameraManager;
