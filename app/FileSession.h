#pragma once
// A file session: the files are read once on a worker thread for the exact background, a
// frame shown now and then and the frames counted as they are read; the window's thread only
// shows what the worker hands over. Cancelling (or destroying the session) stops it cleanly.
#include "Bitmap.h"
#include "FilesBackground.h"

#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <thread>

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
    int32_t FileCount() const { return int32_t(FFiles.size()); }
    // The frames the files hold as known before reading them.
    const TFramesCount& Expected() const { return FExpected; }
    // The exact background once Finished(true) came; the session no longer holds it.
    std::unique_ptr<TBitmap> TakeBackground();
    // What the build used and left out, once Finished came.
    const TFilesBuildResult& Result() const { return FResult; }
    // Milliseconds from Start to Finished.
    uint32_t ElapsedMSec() const { return FElapsedMSec; }

    // The frame counter's text: frame aRead of aExpected ("of about" when estimated).
    static QString ReadingText(int64_t aRead, const TFramesCount& aExpected);

signals:
    // A frame just read (the aRead-th), shown now and then rather than every one.
    void FrameTaken(int64_t aRead, const TBitmap* aFrame);
    // The bar: frames read, then frames aligned, then the build, in frames (aTotal 0: not known).
    void Progress(int32_t aDone, int32_t aTotal);
    // The frame counter and the stage, for the info line.
    void StatusChanged(const QString& aText);
    void Finished(bool aBuilt);

private:
    int32_t Stages() const { return FAlign ? 3 : 2; }
    void ShowRead(int64_t aRead);
    void ShowStage(int aStage, int aPercent, const QString& aText);
    void BuildDone(const TFilesBuildResult& aResult);
    void StopWorker();

    QStringList FFiles;
    bool FAlign = false;
    bool FRunning = false;
    TFramesCount FExpected;
    int64_t FUnits = 0;     // frames one stage of the bar stands for
    int32_t FBarDone = 0;
    uint32_t FStartTick = 0;
    uint32_t FElapsedMSec = 0;
    std::unique_ptr<TBitmap> FShown; // the frame last handed over
    TBitmap FExact;                  // the exact background, written by the worker
    TFilesBuildResult FResult;
    TFilesBuildHooks FHooks;
    std::thread FWorker;
    std::atomic<bool> FStop{false};
    // The worker's pacing of what it hands over.
    std::atomic<bool> FFrameInFlight{false};
    uint32_t FLastFrameTick = 0;
    uint32_t FLastReadTick = 0;
    std::atomic<int64_t> FFrameRead{0}; // which frame the copy in flight is
    bool FReadDone = false;
    QString FStatus; // the counter's text last said
    int FLastPercent = -1;
};
