#pragma once
// What a decoder's threads say about damage as they meet it. With frame threads, FFmpeg marks a
// frame it patched up only now and then (the mark is copied before the patching ends), and says
// "concealing ..." in its log every time, before any frame decoded later comes out: the log is
// what tells, and this is what listens to it.
#include <atomic>
#include <cstdint>

struct AVCodecContext;

namespace ffmpeg {

class TDamageWatch {
public:
    TDamageWatch();
    ~TDamageWatch();
    TDamageWatch(const TDamageWatch&) = delete;
    TDamageWatch& operator=(const TDamageWatch&) = delete;

    // Listens to aCodec and the copies its threads decode with, from nothing heard; before
    // avcodec_open2, after TPictureStoreRef::Attach (they share the codec's opaque pointer).
    void Attach(AVCodecContext* aCodec);
    // Some part could not be decoded, or was patched up, since Attach.
    bool Said() const { return FCount.load(std::memory_order_acquire) > 0; }

private:
    friend void Heard(const void* aKey);
    std::atomic<int64_t> FCount{0};
};

} // namespace ffmpeg
