// The frame pool: a locked stack of bitmaps with storage.
#include "FramePool.h"

std::unique_ptr<TBitmap> TFramePool::Take()
{
    {
        // The lock covers only the stack; a new bitmap is made after it is released.
        std::lock_guard<std::mutex> lock(FLock);
        if (!FKept.empty()) {
            // The most recently given bitmap is taken first.
            std::unique_ptr<TBitmap> bitmap = std::move(FKept.back());
            FKept.pop_back();
            return bitmap;
        }
    }
    return std::make_unique<TBitmap>();
}

void TFramePool::Give(std::unique_ptr<TBitmap> aBitmap)
{
    // Null or storage-less bitmaps are never kept, and neither is any bitmap once FMostKept are
    // held.
    if (!aBitmap || aBitmap->IsEmpty())
        return;
    std::lock_guard<std::mutex> lock(FLock);
    if (FKept.size() < FMostKept)
        FKept.push_back(std::move(aBitmap));
}
