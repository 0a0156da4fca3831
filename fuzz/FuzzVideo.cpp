// The video reader over any bytes in memory: it opens or refuses them, reads what decodes
// (plainly and with seeking), every frame of the first frame's size, and never crashes.
#include "FFmpegReader.h"
#include "FuzzSupport.h"
#include "ImageLimits.h"

namespace {

void ReadSome(const uint8_t* aData, size_t aSize, const TVideoOptions& aOptions, int aMaxFrames)
{
    TFFmpegReader reader;
    if (!reader.OpenMemory(aData, aSize, QStringLiteral("fuzz"), aOptions)) {
        if (reader.ErrorText().isEmpty())
            __builtin_trap(); // a refusal says why
        return;
    }
    TBitmap frame;
    int width = 0;
    int height = 0;
    for (int i = 0; i < aMaxFrames && reader.Read(frame); ++i) {
        if (i == 0) {
            width = frame.Width();
            height = frame.Height();
        }
        if (frame.Width() != width || frame.Height() != height || frame.PixelFormat() != TPixelFormat::BGRA
            || int64_t(width) * height > kFuzzMaxPixels)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize)
{
    ffmpeg::SetHost(&PlatformVideoHost());
    ImageLimits::SetMaxPixels(kFuzzMaxPixels);
    ReadSome(aData, aSize, {.Threads = 1}, 16);
    ReadSome(aData, aSize, {.Frames = 3, .Start = 0.1, .Threads = 1}, 3);
    // A start inside a long group of pictures: the seek there must not come back to itself.
    ReadSome(aData, aSize, {.Step = 2, .Start = 0.7, .Threads = 1}, 3);
    return 0;
}
