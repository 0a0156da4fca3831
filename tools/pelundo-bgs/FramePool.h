#pragma once
// Bitmaps the decoders decode into again: a frame the builder does not keep comes back
// here, so the next frame reuses its storage instead of faulting in fresh memory.
#include "Bitmap.h"

#include <memory>
#include <mutex>
#include <vector>

class TFramePool {
public:
    explicit TFramePool(size_t aMostKept) : FMostKept(aMostKept) {}

    // A bitmap given back earlier, or a new empty one.
    std::unique_ptr<TBitmap> Take();
    // Keeps a bitmap that still has storage, up to the pool's size; drops the others.
    void Give(std::unique_ptr<TBitmap> aBitmap);

private:
    const size_t FMostKept;
    std::mutex FLock;
    std::vector<std::unique_ptr<TBitmap>> FKept;
};
