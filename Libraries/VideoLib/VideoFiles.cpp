// Video file names, and content sniffing through the video module.
#include "VideoFiles.h"

#include "VideoBackend.h"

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

} // namespace

QStringList VideoNameExtensions()
{
    static const QStringList extensions = [] {
        QStringList list;
        for (const TVideoExtension& e : kVideoExtensions)
            list << QStringLiteral(".") + QString::fromLatin1(e.Extension);
        return list;
    }();
    return extensions;
}

QStringList VideoFileExtensions()
{
    static const QStringList extensions = [] {
        // Without the module every video name stays a video, and opening one says why it cannot be read.
        const TVideoBackend* backend = LoadVideoBackend();
        if (!backend)
            return VideoNameExtensions();
        QStringList list;
        for (const TVideoExtension& e : kVideoExtensions)
            if (backend->HasDemuxer(e.Demuxer))
                list << QStringLiteral(".") + QString::fromLatin1(e.Extension);
        return list;
    }();
    return extensions;
}

bool IsVideoSuffix(const QString& aSuffix)
{
    // The names first: only a video's name asks FFmpeg (and loads the module).
    return VideoNameExtensions().contains(aSuffix) && VideoFileExtensions().contains(aSuffix);
}

bool HasVideoExtension(const QString& aFileName)
{
    const QString suffix = QStringLiteral(".") + QFileInfo(aFileName).suffix().toLower();
    return suffix.size() > 1 && IsVideoSuffix(suffix);
}

bool IsVideoFile(const QString& aFileName)
{
    const QFileInfo info(aFileName);
    if (!info.isFile() || info.size() == 0)
        return false;
    if (HasVideoExtension(aFileName))
        return true;
    const TVideoBackend* backend = LoadVideoBackend();
    return backend && backend->IsVideoContent(aFileName);
}
