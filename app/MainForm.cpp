// Start-up, shut-down and the window's own controls.
#include "MainForm.h"

#include "ui_MainForm.h"

#include "AppSettings.h"
#include "DialogFront.h"
#include "KnownFolders.h"
#include "MscLanguageTranslate.h"
#include "MscUtility.h"
#include "RastBGSManage.h"
#include "RenderBoxFmx.h"
#include "VaxoCameraManage.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusTipEvent>
#include <QTimer>
#include <QVariantAnimation>

static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace {

const QString kSection = QStringLiteral("TMainForm");
const QString kExecutionCountKey = QStringLiteral("FExecutionCount");
constexpr int kPanelCollapsed = 2;
constexpr int kPanelExpanded = 200;
constexpr int kPanelAnimationMSec = 200;

} // namespace

std::function<void()>& TMainForm::UpdateCheck()
{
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
    for (int i = 0; i < 3; ++i) {
        FInfo[i] = new QLabel(i == 0 ? QStringLiteral("lblInfo1") : QStringLiteral("lblInfo"), ui->StatusBar1);
        FInfo[i]->setObjectName(QStringLiteral("lblInfo%1").arg(i + 1));
        FInfo[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        FInfo[i]->setMinimumWidth(i == 2 ? 160 : 80);
        ui->StatusBar1->addWidget(FInfo[i], i == 2 ? 1 : 0);
    }
    FTimer1 = new QTimer(this);
    FTimer1->setObjectName(QStringLiteral("Timer1"));
    ui->sbShare->setDefaultAction(ui->ShowShareSheetAction1);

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
    ui->rbMain->SetOnRender([this](QObject* Sender, TBitmap* RenderBmp) {
        RunGuarded([&] { rbMainRender(Sender, RenderBmp); });
    });

    // FormCreate
    FLastImportFile = QDir(GetSharedDocumentsDir()).filePath(QStringLiteral("file.bmp"));
    FActBitmap = std::make_unique<TBitmap>();
    FCameraComponent = CreateCameraComponent();
    VaxoCameraManager->Initial(FCameraComponent.get(), [this](QObject*, const QString&, TBitmap*) {
        if (!FStopRender && !FStopGetCameraImage)
            RenderMain();
    });
    FBuildBGSImediatelly = false;
    FStopGetCameraImage = false;
    setWindowTitle(QString::asprintf("%s (%s) ( %s )", qPrintable(ExecutableBaseName()),
                                     qPrintable(GetAppVersionText()), qPrintable(GetPlatformName())));
    sbLoRightClick();
    FExecutionCount = ReadAppSettingInteger(kSection, kExecutionCountKey, 0);
    MscLanguageTranslater->ScanAndSaveFormComponentsText02(this, [](TMscLanguageTranslater*, const QString&) {});
    // The update check waits for the event loop, so the window is up while it runs.
    if (FExecutionCount % 5 == 0 && UpdateCheck())
        QTimer::singleShot(0, this, [] { RunGuarded(UpdateCheck()); });
}

TMainForm::~TMainForm()
{
    // FormDestroy
    FTimer1->stop();
    // Written with the other settings when the program ends; the count stops at its top.
    const int32_t runs = FExecutionCount < INT32_MAX ? FExecutionCount + 1 : INT32_MAX;
    StoreAppSettingInteger(kSection, kExecutionCountKey, runs);
    VaxoCameraManager->Finalize();
    FActBitmap.reset();
}

QLabel* TMainForm::lblInfo(int aIndex) const { return aIndex >= 1 && aIndex <= 3 ? FInfo[aIndex - 1] : nullptr; }

void TMainForm::RenderMain() { ui->rbMain->Render(); }

void TMainForm::sbLoRightClick()
{
    const int from = ui->loRight0->width();
    const int to = from > kPanelCollapsed ? kPanelCollapsed : kPanelExpanded;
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
    if (animation.state() == QAbstractAnimation::Running)
        wait.exec(QEventLoop::ExcludeUserInputEvents);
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
    RenderMain();
}

void TMainForm::Timer1Timer()
{
    if (FTimer1Proc)
        FTimer1Proc(FTimer1);
}

void TMainForm::StatusBar1Hint(const QString& aHint)
{
    const qsizetype bar = aHint.indexOf(QLatin1Char('|'));
    FInfo[2]->setText(bar >= 0 ? aHint.mid(bar + 1) : aHint);
}

bool TMainForm::event(QEvent* aEvent)
{
    if (aEvent->type() == QEvent::StatusTip) {
        // The hint goes to its label; the status bar keeps its labels visible.
        StatusBar1Hint(static_cast<QStatusTipEvent*>(aEvent)->tip());
        return true;
    }
    return QMainWindow::event(aEvent);
}

void TMainForm::keyReleaseEvent(QKeyEvent* aEvent)
{
    if (aEvent->key() == Qt::Key_Back && ui->tcMain->currentIndex() > 0) {
        ui->tcMain->setCurrentIndex(ui->tcMain->currentIndex() - 1);
        aEvent->accept();
        return;
    }
    QMainWindow::keyReleaseEvent(aEvent);
}
