/*
 * Workers claim frame indices in turn under one lock, decode outside it, and park each result in a
 * map by index; Next releases the frame handed out before, then waits for the next index, so
 * frames leave in order while each worker holds at most one.
 */
#include "OrderedDecoder.h"

#include <algorithm>

TOrderedDecoder::TOrderedDecoder(int aCount, int aWorkers, TDecodeProc aDecode)
    : FCount(std::max(aCount, 0)), FDecode(std::move(aDecode))
{
    // At least one worker even with no frames; with 3 frames and 8 asked for, 3 are started.
    const int workers = std::clamp(aWorkers, 1, std::max(FCount, 1));
    for (int k = 0; k < workers; ++k)
        FWorkers.emplace_back([this] { Work(); });
}

TOrderedDecoder::~TOrderedDecoder()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FChanged.notify_all();
    for (std::thread& worker : FWorkers)
        worker.join();
}

void TOrderedDecoder::Work()
{
    std::unique_lock<std::mutex> lock(FLock);
    while (!FStop && FNextClaim < FCount) {
        const int index = FNextClaim++;
        lock.unlock();
        TDecodedFrame frame;
        try {
            frame = FDecode(index);
        } catch (const std::exception& e) {
            // A throwing decode still yields a frame, carrying the message as Error, so Next never
            // waits forever on its index.
            frame = {};
            frame.Error = QString::fromLocal8Bit(e.what());
        }
        frame.Index = index;
        lock.lock();
        FReady.emplace(index, std::move(frame));
        FMostHeld = std::max(FMostHeld, ++FHeld);
        FChanged.notify_all();
        // Hold the claim on this frame until the consumer has dropped it.
        FChanged.wait(lock, [&] { return FStop || FReleased > index; });
        --FHeld;
    }
}

TDecodedFrame TOrderedDecoder::Next()
{
    std::unique_lock<std::mutex> lock(FLock);
    // Setting this to the index about to be taken frees the worker holding the previous frame.
    FReleased = FNextTake;
    FChanged.notify_all();
    if (FNextTake >= FCount)
        return {};
    FChanged.wait(lock, [&] { return FReady.count(FNextTake) > 0; });
    auto node = FReady.extract(FNextTake++);
    return std::move(node.mapped());
}

int TOrderedDecoder::MostHeld() const
{
    std::lock_guard<std::mutex> lock(FLock);
    return FMostHeld;
}
