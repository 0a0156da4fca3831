// Background-subtraction sessions: camera sampling, file lists, saving and sharing.
#include "MainForm.h"

#include "ui_MainForm.h"

#include "CaptionWords.h"
#include "DialogFront.h"
#include "KnownFolders.h"
#include "MscUtility.h"
#include "RastBGSManage.h"
#include "RastFileManage.h"
#include "StringManage.h"
#include "VaxoCameraManage.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

namespace {

constexpr int32_t kBuildEveryFrames = 5;
constexpr uint32_t kSessionToastMSec = 1000;
constexpr uint32_t kSavedToastMSec = 2000;

QString CompletedText()
{
    return QString::asprintf("BGS completed. \"Frames: %d\", \"Interval: %d msec\"",
                             RastBGSManager->SamplingFrameCount(), int(RastBGSManager->SamplingIntervalMsec()));
}

bool HasBackground()
{
    const TBitmap* bg = RastBGSManager->BackGroundImage();
    return bg && !bg->IsEmpty();
}

QString WithBmpExtension(const QString& aName)
{
    const QFileInfo info(aName);
    const QString suffix = info.suffix();
    const QString stem = suffix.isEmpty() ? aName : aName.left(aName.size() - suffix.size() - 1);
    return stem + QStringLiteral(".bmp");
}

} // namespace

QString TMainForm::DataFolder() const
{
    const QString folder = QDir(GetSharedDocumentsDir())
                               .filePath(QStringLiteral("Corlith/") + ExecutableBaseName() + QLatin1Char('/'));
    QDir().mkpath(folder);
    return QDir::cleanPath(folder) + QLatin1Char('/');
}

void TMainForm::sbBGSClick()
{
    FTimer1->stop();
    if (!VaxoCameraManager->CameraActive())
        VaxoCameraManager->SetCameraActive(true);
    ui->prgbar1->setRange(0, RastBGSManager->SamplingFrameCount());
    ui->prgbar1->setValue(0);
    ShowToast(QString::asprintf("BGS start. \"Frames: %d\", \"Interval: %d msec\"",
                                RastBGSManager->SamplingFrameCount(), int(RastBGSManager->SamplingIntervalMsec())),
              kSessionToastMSec);
    RastBGSManager->ClearHistryFrames();
    FTimer1Proc = [this](QObject* Sender) { SamplingTick(Sender); };
    FTimer1->setInterval(int(std::min<uint32_t>(RastBGSManager->SamplingIntervalMsec(), INT32_MAX)));
    FTimer1->start();
}

void TMainForm::SamplingTick(QObject*)
{
    if (!VaxoCameraManager->CameraActive()) {
        // Switching the camera off abandons the session without a word.
        FTimer1->stop();
        FTimer1Proc = nullptr;
        return;
    }
    DataFolder();
    FBuildBGSImediatelly = ui->ckbxProcessImediatelly->isChecked();
    FStopGetCameraImage = true;
    try {
        if (FBuildBGSImediatelly)
            ImmediateStep();
        else
            DeferredStep();
    } catch (...) {
        FStopGetCameraImage = false;
        throw;
    }
    FStopGetCameraImage = false;
    ui->prgbar1->setValue(RastBGSManager->ProcessFrameCount());
}

void TMainForm::ImmediateStep()
{
    RastBGSManager->AddFrame(VaxoCameraManager->CameraBitmap(), kBuildEveryFrames, TBGSMethod::bmMedian);
    if (RastBGSManager->ProcessFrameCount() < RastBGSManager->SamplingFrameCount())
        return;
    EndCameraSession();
    ShowSessionResult();
}

void TMainForm::DeferredStep()
{
    RastBGSManager->AddFrame(VaxoCameraManager->CameraBitmap(), 0, TBGSMethod::bmMedian);
    if (RastBGSManager->FrameCount() < RastBGSManager->SamplingFrameCount())
        return;
    EndCameraSession();
    RastBGSManager->BuildBackGroundImage(TBGSMethod::bmMedian);
    ShowSessionResult();
}

void TMainForm::EndCameraSession()
{
    FTimer1->stop();
    FTimer1Proc = nullptr;
    ShowConfirmDialog(
        QStringLiteral("Stop Camera?"),
        [this](QObject*) {
            VaxoCameraManager->SetCameraActive(!VaxoCameraManager->CameraActive());
            RenderMain();
        },
        nullptr);
}

void TMainForm::ShowSessionResult()
{
    ShowToast(CompletedText(), kSessionToastMSec);
    FActBitmap->Assign(RastBGSManager->BackGroundImage());
    RenderMain();
}

void TMainForm::Dialog_Load_BitmapClick()
{
    const QString title =
        QString::asprintf("%s %s %s.", qPrintable(ActionWords[2]), "Image", qPrintable(ObjectWords[0]));
    ShowFileBrowserDialog(FLastImportFile, title, TFolderFile::ffFile,
                          [this](QObject*, const QString& aNames) { RunGuarded([&] { LoadFilesChosen(aNames); }); },
                          {QStringLiteral(".jpg"), QStringLiteral(".bmp"), QStringLiteral(".png")}, false);
}

void TMainForm::LoadFilesChosen(const QString& aNames)
{
    int32_t count = 0;
    T256Strings names;
    StringManager->GetT256Strings(aNames, QStringLiteral(";"), count, names, false);
    if (count <= 0)
        return;
    FLastImportFile = names[0];

    FTimer1Proc = nullptr;
    FTimer1->stop();
    if (VaxoCameraManager->CameraActive())
        VaxoCameraManager->SetCameraActive(false);
    RastBGSManager->SetSamplingFrameCount(count);
    ui->prgbar1->setRange(0, count);
    ShowToast(QString::asprintf("BGS start. \"Frames: %d\"", count), kSessionToastMSec);
    RastBGSManager->ClearHistryFrames();

    TBitmap working;
    if (count == 1) {
        if (QFileInfo::exists(names[0]))
            RastFileManager->LoadRasterFile(names[0], &working, true);
        FActBitmap->Assign(&working);
        RenderMain();
        return;
    }
    DataFolder();
    const uint32_t start = GetTickCountMSec();
    for (int32_t i = 0; i < count; ++i) {
        if (QFileInfo::exists(names[i]))
            RastFileManager->LoadRasterFile(names[i], &working, true);
        // Before the first readable file there is nothing to add: the name is counted,
        // but an empty frame stored first would make every later frame unusable.
        RastBGSManager->AddFrame(working.IsEmpty() ? nullptr : &working, kBuildEveryFrames, TBGSMethod::bmMedian);
        FActBitmap->Assign(&working);
        RenderMain();
        QThread::msleep(30);
    }
    const double seconds = (GetTickCountMSec() - start) / 1000.0;
    ShowToast(QString::asprintf("BGS completed. \"Frames: %d\", \"ElpaedTime: %.1f sec\"",
                                RastBGSManager->SamplingFrameCount(), seconds),
              kSessionToastMSec);
    if (HasBackground())
        FActBitmap->Assign(RastBGSManager->BackGroundImage());
    RenderMain();
}

void TMainForm::Dialog_Save_BitmapClick()
{
    const QString title =
        QString::asprintf("%s %s %s.", qPrintable(ActionWords[3]), "Bitmap", qPrintable(ObjectWords[0]));
    ShowFileBrowserDialog(FLastImportFile, title, TFolderFile::ffFile,
                          [this](QObject*, const QString& aName) { RunGuarded([&] { SaveNameChosen(aName); }); },
                          {QStringLiteral(".bmp")}, true);
}

void TMainForm::SaveNameChosen(const QString& aName)
{
    if (aName.isEmpty() || !HasBackground())
        return;
    const QString fileName = WithBmpExtension(aName);
    try {
        RastBGSManager->BackGroundImage()->SaveToFile(fileName);
    } catch (const std::exception&) {
        return; // a failed save shows nothing; no file, no toast
    }
    if (QFileInfo::exists(fileName))
        ShowToast(QStringLiteral("File saved \"%1\"").arg(fileName), kSavedToastMSec);
}

void TMainForm::ShowShareSheetAction1BeforeExecute()
{
    if (!HasBackground())
        return;
    FSharedImage = RastBGSManager->BackGroundImage()->AsQImage().copy();
    // Linux desktops have no share sheet: the background goes to the clipboard.
    QGuiApplication::clipboard()->setImage(FSharedImage);
    ShowToast(QStringLiteral("Background copied to the clipboard."), kSavedToastMSec);
}
