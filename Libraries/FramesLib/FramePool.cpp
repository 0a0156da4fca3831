// The frame pool: a locked stack of bitmaps with storage, and the thread that prepares more.
#include "FramePool.h"

#include "IdleThread.h"

TFramePool::~TFramePool() { StopPreparing(); }

std::unique_ptr<TBitmap> TFramePool::Take()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FWanted > 0)
            --FWanted;
        if (!FKept.empty()) {
            std::unique_ptr<TBitmap> bitmap = std::move(FKept.back());
            FKept.pop_back();
            return bitmap;
        }
    }
    return std::make_unique<TBitmap>();
}

void TFramePool::Give(std::unique_ptr<TBitmap> aBitmap)
{
    if (!aBitmap || aBitmap->IsEmpty())
        return;
    std::lock_guard<std::mutex> lock(FLock);
    if (FKept.size() < FMostKept)
        FKept.push_back(std::move(aBitmap));
}

void TFramePool::Prepare(int32_t aWidth, int32_t aHeight, TPixelFormat aFormat, int64_t aCount)
{
    StopPreparing();
    FStop = false;
    {
        std::lock_guard<std::mutex> lock(FLock);
        FWanted = aCount;
    }
    FPreparer = std::thread([this, aWidth, aHeight, aFormat] {
        RunThisThreadWhenIdle();
        while (!FStop) {
            {
                // No more than the decoders will still take: frames they made themselves count.
                std::lock_guard<std::mutex> lock(FLock);
                if (static_cast<int64_t>(FKept.size()) >= FWanted)
                    return;
            }
            // A large bitmap's storage is mapped as it is made: here rather than under the decoder.
            auto bitmap = std::make_unique<TBitmap>();
            bitmap->SetSizeForOverwrite(aWidth, aHeight, aFormat);
            std::lock_guard<std::mutex> lock(FLock);
            FKept.push_back(std::move(bitmap));
        }
    });
}

void TFramePool::StopPreparing()
{
    FStop = true;
    if (FPreparer.joinable())
        FPreparer.join();
}
