// The file session: one reading of the files on a worker, its frames and stages handed to the window's thread.
#include "FileSession.h"

#include "DialogFront.h"
#include "MscUtility.h"

#include <QMetaObject>
#include <algorithm>

namespace {
// A frame is shown at most this often: enough to see the files go by, little enough to
// leave the processors to the reading.
constexpr uint32_t kShowEveryMSec = 150;
// The bar and the counter move at most this often while frames are read.
constexpr uint32_t kCountEveryMSec = 40;

QString Num(int64_t aValue) { return QString::number(aValue); }
// The sign stays out of the language files, whose readers take "%" for their own use.
QString Percent(int aValue) { return QStringLiteral("%1 %").arg(aValue); }
} // namespace

TFileSession::TFileSession(const QStringList& aFiles, bool aAlign, QObject* aParent)
    : QObject(aParent), FFiles(aFiles), FAlign(aAlign)
{
    // Every hook runs on the worker and hands over to this object's thread.
    FHooks.Stopped = [this] { return FStop.load(); };
    FHooks.OnRead = [this](int64_t aRead) {
        const uint32_t now = GetTickCountMSec();
        if (aRead == 1 || now - FLastReadTick >= kCountEveryMSec) {
            FLastReadTick = now;
            QMetaObject::invokeMethod(this, [this, aRead] { ShowRead(aRead); }, Qt::QueuedConnection);
        }
        // A copy the engine's path never handed over (a frame dropped) holds the next one back a second at most.
        if ((FFrameInFlight && now - FLastFrameTick < 1000) || (aRead > 1 && now - FLastFrameTick < kShowEveryMSec))
            return false;
        FLastFrameTick = now;
        FFrameRead = aRead;
        FFrameInFlight = true;
        return true;
    };
    FHooks.OnFrame = [this](std::unique_ptr<TBitmap> aFrame) {
        std::shared_ptr<TBitmap> frame(aFrame.release());
        const int64_t read = FFrameRead;
        QMetaObject::invokeMethod(
            this,
            [this, frame, read] {
                FShown = std::make_unique<TBitmap>(std::move(*frame));
                FFrameInFlight = false;
                if (FRunning)
                    emit FrameTaken(read, FShown.get());
            },
            Qt::QueuedConnection);
    };
    FHooks.OnReadDone = [this](int64_t aRead) {
        QMetaObject::invokeMethod(this, [this, aRead] {
            // From here on a stage stands for the frames actually read.
            FUnits = aRead;
            FReadDone = true;
            ShowRead(aRead);
        }, Qt::QueuedConnection);
    };
    FHooks.OnAlign = [this](int aPercent) {
        if (aPercent == FLastPercent)
            return;
        FLastPercent = aPercent;
        QMetaObject::invokeMethod(this, [this, aPercent] {
            const int64_t aligned = FUnits * aPercent / 100;
            ShowStage(1, aPercent,
                      UiText(QStringLiteral("FilesAligning"), QStringLiteral("Aligning frames: {1} of {2}"),
                             {Num(aligned), Num(FUnits)}));
        }, Qt::QueuedConnection);
    };
    FHooks.OnBuild = [this](int aPercent, int aPass) {
        // Handed over once per percent and pass; the key never meets an alignment percent.
        const int key = 1000 + aPass * 101 + aPercent;
        if (key == FLastPercent)
            return;
        FLastPercent = key;
        QMetaObject::invokeMethod(this, [this, aPercent, aPass] {
            // An engine that builds while it reads first counts as reading.
            if (!FReadDone)
                return;
            const QString text =
                aPass > 1 ? UiText(QStringLiteral("FilesBuildingPass"),
                                   QStringLiteral("Building the background: {1} (reading the files again: {2})"),
                                   {Percent(aPercent), Num(aPass)})
                          : UiText(QStringLiteral("FilesBuilding"), QStringLiteral("Building the background: {1}"),
                                   {Percent(aPercent)});
            ShowStage(Stages() - 1, aPercent, text);
        }, Qt::QueuedConnection);
    };
}

TFileSession::~TFileSession() { Cancel(); }

QString TFileSession::ReadingText(int64_t aRead, const TFramesCount& aExpected)
{
    if (aExpected.Frames <= 0)
        return UiText(QStringLiteral("FilesFrame"), QStringLiteral("Frame {1}"), {Num(aRead)});
    if (aExpected.Estimated)
        return UiText(QStringLiteral("FilesFrameOfAbout"), QStringLiteral("Frame {1} of about {2}"),
                      {Num(aRead), Num(aExpected.Frames)});
    return UiText(QStringLiteral("FilesFrameOf"), QStringLiteral("Frame {1} of {2}"),
                  {Num(aRead), Num(aExpected.Frames)});
}

void TFileSession::Start()
{
    StopWorker();
    FRunning = true;
    FStartTick = GetTickCountMSec();
    FExpected = CountFrames(FFiles);
    FUnits = FExpected.Frames;
    FBarDone = 0;
    FLastPercent = -1;
    FLastFrameTick = 0;
    FLastReadTick = 0;
    FFrameInFlight = false;
    FReadDone = false;
    emit Progress(0, int32_t(std::min<int64_t>(INT32_MAX, Stages() * FUnits)));
    FWorker = std::thread([this] {
        const TFilesBuildResult result = BuildFilesBackground(FFiles, TBGSMethod::bmMedian, FAlign, FHooks, FExact);
        if (!FStop)
            QMetaObject::invokeMethod(this, [this, result] { BuildDone(result); }, Qt::QueuedConnection);
    });
}

void TFileSession::Cancel()
{
    FRunning = false;
    StopWorker();
}

void TFileSession::StopWorker()
{
    FStop = true;
    if (FWorker.joinable())
        FWorker.join();
    FStop = false;
}

void TFileSession::ShowRead(int64_t aRead)
{
    if (!FRunning)
        return;
    // Until the first reading ends an unknown count leaves the bar busy, and an estimate
    // that falls short holds the bar at the end of its stage.
    if (FUnits > 0) {
        FBarDone = std::max(FBarDone, int32_t(std::min(aRead, FUnits)));
        emit Progress(FBarDone, int32_t(std::min<int64_t>(INT32_MAX, Stages() * FUnits)));
    }
    emit StatusChanged(FStatus = ReadingText(aRead, FReadDone ? TFramesCount{aRead, false} : FExpected));
}

void TFileSession::ShowStage(int aStage, int aPercent, const QString& aText)
{
    if (!FRunning || FUnits <= 0)
        return;
    const int64_t done = aStage * FUnits + FUnits * std::clamp(aPercent, 0, 100) / 100;
    FBarDone = std::max(FBarDone, int32_t(std::min<int64_t>(INT32_MAX, done)));
    emit Progress(FBarDone, int32_t(std::min<int64_t>(INT32_MAX, Stages() * FUnits)));
    if (aText != FStatus)
        emit StatusChanged(FStatus = aText);
}

void TFileSession::BuildDone(const TFilesBuildResult& aResult)
{
    if (!FRunning)
        return;
    if (FWorker.joinable())
        FWorker.join();
    FRunning = false;
    FResult = aResult;
    FElapsedMSec = GetTickCountMSec() - FStartTick;
    emit Finished(aResult.Built);
}

std::unique_ptr<TBitmap> TFileSession::TakeBackground()
{
    auto result = std::make_unique<TBitmap>();
    if (!FRunning && !FWorker.joinable())
        result->Assign(&FExact);
    return result;
}
