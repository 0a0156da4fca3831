#pragma once
// The seam between pelundo_video and the module that reads videos with FFmpeg: the module is
// loaded on first need, so that a run over images alone never maps FFmpeg's libraries.
#include "VideoReader.h"
#include "VideoStreamBackend.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// Raised whenever a class below changes shape: a module built against another layout is refused.
inline constexpr int kVideoBackendVersion = 2;
// The module's file, beside the binary (executable or Python extension) that holds pelundo_video.
inline constexpr char kVideoBackendFile[] = "pelundo_video_ffmpeg.so";
// Its one exported function, a TVideoBackendEntry.
inline constexpr char kVideoBackendEntry[] = "PelundoVideoBackend";

// What the module takes from the program that loaded it: the process's image limit and bitmap
// code live there, once (the module links neither).
class TVideoHost {
public:
    // Empty when an image of aWidth x aHeight may be read; otherwise why not.
    virtual QString CheckImageSize(int64_t aWidth, int64_t aHeight) const = 0;
    virtual void SetBgraSize(TBitmap& aBitmap, int32_t aWidth, int32_t aHeight) const = 0;

protected:
    ~TVideoHost() = default;
};

// ImageLimits and TBitmap of the program this is linked into.
const TVideoHost& PlatformVideoHost();

// TVideoReader's work, each call as TVideoReader documents it.
class TVideoReaderBackend {
public:
    virtual ~TVideoReaderBackend() = default;
    virtual bool Open(const QString& aFileName, const TVideoOptions& aOptions) = 0;
    virtual bool OpenMemory(const uint8_t* aData, size_t aSize, const QString& aName, const TVideoOptions& aOptions) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual const TVideoInfo& Info() const = 0;
    virtual const QString& ErrorText() const = 0;
    virtual const QStringList& Messages() const = 0;
    virtual bool Read(TBitmap& aTarget) = 0;
    virtual bool ReadPicture(TBitmap& aShape, std::unique_ptr<TVideoPicture>& aPicture) = 0;
    virtual void ReservePictures(int64_t aPictures) = 0;
    virtual bool Rewind() = 0;
    virtual int64_t ExpectedFrames() const = 0;
    virtual int64_t FramesRead() const = 0;
    virtual int64_t PictureBytes() const = 0;
    virtual int64_t FramesDecoded() const = 0;
    virtual double LastFrameTime() const = 0;
    virtual int64_t Seeks() const = 0;
};

class TVideoBackend {
public:
    virtual std::unique_ptr<TVideoReaderBackend> NewReader() const = 0;
    // The demuxer of that short name ("matroska") is in this FFmpeg.
    virtual bool HasDemuxer(const char* aName) const = 0;
    // The content is a video stream a video demuxer (not a still-image one) recognises.
    virtual bool IsVideoContent(const QString& aFileName) const = 0;
    // A reader of network streams (and of files read as a stream, by their timestamps).
    virtual std::unique_ptr<TVideoStreamBackend> NewStream() const = 0;

protected:
    ~TVideoBackend() = default;
};

// Writes the module's kVideoBackendVersion to *aVersion; the backend is only used when it
// matches. aHost outlives the module (which is never unloaded).
extern "C" {
using TVideoBackendEntry = const TVideoBackend* (*)(int* aVersion, const TVideoHost* aHost);
}

// The module, loaded on the first call (once, on any thread); null when it cannot be, with
// *aWhy saying why (the loader's own text).
const TVideoBackend* LoadVideoBackend(QString* aWhy = nullptr);
// Where an installed program keeps the module, relative to the program's folder ("../lib/x86_64-linux-gnu/pelundo").
const char* VideoBackendInstalledDir();
// Whether the module has been loaded; never loads it.
bool VideoBackendLoaded();
