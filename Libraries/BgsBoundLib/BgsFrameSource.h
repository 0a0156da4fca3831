#pragma once
// A series of frames of one size and layout that a background engine reads, once or in
// several passes: image files, a video's frames, aligned frames.
#include "Bitmap.h"

#include <cstdint>
#include <memory>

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
};
