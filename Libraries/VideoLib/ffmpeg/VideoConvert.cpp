// Video pictures to BGRA through libswscale, whole or a band of rows at a time.
#include "VideoConvert.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cstring>

namespace ffmpeg {

namespace {

// The same conversion as FFmpeg's own command line (its scaler's defaults, no scaling): a frame is
// the bytes `ffmpeg -i VIDEO frame.png` gives. Packed RGB sources (FFV1, RGB codecs) are copied
// as they are. SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT comes within 1 of exact BT.601 for YUV but
// costs about 9 ms a 1080p frame against 1 ms, more than the quarter of a decode it may take.
constexpr int kConvertFlags = SWS_BICUBIC;

// The deprecated full-range formats are the plain ones with full range.
AVPixelFormat PlainFormat(const AVFrame* aFrame, bool& aFullRange)
{
    aFullRange = aFrame->color_range == AVCOL_RANGE_JPEG;
    switch (static_cast<AVPixelFormat>(aFrame->format)) {
    case AV_PIX_FMT_YUVJ420P: aFullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: aFullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: aFullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: aFullRange = true; return AV_PIX_FMT_YUV440P;
    default: return static_cast<AVPixelFormat>(aFrame->format);
    }
}

} // namespace

bool TBgraConverter::Prepare(const AVFrame* aFrame)
{
    bool fullRange = false;
    const AVPixelFormat source = PlainFormat(aFrame, fullRange);
    const int space = aFrame->colorspace != AVCOL_SPC_UNSPECIFIED && aFrame->colorspace != AVCOL_SPC_RGB
                          ? aFrame->colorspace
                          : SWS_CS_DEFAULT;
    const TKey key{aFrame->width, aFrame->height, source, space, fullRange};
    if (FSws && key == FKey)
        return true; // setting the colour space up again costs more than a band's conversion
    FSws.reset(sws_getContext(key.Width, key.Height, source, key.Width, key.Height, AV_PIX_FMT_BGRA, kConvertFlags,
                              nullptr, nullptr, nullptr));
    if (!FSws)
        return false;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
    if (desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB))
        sws_setColorspaceDetails(FSws.get(), sws_getCoefficients(space), fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    FKey = key;
    return true;
}

bool TBgraConverter::Convert(const AVFrame* aFrame, int aY0, int aY1, uint8_t* aRows, int aPitch)
{
    if (!Prepare(aFrame))
        return false;
    const int width = aFrame->width, rows = aY1 - aY0, rowBytes = width * 4;
    // A band is handed over as a picture of its own rows, so the scaler writes from the first
    // row on (a whole frame starts at row 0 and moves nothing).
    const uint8_t* src[4] = {aFrame->data[0] + static_cast<ptrdiff_t>(aY0) * aFrame->linesize[0],
                             aFrame->data[1] + static_cast<ptrdiff_t>(aY0 / 2) * aFrame->linesize[1],
                             aFrame->data[2] + static_cast<ptrdiff_t>(aY0 / 2) * aFrame->linesize[2], aFrame->data[3]};
    // The scaler's vector code for 4:2:0 writes whole groups of pixels: in rows that end inside
    // a group it leaves the last pixels unwritten, and with room beside them it writes past the
    // row, the last one included. Such rows are converted in padded scratch and copied.
    if (width % kGroupPixels == 0) {
        uint8_t* dst[4] = {aRows, nullptr, nullptr, nullptr};
        int dstStride[4] = {aPitch, 0, 0, 0};
        return sws_scale(FSws.get(), src, aFrame->linesize, 0, rows, dst, dstStride) == rows;
    }
    const int pitch = ((width + kGroupPixels - 1) / kGroupPixels + 1) * kGroupPixels * 4;
    const size_t bytes = static_cast<size_t>(pitch) * rows + kScratchSlack;
    if (FScratch.size() < bytes)
        FScratch.resize(bytes);
    uint8_t* dst[4] = {FScratch.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {pitch, 0, 0, 0};
    if (sws_scale(FSws.get(), src, aFrame->linesize, 0, rows, dst, dstStride) != rows)
        return false;
    for (int y = 0; y < rows; ++y)
        std::memcpy(aRows + static_cast<ptrdiff_t>(y) * aPitch, FScratch.data() + static_cast<size_t>(y) * pitch,
                    static_cast<size_t>(rowBytes));
    return true;
}

bool TBgraConverter::CanConvertBands(const AVFrame* aFrame)
{
    bool fullRange = false;
    return PlainFormat(aFrame, fullRange) == AV_PIX_FMT_YUV420P && aFrame->height % 2 == 0 && aFrame->width > 0;
}

} // namespace ffmpeg
