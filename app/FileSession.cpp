// The file session's two passes: shown one by one on the UI thread, built exactly on a worker.
#include "FileSession.h"

#include "BgsInputs.h"
#include "FilesBackground.h"
#include "MscUtility.h"
#include "RastFileManage.h"

#include <QFileInfo>
#include <QTimer>
#include <algorithm>

namespace {
constexpr int32_t kPreviewEveryFiles = 5;
// Each file stays on screen at least this long.
constexpr int kShowMSec = 30;
} // namespace

TFileSession::TFileSession(const QStringList& aFiles, bool aAlign, QObject* aParent)
    : QObject(aParent), FFiles(aFiles), FAlign(aAlign), FPreview(std::make_unique<TRastBGSManager>())
{
    FTimer = new QTimer(this);
    FTimer->setInterval(kShowMSec);
    connect(FTimer, &QTimer::timeout, this, &TFileSession::TakeNextFile);
}

TFileSession::~TFileSession() { Cancel(); }

void TFileSession::Start()
{
    FRunning = true;
    FNext = 0;
    FFramesShown = 0;
    FStartTick = GetTickCountMSec();
    FPreview->ClearHistryFrames();
    FPreview->SetSamplingFrameCount(FileCount());
    FTimer->start();
}

void TFileSession::Cancel()
{
    FRunning = false;
    FTimer->stop();
    StopWorker();
    FPreview->ClearHistryFrames();
}

void TFileSession::StopWorker()
{
    FStop = true;
    if (FWorker.joinable())
        FWorker.join();
    FStop = false;
}

void TFileSession::TakeNextFile()
{
    if (!FRunning)
        return;
    if (FNext >= FileCount()) {
        FTimer->stop();
        FPreview->ClearHistryFrames();
        StartExactBuild();
        return;
    }
    const QString& name = FFiles[FNext];
    // A video shows its frames one by one, each taking its turn in the preview.
    if (!FVideo && IsVideoInput(name)) {
        FVideo = std::make_unique<TVideoReader>();
        if (!FVideo->Open(name))
            FVideo.reset();
    }
    if (FVideo) {
        if (FVideo->Read(FWorking)) {
            ++FFramesShown;
            FPreview->AddFrame(&FWorking, kPreviewEveryFiles, TBGSMethod::bmMedian);
            emit FrameTaken(FNext, &FWorking);
            return;
        }
        FVideo.reset();
        emit Progress(++FNext, TotalSteps());
        return;
    }
    if (QFileInfo::exists(name)) {
        try {
            RastFileManager->LoadRasterFile(name, &FWorking, true);
        } catch (const std::exception&) {
            // An unreadable file leaves the previous picture, as a missing one does.
        }
    }
    ++FFramesShown;
    // Before the first readable file there is nothing to add but the count.
    FPreview->AddFrame(FWorking.IsEmpty() ? nullptr : &FWorking, kPreviewEveryFiles, TBGSMethod::bmMedian);
    const int32_t index = FNext++;
    emit FrameTaken(index, &FWorking);
    emit Progress(FNext, TotalSteps());
}

void TFileSession::StartExactBuild()
{
    StopWorker();
    FWorker = std::thread([this] {
        const bool built = BuildFilesBackground(FFiles, TBGSMethod::bmMedian, FAlign, [this](int64_t aRead) {
            if (FStop)
                return false;
            // Frames of the current pass, as a share of the files (a video counts as one file).
            const int32_t done = int32_t(std::min<int64_t>(FileCount(), aRead * FileCount() / std::max<int64_t>(1, FFramesShown)));
            QMetaObject::invokeMethod(
                this, [this, done] { if (FRunning) emit Progress(FileCount() + done, TotalSteps()); },
                Qt::QueuedConnection);
            return true;
        }, FExact, &FExactPhoto);
        if (!FStop)
            QMetaObject::invokeMethod(this, [this, built] { ExactBuildDone(built); }, Qt::QueuedConnection);
    });
}

void TFileSession::ExactBuildDone(bool aBuilt)
{
    if (!FRunning)
        return;
    if (FWorker.joinable())
        FWorker.join();
    FRunning = false;
    FElapsedMSec = GetTickCountMSec() - FStartTick;
    emit Finished(aBuilt);
}

std::unique_ptr<TBitmap> TFileSession::TakeBackground()
{
    auto result = std::make_unique<TBitmap>();
    if (!FRunning && !FWorker.joinable())
        result->Assign(&FExact);
    return result;
}
