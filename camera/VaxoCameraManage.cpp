/*
 * Manages one camera component: Initial picks the capture setting whose width is nearest 480, then
 * starts capture, and each captured frame ends as a bitmap passed to the OnGetBitmap handler.
 * Frames cross from the capture thread through the shared hand-over to DeliverFrame on the
 * manager's thread, which converts the sample and calls Done. A change of active state sets the
 * hand-over's stop flag, unhooks the frame handler, waits for the switch and hooks it again.
 * Setting changes run inside a TPause, which stops the camera and restores its earlier state
 * afterwards. The resolution, quality and torch dialogs apply the chosen row in their callbacks.
 */
#include "VaxoCameraManage.h"

#include "CaptionWords.h"
#include "DialogFront.h"
#include "MscUtility.h"

#include <array>
#include <chrono>
#include <cmath>
#include <thread>

// Set by InitializeCameraModules and cleared by FinalizeCameraModules.
TVaxoCameraManager* VaxoCameraManager = nullptr;

namespace {

// The longest wait, in ms, for the camera to reach a requested active state; the settle time is
// the pause after a TPause restores it.
constexpr uint32_t kActiveTimeoutMSec = 2000;
constexpr uint32_t kToastMSec = 1000;
constexpr uint32_t kSettleMSec = 30;
constexpr int32_t kPreferredWidth = 480;

const QString kCameraWord = QStringLiteral("Camera");
const QStringList kQualityRows = {QStringLiteral("PhotoQuality"), QStringLiteral("HighQuality"),
                                  QStringLiteral("MediumQuality"), QStringLiteral("LowQuality"),
                                  QStringLiteral("CaptureSettings")};
const QStringList kTorchRows = {QStringLiteral("ModeOff"), QStringLiteral("ModeOn"), QStringLiteral("ModeAuto")};

// The title in the language shown; aKey names it in the language files.
QString SelectCameraTitle(const QString& aKey, const QString& aWhat)
{
    // The text built from ActionWords[8], "Camera" and aWhat is passed to UiText along with aKey.
    return UiText(aKey, QStringLiteral("%1 %2 %3.").arg(ActionWords[8], kCameraWord, aWhat));
}

// Rows named as the values they choose; the language files hold their texts by those names.
QStringList ShownRows(const QStringList& aNames)
{
    QStringList rows;
    for (const QString& name : aNames)
        rows << UiText(name, name);
    return rows;
}

QString SettingRow(const TVideoCaptureSetting& aSetting)
{
    // For example 640, 480 and 29.97 fps give "640x480x30 fps": the rate is rounded to the nearest
    // integer.
    return QString::asprintf("%dx%dx%d fps", aSetting.Width, aSetting.Height, int(std::lrint(aSetting.FrameRate)));
}

QString KindName(TCameraKind aKind)
{
    // Any kind other than front or back shows as "Default".
    switch (aKind) {
    case TCameraKind::FrontCamera:
        return QStringLiteral("FrontCamera");
    case TCameraKind::BackCamera:
        return QStringLiteral("BackCamera");
    default:
        return QStringLiteral("Default");
    }
}

// The first setting whose width is nearest to the preferred one; -1 for none.
int32_t DefaultResolutionIndex(const TVideoCaptureSettingArray& aSettings)
{
    // The strict < keeps the earlier index on a tie: widths 320, 640 and 352 are 160, 160 and 128
    // from 480, giving index 2; an empty list gives -1.
    int32_t best = -1;
    for (size_t i = 0; i < aSettings.size(); ++i) {
        if (best < 0 || std::abs(aSettings[i].Width - kPreferredWidth) < std::abs(aSettings[best].Width - kPreferredWidth))
            best = int32_t(i);
    }
    return best;
}

} // namespace

// Remembers whether the camera runs and pauses it; at the end of the scope, also on
// an early return, restores that state and lets the UI settle for 30 ms.
class TVaxoCameraManager::TPause {
public:
    // The active state is read before the camera is stopped, so the destructor restores what was
    // running.
    explicit TPause(TVaxoCameraManager& aManager) : FManager(aManager), FWasActive(aManager.CameraActive())
    {
        FManager.ChangeActiveState(false);
    }
    ~TPause()
    {
        FManager.ChangeActiveState(FWasActive);
        WaitMSec(kSettleMSec);
    }
    TPause(const TPause&) = delete;
    TPause& operator=(const TPause&) = delete;

private:
    TVaxoCameraManager& FManager;
    bool FWasActive;
};

// The hand-over calls the slot by its name "DeliverFrame", so that slot must stay invocable under
// that name.
TVaxoCameraManager::TVaxoCameraManager()
    : FHandOver(std::make_shared<TFrameHandOver>(this, "DeliverFrame")), FCameraBitmap(std::make_unique<TBitmap>())
{
    RegisterUnitFileName(QStringLiteral("TVaxoCameraManager"));
}

TVaxoCameraManager::~TVaxoCameraManager()
{
    // The component may outlive the manager: leave no handler behind.
    UnhookFrameEvent();
    // Unhooked first so no new frames enter, then closed so a handler already waiting in
    // DeliverAndWait returns.
    FHandOver->Close();
}

TVaxoCameraManager* TVaxoCameraManager::Create(QObject*) { return Create(); }

void TVaxoCameraManager::ReleaseOwned()
{
    // Once the bitmap is gone, DeliverFrame skips conversion, because it tests FCameraBitmap.
    FCameraBitmap.reset();
    if (CameraActive())
        SetCameraActive(false);
}

void TVaxoCameraManager::Initial(TCameraComponent* aCameraComponent, const TGetTBitmap& pOnGetCameraImg)
{
    // A null handler leaves the current one in place.
    if (pOnGetCameraImg)
        SetOnGetBitmap(pOnGetCameraImg);
    if (!aCameraComponent)
        return;
    // The previous component stops calling into the hand-over before the new one is hooked.
    if (FCameraComponent && FCameraComponent != aCameraComponent)
        UnhookFrameEvent();
    FCameraComponent = aCameraComponent;
    HookFrameEvent();
    {
        // When no setting exists, the return ends the pause, which restores the old state, and
        // skips the start below.
        TPause pause(*this);
        const TVideoCaptureSettingArray settings = aCameraComponent->GetDefaultCanvasCaptureSettings();
        FDefaultCameraResolutionIndex = DefaultResolutionIndex(settings);
        if (FDefaultCameraResolutionIndex < 0)
            return;
        aCameraComponent->SetCaptureSetting(settings[FDefaultCameraResolutionIndex]);
    }
    SetCameraActive(true);
}

void TVaxoCameraManager::Finalize()
{
    if (CameraActive())
        SetCameraActive(false);
}

bool TVaxoCameraManager::CameraActive() const { return FCameraComponent && FCameraComponent->Active(); }

void TVaxoCameraManager::SetCameraActive(bool aValue)
{
    if (!FCameraComponent)
        return;
    // The toast follows the state actually reached, which after a 2-second timeout may differ from
    // aValue.
    ChangeActiveState(aValue);
    // Reports the state reached, whichever was asked for.
    const bool active = CameraActive();
    const QString verb = active ? ActionWords[15] : ActionWords[14];
    ShowToast(UiText(active ? QStringLiteral("CameraStarted") : QStringLiteral("CameraStopped"),
                     QStringLiteral("%1 %2.").arg(verb, kCameraWord)),
              kToastMSec);
}

void TVaxoCameraManager::ChangeActiveState(bool aValue)
{
    TCameraComponent* camera = FCameraComponent;
    if (!camera)
        return;
    // With no change needed, the handler is only hooked again.
    if (camera->Active() != aValue) {
        // The stop flag is set before unhooking, so a frame in flight stops waiting and
        // DeliverFrame drops it.
        FHandOver->SetStopCaptureImage(true);
        UnhookFrameEvent();
        const uint32_t start = GetTickCountMSec();
        camera->SetActive(aValue);
        // Deliberately not processing messages: nothing else may run mid-switch.
        while (camera->Active() != aValue && GetTickCountMSec() - start < kActiveTimeoutMSec)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    HookFrameEvent();
}

void TVaxoCameraManager::HookFrameEvent()
{
    if (!FCameraComponent)
        return;
    // Runs on the capture thread; touches only the shared hand-over and the sender.
    FCameraComponent->SetOnSampleBufferReady([handOver = FHandOver](TCameraComponent* Sender, int64_t) {
        if (!Sender->Active())
            return;
        // The next frame clears the stop flag, ending the drop window opened by a state change.
        handOver->SetStopCaptureImage(false);
        // Stops waiting once a state change sets the flag again or the camera stops.
        handOver->DeliverAndWait([&] { return handOver->StopCaptureImage() || !Sender->Active(); });
    });
}

void TVaxoCameraManager::UnhookFrameEvent()
{
    if (FCameraComponent)
        FCameraComponent->SetOnSampleBufferReady({});
}

void TVaxoCameraManager::DeliverFrame()
{
    RunGuarded([this] {
        if (FCameraComponent && !FHandOver->StopCaptureImage() && FOnGetBitmap && FCameraBitmap &&
            FCameraComponent->SampleBufferToBitmap(FCameraBitmap.get(), true))
            FOnGetBitmap(this, QStringLiteral("Camera Image"), FCameraBitmap.get());
    });
    // Done comes after the guarded block, so the capture thread's wait ends even when no bitmap
    // was produced.
    FHandOver->Done();
}

void TVaxoCameraManager::SwitchSide()
{
    if (!FCameraComponent)
        return;
    // Front becomes back; any other kind, Default included, becomes front.
    const TCameraKind kind =
        FCameraComponent->Kind() == TCameraKind::FrontCamera ? TCameraKind::BackCamera : TCameraKind::FrontCamera;
    FCameraComponent->SetKind(kind);
    ShowToast(UiText(KindName(kind), KindName(kind)), kToastMSec);
}

void TVaxoCameraManager::Select_CameraResolution()
{
    if (!FCameraComponent)
        return;
    TPause pause(*this);
    QStringList rows;
    for (const TVideoCaptureSetting& s : FCameraComponent->GetDefaultCanvasCaptureSettings())
        rows << SettingRow(s);
    ShowListBoxDialog(
        SelectCameraTitle(QStringLiteral("SelectCameraResolution"), ObjectWords[4]), rows,
        [this](QObject*, int32_t aIndex) {
            if (aIndex < 0 || !FCameraComponent)
                return;
            TPause again(*this);
            // The settings are read again inside the callback's own pause, and the index is
            // checked against that list.
            const TVideoCaptureSettingArray settings = FCameraComponent->GetDefaultCanvasCaptureSettings();
            if (size_t(aIndex) >= settings.size())
                return;
            FCameraComponent->SetCaptureSetting(settings[aIndex]);
            ShowToast(SettingRow(settings[aIndex]), kToastMSec);
        },
        false);
}

void TVaxoCameraManager::Select_CameraQuality()
{
    ShowListBoxDialog(
        SelectCameraTitle(QStringLiteral("SelectCameraQuality"), QStringLiteral("Quality")), ShownRows(kQualityRows),
        [this](QObject*, int32_t aIndex) {
            // The row index is cast straight to TVideoCaptureQuality, so kQualityRows must stay in
            // that enum's order.
            if (aIndex < 0 || aIndex >= kQualityRows.size())
                return;
            if (FCameraComponent) {
                TPause pause(*this);
                FCameraComponent->SetQuality(TVideoCaptureQuality(aIndex));
            }
            // The toast is shown even when no component exists.
            ShowToast(UiText(kQualityRows[aIndex], kQualityRows[aIndex]), kToastMSec);
        },
        false);
}

void TVaxoCameraManager::Select_CameraTorch()
{
    ShowListBoxDialog(
        SelectCameraTitle(QStringLiteral("SelectCameraTorch"), QStringLiteral("Torch")), ShownRows(kTorchRows),
        [this](QObject*, int32_t aIndex) {
            // Ignored when the camera has no torch; the index is cast to TTorchMode the same way.
            if (aIndex < 0 || aIndex >= kTorchRows.size() || !FCameraComponent || !FCameraComponent->HasTorch())
                return;
            TPause pause(*this);
            FCameraComponent->SetTorchMode(TTorchMode(aIndex));
        },
        false);
}

void TVaxoCameraManager::SetCameraQuality(TVideoCaptureQuality aQuality)
{
    // Stored even without a component; applied at once when one exists.
    FCameraQuality = aQuality;
    if (!FCameraComponent)
        return;
    TPause pause(*this);
    FCameraComponent->SetQuality(aQuality);
}

void TVaxoCameraManager::SetCameraResolutionIndex(int32_t aIndex)
{
    // Stored before it is checked; an index outside the current settings is stored but not
    // applied.
    FCameraResolutionIndex = aIndex;
    if (!FCameraComponent)
        return;
    const TVideoCaptureSettingArray settings = FCameraComponent->GetDefaultCanvasCaptureSettings();
    if (aIndex < 0 || size_t(aIndex) >= settings.size())
        return;
    TPause pause(*this);
    FCameraComponent->SetCaptureSetting(settings[aIndex]);
}

int32_t TVaxoCameraManager::CameraImageWidth() const
{
    // 0 when there is no component; the same holds for the height.
    return FCameraComponent ? FCameraComponent->CaptureSetting().Width : 0;
}

int32_t TVaxoCameraManager::CameraImageHeight() const
{
    return FCameraComponent ? FCameraComponent->CaptureSetting().Height : 0;
}

void TVaxoCameraManager::SetOnGetBitmap(const TGetTBitmap& aHandler)
{
    // FOrgOnGetBitmap receives the same handler as FOnGetBitmap.
    FOnGetBitmap = aHandler;
    FOrgOnGetBitmap = aHandler;
}
