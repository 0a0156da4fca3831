// The network camera: a TVideoStream read on a capture thread, frames published as BGRA images.
#include "LiveCamera.h"

#include "VideoStream.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

// Shared between the owner's thread and the capture thread: Wanted is what the owner asked for,
// Running stays true until the capture loop has ended, and Active needs both.
struct TStreamCamera::TState {
    QString Address;
    TStreamOptions Options;
    std::unique_ptr<TVideoStream> Stream;
    std::thread Thread;
    std::atomic<bool> Wanted{false};
    std::atomic<bool> Running{false};
    mutable std::mutex Lock; // guards Setting and Error
    TVideoCaptureSetting Setting;
    QString Error;

    // Stop interrupts a read the thread may be blocked in, so the join after it can return; the
    // stream is freed only once the thread that uses it has ended.
    void Join()
    {
        if (Stream)
            Stream->Stop();
        if (Thread.joinable())
            Thread.join();
        Stream.reset();
    }
};

TStreamCamera::TStreamCamera(QString aAddress, TStreamOptions aOptions, QObject* aOwner)
    : TCameraComponent(aOwner), F(std::make_unique<TState>())
{
    F->Address = std::move(aAddress);
    F->Options = aOptions;
}

TStreamCamera::~TStreamCamera() { F->Join(); }

bool TStreamCamera::Active() const { return F->Wanted && F->Running; }

void TStreamCamera::SetActive(bool aValue)
{
    if (!aValue) {
        // Inactive at once; the thread leaves when its wait is interrupted and is joined later,
        // so a frame handler waiting for the owner's thread cannot block this one.
        F->Wanted = false;
        if (F->Stream)
            F->Stream->Stop();
        ClearFrame();
        return;
    }
    // A second SetActive(true) while wanted starts no second thread.
    if (F->Wanted)
        return;
    // A thread left running by an earlier SetActive(false) is joined here, before its stream and
    // thread objects are replaced.
    F->Join();
    ClearFrame();
    F->Wanted = true;
    F->Running = true;
    F->Stream = std::make_unique<TVideoStream>();
    // The thread is handed the stream's pointer, so it never reads F->Stream itself.
    F->Thread = std::thread([this, stream = F->Stream.get()] {
        if (!stream->Open(F->Address, F->Options)) {
            std::lock_guard lock(F->Lock);
            F->Error = stream->ErrorText();
            F->Running = false;
            return;
        }
        {
            std::lock_guard lock(F->Lock);
            const TVideoInfo& info = stream->Info();
            F->Setting = {info.Width, info.Height, info.FrameRate};
        }
        TBitmap shape;
        std::unique_ptr<TVideoPicture> picture;
        double time = 0;
        while (stream->Read(shape, picture, time)) {
            QImage frame(shape.Width(), shape.Height(), QImage::Format_ARGB32); // B, G, R, A in memory
            // A compact picture is expanded straight into the image at its own line pitch;
            // otherwise the BGRA rows are copied one by one, Width × 4 bytes each, since the two
            // pitches may differ.
            if (picture)
                picture->ExpandRows(0, shape.Height(), frame.bits(), int32_t(frame.bytesPerLine()));
            else
                for (int32_t y = 0; y < shape.Height(); ++y)
                    std::memcpy(frame.scanLine(y), shape.ScanLine(y), size_t(shape.Width()) * 4);
            // After SetActive(false) the thread may still finish a frame; that frame is dropped,
            // not published.
            if (F->Wanted)
                PublishFrame(frame);
        }
        std::lock_guard lock(F->Lock);
        // A read ended by Stop leaves the error empty; any other end keeps the stream's reason.
        F->Error = stream->Stopped() ? QString() : stream->ErrorText();
        F->Running = false;
    });
}

TVideoCaptureSettingArray TStreamCamera::GetDefaultCanvasCaptureSettings() const
{
    std::lock_guard lock(F->Lock);
    // A width of 0 or less means the stream has not opened yet, so no setting is offered.
    if (F->Setting.Width <= 0)
        return {};
    return {F->Setting};
}

TVideoCaptureSetting TStreamCamera::CaptureSetting() const
{
    std::lock_guard lock(F->Lock);
    return F->Setting;
}

QString TStreamCamera::ErrorText() const
{
    std::lock_guard lock(F->Lock);
    return F->Error;
}

void RegisterNetworkCamera()
{
    SetNetworkCameraFactory([](const QString& aAddress) { return std::make_unique<TStreamCamera>(aAddress); });
}
