#pragma once
// Reads a live stream (RTSP, HTTP MJPEG, HLS, a video over HTTP, UDP) or a video file frame after
// frame as it is decoded, through the video module (VideoBackend.h).
//
// What every caller can rely on:
// - No wait lasts longer than TStreamOptions::Timeout: opening, and every read, end with a
//   message when the server sends nothing (a server that accepts and stalls included).
// - A stream that worked and drops is opened again with back-off (1, 2, 4 ... 30 s between
//   attempts); each gap is logged once, when frames come back, with its length and cause.
//   A file (or a stream that never opened) is not retried.
// - The address is never shown with its password: every text says RedactUrl(address).
// - Stop() (any thread) ends the current wait at once; Read() is then false.
#include "VideoPicture.h"
#include "VideoReader.h"
#include "VideoStreamBackend.h"

#include <QString>
#include <functional>
#include <memory>

class TVideoStream {
public:
    using TLog = std::function<void(const QString&)>;

    TVideoStream();
    ~TVideoStream();
    TVideoStream(const TVideoStream&) = delete;
    TVideoStream& operator=(const TVideoStream&) = delete;

    // aSource is a stream address (IsStreamUrl) or a video file. False with ErrorText() one line
    // naming it ("rtsp://user:***@host/cam: the connection was refused ...").
    bool Open(const QString& aSource, const TStreamOptions& aOptions, TLog aLog = {});
    // The next frame as TVideoStreamBackend::Read gives it, aTime in seconds from the first frame of
    // this opening (a reopened stream starts again). False at a file's end, on a file's failure
    // (ErrorText() set), or after Stop().
    bool Read(TBitmap& aShape, std::unique_ptr<TVideoPicture>& aPicture, double& aTime);
    void Stop();
    bool Stopped() const;
    // A stream that is reopened when it drops (not a file).
    bool IsLive() const;
    const QString& ShownName() const;
    const QString& ErrorText() const;
    const TVideoInfo& Info() const;
    // Reopenings that brought frames back so far.
    int64_t Gaps() const;

private:
    struct TState;
    std::unique_ptr<TState> F;
};

// Pictures as flat bytes for a ring file, through the video module: PackedPictureBytes is 0 when
// the picture cannot be packed (the module is missing, or another kind of picture).
int64_t PackedPictureBytes(const TVideoPicture& aPicture);
void PackPicture(const TVideoPicture& aPicture, uint8_t* aOut);
// Null when the bytes are no packed picture.
std::unique_ptr<TVideoPicture> UnpackPicture(const uint8_t* aData, int64_t aSize);
