// The decoding thread of the newest-frame sampler.
#include "LiveSampler.h"

#include <mutex>
#include <thread>

// Shared by the decoding thread and the callers: Lock guards Newest, DecodedAt, Decoded, Ended and
// Error, which Run writes and Take, Ended and Decoded read.
struct TNewestFrame::TState {
    TVideoStream& Stream;
    mutable std::mutex Lock;
    std::shared_ptr<const TSampleImage> Newest;
    TClock::time_point DecodedAt;
    int64_t Decoded = 0;
    bool Ended = false;
    QString Error;
    std::thread Thread;

    explicit TState(TVideoStream& aStream) : Stream(aStream) {}

    void Run()
    {
        TBitmap shape;
        for (;;) {
            // A new image each round, so a caller still holding the previous one through its
            // shared pointer keeps it unchanged while the next frame decodes.
            auto image = std::make_shared<TSampleImage>();
            double time = 0;
            if (!Stream.Read(image->Bgra, image->Picture, time))
                break;
            if (image->Picture)
                image->Bgra = TBitmap(); // only its size was set
            // The time is taken before the lock, so waiting on a reader that holds Lock does not
            // shift DecodedAt.
            const auto now = TClock::now();
            std::lock_guard lock(Lock);
            Newest = std::move(image); // the frame before is dropped here, unless a sample holds it
            DecodedAt = now;
            ++Decoded;
        }
        // Reached once Read returns false; after a requested stop the error stays empty.
        std::lock_guard lock(Lock);
        Ended = true;
        Error = Stream.Stopped() ? QString() : Stream.ErrorText();
    }
};

TNewestFrame::TNewestFrame(TVideoStream& aStream) : F(std::make_unique<TState>(aStream))
{
    // Started only once F exists, because Run reaches F through this.
    F->Thread = std::thread([this] { F->Run(); });
}

TNewestFrame::~TNewestFrame()
{
    // Stop comes before join so that Run's Read can end and the thread can finish.
    F->Stream.Stop();
    if (F->Thread.joinable())
        F->Thread.join();
}

bool TNewestFrame::Take(std::shared_ptr<const TSampleImage>& aImage, TClock::time_point& aDecodedAt) const
{
    std::lock_guard lock(F->Lock);
    if (!F->Newest)
        return false;
    // The frame is shared, not copied.
    aImage = F->Newest;
    aDecodedAt = F->DecodedAt;
    return true;
}

bool TNewestFrame::Ended(QString& aError) const
{
    std::lock_guard lock(F->Lock);
    aError = F->Error;
    return F->Ended;
}

int64_t TNewestFrame::Decoded() const
{
    std::lock_guard lock(F->Lock);
    return F->Decoded;
}
