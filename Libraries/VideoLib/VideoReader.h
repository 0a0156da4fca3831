#pragma once
// Reads a video file's frames, in order, into 32-bit BGRA bitmaps (FFmpeg: any container and codec it decodes).
//
// How pelundo-bgs uses it:
// - Inputs: a file whose extension is in VideoFileExtensions() (or, for other names,
//   IsVideoFile()) is a video; folders list video files beside image files (VideoFiles.h).
// - Options: --step S, --frames N, --start T, --duration D (seconds, as numbers) fill
//   TVideoOptions for every video; Check() text is a usage error (exit 2).
// - Open() false: the input is unreadable; ErrorText() names the file and says why ("clip.mp4:
//   the file is empty", "...: it holds sound only, no video", "...: not a video this program can
//   read (...)"); report it like any unreadable input.
// - Read() until false; then Messages() holds what went wrong on the way, each naming the file
//   (truncated, damaged or missing parts, frames of another size skipped): print them as
//   warnings; the frames that were read are good. Read() raises only what TBitmap raises when
//   memory runs out.
// - Several videos, or an engine that reads in passes: pelundo-bgs's TBgsFileSource does all of
//   the above, with images between the videos, and checks every file's frames against the first.
// Frames come as the store's 32-bit BGRA, B, G, R, A = 255: the bytes `ffmpeg -i VIDEO f%d.png`
// would give, loaded by the program.
// The decoding is the video module's (VideoBackend.h), loaded by the first Open(); without it
// Open() is false with "clip.mp4: video support is not available (why)".
#include "Bitmap.h"
#include "VideoPicture.h"

#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

// Which frames a reader yields: those in [Start, Start + Duration), then every Step-th of
// them, or Frames of them spread evenly over the range.
struct TVideoOptions {
    int64_t Step = 1;     // every Step-th frame of the range
    int64_t Frames = 0;   // > 0: at most this many frames, spread evenly (seeks where the file allows)
    double Start = 0;     // seconds from the video's first frame
    double Duration = 0;  // seconds; 0: to the end
    int Threads = 0;      // decoder threads; 0: as many as the CPUs this process may use
    // A part of the video for one of several readers sharing it: only frames whose own time
    // t satisfies PartFrom <= t < PartTo; parts that meet end to end give every frame once.
    // The reader seeks to the key frame before PartFrom and decodes on from there.
    double PartFrom = -std::numeric_limits<double>::infinity();
    double PartTo = std::numeric_limits<double>::infinity();

    bool IsPart() const { return std::isfinite(PartFrom) || std::isfinite(PartTo); }

    // Empty when the options make sense, otherwise why not (for a usage error).
    QString Check() const;
};

struct TVideoInfo {
    int32_t Width = 0;
    int32_t Height = 0;
    double Duration = 0;       // seconds, 0 when unknown
    double FrameRate = 0;      // frames per second, 0 when unknown
    int64_t FrameCount = 0;    // frames the container says it holds, 0 when it does not say
    int64_t EstimatedFrames = 0; // FrameCount, or duration x frame rate, 0 when unknown
    QString Container;         // FFmpeg's demuxer name ("matroska,webm")
    QString Codec;             // FFmpeg's decoder name ("h264")
};

class TVideoReader {
public:
    TVideoReader();
    ~TVideoReader();
    TVideoReader(const TVideoReader&) = delete;
    TVideoReader& operator=(const TVideoReader&) = delete;

    // False with ErrorText() set when the file is not a readable video.
    bool Open(const QString& aFileName, const TVideoOptions& aOptions = {});
    // The same over bytes in memory, which the caller keeps until Close(); aName names them in messages.
    bool OpenMemory(const uint8_t* aData, size_t aSize, const QString& aName, const TVideoOptions& aOptions = {});
    void Close();
    bool IsOpen() const;

    const TVideoInfo& Info() const;
    const QString& ErrorText() const;
    // What went wrong while reading, each text naming the file; complete once Read() has returned false.
    const QStringList& Messages() const;

    // The next selected frame into aTarget as BGRA (B, G, R, A = 255), reusing its storage while
    // the size stays; false at the end of the selection or of what decodes.
    bool Read(TBitmap& aTarget);
    // The same, except that a frame whose bands convert exactly (TVideoPicture) is kept as it was
    // decoded in aPicture, and aShape only takes its size and format; other frames come in aShape
    // as Read() gives them, aPicture null. What keeps many frames needs far less memory this way.
    bool ReadPicture(TBitmap& aShape, std::unique_ptr<TVideoPicture>& aPicture);
    // The caller keeps the next aPictures pictures ReadPicture gives: their storage is made ready
    // beside the decoding (after a frame was read, whose size they take).
    void ReservePictures(int64_t aPictures);
    // Back to the first selected frame (the file is opened again); false when that fails.
    bool Rewind();

    // Frames the selection yields, or 0 when the file does not say beforehand (a range in
    // seconds is reckoned from the frame rate; a part is never known beforehand).
    int64_t ExpectedFrames() const;
    int64_t FramesRead() const;
    // The memory the last frame read would hold as a picture, 0 when it cannot be one.
    int64_t PictureBytes() const;
    // Frames decoded so far, selected or not (what a step or a spread skipped is decoded too, unless seeked past).
    int64_t FramesDecoded() const;
    // Seconds from the video's start of the last frame Read() returned.
    double LastFrameTime() const;
    // Seeks made so far: a file with an index skips what the selection leaves out.
    int64_t Seeks() const;

private:
    struct TState;
    std::unique_ptr<TState> F;
};
