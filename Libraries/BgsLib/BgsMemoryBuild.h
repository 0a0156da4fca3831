#pragma once
// The in-memory build: every frame kept, as a bitmap or as a compact picture that is
// expanded a band of rows at a time while the band is built (a picture that streams its
// file is decoded band after band, all files in lockstep).
#include "BgsBuild.h"

#include <memory>
#include <vector>

namespace bgsb {

struct TKeptFrame {
    std::unique_ptr<TBitmap> Bitmap;      // the frame as the source gave it, or
    std::unique_ptr<TBgsPicture> Picture; // its compact form
};

struct TFrameShape {
    int32_t Width = 0, Height = 0;
    TPixelFormat Format = TPixelFormat::None;
    bgs::TLayout Layout = bgs::TLayout::Bgra32;
};

// Keeps every usable frame from aFirst on (handed over, or copied); false (all dropped) when
// they and the background outgrow aLimit bytes (0: no limit). A bitmap holds aFrameBytes;
// aBytes is what the frames and the background take.
bool ReadAll(TBgsFrameSource& aSource, const TBitmap& aFirst, int64_t aLimit, int64_t aFrameBytes,
             std::vector<TKeptFrame>& aFrames, int64_t& aBytes);

// The median or average of aFrames into aBackground (fresh storage of aShape). Pictures that
// stream their files are built in lockstep, band after band; a frame that turns out unreadable
// there is read another way or left out (aFrames then holds what was used, aLeftOut says why
// each other was left out). False with aError
// set when a picture cannot be read.
bool BuildInMemory(std::vector<TKeptFrame>& aFrames, const TFrameShape& aShape, TBGSMethod aMethod,
                   const TBgsBuildOptions& aOptions, TBitmap& aBackground, QStringList& aLeftOut, QString& aError);

} // namespace bgsb
