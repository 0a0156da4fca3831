// FFmpeg's log, heard for the decoders being watched, then passed on as FFmpeg would print it.
#include "DecodeDamage.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace ffmpeg {

void Heard(const void* aKey);

namespace {

// The watches by the codec's opaque pointer, which frame threads' copies of a codec keep.
std::mutex gLock;
std::vector<std::pair<const void*, TDamageWatch*>> gWatches;

bool SaysDamage(int aLevel, const char* aFormat)
{
    // Errors of a decoder are damage it met; the patching up is said at the level of information.
    return aLevel <= AV_LOG_ERROR
           || (aLevel <= AV_LOG_INFO && aFormat && std::strncmp(aFormat, "concealing", 10) == 0);
}

void OnLog(void* aContext, int aLevel, const char* aFormat, va_list aArgs)
{
    if (aContext && SaysDamage(aLevel, aFormat) && *static_cast<const AVClass* const*>(aContext) == avcodec_get_class())
        Heard(static_cast<const AVCodecContext*>(aContext)->opaque);
    av_log_default_callback(aContext, aLevel, aFormat, aArgs);
}

} // namespace

void Heard(const void* aKey)
{
    if (!aKey)
        return;
    std::lock_guard<std::mutex> lock(gLock);
    for (const auto& [key, watch] : gWatches)
        if (key == aKey)
            watch->FCount.fetch_add(1, std::memory_order_release);
}

TDamageWatch::TDamageWatch()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(OnLog); });
}

TDamageWatch::~TDamageWatch()
{
    std::lock_guard<std::mutex> lock(gLock);
    std::erase_if(gWatches, [this](const auto& aEntry) { return aEntry.second == this; });
}

void TDamageWatch::Attach(AVCodecContext* aCodec)
{
    // A codec that decodes into FFmpeg's own storage has no opaque pointer yet: this is its key.
    if (!aCodec->opaque)
        aCodec->opaque = this;
    std::lock_guard<std::mutex> lock(gLock);
    std::erase_if(gWatches, [this](const auto& aEntry) { return aEntry.second == this; });
    gWatches.emplace_back(aCodec->opaque, this);
    FCount.store(0, std::memory_order_release);
}

} // namespace ffmpeg
