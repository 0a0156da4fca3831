#pragma once
// The view record (which real window shows in which canvas rectangle) and the placement
// of an image in real space. Plain 32-bit fields, copied whole.
#include "M2dTypes.h"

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

// Real Y and canvas Y grow in the same direction. Every window and rectangle includes
// both bounds; the rectangle views put the larger Y in the Top place.
struct TRastView {
    float ViewDegree = 0;       // rotation about the canvas centre
    TBool32 ViewMirrorX = 0;    // mirror about column ZCnvCX
    float ScaleCanvasDivReal = 0; // canvas pixels per real unit
    int32_t VMinX = 0;          // requested real window
    int32_t VMaxY = 0;
    int32_t VMaxX = 0;
    int32_t VMinY = 0;
    int32_t ZMinX = 0;          // real window actually shown
    int32_t ZMaxY = 0;
    int32_t ZMaxX = 0;
    int32_t ZMinY = 0;
    int32_t ZW = 0;
    int32_t ZH = 0;
    int32_t ZCX = 0;            // real point at the canvas centre
    int32_t ZCY = 0;
    int32_t ZCnvMinX = 0;       // canvas rectangle of the view
    int32_t ZCnvMaxY = 0;
    int32_t ZCnvMaxX = 0;
    int32_t ZCnvMinY = 0;
    int32_t ZCnvW = 0;
    int32_t ZCnvH = 0;
    int32_t ZCnvCX = 0;
    int32_t ZCnvCY = 0;

    // The overlaid rectangle and point views of the same fields.
    TRect VMinMax() const { return {VMinX, VMaxY, VMaxX, VMinY}; }
    TRect ZMinMax() const { return {ZMinX, ZMaxY, ZMaxX, ZMinY}; }
    TPoint ZWH() const { return {ZW, ZH}; }
    TPoint ZCXY() const { return {ZCX, ZCY}; }
    TRect ZCnvMinMax() const { return {ZCnvMinX, ZCnvMaxY, ZCnvMaxX, ZCnvMinY}; }
    TPoint ZCnvWH() const { return {ZCnvW, ZCnvH}; }
    TPoint ZCnvCXY() const { return {ZCnvCX, ZCnvCY}; }
    void SetVMinMax(const TRect& r) { VMinX = r.Left; VMaxY = r.Top; VMaxX = r.Right; VMinY = r.Bottom; }
    void SetZMinMax(const TRect& r) { ZMinX = r.Left; ZMaxY = r.Top; ZMaxX = r.Right; ZMinY = r.Bottom; }
    void SetZWH(const TPoint& p) { ZW = p.X; ZH = p.Y; }
    void SetZCXY(const TPoint& p) { ZCX = p.X; ZCY = p.Y; }
    void SetZCnvMinMax(const TRect& r) { ZCnvMinX = r.Left; ZCnvMaxY = r.Top; ZCnvMaxX = r.Right; ZCnvMinY = r.Bottom; }
    void SetZCnvWH(const TPoint& p) { ZCnvW = p.X; ZCnvH = p.Y; }
    void SetZCnvCXY(const TPoint& p) { ZCnvCX = p.X; ZCnvCY = p.Y; }

    friend bool operator==(const TRastView&, const TRastView&) = default;
};
static_assert(sizeof(TRastView) == 23 * 4);
using PRastView = TRastView*;
