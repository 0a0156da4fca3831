// Video file names and content sniffing over FFmpeg's demuxers.
#include "VideoFiles.h"

#include "FFmpegHandles.h"

#include <QFile>
#include <QFileInfo>
#include <array>

namespace {

struct TVideoExtension {
    const char* Extension;
    const char* Demuxer; // FFmpeg's short name
};

// Extensions people give video files, with the demuxer that reads each.
constexpr std::array kVideoExtensions{
    TVideoExtension{"mp4", "mp4"},       TVideoExtension{"m4v", "mp4"},      TVideoExtension{"mov", "mov"},
    TVideoExtension{"qt", "mov"},        TVideoExtension{"3gp", "3gp"},      TVideoExtension{"3g2", "3g2"},
    TVideoExtension{"mj2", "mj2"},       TVideoExtension{"f4v", "mp4"},      TVideoExtension{"mkv", "matroska"},
    TVideoExtension{"webm", "webm"},     TVideoExtension{"avi", "avi"},      TVideoExtension{"mpg", "mpeg"},
    TVideoExtension{"mpeg", "mpeg"},     TVideoExtension{"mpe", "mpeg"},     TVideoExtension{"vob", "mpeg"},
    TVideoExtension{"ts", "mpegts"},     TVideoExtension{"mts", "mpegts"},   TVideoExtension{"m2ts", "mpegts"},
    TVideoExtension{"m2t", "mpegts"},    TVideoExtension{"wmv", "asf"},      TVideoExtension{"asf", "asf"},
    TVideoExtension{"flv", "flv"},       TVideoExtension{"ogv", "ogg"},      TVideoExtension{"y4m", "yuv4mpegpipe"},
    TVideoExtension{"mxf", "mxf"},       TVideoExtension{"dv", "dv"},        TVideoExtension{"nut", "nut"},
    TVideoExtension{"ivf", "ivf"},       TVideoExtension{"h264", "h264"},    TVideoExtension{"264", "h264"},
    TVideoExtension{"h265", "hevc"},     TVideoExtension{"hevc", "hevc"},    TVideoExtension{"265", "hevc"},
    TVideoExtension{"m2v", "mpegvideo"}, TVideoExtension{"m1v", "mpegvideo"}, TVideoExtension{"rm", "rm"},
    TVideoExtension{"rmvb", "rm"},       TVideoExtension{"obu", "obu"},
};

// Demuxers of still images: a PNG or a JPEG is an image to this program, not a one-frame video.
bool IsImageDemuxer(const AVInputFormat* aFormat)
{
    const QString name = QString::fromUtf8(aFormat->name);
    return name == QLatin1String("image2") || name.endsWith(QLatin1String("_pipe")) || name == QLatin1String("gif")
           || name == QLatin1String("webp_pipe") || name == QLatin1String("apng") || name == QLatin1String("tty");
}

} // namespace

QStringList VideoFileExtensions()
{
    static const QStringList extensions = [] {
        QStringList list;
        for (const TVideoExtension& e : kVideoExtensions)
            if (av_find_input_format(e.Demuxer))
                list << QStringLiteral(".") + QString::fromLatin1(e.Extension);
        return list;
    }();
    return extensions;
}

bool HasVideoExtension(const QString& aFileName)
{
    const QString suffix = QStringLiteral(".") + QFileInfo(aFileName).suffix().toLower();
    return suffix.size() > 1 && VideoFileExtensions().contains(suffix);
}

bool IsVideoFile(const QString& aFileName)
{
    ffmpeg::QuietLog();
    const QFileInfo info(aFileName);
    if (!info.isFile() || info.size() == 0)
        return false;
    if (HasVideoExtension(aFileName))
        return true;
    AVFormatContext* raw = nullptr;
    const QByteArray path = QFile::encodeName(aFileName);
    if (avformat_open_input(&raw, path.constData(), nullptr, nullptr) < 0)
        return false;
    const ffmpeg::TFormatPtr format(raw);
    if (IsImageDemuxer(format->iformat) || avformat_find_stream_info(format.get(), nullptr) < 0)
        return false;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    return index >= 0 && !(format->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC);
}
