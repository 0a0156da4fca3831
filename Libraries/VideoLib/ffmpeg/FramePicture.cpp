// Kept video pictures and their band-wise conversion to BGRA.
#include "FramePicture.h"

#include "VideoConvert.h"

void TFramePicture::TFrameFree::operator()(AVFrame* p) const { av_frame_free(&p); }

TFramePicture::TFramePicture(AVFrame* aFrame) : FFrame(ffmpeg::MakeFrame().release())
{
    av_frame_move_ref(FFrame.get(), aFrame);
}

TFramePicture::~TFramePicture() = default;

int32_t TFramePicture::Width() const { return FFrame->width; }

int32_t TFramePicture::Height() const { return FFrame->height; }

int64_t TFramePicture::Bytes() const { return BytesOf(FFrame.get()); }

int64_t TFramePicture::BytesOf(const AVFrame* aFrame)
{
    int64_t bytes = 0;
    for (const AVBufferRef* buffer : aFrame->buf)
        if (buffer)
            bytes += static_cast<int64_t>(buffer->size);
    return bytes;
}

bool TFramePicture::ExpandRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) const
{
    // A scaler is not safe on two threads at once; one per thread also keeps its set-up.
    thread_local ffmpeg::TBgraConverter converter;
    return converter.Convert(FFrame.get(), aY0, aY1, aRows, aPitch);
}
