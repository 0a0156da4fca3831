#pragma once
// The part of the reference that every aligned frame covers: the largest axis-aligned
// rectangle of reference pixels whose samples lie inside every frame.
#include "AlignTypes.h"

struct TCoveringFrame {
    THomography Transform; // reference -> frame
    int32_t Width = 0, Height = 0;
};

// Largest rectangle of the aRefWidth x aRefHeight reference that every frame covers; a pixel
// is covered when its sample point lies within the frame's outermost pixel centres, so a
// bilinear warp reads no pixel from outside the frame. Empty when there is none.
TAlignRect CommonCover(const std::vector<TCoveringFrame>& aFrames, int32_t aRefWidth, int32_t aRefHeight);
