#pragma once
// Owners for FFmpeg's C handles and the one place its error codes become text.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <QString>
#include <memory>

namespace ffmpeg {

struct TFormatCloser {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
// An output context and the file it writes to.
struct TOutputFormatFree {
    void operator()(AVFormatContext* p) const
    {
        if (p && p->pb && !(p->oformat->flags & AVFMT_NOFILE))
            avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
struct TCodecFree {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct TFrameFree {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct TPacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TSwsFree {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
// The I/O context and the buffer it currently holds (FFmpeg may have replaced the one it was given).
struct TIoFree {
    void operator()(AVIOContext* p) const
    {
        if (p)
            av_freep(&p->buffer);
        avio_context_free(&p);
    }
};

using TFormatPtr = std::unique_ptr<AVFormatContext, TFormatCloser>;
using TOutputFormatPtr = std::unique_ptr<AVFormatContext, TOutputFormatFree>;
using TCodecPtr = std::unique_ptr<AVCodecContext, TCodecFree>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;
using TSwsPtr = std::unique_ptr<SwsContext, TSwsFree>;
using TIoPtr = std::unique_ptr<AVIOContext, TIoFree>;

// FFmpeg's text for an error code ("Invalid data found when processing input").
QString ErrorText(int aCode);

// A fresh frame and packet; they raise std::bad_alloc when FFmpeg has no memory.
TFramePtr MakeFrame();
TPacketPtr MakePacket();

// FFmpeg's own log goes quiet once: the readers say what went wrong in the program's words.
void QuietLog();

} // namespace ffmpeg
