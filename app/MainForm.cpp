// Start-up, shut-down and the window's own controls.
#include "MainForm.h"

#include "ui_MainForm.h"

#include "AppSettings.h"
#include "DialogFront.h"
#include "ElidedLabel.h"
#include "FileSession.h"
#include "ImageLimits.h"
#include "IniFile.h"
#include "KnownFolders.h"
#include "MscLanguageTranslate.h"
#include "MscUtility.h"
#include "RastBGSManage.h"
#include "RenderBoxFmx.h"
#include "VaxoCameraManage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QHelpEvent>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QToolTip>
#include <QVariantAnimation>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the icons resource is registered from this
// global function, which the constructor calls before setupUi so that the form's icons can be
// found.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace {

const QString kSection = QStringLiteral("TMainForm");
const QString kExecutionCountKey = QStringLiteral("FExecutionCount");
const QString kMaxImagePixelsKey = QStringLiteral("MaxImagePixels"); // the image-size limit; absent: the default
// Widths of the side panel loRight0 in pixels; any width above kPanelCollapsed counts as open,
// both when toggling and when saving whether the panel was open.
constexpr int kPanelCollapsed = 2;
constexpr int kPanelExpanded = 200;
constexpr int kPanelAnimationMSec = 200;

} // namespace

namespace {

// aIcon with a faint copy of itself for the disabled state.
QIcon DimmedWhenDisabled(const QIcon& aIcon, const QSize& aSize)
{
    // Starts from a copy, so the normal pixmaps stay, and adds a disabled pixmap at both 1x and 2x
    // device pixel ratios; the Disabled mode then uses this faint copy instead of Qt's generated
    // grey.
    QIcon icon = aIcon;
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap normal = aIcon.pixmap(aSize, ratio);
        QPixmap faint(normal.size());
        // The faint pixmap takes the source's device pixel ratio, so a 2x pixmap is drawn at the
        // same logical size as the 1x one.
        faint.setDevicePixelRatio(normal.devicePixelRatio());
        faint.fill(Qt::transparent);
        QPainter painter(&faint);
        // At opacity 0.3 over a transparent fill, each pixel keeps its colour at 30% of its alpha.
        painter.setOpacity(0.3);
        painter.drawPixmap(0, 0, normal);
        // The painter is ended before the pixmap is added to the icon, so the drawing is finished
        // when the icon takes it.
        painter.end();
        icon.addPixmap(faint, QIcon::Disabled);
    }
    return icon;
}

} // namespace

std::function<void()>& TMainForm::UpdateCheck()
{
    // A function-local static shared by every window; it stays empty until some other code assigns
    // it, and the constructor schedules it only when it is set.
    static std::function<void()> check;
    return check;
}

TMainForm::TMainForm(QWidget* aParent) : QMainWindow(aParent), ui(std::make_unique<Ui::TMainForm>())
{
    InitIconResources();
    ui->setupUi(this);
    ui->rbMain->SetColor(0xFF100000);
    ui->rbMain->SetShowCenter(false);
    ui->rbMain->SetDrawMode(TDrawMode::dmNone);
    // FInfo[2] must be a TElidedLabel, because SetInfoLine casts it to one; the first two are
    // plain labels whose starting texts are only placeholders.
    for (int i = 0; i < 3; ++i) {
        // The first two show the render rate from the first render on; the third the hints
        // and, between them, the background: nothing until there is one. The third ends in
        // "…" where it does not fit, whole in its hint.
        FInfo[i] = i == 2 ? new TElidedLabel(ui->StatusBar1)
                          : new QLabel(i == 0 ? QStringLiteral("lblInfo1") : QStringLiteral("lblInfo"), ui->StatusBar1);
        // Names them lblInfo1 to lblInfo3, matching the 1-based index that lblInfo takes.
        FInfo[i]->setObjectName(QStringLiteral("lblInfo%1").arg(i + 1));
        FInfo[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // Wide enough for what they show in the font of this screen (a fixed width squeezes
        // "99 : F99" at twice the size).
        FInfo[i]->setMinimumWidth(i == 2 ? 160 : FInfo[i]->fontMetrics().horizontalAdvance(
                                                      i == 0 ? QStringLiteral("99 : F999") : QStringLiteral("T:9999")) + 8);
        // Only the third label gets stretch 1, so it takes whatever width the two rate labels
        // leave.
        ui->StatusBar1->addWidget(FInfo[i], i == 2 ? 1 : 0);
    }
    SayWhatTheRateLabelsMean();
    FTimer1 = new QTimer(this);
    FTimer1->setObjectName(QStringLiteral("Timer1"));
    ui->sbShare->setDefaultAction(ui->ShowShareSheetAction1);

    // Wraps a member handler so that it runs inside RunGuarded; the buttons, the timer, the
    // shortcuts and the render callback all go through RunGuarded in the same way.
    const auto guarded = [this](void (TMainForm::*aHandler)()) {
        return [this, aHandler] { RunGuarded([this, aHandler] { (this->*aHandler)(); }); };
    };
    connect(ui->sbBGS, &QToolButton::clicked, this, guarded(&TMainForm::sbBGSClick));
    connect(ui->sbLoadBmps, &QToolButton::clicked, this, guarded(&TMainForm::Dialog_Load_BitmapClick));
    connect(ui->sbSave, &QToolButton::clicked, this, guarded(&TMainForm::Dialog_Save_BitmapClick));
    connect(ui->ShowShareSheetAction1, &QAction::triggered, this,
            guarded(&TMainForm::ShowShareSheetAction1BeforeExecute));
    connect(ui->sbCameraActive1, &QToolButton::clicked, this, guarded(&TMainForm::sbCameraOnOffClick));
    connect(ui->sbCameraActive0, &QToolButton::clicked, this, guarded(&TMainForm::sbCameraOnOffClick));
    connect(ui->ckbxFitImage, &QCheckBox::stateChanged, this, guarded(&TMainForm::ckbxFitImageChange));
    connect(ui->sbLoRight, &QToolButton::clicked, this, guarded(&TMainForm::sbLoRightClick));
    connect(FTimer1, &QTimer::timeout, this, guarded(&TMainForm::Timer1Timer));
    connect(ui->sbBGSSetting, &QToolButton::clicked, this,
            [] { RunGuarded([] { RastBGSManager->Select_FrameCount(); }); });
    connect(ui->sbSBGInterval, &QToolButton::clicked, this,
            [] { RunGuarded([] { RastBGSManager->Select_FrameInterval(); }); });
    connect(ui->sbLanguage, &QToolButton::clicked, this,
            [this] { RunGuarded([this] { MscLanguageTranslater->SelectLanguage(this); }); });
    connect(ui->sbCameraSide0, &QToolButton::clicked, this,
            [] { RunGuarded([] { VaxoCameraManager->SwitchSide(); }); });
    connect(ui->sbCameraResolution0, &QToolButton::clicked, this,
            [] { RunGuarded([] { VaxoCameraManager->Select_CameraResolution(); }); });
    connect(ui->sbCameraQualiyty0, &QToolButton::clicked, this,
            [] { RunGuarded([] { VaxoCameraManager->Select_CameraQuality(); }); });
    connect(ui->sbCameraTorch0, &QToolButton::clicked, this,
            [] { RunGuarded([] { VaxoCameraManager->Select_CameraTorch(); }); });
    // The render box calls this on each render; the inner lambda runs at once, so capturing by
    // reference is enough.
    ui->rbMain->SetOnRender([this](QObject* Sender, TBitmap* RenderBmp) {
        RunGuarded([&] { rbMainRender(Sender, RenderBmp); });
    });

    // FormCreate
    FLastImportFile = QDir(GetSharedDocumentsDir()).filePath(QStringLiteral("file.bmp"));
    // FActBitmap is created before the camera is initialised, because ShowNoCamera, which the
    // camera callback reaches through RenderMain, reads it.
    FActBitmap = std::make_unique<TBitmap>();
    FCameraComponent = CreateCameraComponent();
    // A camera frame triggers a render only when neither flag is set; FStopRender is held true
    // during the side panel animation.
    VaxoCameraManager->Initial(FCameraComponent.get(), [this](QObject*, const QString&, TBitmap*) {
        if (!FStopRender && !FStopGetCameraImage)
            RenderMain();
    });
    FBuildBGSImediatelly = false;
    FStopGetCameraImage = false;
    setWindowTitle(QString::asprintf("%s (%s) ( %s )", qPrintable(ExecutableBaseName()),
                                     qPrintable(GetAppVersionText()), qPrintable(GetPlatformName())));
    // Toggles the panel once, which fixes loRight0 at either 2 or 200 pixels wide. The RenderMain
    // at its end runs before FNoCamera exists, which is why ShowNoCamera checks for null.
    // LoadSettings later opens the panel only if it is at the collapsed width.
    sbLoRightClick();
    FExecutionCount = ReadAppSettingInteger(kSection, kExecutionCountKey, 0);
    // An absent or non-numeric value converts to 0.
    ImageLimits::SetMaxPixels(ReadAppSetting(kSection, kMaxImagePixelsKey, {}).toLongLong());
    // Said over the view when there is no camera; a text of the form, so it is translated with it.
    FNoCamera = new QLabel(QStringLiteral("No camera found. Open image files with Ctrl+O."), ui->rbMain);
    FNoCamera->setObjectName(QStringLiteral("lblNoCamera"));
    FNoCamera->setAlignment(Qt::AlignCenter);
    FNoCamera->setWordWrap(true);
    FNoCamera->setStyleSheet(QStringLiteral("color: #E6EDF5; font-size: 16pt; background: transparent;"));
    FNoCamera->setAttribute(Qt::WA_TransparentForMouseEvents);
    FNoCamera->hide();
    // Said over the view when it has nothing to show, so that Save is seen to have nothing to write.
    FNoBackground = new QLabel(QStringLiteral("No background yet: there is nothing to save."), ui->rbMain);
    FNoBackground->setObjectName(QStringLiteral("lblNoBackground"));
    FNoBackground->setAlignment(Qt::AlignCenter);
    FNoBackground->setWordWrap(true);
    FNoBackground->setStyleSheet(FNoCamera->styleSheet());
    FNoBackground->setAttribute(Qt::WA_TransparentForMouseEvents);
    FNoBackground->hide();
    // A layout of its own keeps the text centred over the view at every size.
    auto* noCameraLayout = new QVBoxLayout(ui->rbMain);
    noCameraLayout->addWidget(FNoCamera);
    noCameraLayout->addWidget(FNoBackground);
    // The scan comes after FNoCamera and FNoBackground are created, so their texts are collected
    // and translated with the form's own texts.
    MscLanguageTranslater->ScanAndSaveFormComponentsText02(this, [](TMscLanguageTranslater*, const QString&) {});
    // The background line is no form text: it is said again in the language chosen.
    MscLanguageTranslater->AddTranslateFunction([self = QPointer<TMainForm>(this)](TMscLanguageTranslater*) {
        if (self) {
            self->SetInfoLine(self->BackgroundInfo());
            self->SayWhatTheRateLabelsMean();
        }
    });
    // The generated grey of a light icon on the dark bar is hard to tell from the normal one.
    for (QToolButton* button : {ui->sbSave, ui->sbShare})
        button->setIcon(DimmedWhenDisabled(button->icon(), button->iconSize()));
    // The action gets the same dimmed icon at sbShare's icon size, because sbShare shows the
    // action as its default action.
    ui->ShowShareSheetAction1->setIcon(DimmedWhenDisabled(ui->ShowShareSheetAction1->icon(), ui->sbShare->iconSize()));
    // eventFilter handles only these two buttons, giving their tool tips and status hints when
    // they are disabled.
    ui->sbSave->installEventFilter(this);
    ui->sbShare->installEventFilter(this);
    AddShortcuts();
    LoadSettings();
    // UpdateActions runs after LoadSettings, so Save and Share start disabled when there is no
    // background.
    UpdateActions();
    ShowNoCamera();
    // The update check waits for the event loop, so the window is up while it runs.
    if (FExecutionCount % 5 == 0 && UpdateCheck())
        QTimer::singleShot(0, this, [] { RunGuarded(UpdateCheck()); });
}

TMainForm::~TMainForm()
{
    // FormDestroy
    FFileSession.reset();
    // The file session is released first; only then is the timer stopped and the settings stored.
    FTimer1->stop();
    SaveSettings();
    // Written with the other settings when the program ends; the count stops at its top.
    const int32_t runs = FExecutionCount < INT32_MAX ? FExecutionCount + 1 : INT32_MAX;
    StoreAppSettingInteger(kSection, kExecutionCountKey, runs);
    VaxoCameraManager->Finalize();
    // The working bitmap is released only after the camera manager is finalized.
    FActBitmap.reset();
}

// The index is 1-based: 1 to 3 map to FInfo[0] to FInfo[2]; 0, 4 or any other value gives nullptr.
QLabel* TMainForm::lblInfo(int aIndex) const { return aIndex >= 1 && aIndex <= 3 ? FInfo[aIndex - 1] : nullptr; }

void TMainForm::RenderMain()
{
    // The overlays are updated before each render, so they follow the camera state and the working
    // bitmap.
    ShowNoCamera();
    ui->rbMain->Render();
}

// --- settings kept between runs -------------------------------------------------------

namespace {
const QString kFrameCountKey = QStringLiteral("SamplingFrameCount");
const QString kIntervalKey = QStringLiteral("SamplingIntervalMsec");
const QString kFitKey = QStringLiteral("FitImage");
const QString kAlignKey = QStringLiteral("AlignFrames");
const QString kSidePanelKey = QStringLiteral("SidePanelOpen");
const QString kCameraSideKey = QStringLiteral("CameraSide");
const QString kCameraResolutionKey = QStringLiteral("CameraResolution");
const QString kCameraQualityKey = QStringLiteral("CameraQuality");
const QString kCameraTorchKey = QStringLiteral("CameraTorch");
const QString kGeometryKey = QStringLiteral("WindowGeometry");
const QString kImportKey = QStringLiteral("LastImportFile");
const QString kSaveFolderKey = QStringLiteral("LastSaveFolder");

// Gives text such as "1920x1080"; LoadSettings matches the stored text against each capture
// setting's text.
QString ResolutionText(const TVideoCaptureSetting& aSetting)
{
    return QStringLiteral("%1x%2").arg(aSetting.Width).arg(aSetting.Height);
}
} // namespace

void TMainForm::LoadSettings()
{
    // Without a settings file, every current value is kept as it is.
    if (!QFileInfo::exists(GetAppIniFileName()))
        return;
    const TIniFile ini(GetAppIniFileName());
    const int frames = ini.ReadInteger(kSection, kFrameCountKey, RastBGSManager->SamplingFrameCount());
    // Each read falls back to the current value; a stored 0 or a negative number is ignored,
    // leaving the manager's own value.
    if (frames >= 1)
        RastBGSManager->SetSamplingFrameCount(frames);
    const int interval = ini.ReadInteger(kSection, kIntervalKey, int(RastBGSManager->SamplingIntervalMsec()));
    if (interval >= 1)
        RastBGSManager->SetSamplingIntervalMsec(uint32_t(interval));
    ui->ckbxFitImage->setChecked(ini.ReadBool(kSection, kFitKey, ui->ckbxFitImage->isChecked()));
    ui->ckbxAlignFrames->setChecked(ini.ReadBool(kSection, kAlignKey, ui->ckbxAlignFrames->isChecked()));
    // Opens the panel only when it was saved as open and is now collapsed, since sbLoRightClick
    // toggles rather than sets.
    if (ini.ReadBool(kSection, kSidePanelKey, false) && ui->loRight0->width() <= kPanelCollapsed)
        sbLoRightClick();
    FLastImportFile = ini.ReadString(kSection, kImportKey, FLastImportFile);
    FLastSaveFolder = ini.ReadString(kSection, kSaveFolderKey, FLastSaveFolder);

    // Camera settings are applied only when there is a camera and a default resolution index is
    // known; SaveSettings uses the same test.
    if (FCameraComponent && VaxoCameraManager->DefaultCameraResolutionIndex() >= 0) {
        const int side = ini.ReadInteger(kSection, kCameraSideKey, int(FCameraComponent->Kind()));
        // A stored side outside the range from Default to BackCamera is ignored.
        if (side >= int(TCameraKind::Default) && side <= int(TCameraKind::BackCamera))
            FCameraComponent->SetKind(TCameraKind(side));
        // A quality picks a resolution itself; a resolution chosen later sets the quality aside.
        const int quality = ini.ReadInteger(kSection, kCameraQualityKey, int(TVideoCaptureQuality::CaptureSettings));
        // The default, CaptureSettings, means that no quality was chosen. A stored value below it
        // sets that quality; any other value falls back to the stored resolution text.
        if (quality >= 0 && quality < int(TVideoCaptureQuality::CaptureSettings)) {
            VaxoCameraManager->SetCameraQuality(TVideoCaptureQuality(quality));
        } else {
            const QString resolution = ini.ReadString(kSection, kCameraResolutionKey, QString());
            const TVideoCaptureSettingArray settings = FCameraComponent->GetDefaultCanvasCaptureSettings();
            // Every matching setting sets the index, so if several match, the last one wins; if
            // none matches, the resolution is left as it is.
            for (size_t i = 0; i < settings.size(); ++i)
                if (ResolutionText(settings[i]) == resolution)
                    VaxoCameraManager->SetCameraResolutionIndex(int32_t(i));
        }
        const int torch = ini.ReadInteger(kSection, kCameraTorchKey, int(TTorchMode::ModeOff));
        // The torch mode is applied only when the camera has a torch and the stored value lies
        // between 0 and ModeAuto.
        if (FCameraComponent->HasTorch() && torch >= 0 && torch <= int(TTorchMode::ModeAuto))
            FCameraComponent->SetTorchMode(TTorchMode(torch));
    }
}

void TMainForm::SaveSettings() const
{
    // Kept for the one write of the settings file when the program ends.
    StoreAppSettingInteger(kSection, kFrameCountKey, RastBGSManager->SamplingFrameCount());
    // The interval is unsigned; it is clamped to INT32_MAX so that it fits the integer read back
    // by LoadSettings.
    StoreAppSettingInteger(kSection, kIntervalKey, int(std::min<uint32_t>(RastBGSManager->SamplingIntervalMsec(), INT32_MAX)));
    StoreAppSettingInteger(kSection, kFitKey, (ui->ckbxFitImage->isChecked()) ? 1 : 0);
    StoreAppSettingInteger(kSection, kAlignKey, (ui->ckbxAlignFrames->isChecked()) ? 1 : 0);
    // A panel caught mid-animation at a width above 2 is saved as open.
    StoreAppSettingInteger(kSection, kSidePanelKey, (ui->loRight0->width() > kPanelCollapsed) ? 1 : 0);
    StoreAppSetting(kSection, kImportKey, FLastImportFile);
    StoreAppSetting(kSection, kSaveFolderKey, FLastSaveFolder);
    if (FCameraComponent && VaxoCameraManager->DefaultCameraResolutionIndex() >= 0) {
        StoreAppSettingInteger(kSection, kCameraSideKey, int(FCameraComponent->Kind()));
        // The resolution is stored even when a quality is stored as well; LoadSettings uses it
        // only when the quality is CaptureSettings.
        StoreAppSetting(kSection, kCameraResolutionKey, ResolutionText(FCameraComponent->CaptureSetting()));
        StoreAppSettingInteger(kSection, kCameraQualityKey, int(FCameraComponent->Quality()));
        StoreAppSettingInteger(kSection, kCameraTorchKey, int(FCameraComponent->TorchMode()));
    }
    // saveGeometry's bytes are stored as Base64 text; ShowAsRemembered decodes them with
    // fromBase64.
    StoreAppSetting(kSection, kGeometryKey, QString::fromLatin1(saveGeometry().toBase64()));
}

void TMainForm::ShowAsRemembered()
{
    // Reads the settings file directly; with no file, or no value stored, the geometry is empty
    // and the default placement below is used.
    const QString geometry = QFileInfo::exists(GetAppIniFileName())
                                 ? TIniFile(GetAppIniFileName()).ReadString(kSection, kGeometryKey, QString())
                                 : QString();
    // If restoreGeometry rejects the stored bytes, the code falls through to the default
    // placement.
    if (!geometry.isEmpty() && restoreGeometry(QByteArray::fromBase64(geometry.toLatin1()))) {
        show();
        return;
    }
    // Un-maximizing later returns to this: most of the screen, centred on it.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On an available area of 1920x1040 this gives 1440x780; it is never smaller than the
        // window's current size and never larger than the area.
        const QSize normal = QSize(area.width() * 3 / 4, area.height() * 3 / 4).expandedTo(size()).boundedTo(area.size());
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, normal, area));
    }
    // The geometry set above becomes the normal geometry that showMaximized returns to when the
    // window is un-maximized.
    showMaximized();
}

void TMainForm::sbLoRightClick()
{
    const int from = ui->loRight0->width();
    const int to = from > kPanelCollapsed ? kPanelCollapsed : kPanelExpanded;
    // Holds back camera-driven renders while the width changes on each animation step.
    FStopRender = true;
    QVariantAnimation animation;
    animation.setDuration(kPanelAnimationMSec);
    animation.setStartValue(from);
    animation.setEndValue(to);
    connect(&animation, &QVariantAnimation::valueChanged, ui->loRight0,
            [this](const QVariant& v) { ui->loRight0->setFixedWidth(v.toInt()); });
    QEventLoop wait;
    connect(&animation, &QVariantAnimation::finished, &wait, &QEventLoop::quit);
    animation.start();
    // Waits only while the animation runs, since a finished signal that had already fired would
    // never end the loop. User input is excluded, so clicks cannot start a second toggle during
    // the wait.
    if (animation.state() == QAbstractAnimation::Running)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    // Sets the end width exactly, whatever the last animated value was.
    ui->loRight0->setFixedWidth(to);
    FStopRender = false;
    RenderMain();
}

void TMainForm::ckbxFitImageChange()
{
    // Widening by a pixel makes the render box lay itself out again.
    if (ui->ckbxFitImage->isChecked())
        ui->rbMain->resize(ui->rbMain->width() + 1, ui->rbMain->height());
    RenderMain();
}

void TMainForm::sbCameraOnOffClick()
{
    VaxoCameraManager->SetCameraActive(!VaxoCameraManager->CameraActive());
    // When the camera goes off while a session result was kept, the flag clears and an empty hint
    // makes the status line show the background again.
    if (FCameraResultKept && !VaxoCameraManager->CameraActive()) {
        FCameraResultKept = false; // the kept result is on screen now
        StatusBar1Hint(QString());
    }
    ShowNoCamera();
    RenderMain();
}

void TMainForm::Timer1Timer()
{
    // One dialog at a time: a tick under an open dialog waits for the next interval,
    // so a session's question never stacks on the file browser or a settings list.
    if (QApplication::activeModalWidget())
        return;
    // FTimer1Proc is set while a session samples; SessionSampling reports it, and the timer is
    // passed to it.
    if (FTimer1Proc)
        FTimer1Proc(FTimer1);
}

void TMainForm::AddShortcuts()
{
    const auto add = [this](const QKeySequence& aKeys, void (TMainForm::*aHandler)()) {
        // Each shortcut is parented to the window, so the window owns it and it lives as long as
        // the window.
        auto* shortcut = new QShortcut(aKeys, this);
        connect(shortcut, &QShortcut::activated, this, [this, aHandler] {
            // Shortcuts wait while a dialog is open, as the buttons do.
            if (!QApplication::activeModalWidget())
                RunGuarded([this, aHandler] { (this->*aHandler)(); });
        });
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_O), &TMainForm::Dialog_Load_BitmapClick);
    add(QKeySequence(Qt::CTRL | Qt::Key_S), &TMainForm::Dialog_Save_BitmapClick);
    add(QKeySequence(Qt::CTRL | Qt::Key_C), &TMainForm::ShowShareSheetAction1BeforeExecute);
    // Esc cancels the running session, whether from the camera or from files.
    add(QKeySequence(Qt::Key_Escape), &TMainForm::CancelSession);
    add(QKeySequence(Qt::Key_F11), &TMainForm::ToggleFullScreen);
}

void TMainForm::ToggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void TMainForm::UpdateActions()
{
    // Save and Share follow the same test. Disabling the action also disables sbShare, because
    // sbShare shows it as its default action.
    const bool ready = HasBackground();
    ui->sbSave->setEnabled(ready);
    ui->ShowShareSheetAction1->setEnabled(ready);
}

QString TMainForm::ShownHint(const QWidget* aControl) const
{
    // Enabled controls, and every control other than Save and Share, show their plain tool tip;
    // for example, a disabled Save shows its tip, then " - ", then the no-background reason.
    if (aControl->isEnabled() || (aControl != ui->sbSave && aControl != ui->sbShare))
        return aControl->toolTip();
    return aControl->toolTip() + QStringLiteral(" - ") +
           UiText(QStringLiteral("NoBackgroundYet"), QStringLiteral("no background yet: run a session first"));
}

bool TMainForm::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    // A disabled button says why in its tool tip and in the status bar.
    auto* control = qobject_cast<QWidget*>(aWatched);
    // Handles only disabled controls; enabled ones go on to the base class untouched.
    if (control && !control->isEnabled()) {
        if (aEvent->type() == QEvent::ToolTip) {
            QToolTip::showText(static_cast<QHelpEvent*>(aEvent)->globalPos(), ShownHint(control), control);
            // The tool tip event is consumed, so the plain tool tip does not replace the one shown
            // here.
            return true;
        }
        // On Enter the hint goes to the status line, and the event still goes on to the base
        // class.
        if (aEvent->type() == QEvent::Enter)
            StatusBar1Hint(ShownHint(control));
    }
    return QMainWindow::eventFilter(aWatched, aEvent);
}

void TMainForm::ShowNoCamera()
{
    // Needed because RenderMain, which calls this, first runs from the constructor before
    // FNoCamera is created.
    if (!FNoCamera)
        return;
    const bool none = !HasCamera();
    const bool nothing = !VaxoCameraManager->CameraActive() && FActBitmap && FActBitmap->IsEmpty();
    // Without a camera the way to files comes first, until a stopped session leaves nothing to save.
    const bool noBackground = nothing && (!none || FSessionCancelled);
    FNoBackground->setVisible(noBackground);
    FNoCamera->setVisible(none && nothing && !noBackground);
}

void TMainForm::StatusBar1Hint(const QString& aHint)
{
    // No hint (the pointer left a control): the background is said again.
    if (aHint.isEmpty()) {
        // An empty hint means the pointer left a control, so the background text is said again.
        SetInfoLine(BackgroundInfo());
        return;
    }
    // Only the text after the first '|' is shown: "Save|Save the background" shows "Save the
    // background". A hint without '|' is shown whole.
    const qsizetype bar = aHint.indexOf(QLatin1Char('|'));
    SetInfoLine(bar >= 0 ? aHint.mid(bar + 1) : aHint);
}

void TMainForm::SetInfoLine(const QString& aText, const QString& aDetails)
{
    // This cast relies on the constructor having made FInfo[2] a TElidedLabel.
    static_cast<TElidedLabel*>(FInfo[2])->SetText(aText, aDetails);
}

void TMainForm::SayWhatTheRateLabelsMean()
{
    // Called from the constructor and again on each language change, so these tips follow the
    // chosen language.
    FInfo[0]->setToolTip(UiText(QStringLiteral("RenderRateHint"),
                                QStringLiteral("Pictures drawn (counted to 100, then again from 0) : F pictures per second")));
    FInfo[1]->setToolTip(UiText(QStringLiteral("DrawTimeHint"), QStringLiteral("T: milliseconds the last picture took to draw")));
}

QString TMainForm::BackgroundInfo() const
{
    // A camera session counts its frames; the background in the making is not the one said.
    if (SessionSampling())
        return UiText(QStringLiteral("CameraSessionInfo"), QStringLiteral("Camera session: frame {1} of {2}"),
                      {QString::number(RastBGSManager->ProcessFrameCount()),
                       QString::number(RastBGSManager->SamplingFrameCount())});
    QString said;
    if (HasBackground()) {
        const TBitmap* background = RastBGSManager->BackGroundImage();
        said = UiText(QStringLiteral("BackgroundInfo"), QStringLiteral("Background {1} x {2} of {3} frames"),
                      {QString::number(background->Width()), QString::number(background->Height()),
                       QString::number(FBackgroundFrames)});
    }
    // One file opened is shown, not built: what Save writes is still the background.
    if (!FShownFile.isEmpty() && !VaxoCameraManager->CameraActive()) {
        const QString shown = UiText(QStringLiteral("ShownFileInfo"), QStringLiteral("Shown: {1} ({2} x {3})"),
                                     {QFileInfo(FShownFile).fileName(), QString::number(FActBitmap->Width()),
                                      QString::number(FActBitmap->Height())});
        said = said.isEmpty() ? UiText(QStringLiteral("ShownFileNoBackground"),
                                       QStringLiteral("{1}; no background to save yet"), {shown})
                              : UiText(QStringLiteral("ShownFileSaveWrites"), QStringLiteral("{1}; Save writes: {2}"),
                                       {shown, said});
    }
    return said;
}

void TMainForm::ShowBackgroundInfo(int32_t aFrames)
{
    // Stores the frame count that BackgroundInfo says, including when the line is rebuilt later
    // for a hint or a language change.
    FBackgroundFrames = aFrames;
    SetInfoLine(BackgroundInfo());
}

bool TMainForm::event(QEvent* aEvent)
{
    // Status tips are taken here instead of going to QMainWindow, which would show them as a
    // status bar message and hide the labels added to the bar.
    if (aEvent->type() == QEvent::StatusTip) {
        // The hint goes to its label; the status bar keeps its labels visible.
        StatusBar1Hint(static_cast<QStatusTipEvent*>(aEvent)->tip());
        return true;
    }
    return QMainWindow::event(aEvent);
}

void TMainForm::keyReleaseEvent(QKeyEvent* aEvent)
{
    // The Back key steps back one tab; on the first tab it goes on to the base class instead.
    if (aEvent->key() == Qt::Key_Back && ui->tcMain->currentIndex() > 0) {
        ui->tcMain->setCurrentIndex(ui->tcMain->currentIndex() - 1);
        aEvent->accept();
        return;
    }
    QMainWindow::keyReleaseEvent(aEvent);
}
