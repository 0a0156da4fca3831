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
    double Quantile = 0.25;     // a pixel's spread: this quantile of its differences from the background
    double Spread = 8.0;        // a pixel's threshold is at least this many times its spread
    bool Shadows = false;       // darker with the same chromaticity: kShadow instead of foreground
    int32_t MinBlob = -1;       // foreground blobs smaller than this (pixels) are dropped; -1: by frame size
    int32_t MaxHole = -1;       // background holes inside foreground up to this size are filled; -1: by frame size
};

// What a frame is compared with, made once per run: per channel, a pixel is foreground when it
// lies below Low or above High, the darkest and brightest of the background's 3 x 3 neighbourhood
// (a camera that shakes by a pixel moves no edge into the foreground) widened by the pixel's
// threshold, max(Floor, Spread x spread). The fourth byte of BGRA never counts.
struct TMaskReference {
    TBitmap Background; // for shadows
    TBitmap Low, High;
};

// aBackground and aSpread have the frames' shape.
void MakeReference(const TBitmap& aBackground, const TBitmap& aSpread, const TMaskOptions& aOptions,
                   TMaskReference& aReference);

// The mask of aFrame (an A bitmap of its size: 0, kShadow or kForeground) against aReference.
// Frames are 8-bit gray, BGR or BGRA, all of one shape. Deterministic; uses OpenCV's own
// threads (cv::setNumThreads decides).
void MaskFrame(const TBitmap& aFrame, const TMaskReference& aReference, const TMaskOptions& aOptions, TBitmap& aMask);

// The blob and hole sizes MaskFrame uses for a frame of aWidth x aHeight.
int32_t MinBlobFor(const TMaskOptions& aOptions, int32_t aWidth, int32_t aHeight);
int32_t MaxHoleFor(const TMaskOptions& aOptions, int32_t aWidth, int32_t aHeight);

} // namespace fg
