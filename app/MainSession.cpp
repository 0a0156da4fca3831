// Background-subtraction sessions: camera sampling, file lists, saving and sharing.
#include "MainForm.h"

#include "ui_MainForm.h"

#include "BgsInputs.h"
#include "CaptionWords.h"
#include "DialogFront.h"
#include "FileSession.h"
#include "KnownFolders.h"
#include "MscUtility.h"
#include "RastBGSManage.h"
#include "RastFileManage.h"
#include "StringManage.h"
#include "VaxoCameraManage.h"
#include "VideoFiles.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QStandardPaths>
#include <QTimer>

#include <stdexcept>

namespace {

constexpr int32_t kBuildEveryFrames = 5;
constexpr uint32_t kSessionToastMSec = 1000;
constexpr uint32_t kSavedToastMSec = 2000;
constexpr uint32_t kNoticeToastMSec = 4000;

QString Num(qint64 aValue) { return QString::number(aValue); }

QString CompletedText()
{
    return UiText(QStringLiteral("BGSCompleted"), QStringLiteral("BGS completed. \"Frames: {1}\", \"Interval: {2} msec\""),
                  {Num(RastBGSManager->SamplingFrameCount()), Num(RastBGSManager->SamplingIntervalMsec())});
}

// The first aNamed of aItems joined by aSeparator, then how many more there are.
QString ListedAsFarAsALineAllows(const QStringList& aItems, int aNamed, const QString& aSeparator)
{
    QString list = aItems.mid(0, aNamed).join(aSeparator);
    if (aItems.size() > aNamed)
        list = UiText(QStringLiteral("AndMore"), QStringLiteral("{1} and {2} more"), {list, Num(aItems.size() - aNamed)});
    return list;
}

// The files left out for their frame size, named as far as a line allows.
QString OtherSizeText(const QStringList& aFiles, const QSize& aFirst)
{
    QStringList names;
    for (const QString& file : aFiles)
        names << QFileInfo(file).fileName();
    return UiText(QStringLiteral("FilesOtherSize"),
                  QStringLiteral("Left out, their frames' size differs from the first frame's {1} x {2}: {3}"),
                  {Num(aFirst.width()), Num(aFirst.height()), ListedAsFarAsALineAllows(names, 4, QStringLiteral(", "))});
}

// The files that could not be read, each with why ("NAME: why"); aNamed of them, or all.
QString UnreadableText(const QStringList& aReasons, int aNamed)
{
    return UiText(QStringLiteral("FilesUnreadable"), QStringLiteral("Left out, cannot be read: {1}"),
                  {ListedAsFarAsALineAllows(aReasons, aNamed, QStringLiteral("; "))});
}

// The frames alignment left out, each with why.
QString NotAlignedText(const QStringList& aReasons, int aNamed)
{
    return UiText(QStringLiteral("FilesNotAligned"), QStringLiteral("Left out by the alignment: {1}"),
                  {ListedAsFarAsALineAllows(aReasons, aNamed, QStringLiteral("; "))});
}

// The name as typed when the writers know its extension (in any letter case); otherwise the
// whole name with ".bmp" after it, the format the window always wrote ("scene.2024.06.01"
// keeps its last part).
QString WithWritableExtension(const QString& aName)
{
    const QString suffix = QFileInfo(aName).suffix();
    const bool known = !suffix.isEmpty() &&
                       TRastFileManager::WritableExtensions().contains(QLatin1Char('.') + suffix, Qt::CaseInsensitive);
    return known ? aName : aName + QStringLiteral(".bmp");
}

// The pictures folder when there is one, else the home folder; nothing is created.
QString PicturesOrHome()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

// "%s %s %s." from the word tables, in the language shown under aKey.
QString DialogTitle(const QString& aKey, const QString& aVerb, const char* aNoun)
{
    return UiText(aKey, QString::asprintf("%s %s %s.", qPrintable(aVerb), aNoun, qPrintable(ObjectWords[0])));
}

} // namespace

bool TMainForm::HasBackground()
{
    const TBitmap* bg = RastBGSManager->BackGroundImage();
    return bg && !bg->IsEmpty();
}

bool TMainForm::HasCamera() { return VaxoCameraManager->DefaultCameraResolutionIndex() >= 0; }

bool TMainForm::FileSessionRunning() const { return FFileSession && FFileSession->Running(); }

QString TMainForm::DataFolder() const
{
    const QString folder = QDir(GetSharedDocumentsDir())
                               .filePath(QStringLiteral("Corlith/") + ExecutableBaseName() + QLatin1Char('/'));
    QDir().mkpath(folder);
    return QDir::cleanPath(folder) + QLatin1Char('/');
}

void TMainForm::sbBGSClick()
{
    if (FileSessionRunning()) {
        ShowToast(UiText(QStringLiteral("FileSessionBusy"),
                         QStringLiteral("A file session is running. Press Esc to stop it first.")),
                  kSavedToastMSec);
        return;
    }
    if (!HasCamera()) {
        ShowToast(UiText(QStringLiteral("NoCameraForBGS"),
                         QStringLiteral("No camera found. Open image or video files with Ctrl+O instead.")),
                  kNoticeToastMSec);
        StatusBar1Hint(UiText(QStringLiteral("NoCameraForBGSInfo"),
                              QStringLiteral("No camera: the BGS button needs one. Ctrl+O (the second button) "
                                             "builds a background from image or video files.")));
        return;
    }
    FTimer1->stop();
    FCameraResultKept = false;
    if (!VaxoCameraManager->CameraActive())
        VaxoCameraManager->SetCameraActive(true);
    ui->prgbar1->setRange(0, RastBGSManager->SamplingFrameCount());
    ui->prgbar1->setValue(0);
    ShowToast(UiText(QStringLiteral("BGSStart"), QStringLiteral("BGS start. \"Frames: {1}\", \"Interval: {2} msec\""),
                     {Num(RastBGSManager->SamplingFrameCount()), Num(RastBGSManager->SamplingIntervalMsec())}),
              kSessionToastMSec);
    RastBGSManager->ClearHistryFrames();
    FBackgroundPhoto = {}; // camera frames carry no profile or metadata
    FShownFile.clear();
    StatusBar1Hint(QString()); // the line follows the session's frames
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
        ui->prgbar1->setValue(0);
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
    if (SessionSampling())
        SetInfoLine(BackgroundInfo());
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
    // The bar is full under the question, not one frame short, and the line says so too.
    ui->prgbar1->setValue(RastBGSManager->ProcessFrameCount());
    SetInfoLine(UiText(QStringLiteral("CameraSessionInfo"), QStringLiteral("Camera session: frame {1} of {2}"),
                       {Num(RastBGSManager->ProcessFrameCount()), Num(RastBGSManager->SamplingFrameCount())}));
    ShowConfirmDialog(
        UiText(QStringLiteral("StopCamera"), QStringLiteral("Stop Camera?")),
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
    ShowBackgroundInfo(RastBGSManager->ProcessFrameCount());
    // Kept on (Cancel): the view stays live, the result waits for the camera to go off.
    FCameraResultKept = VaxoCameraManager->CameraActive();
    if (FCameraResultKept)
        StatusBar1Hint(UiText(QStringLiteral("BGSResultKept"),
                              QStringLiteral("Background of {1} frames ready: press Esc or switch the camera off "
                                             "to see it; Save writes it."),
                              {Num(RastBGSManager->ProcessFrameCount())}));
    UpdateActions();
    RenderMain();
}

void TMainForm::CancelSession()
{
    if (FFileSession) {
        // Said at once: stopping the worker may take a moment.
        StatusBar1Hint(UiText(QStringLiteral("BGSStopping"), QStringLiteral("Stopping...")));
        FInfo[2]->repaint();
        FFileSession.reset();
        // The view shows what Save would write: the background from before, or says there is none.
        FActBitmap->Assign(RastBGSManager->BackGroundImage());
        FSessionCancelled = true;
        StatusBar1Hint(QString());
    } else if (SessionSampling()) {
        FTimer1->stop();
        FTimer1Proc = nullptr;
        RastBGSManager->ClearHistryFrames();
    } else {
        if (FCameraResultKept && VaxoCameraManager->CameraActive()) {
            // The result kept after "Stop Camera?" was answered Cancel: stop now and show it.
            FCameraResultKept = false;
            VaxoCameraManager->SetCameraActive(false);
            StatusBar1Hint(QString());
            RenderMain();
        }
        return;
    }
    EmptyProgressBar();
    ShowToast(UiText(QStringLiteral("BGSCancelled"), QStringLiteral("BGS cancelled.")), kSessionToastMSec);
    UpdateActions();
    RenderMain();
}

void TMainForm::Dialog_Load_BitmapClick()
{
    // The button is also the way to stop a file session.
    if (FileSessionRunning()) {
        CancelSession();
        return;
    }
    if (SessionSampling()) {
        ShowToast(UiText(QStringLiteral("CameraSessionBusy"),
                         QStringLiteral("A camera session is running. Press Esc to stop it first.")),
                  kSavedToastMSec);
        return;
    }
    // The session starts once the browser has closed, not inside its OK handler.
    QString chosen;
    ShowFileBrowserDialog(ImportStartName(), DialogTitle(QStringLiteral("ImportImageFile"), ActionWords[2], "Image"),
                          TFolderFile::ffFile, [&chosen](QObject*, const QString& aNames) { chosen = aNames; },
                          ReadableImageExtensions() + VideoFileExtensions(), false);
    if (!chosen.isEmpty())
        LoadFilesChosen(chosen);
}

void TMainForm::OpenFiles(const QStringList& aFiles)
{
    if (aFiles.isEmpty() || FileSessionRunning() || SessionSampling())
        return;
    LoadFilesChosen(aFiles.join(QLatin1Char(';')));
}

void TMainForm::LoadFilesChosen(const QString& aNames)
{
    // Every file chosen, however many: the browser hands them over as one ";"-separated text.
    const QStringList names = aNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const qsizetype count = names.size();
    if (count <= 0)
        return;
    FLastImportFile = names[0];

    FTimer1Proc = nullptr;
    FTimer1->stop();
    if (VaxoCameraManager->CameraActive())
        VaxoCameraManager->SetCameraActive(false);
    // One image is only shown; a video alone is a session over its frames.
    if (count == 1 && !IsVideoInput(names[0])) {
        ShowToast(UiText(QStringLiteral("BGSStartFiles"), QStringLiteral("BGS start. \"Frames: {1}\""), {Num(count)}),
                  kSessionToastMSec);
        TBitmap working;
        if (QFileInfo::exists(names[0]))
            RastFileManager->LoadRasterFile(names[0], &working, true);
        FActBitmap->Assign(&working);
        // The view shows the file, Save still writes the background: the line says which is which.
        FShownFile = working.IsEmpty() ? QString() : names[0];
        StatusBar1Hint(QString());
        ui->prgbar1->setRange(0, 1);
        ui->prgbar1->setValue(1);
        RenderMain();
        return;
    }
    DataFolder();
    FSessionCancelled = false;
    FShownFile.clear();
    FFileSession = std::make_unique<TFileSession>(names,
                                                  ui->ckbxAlignFrames->isChecked());
    ui->prgbar1->setRange(0, 1);
    ui->prgbar1->setValue(0);
    connect(FFileSession.get(), &TFileSession::FrameTaken, this, [this](int64_t, const TBitmap* aFrame) {
        FActBitmap->Assign(aFrame);
        RenderMain();
    });
    connect(FFileSession.get(), &TFileSession::Progress, ui->prgbar1, [this](int32_t aDone, int32_t aTotal) {
        ui->prgbar1->setRange(0, aTotal);
        ui->prgbar1->setValue(aDone);
    });
    connect(FFileSession.get(), &TFileSession::StatusChanged, this, &TMainForm::StatusBar1Hint);
    connect(FFileSession.get(), &TFileSession::Finished, this,
            [this](bool aBuilt) { RunGuarded([this, aBuilt] { FileSessionFinished(aBuilt); }); });
    FFileSession->Start();
    // The frames the files hold when known beforehand, else the files.
    const TFramesCount& expected = FFileSession->Expected();
    const QString frames = expected.Frames <= 0 ? UiText(QStringLiteral("FramesNotKnown"), QStringLiteral("not known yet"))
                           : expected.Estimated
                               ? UiText(QStringLiteral("AboutFrames"), QStringLiteral("about {1}"), {Num(expected.Frames)})
                               : Num(expected.Frames);
    ShowToast(UiText(QStringLiteral("BGSStartFiles"), QStringLiteral("BGS start. \"Frames: {1}\""), {frames}),
              kSessionToastMSec);
    UpdateActions();
}

void TMainForm::FileSessionFinished(bool aBuilt)
{
    // The session is gone once this returns: it may still be on the call stack.
    TFileSession* session = FFileSession.release();
    session->deleteLater();
    // The libraries' reasons, in the language shown where it knows them.
    TFilesBuildResult result = session->Result();
    for (QString& reason : result.Unreadable)
        reason = LocalizedReason(reason);
    for (QString& reason : result.NotAligned) {
        if (reason.startsWith(QLatin1String("skipped ")))
            reason.remove(0, 8); // the line says they were left out
        reason = LocalizedReason(reason);
    }
    if (result.Error.startsWith(QLatin1String("cannot align: ")))
        result.Error = UiText(QStringLiteral("CannotAlign"), QStringLiteral("cannot align: {1}"),
                              {LocalizedReason(result.Error.mid(14))});
    else
        result.Error = LocalizedReason(result.Error);
    const bool failed = !aBuilt && !result.Error.isEmpty();
    if (!failed)
        ShowToast(UiText(QStringLiteral("BGSCompletedFiles"),
                         QStringLiteral("BGS completed. \"Frames: {1}\", \"ElpaedTime: {2} sec\""),
                         {Num(aBuilt ? result.Frames : 0), QString::number(session->ElapsedMSec() / 1000.0, 'f', 1)}),
                  kSessionToastMSec);
    if (aBuilt) {
        RastBGSManager->AdoptBackGroundImage(session->TakeBackground());
        FBackgroundFrames = result.Frames;
        FBackgroundPhoto = result.Photo;
        FShownFile.clear();
    } else {
        // Nothing more to come: the bar stops, empty, instead of staying busy or part-full.
        EmptyProgressBar();
    }
    StatusBar1Hint(QString());
    // As the command line does: the files left out are named, with why. The toast and the
    // line name a few; the line's hint names every one.
    QStringList leftOut, everyOne;
    if (failed)
        leftOut << everyOne.emplace_back(UiText(QStringLiteral("BGSNotBuilt"), QStringLiteral("No background built: {1}"),
                                                {result.Error}));
    if (!result.Unreadable.isEmpty()) {
        leftOut << UnreadableText(result.Unreadable, 2);
        everyOne << UnreadableText({}, 0) + QLatin1Char('\n') + result.Unreadable.join(QLatin1Char('\n'));
    }
    if (!result.NotAligned.isEmpty()) {
        leftOut << NotAlignedText(result.NotAligned, 2);
        everyOne << NotAlignedText({}, 0) + QLatin1Char('\n') + result.NotAligned.join(QLatin1Char('\n'));
    }
    if (!result.OtherSize.isEmpty()) {
        leftOut << OtherSizeText(result.OtherSize, result.FirstSize);
        QStringList names;
        for (const QString& file : result.OtherSize)
            names << QFileInfo(file).fileName();
        everyOne << OtherSizeText({}, result.FirstSize) + QLatin1Char('\n') + names.join(QLatin1Char('\n'));
    }
    if (!leftOut.isEmpty()) {
        ShowToast(leftOut.join(QLatin1Char('\n')), kNoticeToastMSec);
        SetInfoLine(leftOut.join(QStringLiteral("  ")), everyOne.join(QStringLiteral("\n\n")));
    }
    // Without a result the view goes back to what Save would write, as after Esc.
    FActBitmap->Assign(RastBGSManager->BackGroundImage());
    FSessionCancelled = !aBuilt;
    UpdateActions();
    RenderMain();
}

void TMainForm::EmptyProgressBar()
{
    // A range of 0..0 is Qt's busy animation: an idle bar has a range.
    ui->prgbar1->setRange(0, 1);
    ui->prgbar1->setValue(0);
}

QString TMainForm::ImportStartName() const
{
    // The start value names a file nobody chose: only a real import counts as the last one.
    const QString untouched = QDir(GetSharedDocumentsDir()).filePath(QStringLiteral("file.bmp"));
    if (FLastImportFile != untouched && QFileInfo(QFileInfo(FLastImportFile).absolutePath()).isDir())
        return FLastImportFile;
    return PicturesOrHome() + QLatin1Char('/');
}

QString TMainForm::DefaultSaveName() const
{
    QString folder = FLastSaveFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = PicturesOrHome();
    const QString name = QStringLiteral("background-%1.bmp")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")));
    return QDir(folder).filePath(name);
}

void TMainForm::Dialog_Save_BitmapClick()
{
    if (!HasBackground())
        return;
    // Written once the browser has closed: a question or an error box must not open beneath it.
    QString chosen;
    ShowFileBrowserDialog(DefaultSaveName(), DialogTitle(QStringLiteral("ExportBitmapFile"), ActionWords[3], "Bitmap"),
                          TFolderFile::ffFile, [&chosen](QObject*, const QString& aName) { chosen = aName; },
                          TRastFileManager::WritableExtensions(), true);
    if (!chosen.isEmpty())
        SaveNameChosen(chosen);
}

void TMainForm::SaveNameChosen(const QString& aName)
{
    if (aName.isEmpty() || !HasBackground())
        return;
    const QString fileName = WithWritableExtension(aName);
    // As every desktop program does: a file already there is replaced only when the user says so.
    if (QFileInfo(fileName).exists() || QFileInfo(fileName).isSymLink()) {
        bool replace = false;
        ShowConfirmDialog(UiText(QStringLiteral("SaveReplace"), QStringLiteral("\"{1}\" already exists. Replace it?"),
                                 {fileName}),
                          [&replace](QObject*) { replace = true; }, nullptr);
        if (!replace)
            return;
    }
    try {
        // The writers of the command line: the format follows the extension.
        if (!RastFileManager->SaveRasterFile(fileName, RastBGSManager->BackGroundImage(), &FBackgroundPhoto, {}))
            throw std::runtime_error("no writer for this extension");
    } catch (const std::exception& e) {
        // The writers say 'Cannot write "NAME": why': the message names the file once.
        QString why = QString::fromUtf8(e.what());
        const QString prefix = QStringLiteral("Cannot write \"%1\": ").arg(fileName);
        if (why.startsWith(prefix))
            why.remove(0, prefix.size());
        ShowMessageDialog(UiText(QStringLiteral("SaveFailed"), QStringLiteral("\"{1}\" was not saved: {2}"),
                                 {fileName, LocalizedReason(why)}));
        return;
    }
    FLastSaveFolder = QFileInfo(fileName).absolutePath();
    ShowToast(UiText(QStringLiteral("FileSaved"), QStringLiteral("File saved \"{1}\""), {fileName}), kSavedToastMSec);
}

void TMainForm::ShowShareSheetAction1BeforeExecute()
{
    if (!HasBackground())
        return;
    FSharedImage = RastBGSManager->BackGroundImage()->AsQImage().copy();
    // Linux desktops have no share sheet: the background goes to the clipboard.
    QGuiApplication::clipboard()->setImage(FSharedImage);
    ShowToast(UiText(QStringLiteral("CopiedToClipboard"), QStringLiteral("Background copied to the clipboard.")),
              kSavedToastMSec);
}
