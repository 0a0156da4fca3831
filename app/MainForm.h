#pragma once
// The program's one window: wires the buttons to the sessions, the camera, the
// languages and the update check, and paints the current picture.
#include "Bitmap.h"
#include "PhotoMeta.h"

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QTimer;
class TCameraComponent;
class TFileSession;
namespace Ui {
class TMainForm;
}

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* aParent = nullptr);
    ~TMainForm() override;

    int32_t ExecutionCount() const { return FExecutionCount; }
    void SetExecutionCount(int32_t aCount) { FExecutionCount = aCount; }

    // File session and saving, as the toolbar buttons run them.
    void Dialog_Load_BitmapClick();
    void Dialog_Save_BitmapClick();

    // The update check run at start-up on the first and every fifth run.
    static std::function<void()>& UpdateCheck();

    // For tests and the session flow.
    Ui::TMainForm* Form() const { return ui.get(); }
    QTimer* Timer1() const { return FTimer1; }
    QLabel* lblInfo(int aIndex) const;
    TBitmap* ActBitmap() const { return FActBitmap.get(); }
    const QString& LastImportFile() const { return FLastImportFile; }
    bool SessionSampling() const { return static_cast<bool>(FTimer1Proc); }
    bool FileSessionRunning() const;
    TFileSession* FileSession() const { return FFileSession.get(); }
    const QString& LastSaveFolder() const { return FLastSaveFolder; }
    // Where the Save dialog starts: the last save folder (else the pictures folder) and a
    // name of its own, "background-" and the date and time.
    QString DefaultSaveName() const;
    // Where the file browser starts: the last file imported, else the pictures folder,
    // else the home folder.
    QString ImportStartName() const;
    // Ends the running session, camera or files, as Esc does.
    void CancelSession();
    // The hint a control shows: a disabled Save or Share says why.
    QString ShownHint(const QWidget* aControl) const;
    // Shown over the view when the machine has no camera.
    QLabel* NoCameraLabel() const { return FNoCamera; }
    // Shown over the view when it has nothing to show: no background to save.
    QLabel* NoBackgroundLabel() const { return FNoBackground; }
    // What the last share handed over (Linux desktops have no share sheet: the clipboard).
    const QImage& SharedImage() const { return FSharedImage; }

protected:
    void keyReleaseEvent(QKeyEvent* aEvent) override;
    bool event(QEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private:
    // Start-up and layout.
    void sbLoRightClick();
    void ckbxFitImageChange();
    void sbCameraOnOffClick();
    void Timer1Timer();
    void StatusBar1Hint(const QString& aHint);
    // The info line; aDetails, when given, is its hint (every file left out, say).
    void SetInfoLine(const QString& aText, const QString& aDetails = QString());
    void SayWhatTheRateLabelsMean();
    // The background's size and the frames behind it, for the status bar; empty without one.
    QString BackgroundInfo() const;
    void ShowBackgroundInfo(int32_t aFrames);
    void RenderMain();
    void AddShortcuts();
    // Save and Share only with a background; their hints say why not.
    void UpdateActions();
    void ToggleFullScreen();
    void LoadSettings();
    void SaveSettings() const;
    void ShowNoCamera();
public:
    // Shows the window as it was left (size, place, full screen), else maximised.
    void ShowAsRemembered();
    // A file session over aFiles, as if they were ticked in the file browser (the command line's
    // files, "Open with Pelundo"); nothing while a session runs.
    void OpenFiles(const QStringList& aFiles);
private:

    // Sessions.
    void sbBGSClick();
    void SamplingTick(QObject* Sender);
    void ImmediateStep();
    void DeferredStep();
    void EndCameraSession();
    void ShowSessionResult();
    void FileSessionFinished(bool aBuilt);
    static bool HasBackground();
    static bool HasCamera();
    void LoadFilesChosen(const QString& aNames);
    void SaveNameChosen(const QString& aName);
    void ShowShareSheetAction1BeforeExecute();
    QString DataFolder() const;

    // Main view.
    void rbMainRender(QObject* Sender, TBitmap* RenderBmp);
    void UpdateRenderRate(uint32_t aDrawMSec);

    std::unique_ptr<Ui::TMainForm> ui;
    QTimer* FTimer1 = nullptr;
    QLabel* FInfo[3] = {};
    std::unique_ptr<TCameraComponent> FCameraComponent;

    QString FLastImportFile;
    std::unique_ptr<TBitmap> FActBitmap;
    bool FStopRender = false;
    bool FStopGetCameraImage = false;
    std::function<void(QObject* Sender)> FTimer1Proc;
    bool FBuildBGSImediatelly = false;
    int32_t FExecutionCount = 0;
    QImage FSharedImage;
    QString FLastSaveFolder;
    TPhotoMeta FBackgroundPhoto; // what a save of the background carries: a file session's first frame's
    std::unique_ptr<TFileSession> FFileSession;
    QLabel* FNoCamera = nullptr;
    QLabel* FNoBackground = nullptr;
    bool FSessionCancelled = false; // a file session was stopped: the view says when there is no background
    bool FCameraResultKept = false; // a camera session's result waits for the camera to go off
    int32_t FBackgroundFrames = 0;
    QString FShownFile; // the one file opened and shown in place of the background, until the next session
    // Empty and still: no busy animation once nothing runs.
    void EmptyProgressBar();
};
