#pragma once
// One frame's foreground mask against a background and per-pixel thresholds: the raw
// comparison, shadows, then small blobs removed and small holes filled.
#include "Bitmap.h"

#include <cstdint>

namespace fg {

inline constexpr uint8_t kBackground = 0;
inline constexpr uint8_t kShadow = 127;
inline constexpr uint8_t kForeground = 255;

struct TMaskOptions {
    int32_t Floor = 20;         // the least difference (0-255, per channel) that counts as change
    double Spread = 5.0;        // a pixel's threshold is at least this many times its spread
    bool Shadows = false;       // darker with the same chromaticity: kShadow instead of foreground
    int32_t MinBlob = -1;       // foreground blobs smaller than this (pixels) are dropped; -1: by frame size
    int32_t MaxHole = -1;       // background holes inside foreground up to this size are filled; -1: by frame size
};

// Per channel, the threshold each pixel's difference must pass: max(Floor, Spread x spread),
// 255 in a fourth byte so that it never counts. aSpread has the background's shape.
void MakeThresholds(const TBitmap& aSpread, const TMaskOptions& aOptions, TBitmap& aThresholds);

// The mask of aFrame (an A bitmap of its size: 0, kShadow or kForeground) against aBackground
// and aThresholds (from MakeThresholds). Frames are 8-bit gray, BGR or BGRA, all of one shape.
// Deterministic; uses OpenCV's own threads (cv::setNumThreads decides).
void MaskFrame(const TBitmap& aFrame, const TBitmap& aBackground, const TBitmap& aThresholds,
               const TMaskOptions& aOptions, TBitmap& aMask);

// The blob and hole sizes MaskFrame uses for a frame of aWidth x aHeight.
int32_t MinBlobFor(const TMaskOptions& aOptions, int32_t aWidth, int32_t aHeight);
int32_t MaxHoleFor(const TMaskOptions& aOptions, int32_t aWidth, int32_t aHeight);

} // namespace fg
