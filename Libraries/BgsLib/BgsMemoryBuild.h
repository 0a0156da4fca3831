#pragma once
// The in-memory build: every frame kept, as a bitmap or as a compact picture that is
// expanded a band of rows at a time while the band is built.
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

// The median or average of aFrames into aBackground (fresh storage of aShape); false when a
// picture could not be expanded (its converter could not be made).
bool BuildInMemory(const std::vector<TKeptFrame>& aFrames, const TFrameShape& aShape, TBGSMethod aMethod,
                   const TBgsBuildOptions& aOptions, TBitmap& aBackground);

} // namespace bgsb
