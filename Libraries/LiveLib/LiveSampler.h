#pragma once
// The newest-frame sampler: decoding runs on its own thread and keeps only the frame decoded last,
// so a tick takes the newest frame there is (no backlog behind a slow consumer, no drift).
#include "LiveRing.h"
#include "VideoStream.h"

#include <chrono>
#include <memory>

class TNewestFrame {
public:
    using TClock = std::chrono::steady_clock;

    // Starts decoding aStream (opened) on a thread of its own; aStream outlives this.
    explicit TNewestFrame(TVideoStream& aStream);
    // Stops the stream and waits for the thread.
    ~TNewestFrame();
    TNewestFrame(const TNewestFrame&) = delete;
    TNewestFrame& operator=(const TNewestFrame&) = delete;

    // The newest decoded frame and when it was decoded; false before the first.
    bool Take(std::shared_ptr<const TSampleImage>& aImage, TClock::time_point& aDecodedAt) const;
    // Decoding ended (stopped, or a stream that cannot be read any more): aError says why when it failed.
    bool Ended(QString& aError) const;
    int64_t Decoded() const;

private:
    struct TState;
    std::unique_ptr<TState> F;
};
