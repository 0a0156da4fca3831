// TVideoStream: the module's stream reader, opened again with back-off when a live stream drops.
#include "VideoStream.h"

#include "StreamUrl.h"
#include "VideoBackend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using TClock = std::chrono::steady_clock;

constexpr double kFirstBackOff = 1;
constexpr double kLastBackOff = 30;

// One reader of the module's for packing pictures (it holds no stream).
const TVideoStreamBackend* Packer()
{
    static const std::unique_ptr<TVideoStreamBackend> packer = [] {
        const TVideoBackend* backend = LoadVideoBackend();
        return backend ? backend->NewStream() : nullptr;
    }();
    return packer.get();
}

} // namespace

struct TVideoStream::TState {
    QString Source;
    QString Shown;
    TStreamOptions Options;
    TLog Log;
    std::unique_ptr<TVideoStreamBackend> Reader;
    bool Live = false;
    bool Open = false;
    QString Error;
    TVideoInfo NoInfo;
    int64_t Gaps = 0;

    std::atomic<bool> Stop{false};
    std::mutex Lock;
    std::condition_variable Wake;

    // Waits aSeconds unless stopped first; true when stopped.
    bool Sleep(double aSeconds)
    {
        std::unique_lock lock(Lock);
        return Wake.wait_for(lock, std::chrono::duration<double>(aSeconds), [&] { return Stop.load(); });
    }

    void Say(const QString& aLine)
    {
        if (Log)
            Log(aLine);
    }

    // Opens again until frames come, with back-off; false only when stopped.
    bool Reopen(TBitmap& aShape, std::unique_ptr<TVideoPicture>& aPicture, double& aTime)
    {
        const auto lost = TClock::now();
        QString cause = Reader->ErrorText();
        if (cause.startsWith(Shown + QStringLiteral(": ")))
            cause = cause.mid(Shown.size() + 2);
        Reader->Close();
        double backOff = kFirstBackOff;
        for (;;) {
            if (Sleep(backOff))
                return false;
            backOff = std::min(backOff * 2, kLastBackOff);
            if (Reader->Open(Source, Shown, Options) && Reader->Read(aShape, aPicture, aTime)) {
                const double gap = std::chrono::duration<double>(TClock::now() - lost).count();
                ++Gaps;
                Say(QStringLiteral("%1: no frames for %2 s (%3); reading again")
                        .arg(Shown)
                        .arg(gap, 0, 'f', 1)
                        .arg(cause));
                return true;
            }
            if (Stop)
                return false;
            Reader->Close();
        }
    }
};

TVideoStream::TVideoStream() : F(std::make_unique<TState>()) {}

TVideoStream::~TVideoStream() = default;

bool TVideoStream::Open(const QString& aSource, const TStreamOptions& aOptions, TLog aLog)
{
    F->Source = aSource;
    F->Shown = RedactUrl(aSource);
    F->Options = aOptions;
    F->Log = std::move(aLog);
    F->Live = IsStreamUrl(aSource);
    F->Open = false;
    F->Error.clear();
    if (!F->Reader) {
        QString why;
        const TVideoBackend* backend = LoadVideoBackend(&why);
        if (!backend) {
            F->Error = QStringLiteral("%1: video support is not available (%2)").arg(F->Shown, why);
            return false;
        }
        F->Reader = backend->NewStream();
        if (F->Stop)
            F->Reader->Interrupt();
    }
    if (!F->Reader->Open(aSource, F->Shown, aOptions)) {
        F->Error = F->Reader->ErrorText();
        return false;
    }
    F->Open = true;
    return true;
}

bool TVideoStream::Read(TBitmap& aShape, std::unique_ptr<TVideoPicture>& aPicture, double& aTime)
{
    if (!F->Open || F->Stop)
        return false;
    if (F->Reader->Read(aShape, aPicture, aTime))
        return true;
    if (F->Stop)
        return false;
    if (!F->Live) {
        F->Error = F->Reader->ErrorText();
        return false;
    }
    return F->Reopen(aShape, aPicture, aTime);
}

void TVideoStream::Stop()
{
    {
        std::lock_guard lock(F->Lock);
        F->Stop = true;
    }
    F->Wake.notify_all();
    if (F->Reader)
        F->Reader->Interrupt();
}

bool TVideoStream::Stopped() const { return F->Stop; }

bool TVideoStream::IsLive() const { return F->Live; }

const QString& TVideoStream::ShownName() const { return F->Shown; }

const QString& TVideoStream::ErrorText() const { return F->Error; }

const TVideoInfo& TVideoStream::Info() const { return F->Reader ? F->Reader->Info() : F->NoInfo; }

int64_t TVideoStream::Gaps() const { return F->Gaps; }

int64_t PackedPictureBytes(const TVideoPicture& aPicture)
{
    const TVideoStreamBackend* packer = Packer();
    return packer ? packer->PackedBytes(aPicture) : 0;
}

void PackPicture(const TVideoPicture& aPicture, uint8_t* aOut) { Packer()->PackPicture(aPicture, aOut); }

std::unique_ptr<TVideoPicture> UnpackPicture(const uint8_t* aData, int64_t aSize)
{
    const TVideoStreamBackend* packer = Packer();
    return packer ? packer->UnpackPicture(aData, aSize) : nullptr;
}
