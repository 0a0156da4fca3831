#pragma once
// The video module's side of TVideoStream (VideoStream.h): one opening of a stream or file,
// read frame after frame until it fails or ends. Reopening is TVideoStream's.
#include "VideoPicture.h"
#include "VideoReader.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// How a stream is opened: how RTSP carries its packets and how long any wait may last.
struct TStreamOptions {
    bool RtspOverUdp = false; // RTSP interleaved over its TCP connection unless asked otherwise
    double Timeout = 10;      // seconds: opening, and every read, ends after this without data
    int Threads = 0;          // decoder threads; 0: as many as the CPUs this process may use
};

class TVideoStreamBackend {
public:
    virtual ~TVideoStreamBackend() = default;
    // aUrl as the user gave it (credentials included); aShown is how messages name it.
    // False with ErrorText() one line: "NAME: why".
    virtual bool Open(const QString& aUrl, const QString& aShown, const TStreamOptions& aOptions) = 0;
    virtual void Close() = 0;
    virtual const TVideoInfo& Info() const = 0;
    virtual const QString& ErrorText() const = 0;
    // The next decoded frame and its time in seconds from the stream's first: a frame that can be
    // kept compact (8-bit 4:2:0) comes as aPicture, aShape only sized; any other as BGRA in aShape.
    // False at the end (ErrorText() empty) or when reading failed or waited too long (set).
    virtual bool Read(TBitmap& aShape, std::unique_ptr<TVideoPicture>& aPicture, double& aTime) = 0;
    // From any thread: the wait in progress, and every later one, ends at once.
    virtual void Interrupt() = 0;
    // A picture this module made as flat bytes (its planes and what converting them needs), and
    // back: the picture UnpackPicture makes converts to the same BGRA bytes. PackedBytes is 0 for
    // a picture of another module.
    virtual int64_t PackedBytes(const TVideoPicture& aPicture) const = 0;
    virtual void PackPicture(const TVideoPicture& aPicture, uint8_t* aOut) const = 0;
    virtual std::unique_ptr<TVideoPicture> UnpackPicture(const uint8_t* aData, int64_t aSize) const = 0;
};
