// Error text, allocation and log level for the FFmpeg owners.
#include "FFmpegHandles.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <mutex>
#include <new>

namespace ffmpeg {

QString ErrorText(int aCode)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // If av_strerror cannot describe the code, the text falls back to the bare number.
    if (av_strerror(aCode, text, sizeof text) < 0)
        return QStringLiteral("FFmpeg error %1").arg(aCode);
    return QString::fromUtf8(text);
}

TFramePtr MakeFrame()
{
    TFramePtr frame(av_frame_alloc());
    // Throwing here means TState's member initialisers never hold a null frame or packet.
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

TPacketPtr MakePacket()
{
    TPacketPtr packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

void QuietLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The environment is read once per process: any non-empty value keeps FFmpeg's log level
        // unchanged.
        if (qEnvironmentVariableIsEmpty("PELUNDO_FFMPEG_LOG"))
            av_log_set_level(AV_LOG_QUIET);
    });
}

} // namespace ffmpeg
