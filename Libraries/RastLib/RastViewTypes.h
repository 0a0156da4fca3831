#pragma once
// Placement of an image in real space. Plain 32-bit fields, copied whole.
#include <cstdint>

using TBool32 = int32_t; // 0 false, anything else true; true is stored as -1

struct TImageTransform {
    int32_t ImgRotMrCX = 0;
    int32_t ImgRotMrCY = 0;
    float ImgScaleX = 1.0f;
    float ImgScaleY = 1.0f;
    float ImgZRotateDegree = 0.0f;
    TBool32 ImgMirrorX = 0;
    int32_t ImgShiftX = 0;
    int32_t ImgShiftY = 0;
};
static_assert(sizeof(TImageTransform) == 8 * 4);
using PImageTransform = TImageTransform*;
