#pragma once
// A series of frames of one size and layout that a background engine reads, once or in
// several passes: image files, a video's frames, aligned frames.
#include "Bitmap.h"

#include <QString>

#include <cstdint>
#include <memory>

// A kept frame held compact (a video's decoded picture) and turned into the frames' layout a
// band of rows at a time, byte for byte the frame Next() would have given.
class TBgsPicture {
public:
    virtual ~TBgsPicture() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // Bands start on a multiple of this row.
    virtual int32_t RowStep() const = 0;
    // Rows aY0 .. aY1-1 into aRows, aPitch bytes apart; safe on several threads at once.
    virtual bool ExpandRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) const = 0;
    // Memory it holds.
    virtual int64_t Bytes() const = 0;

    // A picture read by a decoder that streams its file (BgsMemoryBuild's lockstep build asks):
    // ExpandRows then gives the bands in order from the first row down, one call at a time,
    // and may fail where the file turns out damaged. The build then starts over (Restart) and
    // the picture either serves its rows from the file read whole, no longer sequential, or
    // says why it cannot (Error).
    virtual bool Sequential() const { return false; }
    // Back to the first row; false when the file cannot be read again.
    virtual bool Restart() { return true; }
    // Why the frame cannot be read, naming its file ("NAME: why"); empty while it can.
    virtual QString Error() const { return {}; }
    // Whether a build may leave the frame out when it cannot be read (the source keeps going
    // past unreadable files), saying Error() as a line.
    virtual bool MayLeaveOut() const { return false; }
};

class TBgsFrameSource {
public:
    virtual ~TBgsFrameSource() = default;

    // Frames one pass yields, or 0 when not known beforehand (a video whose container does not say).
    virtual int64_t ExpectedFrames() const = 0;
    // Starts a pass at the first frame; false when the series cannot be read again.
    virtual bool Rewind() = 0;
    // The next frame of this pass, or null at its end; valid until the next call. Every frame
    // has the first frame's size and pixel format; the source skips and reports the others.
    virtual const TBitmap* Next() = 0;
    // Which pixels of the frame Next() returned hold picture (an A bitmap of its size, 0 = none),
    // or null when all of them do.
    virtual const TBitmap* Coverage() const { return nullptr; }
    // Hands over the frame Next() returned when the source can give it up (it was decoded for
    // this call alone), so an engine that keeps frames need not copy it; null otherwise.
    virtual std::unique_ptr<TBitmap> TakeCurrent() { return nullptr; }
    // Takes back a frame TakeCurrent handed over once the engine is done with it, so that
    // later frames are decoded into its storage instead of fresh memory.
    virtual void GiveBack(std::unique_ptr<TBitmap> aFrame) { (void)aFrame; }
    // The engine is about to keep aFrames more frames of the current frame's shape: a source
    // that decodes may get their storage ready ahead, beside the decoding.
    virtual void Reserve(int64_t aFrames) { (void)aFrames; }
    // An engine that keeps every frame asks for pictures (true) until it has read them: Next()
    // then leaves a frame that has a compact form unconverted (its bitmap only has the size and
    // format) and TakePicture() must hand it over.
    virtual void KeepPictures(bool aOn) { (void)aOn; }
    // Before KeepPictures: whether files that a decoder streams more slowly than it reads them
    // whole come as pictures too. The engine asks when keeping them decoded would take much memory.
    virtual void StreamAll(bool aOn) { (void)aOn; }
    // The memory a frame like the last one would hold kept as a picture; 0 when the source
    // cannot say or keeps its frames as bitmaps.
    virtual int64_t PictureBytes() const { return 0; }
    // The compact form of the frame Next() returned, when it has one; null otherwise.
    virtual std::unique_ptr<TBgsPicture> TakePicture() { return nullptr; }
};
