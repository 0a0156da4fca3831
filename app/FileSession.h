#pragma once
// A file session run from the event loop: every file is read and shown in turn while
// a preview is rebuilt every few files, then the exact background of all the files is
// built on a worker thread. Cancelling (or destroying the session) stops both cleanly.
#include "Bitmap.h"
#include "PhotoMeta.h"
#include "RastBGSManage.h"
#include "VideoReader.h"

#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

class QTimer;

class TFileSession : public QObject {
    Q_OBJECT
public:
    // With aAlign, the exact background is of the frames aligned and cropped to what all cover.
    TFileSession(const QStringList& aFiles, bool aAlign = false, QObject* aParent = nullptr);
    ~TFileSession() override;

    void Start();
    // Stops at once; no signal follows.
    void Cancel();
    bool Running() const { return FRunning; }
    // Steps the progress counts: one per file shown, one per file read for the exact build.
    int32_t TotalSteps() const { return int32_t(FFiles.size()) * 2; }
    int32_t FileCount() const { return int32_t(FFiles.size()); }
    // The exact background once Finished(true) came; the session no longer holds it.
    std::unique_ptr<TBitmap> TakeBackground();
    // The first frame's colour profile and metadata, for saving that background.
    const TPhotoMeta& Photo() const { return FExactPhoto; }
    // Milliseconds from Start to Finished.
    uint32_t ElapsedMSec() const { return FElapsedMSec; }

signals:
    // The file just taken (the previous picture again when it could not be read).
    void FrameTaken(int32_t aIndex, const TBitmap* aFrame);
    void Progress(int32_t aDone, int32_t aTotal);
    void Finished(bool aBuilt);

private:
    void TakeNextFile();
    void StartExactBuild();
    void ExactBuildDone(bool aBuilt);
    void StopWorker();

    QStringList FFiles;
    bool FAlign = false;
    QTimer* FTimer = nullptr;
    int32_t FNext = 0;
    bool FRunning = false;
    uint32_t FStartTick = 0;
    uint32_t FElapsedMSec = 0;
    TBitmap FWorking;
    // Builders of the session's own: the program's background changes only when a
    // session completes, never to a half-built preview.
    std::unique_ptr<TRastBGSManager> FPreview;
    TBitmap FExact;          // the exact background, written by the worker
    TPhotoMeta FExactPhoto;  // and the first frame's profile and metadata
    std::unique_ptr<TVideoReader> FVideo; // the video whose frames are being shown
    int64_t FFramesShown = 0;
    std::thread FWorker;
    std::atomic<bool> FStop{false};
};
