#pragma once
// Bitmaps the decoders decode into again: a frame the builder does not keep comes back
// here, so the next frame reuses its storage instead of faulting in fresh memory. When
// the builder will keep many frames, the pool can fault their storage in ahead, on a
// thread that only uses otherwise idle CPU time.
#include "Bitmap.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TFramePool {
public:
    explicit TFramePool(size_t aMostKept) : FMostKept(aMostKept) {}
    ~TFramePool();

    // A bitmap given back earlier, or a new empty one.
    std::unique_ptr<TBitmap> Take();
    // Keeps a bitmap that still has storage, up to the pool's size; drops the others.
    void Give(std::unique_ptr<TBitmap> aBitmap);
    // Makes bitmaps of this shape with their storage mapped, in the background, until the
    // pool holds as many as the next aCount takes will want.
    void Prepare(int32_t aWidth, int32_t aHeight, TPixelFormat aFormat, int64_t aCount);

private:
    void StopPreparing();

    const size_t FMostKept;
    std::mutex FLock;
    std::vector<std::unique_ptr<TBitmap>> FKept;
    int64_t FWanted = 0; // bitmaps the decoders will still take since Prepare
    std::atomic<bool> FStop{false};
    std::thread FPreparer;
};
